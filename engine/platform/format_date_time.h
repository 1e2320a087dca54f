// Text of a moment by a date/time pattern, for the patterns this program uses.
#pragma once

#include <string>

#include "date_time.h"

namespace quenby {

// Pattern letters, case-insensitive: yy/yyyy year, m/mm month (minutes right after an hour),
// d/dd day, h/hh hour (00-23), n/nn minutes, s/ss seconds; "/" and ":" are the date and time
// separators ("/" and ":" here); every other character is copied as it stands.
std::string FormatDateTime(std::string_view pattern, DateTime value);

// Appends the same text to out, without allocating once out has room.
void AppendDateTime(std::string& out, std::string_view pattern, DateTime value);

} // namespace quenby
