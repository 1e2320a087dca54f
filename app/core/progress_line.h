// The line that follows an unattended run on a terminal: copied, skipped, errors, elapsed time, and
// the current file shortened to the terminal's width. No Qt.
#pragma once

#include <string>
#include <string_view>

namespace quenby::app {

// The line's text for a terminal of the given width (no line end, no control characters).
std::string ProgressLine(int copied, int skipped, int errors, long long elapsedSeconds, std::string_view status,
                         int width);

} // namespace quenby::app
