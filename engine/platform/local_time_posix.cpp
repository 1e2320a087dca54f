// The local clock of a POSIX system: the C library's time zone rules, which honour TZ.
#include <ctime>

#include "date_time.h"

namespace quenby {

// The day number from EncodeDate plus the elapsed fraction of the day; 0 when the C library cannot
// convert the moment.
DateTime LocalDateTime(const timespec& moment)
{
    std::tm local{};
    const time_t seconds = moment.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) {
        return 0;
    }
    // tm counts years from 1900 and months from 0.
    const DateTime day = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const double secondOfDay =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(moment.tv_nsec) / 1e9;
    // 18:00 is 64,800 seconds, hence 0.75 of a day.
    return day + secondOfDay / 86'400.0;
}

// date and time are written only on success; the last part of time is 0 because the input is whole
// seconds.
bool LocalDateAndTime(long long unixSeconds, DateParts& date, TimeParts& time)
{
    std::tm local{};
    const auto seconds = static_cast<time_t>(unixSeconds);
    if (localtime_r(&seconds, &local) == nullptr) {
        return false;
    }
    date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    time = {local.tm_hour, local.tm_min, local.tm_sec, 0};
    return true;
}

bool UnixSecondsOfLocal(const DateParts& date, const TimeParts& time, long long& unixSeconds)
{
    std::tm local{};
    local.tm_year = date.Year - 1900;
    local.tm_mon = date.Month - 1;
    local.tm_mday = date.Day;
    local.tm_hour = time.Hour;
    local.tm_min = time.Minute;
    local.tm_sec = time.Second;
    local.tm_isdst = -1; // whatever the rules say for that day
    // -1 is also the last second of 1969, which no recording of a logger has.
    const time_t seconds = std::mktime(&local);
    if (seconds == static_cast<time_t>(-1)) {
        return false;
    }
    unixSeconds = static_cast<long long>(seconds);
    return true;
}

DateTime SystemNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return LocalDateTime(now);
}

} // namespace quenby
