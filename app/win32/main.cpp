// The program on Windows: without parameters it opens the window; with a source and a destination
// it runs one backup unattended, without any window, as Task Scheduler starts it.
//
// The program is built for the window subsystem, so a start from the Start menu or Task Scheduler
// opens no console. Started with parameters from a console, it attaches to that console, so that
// its standard error lines and --version or --help reach it; standard handles a caller redirected
// are kept.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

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

std::vector<std::string> Parameters()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> params;
    for (int i = 1; i < count; ++i) {
        params.push_back(WideToUtf8(arguments[i]));
    }
    LocalFree(arguments);
    return params;
}

bool HandleValid(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The parent's console, for the standard streams that nobody redirected: both the system's
// handles (standard error lines go through them) and the C library's streams.
void AttachParentConsole()
{
    const bool out = HandleValid(STD_OUTPUT_HANDLE);
    const bool err = HandleValid(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    const auto console = [] {
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    };
    if (!out) {
        SetStdHandle(STD_OUTPUT_HANDLE, console());
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!err) {
        SetStdHandle(STD_ERROR_HANDLE, console());
        std::freopen("CONOUT$", "w", stderr);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
}

void WriteOut(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// --version, --help, --check and the unattended run: everything without a window. Returns the
// exit status.
int RunWithoutWindow(const std::vector<std::string>& params, const TCommandLine& commandLine)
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
        // It only reads the backup and writes its lines.
        std::atomic<bool> stop{false};
        ArmStopFlag(&stop);
        const int status = RunCheck(
            {*commandLine.Check, commandLine.LogFile.value_or(std::string()), StandardErrorIsTerminal() ? 2 : -1, 1},
            stop);
        DisarmStopFlag();
        return status;
    }
    return RunUnattended(params);
}

int RunWindow(const std::vector<std::string>& params, int showCommand)
{
    OleInitialize(nullptr); // the folder browser
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_STANDARD_CLASSES | ICC_DATE_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    int status = 0;
    try {
        win32::TFrmMain form;
        form.SetParams(params);
        form.Show(showCommand);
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

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int showCommand)
{
    const std::vector<std::string> params = Parameters();
    try {
        const TCommandLine commandLine = ParseCommandLine(params);
        const bool withoutWindow =
            params.size() >= 2 || commandLine.Version || commandLine.Help || commandLine.Check.has_value();
        if (!withoutWindow) {
            return RunWindow(params, showCommand);
        }
        AttachParentConsole();
        const bool unattended = params.size() >= 2;
        // A program without a console of its own may start with Ctrl+C ignored: a run takes it.
        SetConsoleCtrlHandler(nullptr, FALSE);
        // Before the run: a stop in the first moments must find its handler, not end the program.
        InstallStopSignals(unattended);
        // Lines are UTF-8, as the log is; a console shows them so. A dry run's log lines on
        // standard output carry their own CR LF: no second CR is added.
        SetConsoleOutputCP(CP_UTF8);
        _setmode(_fileno(stdout), _O_BINARY);
        return RunWithoutWindow(params, commandLine);
    } catch (const std::exception& e) {
        WriteErrorLine(ErrorReportText(e.what()));
    } catch (...) {
        WriteErrorLine("cannot start");
    }
    return esNoRun;
}
