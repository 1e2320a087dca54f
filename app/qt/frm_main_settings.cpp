// The window's fields loaded from and saved to the per-user settings file.
#include "frm_main.h"

#include <QCheckBox>

#include <optional>

#include "app_messages.h"
#include "date_time_picker.h"
#include "numbers_only_edit.h"
#include "path_edit.h"

namespace quenby::app {

void TFrmMain::ShowRunSettings()
{
    const TRunSettings& settings = FRun.Settings();
    BEdtSourcePath->SetPathBytes(settings.SourcePath);
    BEdtDestinationPath->SetPathBytes(settings.DestinationPath);
    EdtMaxAge->setText(QString::fromStdString(settings.MaxAge));
    BEdtLogFile->SetPathBytes(settings.LogFile);
    DtpStartDate->SetDate(settings.Pickers.StartDate);
    DtpStartTime->SetTime(settings.Pickers.StartTime);
    DtpEndDate->SetDate(settings.Pickers.EndDate);
    DtpEndTime->SetTime(settings.Pickers.EndTime);
    // A change fires the box's click handler.
    CbxUseDateTime->setChecked(settings.UseDateTime);
}

void TFrmMain::TakeFieldsIntoRun()
{
    TRunSettings& settings = FRun.Settings();
    settings.SourcePath = BEdtSourcePath->PathBytes();
    settings.DestinationPath = BEdtDestinationPath->PathBytes();
    settings.MaxAge = EdtMaxAge->text().toStdString();
    settings.LogFile = BEdtLogFile->PathBytes();
    settings.Pickers = {DtpStartDate->Date(), DtpStartTime->Time(), DtpEndDate->Date(), DtpEndTime->Time()};
    settings.UseDateTime = CbxUseDateTime->isChecked();
}

void TFrmMain::LoadSettings()
{
    // What the file does not hold keeps what the fields show.
    TakeFieldsIntoRun();
    const std::optional<std::string> error = FRun.LoadSettings();
    ShowRunSettings();
    UpdateRunState();
    if (error) {
        ShowException(QString::fromUtf8(*error));
    }
    ComputeRunWindow();
}

void TFrmMain::SaveSettings()
{
    FRunControl.SaveSettings();
}

} // namespace quenby::app
