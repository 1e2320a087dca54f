// How the copy decision orders two last-write times: as local date and time packed the DOS way
// (two-second steps), so that copies on file systems with coarse times still compare equal.
#pragma once

#include <sys/stat.h>

#include <ctime>

namespace quenby {

// The copy decision on facts at hand; null stands for "no regular file there".
struct TDecision {
    int Outcome = 0;          // a TCompareResult
    bool SizesDiffer = false; // equal times, different sizes: worth a line in the log
    long long SourceSize = 0;
    long long DestinationSize = 0;
};
TDecision DecideCopy(const struct stat* Source, const struct stat* Destination);

// Negative when a is earlier than b, positive when later, 0 when both fall in the same two-second
// step of local time. A time outside the years 1980 to 2107 has no packed form; the two are then
// compared in whole seconds.
int CompareFileTimes(const timespec& a, const timespec& b);

} // namespace quenby
