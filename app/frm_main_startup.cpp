// Start-up: stored settings, the command line, and the unattended run.
#include "frm_main.h"

namespace quenby::app {

void TFrmMain::WMStartup() {}
void TFrmMain::ProcessParams() {}
bool TFrmMain::FindSwitch(const QString&, std::string&) const
{
    return false;
}

} // namespace quenby::app
