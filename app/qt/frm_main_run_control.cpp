// Run control: the buttons and waits of Start/Stop, following a run, closing the window; the flow
// itself is the run control's (run_control.h).
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <optional>

#include "app_messages.h"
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

const QString kStartCaption = QStringLiteral("&Start");
const QString kStopCaption = QStringLiteral("S&top");
constexpr int kStopPollMs = 100;
constexpr int kUnattendedPollMs = 50;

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
    const std::string reason = StartDisabledReason(BEdtSourcePath->PathBytes(), BEdtDestinationPath->PathBytes());
    BtnStart->setEnabled(reason.empty());
    // A disabled button says why; a screen reader reads it as the button's description.
    if (const QString tip = DecodePath(reason); BtnStart->toolTip() != tip) {
        BtnStart->setToolTip(tip);
    }
    ProcessPendingEvents();
    if (RunningJob() != nullptr) {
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
        if (const QString outcome = DecodePath(FRunControl.RunOutcome()); StatusBar->currentMessage() != outcome) {
            StatusBar->showMessage(outcome);
        }
    }
    ProcessPendingEvents();
}

void TFrmMain::ClearRunOutcome()
{
    FRunControl.ClearRunOutcome();
}

void TFrmMain::ClearStatus()
{
    if (!StatusBar->currentMessage().isEmpty()) {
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
    while (RunningJob() != nullptr) {
        // Ends at the end notification at once, or after pollMs for a refresh.
        QEventLoop loop;
        QTimer::singleShot(pollMs, &loop, &QEventLoop::quit);
        connect(FJobHost, &TQtJobHost::JobEnded, &loop, &QEventLoop::quit);
        if (RunningJob() != nullptr) {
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
        FRunControl.Stop();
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
        // A run that did not take place says why in a box too, where somebody may see it; its
        // line on standard error is written already.
        const std::optional<TRunOutcome>& outcome = FRun.LastOutcome();
        if (outcome && !outcome->Ran && outcome->NoRun != TNoRun::None && !FHidden && !FRun.StopRequested()) {
            ShowUnattendedBox(QString::fromLocal8Bit(NoRunText(*outcome)));
        }
        close();
    }
}

TCopyFilesThread* TFrmMain::RunningJob() const
{
    return FRunControl.RunningJob();
}

void TFrmMain::StartBackup()
{
    FRunControl.StartBackup();
}

void TFrmMain::NoRunInWindow()
{
    FocusOnStart();
}

void TFrmMain::FocusOnStart()
{
    BtnStart->setFocus(Qt::OtherFocusReason);
}

void TFrmMain::ShowRunMessage(const std::string& text, const std::string& about)
{
    ShowMessage(QString::fromUtf8(text), QString::fromUtf8(about));
}

void TFrmMain::ShowEndOfRunMessage(const std::string& text)
{
    ShowMessage(QString::fromLocal8Bit(text));
}

void TFrmMain::ShowRunError(const std::string& text)
{
    ShowException(QString::fromUtf8(text));
}

void TFrmMain::JobEnded()
{
    const TRunOutcome& outcome = FJobHost->LastOutcome();
    // The progress line ends before the run's problem lines follow it.
    if (FProgress != nullptr) {
        FProgress->Finish(outcome.FilesCopied, outcome.FilesSkipped, outcome.FileErrors + outcome.DirErrors);
    }
    FRunControl.JobEnded(outcome);
}

void TFrmMain::EnableTerminalProgress(int fd)
{
    if (FProgress == nullptr) {
        FProgress = new TTerminalProgress([this] { return RunningJob(); }, fd, this);
    }
}

void TFrmMain::FormCloseQuery(bool& CanClose)
{
    FRunControl.CloseQuery();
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
    FRunControl.RequestStop();
    CloseUnattendedMessage();
}

} // namespace quenby::app
