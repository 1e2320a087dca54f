// The program on Windows: without parameters it opens the window; with a source and a destination
// it runs one backup unattended, without any window, as Task Scheduler starts it. The flow is the
// program's own (program_flow.h); this file gives it the wide arguments, the console and the window.
//
// It is a console program, so that a console's Ctrl+C, Ctrl+Break and closing reach an unattended
// run and its standard error lines reach the console it was started from. Started on its own (the
// Start menu), the system gave it a console of its own: the window lets that go at once.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "frm_main.h"
#include "message_box.h"
#include "outcome_event_log.h"
#include "path_text.h"
#include "program_flow.h"
#include "run_outcome.h"
#include "standard_error.h"
#include "stop_signals.h"
#include "wide_text.h"
#include "window_layout.h"

using namespace quenby;
using namespace quenby::app;

namespace {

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
    } catch (const win32::ENoWindow& error) {
        // No box either, where no window can be made: the line is all anybody gets.
        WriteErrorLine(error.what());
        status = esNoRun;
    } catch (const std::exception& error) {
        win32::ShowException(nullptr, win32::Widen(error.what()));
    } catch (...) {
        win32::ShowException(nullptr, L"");
    }
    OleUninitialize();
    return status;
}

// The window at once when nothing else is asked for; a run from the command line shows none.
class TWindowsSystem : public TProgramSystem {
public:
    std::optional<int> WindowAlone(const TCommandLine& commandLine) override { return RunWindow(commandLine); }

    void OpenConsole(const TCommandLine& commandLine) override
    {
        // Before the run: a stop in the first moments must find its handler, not end the program.
        InstallStopSignals(commandLine.Unattended);
        // Lines are UTF-8, as the log is; a console shows them so. A dry run's log lines on
        // standard output carry their own CR LF: no second CR is added.
        SetConsoleOutputCP(CP_UTF8);
        _setmode(_fileno(stdout), _O_BINARY);
    }

    std::optional<int> ShowWindow(const TCommandLine& commandLine) override
    {
        if (commandLine.Unattended) {
            return std::nullopt;
        }
        return RunWindow(commandLine);
    }

    // Where operators and monitoring tools of Windows look.
    void ReportOutcome(const TOutcomeEvent& event) override
    {
        win32::ReportOutcomeEvent(event.Check, event.ExitStatus, event.Text);
    }
};

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) {
        params.push_back(WideToUtf8(argv[i]));
    }
    TWindowsSystem system;
    return RunProgram(ParseCommandLine(params), system);
}
