#include "progress_line.h"

#include <cstdio>

#include "utf8_text.h"

namespace quenby::app {

namespace {

// Text fit for one terminal line: control characters and broken UTF-8 become "?".
std::string Printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        const auto c = static_cast<unsigned char>(text[pos]);
        if (length == 0 || (length == 1 && (c < 0x20 || c == 0x7F))) {
            out.push_back('?');
            ++pos;
        } else if (IsHiddenControl(text, pos, length)) {
            out.push_back('?');
            pos += length;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

std::string Clock(long long elapsedSeconds)
{
    const long long hours = elapsedSeconds / 3600;
    const long long minutes = elapsedSeconds / 60 % 60;
    const long long seconds = elapsedSeconds % 60;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", hours, minutes, seconds);
    return clock;
}

// The figures, then as much of the status as the width leaves room for.
std::string WithStatus(std::string line, std::string_view status, int width)
{
    if (width <= 0 || Utf8Length(line) >= static_cast<std::size_t>(width)) {
        return std::string(Utf8Prefix(line, width > 0 ? static_cast<std::size_t>(width - 1) : 0));
    }
    const std::string file = Printable(status);
    if (file.empty()) {
        return line;
    }
    // The end of a path tells the most, so a long one loses its beginning. One column stays
    // free: a line that fills the width makes some terminals wrap.
    const std::size_t room = static_cast<std::size_t>(width) - 1 - Utf8Length(line) - 2;
    const std::size_t length = Utf8Length(file);
    line += "  ";
    if (length <= room) {
        line += file;
    } else if (room > 3) {
        const std::size_t skip = length - (room - 3);
        line += "...";
        line += file.substr(Utf8Prefix(file, skip).size());
    }
    return line;
}

} // namespace

std::string ProgressLine(int copied, int skipped, int errors, long long elapsedSeconds, std::string_view status,
                         int width)
{
    return WithStatus("copied " + std::to_string(copied) + ", skipped " + std::to_string(skipped) + ", errors " +
                          std::to_string(errors) + ", " + Clock(elapsedSeconds),
                      status, width);
}

std::string CheckProgressLine(long long files, long long bytes, long long missing, long long differing,
                              long long elapsedSeconds, std::string_view path, int width)
{
    return WithStatus("checked " + std::to_string(files) + " (" + std::to_string(bytes / 1000000) + " MB), missing " +
                          std::to_string(missing) + ", differing " + std::to_string(differing) + ", " +
                          Clock(elapsedSeconds),
                      path, width);
}

} // namespace quenby::app
