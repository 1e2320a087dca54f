// Run window: the first and last day and time of a run, from the maximum age or the pickers.
#include "frm_main.h"

#include <QCheckBox>

#include "date_time_picker.h"
#include "numbers_only_edit.h"
#include "run_window.h"

namespace quenby::app {

namespace {

// Only the pickers whose value changed are set, so a failed computation leaves the others alone.
void ApplyPickers(TFrmMain& form, const TRunWindowPickers& before, const TRunWindowPickers& after)
{
    if (after.EndDate != before.EndDate) {
        form.DtpEndDate->SetDate(after.EndDate);
    }
    if (after.StartDate != before.StartDate) {
        form.DtpStartDate->SetDate(after.StartDate);
    }
    if (after.StartTime != before.StartTime) {
        form.DtpStartTime->SetTime(after.StartTime);
    }
    if (after.EndTime != before.EndTime) {
        form.DtpEndTime->SetTime(after.EndTime);
    }
}

} // namespace

void TFrmMain::ComputeRunWindow()
{
    // An unattended run's window is the run's own, computed once from its command line; the fields
    // show it (ShowRunSettings).
    if (Unattended()) {
        return;
    }
    const DateTime today = Date();
    const TRunWindowPickers before{DtpStartDate->Date(), DtpStartTime->Time(), DtpEndDate->Date(), DtpEndTime->Time()};
    TRunWindowPickers after = before;
    TRunWindowTexts texts;
    try {
        texts = ComputeRunWindowTexts(today, CbxUseDateTime->isChecked(), EdtMaxAge->text().toStdString(), after);
    } catch (...) {
        ApplyPickers(*this, before, after);
        throw;
    }
    ApplyPickers(*this, before, after);
    FStartDate = std::move(texts.StartDate);
    FStartTime = std::move(texts.StartTime);
    FEndDate = std::move(texts.EndDate);
    FEndTime = std::move(texts.EndTime);
}

void TFrmMain::CbxUseDateTimeClick()
{
    const bool useDateTime = CbxUseDateTime->isChecked();
    DtpStartDate->setEnabled(useDateTime);
    DtpEndDate->setEnabled(useDateTime);
    DtpStartTime->setEnabled(useDateTime);
    DtpEndTime->setEnabled(useDateTime);
    EdtMaxAge->setEnabled(!useDateTime);
    ComputeRunWindow();
}

void TFrmMain::EdtMaxAgeExit()
{
    ComputeRunWindow();
}

} // namespace quenby::app
