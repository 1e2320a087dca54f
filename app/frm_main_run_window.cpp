// Run window: the first and last day and time of a run, from the maximum age or the pickers.
#include "frm_main.h"

namespace quenby::app {

void TFrmMain::ComputeRunWindow() {}
void TFrmMain::CbxUseDateTimeClick() {}
void TFrmMain::EdtMaxAgeExit() {}

} // namespace quenby::app
