// The one entry of the window library, which the program opens only when a window is to be shown.
#pragma once

namespace quenby::app {

// argc and argv as main got them; platforms: the toolkit platforms to try, or nullptr for the
// toolkit's own choice. Returns the program's exit status; never aborts (a toolkit that cannot
// start gives status 2 and a line on standard error).
using TWindowMain = int(int argc, char** argv, const char* platforms);
inline constexpr const char* kWindowMainSymbol = "QuenbyWindowMain";

} // namespace quenby::app
