// The main window: every parameter of a backup run and the state of the run, a view of the run
// control (run_control.h) that starts, stops and ends each run. Its methods are split by concern
// over the frm_main_*.cpp files.
#pragma once

#include <QMainWindow>

#include <string>
#include <vector>

#include "backup_run.h"
#include "command_line.h"
#include "copy_files_thread.h"
#include "run_control.h"
#include "status_bar.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace quenby::app {

class TDateTimePicker;
class TFrmHelp;
class TNumbersOnlyEdit;
class TPathEdit;
class TQtJobHost;
class TTerminalProgress;

class TFrmMain : public QMainWindow, private TRunView {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // The program's command line as it was parsed; set before the window is shown.
    void SetCommandLine(TCommandLine commandLine)
    {
        FSwitches = commandLine.Window;
        FRun = TBackupRun(std::move(commandLine));
    }

    // "-n" or "--dry-run" was given: a run decides what to copy and writes nothing.
    bool DryRun() const { return FRun.DryRun(); }

    // Exit status of the program once the event loop has ended (0 for an interactive start).
    int ExitStatus() const { return FRun.ExitStatus(); }

    // The running job, or nullptr.
    TCopyFilesThread* RunningJob() const;

    TQtJobHost& JobHost() { return *FJobHost; }

    // Follow the run on this terminal (an unattended run whose standard error is a terminal).
    void EnableTerminalProgress(int fd);
    // For an unattended run without a display: the window is never shown (nobody could see it, and
    // painting it can need threads that a scheduler's task limit does not allow); start-up runs
    // at the event loop's first turn all the same.
    void StartHidden();

    // Controls, in the order of the layout.
    TPathEdit* BEdtSourcePath;
    QLabel* LblSource;
    TPathEdit* BEdtDestinationPath;
    QLabel* LblDestination;
    TNumbersOnlyEdit* EdtMaxAge;
    QLabel* LblMaxAge;
    QPushButton* BtnStart;
    TPathEdit* BEdtLogFile;
    QLabel* LblDays;
    QLabel* LblLogFile;
    QProgressBar* ProgressBar1;
    QMenu* File1;
    QAction* Exit1;
    QAction* N1;
    QMenu* Help1;
    QAction* HelpAbout1;
    TStatusBar* StatusBar;
    QFrame* PnlDateTime;
    QLabel* LblStartDate;
    QLabel* LblStartTime;
    QLabel* LblEndDate;
    QLabel* LblEndTime;
    QCheckBox* CbxUseDateTime;
    TDateTimePicker* DtpStartDate;
    TDateTimePicker* DtpStartTime;
    TDateTimePicker* DtpEndDate;
    TDateTimePicker* DtpEndTime;

    // Own fields.
    bool FAutoRun = false;
    std::string FStartDate;
    std::string FEndDate;
    std::string FStartTime;
    std::string FEndTime;

    // Start-up and command line.
    void WMStartup();
    void ProcessParams();

    // Run control.
    void BtnStartClick();
    void StartBackup();
    void UpdateRunState();
    void ApplicationEventsIdle();
    void FormCloseQuery(bool& CanClose);
    void Exit1Click();
    void HelpAbout1Click();

    // Run window.
    void ComputeRunWindow() override;
    void CbxUseDateTimeClick();
    void EdtMaxAgeExit();

    // Settings.
    void LoadSettings();
    void SaveSettings();

    // Path fields.
    void BEdtSourcePathRightButtonClick();
    void BEdtDestinationPathRightButtonClick();
    void BEdtLogFileExit();
    void BEdtDestinationPathExit();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void PostStartup();
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    // The size limits are the outer ones, frame included, whatever frame the window manager draws.
    void FitLimitsToFrame();
    void ClearRunOutcome();

    // Two or more parameters: one backup run without the user, then the program ends.
    bool Unattended() const { return FRun.Unattended(); }
    // The run's values shown in the fields, and the fields' values handed to the run.
    void ShowRunSettings();
    void TakeFieldsIntoRun() override;
    void ProcessPendingEvents() override;
    // Serve events until no run is active, refreshing the run state at least every pollMs.
    void WaitWhileRunActive(int pollMs);
    void WaitForJobThreads() override;
    void JobEnded();
    // The rest of the run control's view.
    void ClearStatus() override;
    void NoRunInWindow() override;
    void ShowRunMessage(const std::string& text, const std::string& about) override;
    void ShowEndOfRunMessage(const std::string& text) override;
    void ShowRunError(const std::string& text) override;
    void FocusOnStart() override;
    void StartupFailed();
    TFrmHelp* HelpWindow();

public:
    // A stop signal: a stop for an unattended run (SIGINT, SIGTERM, SIGHUP), File > Exit for the
    // window (SIGINT, SIGTERM).
    void TerminationRequested();

private:
    TQtJobHost* FJobHost;
    TFrmHelp* FOwnHelp = nullptr;
    TTerminalProgress* FProgress = nullptr;
    TBackupRun FRun;
    TRunControl FRunControl;
    TWindowSwitches FSwitches; // the command line's switches for the window alone
    QObject* FWatchedHandle = nullptr;
    bool FInIdle = false;
    bool FStartupPosted = false;
    bool FHidden = false; // never shown: see StartHidden
};

// The program's two windows.
extern TFrmMain* FrmMain;
extern TFrmHelp* FrmHelp;

} // namespace quenby::app
