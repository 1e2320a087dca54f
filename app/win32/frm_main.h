// The main window on Windows, a view of one TBackupRun: its fields show the run's settings and
// hand edits back to it; the run control (run_control.h) starts, stops and ends each run, and the
// run object loads and saves the settings. Plain Win32 controls at the designed places, scaled to
// the monitor.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "backup_run.h"
#include "copy_files_thread.h"
#include "run_control.h"
#include "win32_job_host.h"

namespace quenby::win32 {

class TFrmHelp;

// The start-up message, posted once by the constructor and handled at the loop's first turn.
constexpr UINT WM_STARTUP = WM_APP + 0x10;
// Posted after a run's end was handed over: reports what needs a message box.
constexpr UINT WM_JOB_ENDED = WM_APP + 0x11;

// Control identifiers; test programs find the controls by them.
enum TControlId : int {
    idSourcePath = 101,
    idSourceButton,
    idDestinationPath,
    idDestinationButton,
    idMaxAge,
    idLogFile,
    idLogFileButton,
    idStart,
    idProgressBar,
    idStatusBar,
    idDateTimePanel,
    idUseDateTime,
    idStartDate,
    idStartTime,
    idEndDate,
    idEndTime,
    idLblSource,
    idLblDestination,
    idLblMaxAge,
    idLblDays,
    idLblLogFile,
    idLblStartDate,
    idLblStartTime,
    idLblEndDate,
    idLblEndTime,
    idExit = 201,
    idHelpAbout,
};

class TFrmMain : private app::TRunView {
public:
    TFrmMain();
    ~TFrmMain();
    TFrmMain(const TFrmMain&) = delete;
    TFrmMain& operator=(const TFrmMain&) = delete;

    // The program's command line as it was parsed; set before Show.
    void SetCommandLine(app::TCommandLine commandLine)
    {
        FSwitches = commandLine.Window;
        FRun = app::TBackupRun(std::move(commandLine));
    }
    void Show(int showCommand);
    // The message loop with the idle refresh; returns once the window has closed.
    int Run();
    HWND Handle() const { return FWindow; }

    // The running job, or nullptr.
    TCopyFilesThread* FCopyThread = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void Layout(UINT dpi);
    void LayoutBottom();
    void Command(int id, int code);

    // Start-up and command line.
    void WMStartup();
    void ProcessParams();

    // Run control.
    void BtnStartClick();
    void StartBackup();
    void UpdateRunState();
    void ApplicationEventsIdle();
    bool FormCloseQuery();
    void Exit1Click();
    void HelpAbout1Click();
    void JobEnded();
    void ClearRunOutcome();
    // Start gets the focus, also when the window is active again after a box.
    void FocusOnStart() override;
    void Activated(WPARAM state);
    void ProcessMessages();
    void WaitWhileRunActive(DWORD pollMs);
    void WaitForJobThreads() override;
    // The rest of the run control's view.
    void ClearStatus() override;
    void NoRunInWindow() override;
    void ShowRunMessage(const std::string& text, const std::string& about) override;
    void ShowEndOfRunMessage(const std::string& text) override;
    void ShowRunError(const std::string& text) override;
    void ProcessPendingEvents() override;

    // Run window.
    void ComputeRunWindow() override;
    void CbxUseDateTimeClick();
    void EdtMaxAgeExit();

    // Settings: the fields to and from the run's.
    void ShowRunSettings();
    void TakeFieldsIntoRun() override;
    void LoadSettings();
    void SaveSettings();

    // Path fields.
    void ChooseFolder(HWND field, const wchar_t* caption, bool newFolderButton);
    void BEdtLogFileExit();

    // Messages: a box for the user.
    void Message(const std::wstring& text);
    void ReportException(const std::wstring& text);
    template <class F> void Guarded(F&& handler);

    std::wstring Text(HWND control) const;
    std::string PathText(HWND control) const;
    void SetText(HWND control, const std::wstring& text);
    void SetStatus(const std::wstring& text);
    // The tip names why Start cannot be pressed; the tool is the button's place in the window.
    void CreateStartTip();
    void PlaceStartTip();
    void SetStartReason(const std::wstring& reason);
    void ShowStatus();
    bool Checked(HWND control) const;
    void SetChecked(HWND control, bool checked);
    DateTime PickerValue(HWND picker) const;
    void SetPickerValue(HWND picker, DateTime value);
    void ShowPanel(bool show);

    HWND FWindow = nullptr;
    HMENU MainMenu1 = nullptr;
    HFONT FFont = nullptr;
    UINT FDpi = USER_DEFAULT_SCREEN_DPI;

public:
    // Controls, in the order of the layout.
    HWND BEdtSourcePath = nullptr;
    HWND LblSource = nullptr;
    HWND BEdtDestinationPath = nullptr;
    HWND LblDestination = nullptr;
    HWND EdtMaxAge = nullptr;
    HWND LblMaxAge = nullptr;
    HWND BtnStart = nullptr;
    HWND BEdtLogFile = nullptr;
    HWND LblDays = nullptr;
    HWND LblLogFile = nullptr;
    HWND ProgressBar1 = nullptr;
    HWND StatusBar = nullptr;
    HWND PnlDateTime = nullptr;
    HWND LblStartDate = nullptr;
    HWND LblStartTime = nullptr;
    HWND LblEndDate = nullptr;
    HWND LblEndTime = nullptr;
    HWND CbxUseDateTime = nullptr;
    HWND DtpStartDate = nullptr;
    HWND DtpStartTime = nullptr;
    HWND DtpEndDate = nullptr;
    HWND DtpEndTime = nullptr;

private:
    HWND FSourceButton = nullptr;
    HWND FDestinationButton = nullptr;
    HWND FLogFileButton = nullptr;
    HWND FStartTip = nullptr;  // the tool tip of a Start button that cannot be pressed: why not
    std::wstring FStartReason; // what it says; empty while Start can be pressed
    TWin32JobHost FJobHost{FCopyThread};
    std::unique_ptr<TFrmHelp> FHelp;
    app::TBackupRun FRun;
    app::TRunControl FRunControl{FRun, FJobHost, *this};
    app::TWindowSwitches FSwitches; // the command line's switches for the window alone
    std::string FEndOfRunMessage;   // the box WM_JOB_ENDED shows
    std::wstring FStatusText;
    int FWaits = 0; // waits for a run under way inside handlers
    bool FCloseAfterWait = false;
    bool FClosed = false;
    bool FMarquee = false;
    HWND FLastFocus = nullptr; // the control that gets the focus back on activation
};

} // namespace quenby::win32
