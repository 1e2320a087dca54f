// Placeholder bodies until each concern is built.
#include "frm_main.h"

namespace quenby::app {

void TFrmMain::WMStartup() {}
void TFrmMain::ProcessParams() {}
// Returning false without touching the string makes each switch look absent to the caller.
bool TFrmMain::FindSwitch(const QString&, std::string&) const
{
    return false;
}
void TFrmMain::BtnStartClick() {}
void TFrmMain::StartBackup() {}
void TFrmMain::UpdateRunState() {}
void TFrmMain::ApplicationEventsIdle() {}
// The caller's bool keeps the value it came in with, so nothing here holds up a close.
void TFrmMain::FormCloseQuery(bool&) {}
void TFrmMain::Exit1Click()
{
    // close() sends a close event, which the window may still refuse.
    close();
}
void TFrmMain::HelpAbout1Click() {}
void TFrmMain::ComputeRunWindow() {}
void TFrmMain::CbxUseDateTimeClick() {}
void TFrmMain::EdtMaxAgeExit() {}
void TFrmMain::LoadSettings() {}
void TFrmMain::SaveSettings() {}
void TFrmMain::BEdtSourcePathRightButtonClick() {}
void TFrmMain::BEdtDestinationPathRightButtonClick() {}
void TFrmMain::BEdtLogFileExit() {}
void TFrmMain::BEdtDestinationPathExit() {}

} // namespace quenby::app
