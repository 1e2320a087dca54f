// The local clock of Windows: the system's time zone, with the daylight-saving rules of the moment
// asked about (the C runtime's localtime would read TZ, which Windows does not set).
#include <windows.h>

#include <ctime>

#include "date_time.h"

namespace quenby {

namespace {

// 100-nanosecond steps from 1601-01-01 to 1970-01-01.
constexpr long long kUnixEpochInFileTime = 116'444'736'000'000'000LL;

// SYSTEMTIME ends at milliseconds; subMillisecondSteps brings the rest in 100-nanosecond steps,
// hence the division by 1e7.
DateTime FromSystemTime(const SYSTEMTIME& local, long long subMillisecondSteps)
{
    const DateTime day = EncodeDate(local.wYear, local.wMonth, local.wDay);
    const double secondOfDay = local.wHour * 3600.0 + local.wMinute * 60.0 + local.wSecond + local.wMilliseconds / 1e3 +
                               static_cast<double>(subMillisecondSteps) / 1e7;
    return day + secondOfDay / 86'400.0;
}

} // namespace

DateTime LocalDateTime(const timespec& moment)
{
    // Unix seconds and nanoseconds in FILETIME's unit: one second is 10,000,000 steps, and
    // anything finer than 100 nanoseconds is dropped.
    const long long steps =
        static_cast<long long>(moment.tv_sec) * 10'000'000 + moment.tv_nsec / 100 + kUnixEpochInFileTime;
    // A moment before 1601 has no FILETIME; split into unsigned halves it would turn into a huge
    // later one.
    if (steps < 0) {
        return 0;
    }
    FILETIME utc{};
    utc.dwLowDateTime = static_cast<DWORD>(static_cast<unsigned long long>(steps) & 0xFFFFFFFFU);
    utc.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(steps) >> 32);
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    if (FileTimeToSystemTime(&utc, &universal) == 0 ||
        SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) == 0) {
        return 0;
    }
    // What SYSTEMTIME cannot hold is added back: .2345678 s is 2,345,678 steps, of which 234 ms
    // are in local and 5,678 steps remain. Whole seconds and the epoch offset are multiples of
    // 10,000, so they do not disturb the remainder.
    return FromSystemTime(local, steps % 10'000);
}

// The same conversion as in LocalDateTime, but from whole seconds and into parts; date and time
// stay untouched when it returns false.
bool LocalDateAndTime(long long unixSeconds, DateParts& date, TimeParts& time)
{
    const long long steps = unixSeconds * 10'000'000 + kUnixEpochInFileTime;
    if (steps < 0) {
        return false;
    }
    FILETIME utc{};
    utc.dwLowDateTime = static_cast<DWORD>(static_cast<unsigned long long>(steps) & 0xFFFFFFFFU);
    utc.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(steps) >> 32);
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    if (FileTimeToSystemTime(&utc, &universal) == 0 ||
        SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) == 0) {
        return false;
    }
    date = {local.wYear, local.wMonth, local.wDay};
    time = {local.wHour, local.wMinute, local.wSecond, 0};
    return true;
}

DateTime SystemNow()
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    // GetLocalTime gives nothing finer than milliseconds, so there are no steps to add.
    return FromSystemTime(local, 0);
}

} // namespace quenby
