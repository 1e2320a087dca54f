// Program entry on Windows: UTF-16 arguments into the same command line as elsewhere; the stop
// requests of the console first, the switches that need no run, then the unattended run (as Task
// Scheduler starts it) without any window. Without parameters the window opens, where it is built
// in; this console program says how to start a run instead.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "backup_run.h"
#include "check_run.h"
#include "command_line.h"
#include "console.h"
#include "path_text.h"
#include "run_outcome.h"
#include "standard_error.h"
#include "stop_signals.h"
#include "version.h"

using namespace quenby;
using namespace quenby::app;

namespace {

void WriteOut(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void PrintUsage()
{
    WriteOut(CommandLineUsageText());
    WriteOut(GnuUsageText());
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) {
        params.push_back(WideToUtf8(argv[i]));
    }
    const bool unattended = params.size() >= 2;
    // Before anything else: a stop in the first moments must find its handler, not end the program.
    InstallStopSignals(unattended);
    // Lines are UTF-8, as the log is; a console shows them so. A dry run's log lines on standard
    // output carry their own CR LF: no second CR is added.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    try {
        const TCommandLine commandLine = ParseCommandLine(params);
        if (commandLine.Version) {
            std::printf("Quenby %s\n", QUENBY_VERSION);
            return 0;
        }
        std::string value;
        if (commandLine.Help ||
            (params.size() == 1 && (FindSwitch(params, "?", value) || FindSwitch(params, "Help", value)))) {
            PrintUsage();
            return 0;
        }
        for (const std::string& ignored : commandLine.Ignored) {
            WriteWarningLine("ignored parameter: " + ignored);
        }
        if (commandLine.Check) {
            // It only reads the backup and writes its lines.
            std::atomic<bool> stop{false};
            ArmStopFlag(&stop);
            const int status = RunCheck({*commandLine.Check, commandLine.LogFile.value_or(std::string()),
                                         StandardErrorIsTerminal() ? 2 : -1, 1},
                                        stop);
            DisarmStopFlag();
            return status;
        }
        if (unattended) {
            return RunUnattended(params);
        }
        WriteErrorLine("this program has no window; for an unattended backup run: quenby SOURCE DESTINATION "
                       "[/Maxage:N] [/Log:FILE]");
        return esNoRun;
    } catch (const std::exception& e) {
        WriteErrorLine(ErrorReportText(e.what()));
    } catch (...) {
        WriteErrorLine("cannot start");
    }
    return esNoRun;
}
