// The line that follows an unattended run on a terminal: copied, skipped, errors, elapsed time, and
// the current file shortened to the terminal's width. No Qt.
#pragma once

#include <string>
#include <string_view>

namespace quenby::app {

// The line's text for a terminal of the given width (no line end, no control characters).
std::string ProgressLine(int copied, int skipped, int errors, long long elapsedSeconds, std::string_view status,
                         int width);

// The line that follows a check of a backup: files checked, megabytes read, missing, differing,
// elapsed time, and the file being read.
std::string CheckProgressLine(long long files, long long bytes, long long missing, long long differing,
                              long long elapsedSeconds, std::string_view path, int width);

} // namespace quenby::app
