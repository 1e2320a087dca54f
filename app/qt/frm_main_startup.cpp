// Start-up: stored settings, the command line, and the unattended run.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>

#include "app_messages.h"
#include "command_line.h"
#include "frm_help.h"
#include "frm_main.h"
#include "numbers_only_edit.h"
#include "path_edit.h"
#include "run_outcome.h"

namespace quenby::app {

bool TFrmMain::FindSwitch(const QString& Name, std::string& Value) const
{
    // In the unattended mode the first two parameters are the folders, never switches.
    const std::size_t first = Unattended() ? 2 : 0;
    return app::FindSwitch(FRun.Params(), Name.toStdString(), Value, first);
}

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
    const std::size_t count = FRun.Params().size();
    if (count != 1) {
        CbxUseDateTime->setChecked(false);
    }
    std::string value;
    if (count == 1) {
        if (FindSwitch(QStringLiteral("?"), value) || FindSwitch(QStringLiteral("Help"), value)) {
            HelpWindow()->exec();
            close();
        }
        if (FindSwitch(QStringLiteral("kv"), value) || FindSwitch(QStringLiteral("dt"), value)) {
            PnlDateTime->show();
        } else {
            CbxUseDateTime->setChecked(false);
        }
    }
    if (count > 1) {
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
