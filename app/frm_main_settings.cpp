// The window's fields loaded from and saved to the per-user settings file.
#include "frm_main.h"

#include <QCheckBox>

#include <exception>

#include "app_messages.h"
#include "date_time_picker.h"
#include "numbers_only_edit.h"
#include "path_edit.h"
#include "settings_store.h"
#include "str_to_int.h"

namespace quenby::app {

namespace {

const std::string kSettingsKey = "Software\\Velquist, Inc.\\Quenby";

} // namespace

void TFrmMain::LoadSettings()
{
    {
        TRegistry registry;
        try {
            // A dry run leaves nothing behind: a missing settings file is not made for it.
            if (registry.OpenKey(kSettingsKey, !DryRun())) {
                BEdtSourcePath->SetPathBytes(registry.ReadString("Source Path"));
                BEdtDestinationPath->SetPathBytes(registry.ReadString("Destination Path"));
                try {
                    EdtMaxAge->setText(QString::number(registry.ReadInteger("Maximum Days")));
                } catch (...) {
                    EdtMaxAge->setText(QStringLiteral("10"));
                }
                BEdtLogFile->SetPathBytes(registry.ReadString("Log File"));
                // The first value that cannot be read ends the group; the rest keep what they hold.
                try {
                    DtpStartDate->SetDate(registry.ReadDateTime("Start Date"));
                    DtpStartTime->SetTime(registry.ReadDateTime("Start Time"));
                    DtpEndDate->SetDate(registry.ReadDateTime("End Date"));
                    DtpEndTime->SetTime(registry.ReadDateTime("End Time"));
                    // A change fires the box's click handler.
                    CbxUseDateTime->setChecked(registry.ReadBool("Use Date/Time"));
                } catch (...) {
                }
                UpdateRunState();
            }
        } catch (const std::exception& e) {
            ShowException(QString::fromUtf8(e.what()));
        }
    }
    ComputeRunWindow();
}

void TFrmMain::SaveSettings()
{
    TRegistry registry;
    try {
        if (!registry.OpenKey(kSettingsKey, true)) {
            return;
        }
        registry.WriteString("Source Path", BEdtSourcePath->PathBytes());
        registry.WriteString("Destination Path", BEdtDestinationPath->PathBytes());
        registry.WriteInteger("Maximum Days", StrToIntDef(EdtMaxAge->text().toStdString(), 10));
        registry.WriteString("Log File", BEdtLogFile->PathBytes());
        registry.WriteDateTime("Start Date", DtpStartDate->Date());
        registry.WriteDateTime("Start Time", DtpStartTime->Time());
        registry.WriteDateTime("End Date", DtpEndDate->Date());
        registry.WriteDateTime("End Time", DtpEndTime->Time());
        registry.WriteBool("Use Date/Time", CbxUseDateTime->isChecked());
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    }
}

} // namespace quenby::app
