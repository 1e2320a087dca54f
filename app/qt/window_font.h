// The windows' font: Tahoma at 8 points (11 pixels) where it is installed, else the nearest
// narrow sans-serif, so the labels fit the places the layout gives them.
#pragma once

#include <QFont>

namespace quenby::app {

QFont WindowFont();

} // namespace quenby::app
