// The program on Windows: without parameters it opens the window; with a source and a destination
// it runs one backup unattended, without any window, as Task Scheduler starts it.
//
// It is a console program, so that a console's Ctrl+C, Ctrl+Break and closing reach an unattended
// run and its standard error lines reach the console it was started from. Started on its own (the
// Start menu), the system gave it a console of its own: the window lets that go at once.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "backup_run.h"
#include "check_run.h"
#include "command_line.h"
#include "console.h"
#include "frm_main.h"
#include "message_box.h"
#include "path_text.h"
#include "run_outcome.h"
#include "standard_error.h"
#include "stop_signals.h"
#include "version.h"
#include "wide_text.h"

using namespace quenby;
using namespace quenby::app;

namespace {

void WriteOut(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// --version, --help, --check and the unattended run: everything without a window. Returns the
// exit status.
int RunWithoutWindow(const TCommandLine& commandLine)
{
    if (commandLine.Version) {
        WriteOut("Quenby " QUENBY_VERSION "\n");
        return 0;
    }
    if (commandLine.Help) {
        WriteOut(CommandLineUsageText());
        WriteOut(GnuUsageText());
        return 0;
    }
    for (const std::string& ignored : commandLine.Ignored) {
        WriteWarningLine("ignored parameter: " + ignored);
    }
    if (commandLine.Check) {
        // It only reads the backup and writes its lines, and ends them on a stop.
        KeepProgramOnStop();
        std::atomic<bool> stop{false};
        ArmStopFlag(&stop);
        const int status =
            RunCheck({*commandLine.Check, commandLine.Options.LogFile, StandardErrorIsTerminal() ? 2 : -1, 1}, stop);
        DisarmStopFlag();
        return status;
    }
    return RunUnattended(commandLine);
}

int RunWindow(const TCommandLine& commandLine)
{
    // A console that serves this program alone was made for it: no use beside a window.
    DWORD processes[2] = {};
    if (GetConsoleProcessList(processes, 2) == 1) {
        FreeConsole();
    }
    OleInitialize(nullptr); // the folder browser
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_STANDARD_CLASSES | ICC_DATE_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    int status = 0;
    try {
        win32::TFrmMain form;
        form.SetCommandLine(commandLine);
        form.Show(SW_SHOWDEFAULT);
        status = form.Run();
    } catch (const std::exception& error) {
        win32::ShowException(nullptr, win32::Widen(error.what()));
    } catch (...) {
        win32::ShowException(nullptr, L"");
    }
    OleUninitialize();
    return status;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) {
        params.push_back(WideToUtf8(argv[i]));
    }
    try {
        const TCommandLine commandLine = ParseCommandLine(params);
        const bool withoutWindow =
            commandLine.Unattended || commandLine.Version || commandLine.Help || commandLine.Check.has_value();
        if (!withoutWindow) {
            return RunWindow(commandLine);
        }
        // Before the run: a stop in the first moments must find its handler, not end the program.
        InstallStopSignals(commandLine.Unattended);
        // Lines are UTF-8, as the log is; a console shows them so. A dry run's log lines on
        // standard output carry their own CR LF: no second CR is added.
        SetConsoleOutputCP(CP_UTF8);
        _setmode(_fileno(stdout), _O_BINARY);
        return RunWithoutWindow(commandLine);
    } catch (const std::exception& e) {
        WriteErrorLine(ErrorReportText(e.what()));
    } catch (...) {
        WriteErrorLine("cannot start");
    }
    return esNoRun;
}
