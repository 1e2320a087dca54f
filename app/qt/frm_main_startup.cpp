// Start-up: stored settings, the command line, and the unattended run.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>

#include <exception>

#include "app_messages.h"
#include "frm_help.h"
#include "frm_main.h"
#include "numbers_only_edit.h"
#include "path_edit.h"
#include "run_outcome.h"

namespace quenby::app {

void TFrmMain::WMStartup()
{
    try {
        try {
            LoadSettings();
        } catch (...) {
            // An unattended run takes its folders, age and log from the command line, so a
            // stored value that cannot be used must not keep it from running.
            if (!Unattended()) {
                throw;
            }
        }
        ProcessParams();
        CbxUseDateTimeClick();
        UpdateRunState();
    } catch (const std::exception& error) {
        if (!Unattended()) {
            throw;
        }
        // Standard error names what the box's text is about: a maximum age on the command line.
        ShowException(QString::fromUtf8(error.what()), QString::fromUtf8(StartErrorAbout(error)));
        StartupFailed();
    } catch (...) {
        if (!Unattended()) {
            throw;
        }
        ReportCurrentException();
        StartupFailed();
    }
}

void TFrmMain::StartupFailed()
{
    // Nobody is there to close the window, and the scheduler learns from the exit status.
    FAutoRun = true;
    close();
}

void TFrmMain::ProcessParams()
{
    // The window's own switches come alone: with them the box keeps what the settings gave it.
    if (FSwitches.Help) {
        HelpWindow()->exec();
        close();
    }
    if (FSwitches.DateTimePanel) {
        PnlDateTime->show();
    } else {
        CbxUseDateTime->setChecked(false);
    }
    if (Unattended()) {
        // The command line's folders, age and log; the run window is the run's, computed once.
        FRun.TakeCommandLine();
        ShowRunSettings();
        const TRunWindowTexts& window = FRun.RunWindow();
        FStartDate = window.StartDate;
        FEndDate = window.EndDate;
        FStartTime = window.StartTime;
        FEndTime = window.EndTime;
        FAutoRun = true;
        if (!FHidden) {
            showMinimized();
        }
        QCoreApplication::processEvents();
        BtnStartClick();
        QCoreApplication::processEvents();
    }
    CbxUseDateTimeClick();
    ComputeRunWindow();
    resize(maximumWidth(), height());
}

} // namespace quenby::app
