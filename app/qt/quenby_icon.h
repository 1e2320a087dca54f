// The program's own picture for title bars, task bars and window switchers.
#pragma once

#include <QIcon>

namespace quenby::app {

// data/quenby.svg, built into the program and drawn at the sizes window managers ask for, so no
// installed file and no image plugin is needed.
QIcon QuenbyIcon();

} // namespace quenby::app
