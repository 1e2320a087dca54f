#include "date_time.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace quenby {

namespace {

constexpr long long kMsPerDay = 86'400'000;
// Days from 1970-01-01 back to 1899-12-30.
constexpr long long kUnixEpochDays = 25'569;

std::mutex gClockMutex;
std::shared_ptr<const Clock> gClock;

} // namespace

long long DaysFromCivil(int year, int month, int day)
{
    // Howard Hinnant's days_from_civil, shifted from the Unix epoch to 1899-12-30.
    const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long mp = (month + 9) % 12;
    const long long doy = (153 * mp + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + doe - 719'468 + kUnixEpochDays;
}

DateParts CivilFromDays(long long days)
{
    const long long z = days - kUnixEpochDays + 719'468;
    const long long era = (z >= 0 ? z : z - 146'096) / 146'097;
    const long long doe = z - era * 146'097;
    const long long yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return DateParts{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

namespace {

// Whole days and milliseconds of the day. The whole value is rounded to milliseconds first, so
// that a moment a hair before midnight is the next day's midnight rather than 23:59:59.1000.
std::pair<long long, long long> SplitMs(DateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e13) {
        return {0, 0};
    }
    const long long total = std::llround(value * static_cast<double>(kMsPerDay));
    return {total / kMsPerDay, std::llabs(total) % kMsPerDay};
}

} // namespace

long long DatePart(DateTime value)
{
    return SplitMs(value).first;
}

TimeParts DecodeTime(DateTime value)
{
    long long ms = SplitMs(value).second;
    TimeParts t;
    t.Hour = static_cast<int>(ms / 3'600'000);
    ms %= 3'600'000;
    t.Minute = static_cast<int>(ms / 60'000);
    ms %= 60'000;
    t.Second = static_cast<int>(ms / 1000);
    t.MilliSecond = static_cast<int>(ms % 1000);
    return t;
}

DateParts DecodeDate(DateTime value)
{
    return CivilFromDays(DatePart(value));
}

DateTime EncodeDate(int year, int month, int day)
{
    return static_cast<DateTime>(DaysFromCivil(year, month, day));
}

DateTime EncodeTime(int hour, int minute, int second, int milliSecond)
{
    const long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + milliSecond;
    return static_cast<DateTime>(ms) / static_cast<DateTime>(kMsPerDay);
}

DateTime Now()
{
    std::shared_ptr<const Clock> clock;
    {
        std::lock_guard lock(gClockMutex);
        clock = gClock;
    }
    // Called outside the lock: a test clock may hold one thread while others read the time.
    if (clock) {
        return (*clock)();
    }
    return SystemNow();
}

DateTime Date()
{
    return static_cast<DateTime>(DatePart(Now()));
}

void SetClock(Clock clock)
{
    auto replacement = clock ? std::make_shared<const Clock>(std::move(clock)) : nullptr;
    std::lock_guard lock(gClockMutex);
    gClock = std::move(replacement);
}

} // namespace quenby
