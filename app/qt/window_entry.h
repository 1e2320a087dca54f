// The one entry of the window library, which the program opens only when a window is to be shown.
#pragma once

#include "command_line.h"

namespace quenby::app {

// argc and argv as main got them, for the toolkit; commandLine: the program's parameters as main
// parsed them; platforms: the toolkit platforms to try, or nullptr for the toolkit's own choice.
// Returns the program's exit status; never aborts (a toolkit that cannot start gives status 2 and
// a line on standard error).
using TWindowMain = int(int argc, char** argv, const TCommandLine& commandLine, const char* platforms);
inline constexpr const char* kWindowMainSymbol = "QuenbyWindowMain";

} // namespace quenby::app
