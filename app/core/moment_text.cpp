/*
 * Writes moments and durations as digits straight into the caller's buffer, with no allocation and
 * no terminator until the end. Both formatters chain PutNumber calls, each adding its returned
 * length to the offset n. The returned length leaves out the closing NUL, for which the buffer
 * needs room.
 */
#include "moment_text.h"

#include <chrono>

#include "date_time.h"

namespace quenby::app {

namespace {

// Days from 1899-12-30, where the calendar functions count from, to 1970-01-01.
constexpr long long kUnixEpochDays = 25'569;
constexpr long long kMsPerDay = 86'400'000;

// Appends value with at least width digits.
std::size_t PutNumber(long long value, int width, char* out)
{
    // Digits come out lowest first and are copied back in reverse. The value must not be negative,
    // since the remainder would then give characters below '0'.
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    std::size_t length = 0;
    for (int i = count; i < width; ++i) {
        out[length++] = '0';
    }
    while (count > 0) {
        out[length++] = digits[--count];
    }
    return length;
}

} // namespace

std::size_t FormatIsoUtc(long long milliseconds, char* out)
{
    long long days = milliseconds / kMsPerDay;
    long long ms = milliseconds % kMsPerDay;
    // Division rounds toward zero, so moments before 1970 are moved to the day before: -1 becomes
    // day -1 with 86399999 ms, that is 1969-12-31T23:59:59.999Z.
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    const DateParts date = CivilFromDays(days + kUnixEpochDays);
    std::size_t n = PutNumber(date.Year < 0 ? 0 : date.Year, 4, out);
    out[n++] = '-';
    n += PutNumber(date.Month, 2, out + n);
    out[n++] = '-';
    n += PutNumber(date.Day, 2, out + n);
    out[n++] = 'T';
    n += PutNumber(ms / 3'600'000, 2, out + n);
    out[n++] = ':';
    n += PutNumber(ms / 60'000 % 60, 2, out + n);
    out[n++] = ':';
    n += PutNumber(ms / 1000 % 60, 2, out + n);
    out[n++] = '.';
    n += PutNumber(ms % 1000, 3, out + n);
    out[n++] = 'Z';
    out[n] = '\0';
    return n;
}

std::size_t FormatSeconds(long long milliseconds, char* out)
{
    if (milliseconds < 0) {
        milliseconds = 0;
    }
    // The fraction is padded to three digits: 1005 gives "1.005", not "1.5".
    std::size_t n = PutNumber(milliseconds / 1000, 1, out);
    out[n++] = '.';
    n += PutNumber(milliseconds % 1000, 3, out + n);
    out[n] = '\0';
    return n;
}

long long UtcMillisecondsNow()
{
    // The system clock counts from 1970-01-01 UTC (C++20).
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace quenby::app
