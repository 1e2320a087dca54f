// The picture on the path fields' buttons: a yellow file folder, 16 by 16 pixels.
#pragma once

#include <QIcon>

namespace quenby::app {

// Drawn, not loaded: no image file or image plugin is needed, which also keeps the start of an
// unattended run short.
QIcon FolderIcon();

} // namespace quenby::app
