// The window's fields loaded from and saved to the per-user settings file.
#include "frm_main.h"

namespace quenby::app {

void TFrmMain::LoadSettings() {}
void TFrmMain::SaveSettings() {}

} // namespace quenby::app
