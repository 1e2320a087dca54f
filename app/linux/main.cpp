// Program entry, without the toolkit: the stop signals first, then the switches that need no
// window, the choice of display, and either the run without a window or the window library.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "backup_run.h"
#include "check_run.h"
#include "command_line.h"
#include "console.h"
#include "display_probe.h"
#include "loadable_library.h"
#include "process_limits.h"
#include "run_outcome.h"
#include "standard_error.h"
#include "stop_signals.h"
#include "version.h"
#include "window_entry.h"

using namespace quenby;
using namespace quenby::app;

namespace {

// The standard streams' descriptors, where the check writes.
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

void PrintUsage()
{
    for (const std::string_view text : {CommandLineUsageText(), GnuUsageText()}) {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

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

int StoppedBeforeTheRun()
{
    WriteWarningLine(NoRunText(TNoRun::StoppedBefore));
    return esNoRun;
}

} // namespace

int main(int argc, char* argv[])
{
    // Parsed once, for everything below; it takes no time and makes no call to the system.
    const TCommandLine commandLine = ParseCommandLine({argv + 1, argv + argc});
    const bool unattended = commandLine.Unattended;
    // Before anything else: a stop in the first moments must find its handler, not end the program.
    InstallStopSignals(unattended);
    if (unattended) {
        // Until its run begins, nothing needs finishing: a stop ends the program at once.
        EndProgramOnStop(
            StandardErrorLine(TSeverity::Warning, NoRunText(TNoRun::StoppedBefore), StandardErrorIsJournal()), esNoRun);
    }
    try {
        if (commandLine.Version) {
            std::printf("Quenby %s\n", QUENBY_VERSION);
            return 0;
        }
        if (commandLine.Help) {
            PrintUsage();
            return 0;
        }
        for (const std::string& ignored : commandLine.Ignored) {
            WriteWarningLine("ignored parameter: " + ignored);
        }
        if (commandLine.Check) {
            // Needs no display: it only reads the backup and writes its lines, and ends them on a stop.
            KeepProgramOnStop();
            std::atomic<bool> stop{false};
            ArmStopFlag(&stop);
            const int status = RunCheck({*commandLine.Check, commandLine.Options.LogFile,
                                         StandardErrorIsTerminal() ? kStandardError : -1, kStandardOutput},
                                        stop);
            DisarmStopFlag();
            return status;
        }

        const TDisplays displays = DisplaysOfEnvironment();
        if (unattended && StopSignalReceived() != 0) {
            return StoppedBeforeTheRun(); // it came while the display was tried
        }
        const std::string platforms = PlatformsToTry(displays, unattended);
        if (unattended && ShowsNothing(platforms)) {
            // Nobody could see a window: the run goes without one, and without the toolkit.
            return RunUnattended(commandLine);
        }
        if (platforms.empty()) {
            if (commandLine.Window.Help) {
                PrintUsage();
                return 0;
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
                return RunUnattended(commandLine);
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
        return windowMain(argc, argv, commandLine, setPlatforms ? platforms.c_str() : nullptr);
    } catch (const std::exception& e) {
        WriteErrorLine(ErrorReportText(e.what()));
    } catch (...) {
        WriteErrorLine("cannot start");
    }
    return esNoRun;
}
