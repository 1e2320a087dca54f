// The folder and log-file fields.
#include "frm_main.h"

namespace quenby::app {

void TFrmMain::BEdtSourcePathRightButtonClick() {}
void TFrmMain::BEdtDestinationPathRightButtonClick() {}
void TFrmMain::BEdtLogFileExit() {}
void TFrmMain::BEdtDestinationPathExit() {}

} // namespace quenby::app
