// The text of an event as the Windows event log takes it: UTF-16, and no longer than the log
// allows for one insertion string, since a longer one makes the log refuse the whole event.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenby::win32 {

// The longest insertion string ReportEventW takes, in UTF-16 units.
constexpr std::size_t kMaxEventTextLength = 31839;

// text (UTF-8; invalid bytes become U+FFFD) as UTF-16, cut to kMaxEventTextLength units if longer,
// never between the two halves of a surrogate pair.
std::wstring EventText(std::string_view text);

} // namespace quenby::win32
