// Under LD_PRELOAD, writes one line to standard error when the libraries' own start-up code runs:
// after the system's loader and after a program's very first code (its .preinit_array), before the
// program's static objects and main. A test that stops the program at a moment counted from this
// line finds the program's own code running, never the loader's.
#include <unistd.h>

namespace {

constexpr char kLine[] = "quenby-test: the libraries start\n";

__attribute__((constructor)) void SayTheLibrariesStart()
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
}

} // namespace
