// The local clock of Windows: the system's time zone, with the daylight-saving rules of the moment
// asked about (the C runtime's localtime would read TZ, which Windows does not set).
#include <windows.h>

#include <ctime>

#include "date_time.h"

namespace quenby {

namespace {

// 100-nanosecond steps from 1601-01-01 to 1970-01-01.
constexpr long long kUnixEpochInFileTime = 116'444'736'000'000'000LL;

// Gives the day number plus the part of the day gone by: noon is 43,200 / 86,400 = 0.5. The extra
// steps are 100 nanoseconds each, hence the division by 1e7.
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
    const long long steps =
        static_cast<long long>(moment.tv_sec) * 10'000'000 + moment.tv_nsec / 100 + kUnixEpochInFileTime;
    // A moment before 1601 has no FILETIME; cast to unsigned it would turn into a huge one.
    if (steps < 0) {
        return 0;
    }
    FILETIME utc{};
    utc.dwLowDateTime = static_cast<DWORD>(static_cast<unsigned long long>(steps) & 0xFFFFFFFFU);
    utc.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(steps) >> 32);
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    // The null zone means the system's current one.
    if (FileTimeToSystemTime(&utc, &universal) == 0 ||
        SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) == 0) {
        return 0;
    }
    // SYSTEMTIME stops at milliseconds, so the rest is added back. With tv_nsec 123,456,700 there
    // are 1,234,567 steps: 123 ms and 4,567 steps over. The epoch constant is a multiple of 10,000
    // and does not disturb the remainder.
    return FromSystemTime(local, steps % 10'000);
}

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
    // date and time are written only on success.
    date = {local.wYear, local.wMonth, local.wDay};
    time = {local.wHour, local.wMinute, local.wSecond, 0};
    return true;
}

bool UnixSecondsOfLocal(const DateParts& date, const TimeParts& time, long long& unixSeconds)
{
    // The milliseconds stay 0, so the result falls on a whole second. The day of the week may stay
    // 0 too, as SystemTimeToFileTime ignores it.
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(date.Year);
    local.wMonth = static_cast<WORD>(date.Month);
    local.wDay = static_cast<WORD>(date.Day);
    local.wHour = static_cast<WORD>(time.Hour);
    local.wMinute = static_cast<WORD>(time.Minute);
    local.wSecond = static_cast<WORD>(time.Second);
    SYSTEMTIME universal{};
    FILETIME utc{};
    // A day that does not exist, such as 30 February, fails here and leaves unixSeconds as it was.
    if (TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) == 0 ||
        SystemTimeToFileTime(&universal, &utc) == 0) {
        return false;
    }
    const long long steps =
        static_cast<long long>((static_cast<unsigned long long>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime);
    // One second into 1970 is 116,444,736,010,000,000 steps, which gives 1; moments before 1970
    // come out negative.
    unixSeconds = (steps - kUnixEpochInFileTime) / 10'000'000;
    return true;
}

DateTime SystemNow()
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    // GetLocalTime is already in the local zone and gives no more than milliseconds, so there are
    // no steps to add.
    return FromSystemTime(local, 0);
}

} // namespace quenby
