// Run control: Start/Stop, starting a run, following it, closing the window.
#include "frm_main.h"

namespace quenby::app {

void TFrmMain::BtnStartClick() {}
void TFrmMain::StartBackup() {}
void TFrmMain::UpdateRunState() {}
void TFrmMain::ApplicationEventsIdle() {}
void TFrmMain::FormCloseQuery(bool&) {}
void TFrmMain::Exit1Click()
{
    close();
}
void TFrmMain::HelpAbout1Click() {}

} // namespace quenby::app
