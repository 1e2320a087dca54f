// Run control: Start/Stop, starting a run, following it, closing the window.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "app_messages.h"
#include "file_system.h"
#include "frm_help.h"
#include "frm_main.h"
#include "outcome_status.h"
#include "path_edit.h"
#include "path_text.h"
#include "qt_job_host.h"
#include "run_outcome.h"
#include "shown_path.h"
#include "signal_bridge.h"
#include "str_to_int.h"
#include "terminal_progress.h"

Q_LOGGING_CATEGORY(lcRunControl, "quenby.run", QtInfoMsg)

namespace quenby::app {

namespace {

// The number of threads that help a run look up file facts: the job's default unless the
// environment asks for another (benchmarks and tests compare them).
unsigned LookUpThreads()
{
    if (const char* setting = std::getenv("QUENBY_LOOKUP_THREADS"); setting != nullptr && *setting != '\0') {
        return static_cast<unsigned>(std::clamp(StrToIntDef(setting, 0), 0, 64));
    }
    return TCopyFilesThread::DefaultLookUpThreads();
}

} // namespace

namespace {

const QString kStartCaption = QStringLiteral("&Start");
const QString kStopCaption = QStringLiteral("S&top");
constexpr int kStopPollMs = 100;
constexpr int kUnattendedPollMs = 50;

// The folder the program was started in, with its trailing "/": a bare log file name goes there,
// as with any command, and the log's header names the full path.
std::string CurrentFolder()
{
    return WithTrailingSlash(EncodePath(QDir::currentPath()));
}

} // namespace

void TFrmMain::ProcessPendingEvents()
{
    // The idle refresh runs while the event loop is about to wait; it must not re-enter it.
    if (!FInIdle) {
        QCoreApplication::processEvents();
    }
}

void TFrmMain::UpdateRunState()
{
    const QString source = BEdtSourcePath->text();
    const QString destination = BEdtDestinationPath->text();
    BtnStart->setEnabled(source != destination && DirectoryExists(BEdtSourcePath->PathBytes()));
    ProcessPendingEvents();
    if (FCopyThread != nullptr) {
        BtnStart->setText(kStopCaption);
        if (ProgressBar1->maximum() != 0) {
            ProgressBar1->setRange(0, 0); // busy: activity without a position
        }
    } else {
        BtnStart->setText(kStartCaption);
        if (ProgressBar1->maximum() != 100 || ProgressBar1->value() != 0) {
            ProgressBar1->setRange(0, 100);
            ProgressBar1->setValue(0);
        }
        // The last run's outcome, or nothing.
        if (StatusBar->currentMessage() != FRunOutcome) {
            StatusBar->showMessage(FRunOutcome);
        }
    }
    ProcessPendingEvents();
}

void TFrmMain::ClearRunOutcome()
{
    FRunOutcome.clear();
    if (FCopyThread == nullptr && !StatusBar->currentMessage().isEmpty()) {
        StatusBar->clearMessage();
    }
}

void TFrmMain::ApplicationEventsIdle()
{
    if (FInIdle) {
        return;
    }
    FInIdle = true;
    try {
        UpdateRunState();
    } catch (...) {
        FInIdle = false;
        throw;
    }
    FInIdle = false;
}

void TFrmMain::WaitWhileRunActive(int pollMs)
{
    while (FCopyThread != nullptr) {
        // Ends at the end notification at once, or after pollMs for a refresh.
        QEventLoop loop;
        QTimer::singleShot(pollMs, &loop, &QEventLoop::quit);
        connect(FJobHost, &TQtJobHost::JobEnded, &loop, &QEventLoop::quit);
        if (FCopyThread != nullptr) {
            loop.exec();
        }
        UpdateRunState();
    }
}

void TFrmMain::WaitForJobThreads()
{
    while (FJobHost->LiveThreads() > 0) {
        QEventLoop loop;
        QTimer::singleShot(kUnattendedPollMs, &loop, &QEventLoop::quit);
        connect(FJobHost, &TQtJobHost::ThreadFinished, &loop, &QEventLoop::quit);
        if (FJobHost->LiveThreads() > 0) {
            loop.exec();
        }
    }
}

void TFrmMain::BtnStartClick()
{
    if (BtnStart->text() == kStartCaption) {
        StartBackup();
    } else {
        if (FCopyThread != nullptr) {
            FCopyThread->Cancel();
        }
        // Disabling the button that has the focus would hand it on to a field, with its text
        // selected for the next key to replace; the focus comes back to the button at the end.
        if (BtnStart->hasFocus()) {
            BtnStart->clearFocus();
        }
        BtnStart->setEnabled(false);
        ProcessPendingEvents();
        WaitWhileRunActive(kStopPollMs);
        BtnStart->setEnabled(true);
        BtnStart->setFocus(Qt::OtherFocusReason);
        qCDebug(lcRunControl) << "Done";
    }
    if (FAutoRun) {
        // No fixed pause: the wait ends as soon as the run has.
        WaitWhileRunActive(kUnattendedPollMs);
        close();
    }
}

void TFrmMain::StartBackup()
{
    // One run at a time, also against a click that arrives while this prepares the run.
    if (FCopyThread != nullptr) {
        return;
    }
    ClearRunOutcome();
    // A stop that came before the run began: no run at all, and the previous log stays as it was.
    if (Unattended() && (FStopRequested || StopSignalReceived() != 0)) {
        WriteWarningLine("stopped before the run began; no run took place");
        return;
    }
    try {
        ComputeRunWindow();
    } catch (const std::exception& error) {
        NoRunInWindow(QString::fromUtf8(error.what())); // the error's own report follows
        throw;
    }
    auto* job = new TCopyFilesThread(*FJobHost, TRunWindowTexts{FStartDate, FEndDate, FStartTime, FEndTime});
    FCopyThread = job;
    job->SetSourcePath(BEdtSourcePath->PathBytes());
    job->SetDestinationPath(BEdtDestinationPath->PathBytes());
    job->SetDryRun(DryRun());
    job->SetLookUpThreads(LookUpThreads());
    job->SetVerify(Verify());
    ProcessPendingEvents();

    // An empty destination is the root folder of the file system to the walk: never a backup target.
    if (job->DestinationPath().empty()) {
        NoRunInWindow(QStringLiteral("No destination folder!"));
        ShowMessage(QStringLiteral("No destination folder!"));
        FCopyThread = nullptr;
        delete job;
        return;
    }

    const std::string logText = BEdtLogFile->PathBytes();
    if (!logText.empty()) {
        const std::string folder(ExtractFilePath(logText));
        if (folder.empty()) {
            job->SetLogFile(CurrentFolder() + logText);
        } else if (DryRun() || DirectoryExists(folder) || ForceDirectories(folder)) {
            // A dry run names the log in its header and writes no file, nor its folder.
            job->SetLogFile(logText);
        } else {
            NoRunInWindow(QStringLiteral("Cannot create log file path!"));
            ShowMessage(QStringLiteral("Cannot create log file path!"));
            // The prepared job never runs; it is simply destroyed.
            FCopyThread = nullptr;
            delete job;
            return;
        }
    }
    if (Unattended()) {
        // From here a stop signal reaches the job directly, without a turn of the event loop.
        ArmStopFlag(&job->StopFlag());
        if (FStopRequested || StopSignalReceived() != 0) {
            job->Cancel(); // it came while the run was prepared
        }
    }
    FRunLogFile = job->LogFile();
    FJobHost->JobStarting();
    try {
        job->Start();
    } catch (const std::system_error& error) {
        // A process or task limit (ulimit -u, systemd's TasksMax=) leaves no thread for the run.
        DisarmStopFlag();
        FJobHost->JobThreadFinished();
        FCopyThread = nullptr;
        delete job;
        throw std::runtime_error("cannot start the backup: no thread for it (" + error.code().message() + ")");
    }
    ProcessPendingEvents();
}

void TFrmMain::NoRunInWindow(const QString& reason)
{
    FRunOutcome = QString::fromStdString(NoRunStatusText(reason.toStdString()));
    BtnStart->setFocus(Qt::OtherFocusReason);
}

void TFrmMain::JobEnded()
{
    const TRunOutcome& outcome = FJobHost->LastOutcome();
    FRunOutcome = DecodePath(OutcomeStatusText(outcome, FRunLogFile));
    if (!Unattended()) {
        // A run the window started and the engine refused: say why, as at Start.
        if (!outcome.Ran && outcome.NoRun != TNoRun::SourceMissing && outcome.NoRun != TNoRun::None) {
            ShowMessage(QString::fromLocal8Bit(NoRunText(outcome)));
        }
        // However the run ended; after Stop the button gets it back once it is enabled again.
        BtnStart->setFocus(Qt::OtherFocusReason);
        return;
    }
    FExitStatus = ExitStatusOf(outcome);
    if (FProgress != nullptr) {
        FProgress->Finish(outcome.FilesCopied, outcome.FilesSkipped, outcome.FileErrors + outcome.DirErrors);
    }
    for (const TProblemLine& line : ProblemLines(outcome, BEdtSourcePath->PathBytes(), BEdtLogFile->PathBytes())) {
        WriteStandardErrorLine(line.Severity, line.Text);
    }
}

void TFrmMain::EnableTerminalProgress(int fd)
{
    if (FProgress == nullptr) {
        FProgress = new TTerminalProgress([this] { return FCopyThread; }, fd, this);
    }
}

void TFrmMain::FormCloseQuery(bool& CanClose)
{
    // A dry run leaves nothing behind, the settings included.
    if (!DryRun()) {
        SaveSettings();
    }
    if (FCopyThread != nullptr) {
        FCopyThread->Cancel();
    }
    WaitForJobThreads();
    CanClose = true;
}

void TFrmMain::Exit1Click()
{
    close();
}

TFrmHelp* TFrmMain::HelpWindow()
{
    if (FrmHelp != nullptr) {
        return FrmHelp;
    }
    if (FOwnHelp == nullptr) {
        FOwnHelp = new TFrmHelp(this);
    }
    return FOwnHelp;
}

void TFrmMain::HelpAbout1Click()
{
    HelpWindow()->exec();
}

void TFrmMain::TerminationRequested()
{
    if (!Unattended()) {
        close();
        return;
    }
    FStopRequested = true;
    if (FCopyThread != nullptr) {
        FCopyThread->Cancel();
    }
    CloseUnattendedMessage();
}

} // namespace quenby::app
