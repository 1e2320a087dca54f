// Whether a file of a day folder is to be copied: when the destination has no file of its name, or
// when the source was written later. Last-write times are compared as local date and time packed
// the DOS way (two-second steps), so copies on file systems with coarse times still compare equal.
#pragma once

#include <cstdint>

#include "file_facts.h"

namespace quenby {

enum class TCopyOutcome {
    Neither,          // no regular file at either path
    New,              // a source file without a copy: copied
    SourceMissing,    // a copy whose source is gone
    DestinationNewer, // the copy was written later than its source: left alone
    Newer,            // the source was written later than its copy: copied over it
    SameTime,         // equal times (the sizes may still differ)
};

constexpr bool IsCopy(TCopyOutcome outcome)
{
    return outcome == TCopyOutcome::New || outcome == TCopyOutcome::Newer;
}

// The decision on facts at hand; null stands for "no regular file there".
struct TDecision {
    TCopyOutcome Outcome = TCopyOutcome::Neither;
    // A copy made again although its time is its source's: it read back different from its source
    // or from its manifest line (a run that repairs).
    bool Repair = false;
    bool SizesDiffer = false; // equal times, different sizes: worth a line in the log
    long long SourceSize = 0; // whenever there is a source file
    long long DestinationSize = 0;
};
TDecision DecideCopy(const TFileFacts* Source, const TFileFacts* Destination);

// Negative when a is earlier than b, positive when later, 0 when both fall in the same two-second
// step of local time. A time outside the years 1980 to 2107 has no packed form; the two are then
// compared in whole seconds.
// Times are nanoseconds since 1970-01-01 UTC.
int CompareFileTimes(std::int64_t a, std::int64_t b);

} // namespace quenby
