// What the stop handlers of both systems share; each system's handler and calls are in its twin.
#include <algorithm>
#include <atomic>

#include "stop_signals.h"
#include "stop_signals_state.h"

namespace quenby {

namespace {

// A POSIX signal handler reads all of this: lock-free atomics only.
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<int> gSignal{0};
// The line and status of EndProgramOnStop; a length below 0 while the program keeps running.
char gEndLine[512];
std::atomic<int> gEndLength{-1};
int gEndStatus = 0;
std::atomic<void (*)()> gLastWords{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

} // namespace

namespace stop_signals {

void RecordStop(int number)
{
    int none = 0;
    gSignal.compare_exchange_strong(none, number);
}

bool EndsProgram(std::string_view& line, int& exitStatus)
{
    const int length = gEndLength.load();
    if (length < 0) {
        return false;
    }
    line = std::string_view(gEndLine, static_cast<std::size_t>(length));
    exitStatus = gEndStatus;
    return true;
}

void SayLastWords()
{
    // Once: two stops handled at once on two threads must not write the same files together.
    if (void (*write)() = gLastWords.exchange(nullptr)) {
        write();
    }
}

} // namespace stop_signals

void EndProgramOnStop(std::string_view line, int exitStatus)
{
    gEndLength.store(-1);
    const std::size_t length = std::min(line.size(), sizeof gEndLine - 1);
    std::copy_n(line.data(), length, gEndLine);
    gEndStatus = exitStatus;
    gEndLength.store(static_cast<int>(length));
}

void KeepProgramOnStop()
{
    gEndLength.store(-1);
}

void SetLastWordsOnStop(void (*write)())
{
    gLastWords.store(write);
}

int StopSignalReceived()
{
    return gSignal.load();
}

} // namespace quenby
