// How the copy decision orders two last-write times: as local date and time packed the DOS way
// (two-second steps), so that copies on file systems with coarse times still compare equal.
#pragma once

#include <ctime>

namespace quenby {

// Negative when a is earlier than b, positive when later, 0 when both fall in the same two-second
// step of local time. A time outside the years 1980 to 2107 has no packed form; the two are then
// compared in whole seconds.
int CompareFileTimes(const timespec& a, const timespec& b);

} // namespace quenby
