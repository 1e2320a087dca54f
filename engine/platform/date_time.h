// A moment as whole days since 30 December 1899 plus the time of day as a fraction of a day,
// and the local clock that every reader of the current time goes through.
#pragma once

#include <ctime>
#include <functional>

namespace quenby {

using DateTime = double;

struct DateParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
};

struct TimeParts {
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MilliSecond = 0;
};

// Days since 30 December 1899 of a proleptic Gregorian date; no range check.
long long DaysFromCivil(int year, int month, int day);
DateParts CivilFromDays(long long days);

// The whole-day part and the time of day of a moment, rounded to the millisecond first (a moment
// a fraction of a millisecond before midnight is the next day's midnight).
long long DatePart(DateTime value);
TimeParts DecodeTime(DateTime value);
DateParts DecodeDate(DateTime value);

DateTime EncodeDate(int year, int month, int day);
DateTime EncodeTime(int hour, int minute, int second, int milliSecond = 0);

// Local time of a POSIX moment (the TZ variable is honoured).
DateTime LocalDateTime(const timespec& moment);
// The local date and time (whole seconds) of a moment given in seconds since 1970-01-01 UTC;
// false when the system cannot convert it.
bool LocalDateAndTime(long long unixSeconds, DateParts& date, TimeParts& time);
// The other way: the seconds since 1970-01-01 UTC of a local date and time (whole seconds). A time
// that the clock skips or repeats (daylight saving) is taken as the system's rules take it; false
// when the system cannot convert it.
bool UnixSecondsOfLocal(const DateParts& date, const TimeParts& time, long long& unixSeconds);

// The current local date and time of the system clock, whatever clock is set.
DateTime SystemNow();

// The current local date and time, and today's date. Tests replace the clock with SetClock.
DateTime Now();
DateTime Date();
using Clock = std::function<DateTime()>;
void SetClock(Clock clock); // an empty clock restores the system clock

} // namespace quenby
