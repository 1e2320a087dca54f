// Moments as the run's record and metrics write them, from milliseconds since 1970-01-01 UTC.
// The texts are written into the caller's buffer and nothing is allocated: a stop handler writes
// the moment of a stop with them.
#pragma once

#include <cstddef>

namespace quenby::app {

// Room for either text and its NUL.
constexpr std::size_t kMomentTextSize = 40;

// "2027-01-01T02:00:00.123Z": ISO 8601, UTC. Returns the length written.
std::size_t FormatIsoUtc(long long milliseconds, char* out);
// "1798768800.123": seconds with three decimals, as Prometheus takes timestamps and durations
// (below 0 written as 0). Returns the length written.
std::size_t FormatSeconds(long long milliseconds, char* out);

// The system clock, whatever the local time zone.
long long UtcMillisecondsNow();

} // namespace quenby::app
