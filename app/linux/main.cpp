// Program entry on Linux, without the toolkit: the stop signals first, then the program's flow
// (program_flow.h), whose window this file shows only where a display can show it: the display
// probe, and the window library opened then.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "display_probe.h"
#include "loadable_library.h"
#include "process_limits.h"
#include "program_flow.h"
#include "run_outcome.h"
#include "standard_error.h"
#include "stop_signals.h"
#include "window_entry.h"

using namespace quenby;
using namespace quenby::app;

namespace {

std::string NoDisplayText(const TDisplays& displays)
{
    if (!displays.XSet && !displays.WaylandSet) {
        return "no display (DISPLAY and WAYLAND_DISPLAY are unset); the window needs one.";
    }
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            named.append(named.empty() ? "" : ", ").append(variable).append("=").append(value);
        }
    }
    return "no display: " + named + " cannot be reached; the window needs one.";
}

// Only the toolkit's own stand-ins: no screen anybody could look at.
bool ShowsNothing(const std::string& platforms)
{
    for (std::size_t start = 0; start <= platforms.size();) {
        const std::size_t end = std::min(platforms.find(';', start), platforms.size());
        const std::string name = platforms.substr(start, std::min(end, platforms.find(':', start)) - start);
        if (!name.empty() && name != "offscreen" && name != "minimal") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The window library: beside the program in the build tree, else in the private folder an
// installation gives it.
TWindowMain* LoadWindow(std::string& error)
{
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        error = "the program's own folder cannot be told";
        return nullptr;
    }
    const std::vector<std::string> files{folder + "/" QUENBY_WINDOW_LIBRARY_NAME,
                                         folder + "/" QUENBY_WINDOW_LIBRARY_FROM_PROGRAM};
    return reinterpret_cast<TWindowMain*>(LoadLibrarySymbol(files, kWindowMainSymbol, error));
}

constexpr long kWindowFiles = 64;

// The program's very first code, before the static objects of its libraries and its own: from
// here a stop waits for its handler, and a closed standard stream keeps its number.
void AtFirstInstruction(int /*argc*/, char** /*argv*/, char** /*envp*/)
{
    HoldStopSignals();
    KeepStandardStreams();
}

// A window where a display can be reached, from the library that holds the toolkit.
class TLinuxSystem : public TProgramSystem {
public:
    TLinuxSystem(int argc, char** argv) : FArgc(argc), FArgv(argv) {}

    std::optional<int> WindowAlone(const TCommandLine& /*commandLine*/) override { return std::nullopt; }

    // The stop signals were installed first thing; standard error needs nothing more.
    void OpenConsole(const TCommandLine& /*commandLine*/) override {}

    std::optional<int> ShowWindow(const TCommandLine& commandLine) override;

private:
    int FArgc;
    char** FArgv;
};

std::optional<int> TLinuxSystem::ShowWindow(const TCommandLine& commandLine)
{
    const bool unattended = commandLine.Unattended;
    const TDisplays displays = DisplaysOfEnvironment();
    if (unattended && StopSignalReceived() != 0) {
        WriteWarningLine(NoRunText(TNoRun::StoppedBefore)); // it came while the display was tried
        return esNoRun;
    }
    const std::string platforms = PlatformsToTry(displays, unattended);
    if (unattended && ShowsNothing(platforms)) {
        // Nobody could see a window: the run goes without one, and without the toolkit.
        return std::nullopt;
    }
    if (platforms.empty()) {
        if (commandLine.Window.Help) {
            return WriteUsage();
        }
        WriteErrorLine(NoDisplayText(displays));
        WriteErrorLine("for an unattended backup run: quenby SOURCE DESTINATION [/Maxage:N] [/Log:FILE]");
        return esNoRun;
    }
    // The toolkit waits for ever for a display's reply that it has no descriptor left to take.
    if (const long files = OpenFileLimit(); files >= 0 && files < kWindowFiles) {
        const std::string why = "only " + std::to_string(files) + " open files allowed (the window needs " +
                                std::to_string(kWindowFiles) + ")";
        if (unattended) {
            WriteWarningLine(why + "; the run goes on without a window");
            return std::nullopt;
        }
        WriteErrorLine("cannot start the window: " + why);
        return esNoRun;
    }
    TDisplays reachable = displays;
    reachable.XAnswers = reachable.WaylandAnswers = true;
    // A display that does not answer is left out; an unattended run falls back to no screen at all.
    const bool setPlatforms = unattended || platforms != PlatformsToTry(reachable, false);

    std::string error;
    TWindowMain* windowMain = LoadWindow(error);
    if (windowMain == nullptr) {
        WriteErrorLine("cannot load the window: " + error);
        return esNoRun;
    }
    return windowMain(FArgc, FArgv, commandLine, setPlatforms ? platforms.c_str() : nullptr);
}

} // namespace

// A program's .preinit_array runs before every other initialiser (a library has none of its own,
// so the window library can never run this again).
using TInitialiser = void (*)(int, char**, char**);
__attribute__((section(".preinit_array"), used)) const TInitialiser gAtFirstInstruction = AtFirstInstruction;

int main(int argc, char* argv[])
{
    // Parsed once, for everything below: it takes no time and asks nothing of the system.
    const TCommandLine commandLine = ParseCommandLine({argv + 1, argv + argc});
    // Before anything else: a stop in the first moments must find its handler, not end the program.
    InstallStopSignals(commandLine.Unattended);
    if (commandLine.Unattended) {
        // Until its run begins, nothing needs finishing: a stop ends the program at once.
        EndProgramOnStop(
            StandardErrorLine(TSeverity::Warning, NoRunText(TNoRun::StoppedBefore), StandardErrorIsJournal()), esNoRun);
    }
    TLinuxSystem system(argc, argv);
    return RunProgram(commandLine, system);
}
