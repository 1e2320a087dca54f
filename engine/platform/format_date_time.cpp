/*
 * Turns a moment into text by walking a pattern from left to right. AppendDateTime splits the
 * value into date and time parts once, takes each run of the same letter as one field and sends
 * numbers through AppendNumber; FormatDateTime does the same into a fresh string. One flag carries
 * over between fields, since the meaning of m depends on whether an hour came before it.
 */
#include "format_date_time.h"

#include <cctype>

namespace quenby {

namespace {

// Digits are collected from the lowest up and written out in reverse. minDigits does not count the
// sign, so -5 with 2 gives "-05".
void AppendNumber(std::string& out, long long value, int minDigits)
{
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    // Negating as unsigned keeps the lowest long long, which has no positive counterpart, from
    // overflowing.
    unsigned long long rest =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) {
        out.push_back('-');
    }
    for (int i = count; i < minDigits; ++i) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

} // namespace

void AppendDateTime(std::string& out, std::string_view pattern, DateTime value)
{
    const DateParts date = DecodeDate(value);
    const TimeParts time = DecodeTime(value);
    bool afterHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t run = 1;
        while (i + run < pattern.size() &&
               std::tolower(static_cast<unsigned char>(pattern[i + run])) == static_cast<unsigned char>(lower)) {
            ++run;
        }
        const int width = run >= 2 ? 2 : 1;
        switch (lower) {
        case 'y':
            if (run >= 3) {
                AppendNumber(out, date.Year, 4);
            } else {
                // The second remainder keeps negative years within 0 to 99: -1 gives 99.
                AppendNumber(out, ((date.Year % 100) + 100) % 100, 2);
            }
            afterHour = false;
            break;
        case 'm':
            // In "hh:mm" the hour sets the flag and ":" leaves it set, so mm is minutes; in
            // "dd/mm" it is the month.
            AppendNumber(out, afterHour ? time.Minute : date.Month, width);
            afterHour = false;
            break;
        case 'd':
            AppendNumber(out, date.Day, width);
            afterHour = false;
            break;
        case 'h':
            AppendNumber(out, time.Hour, width);
            afterHour = true;
            break;
        case 'n':
            AppendNumber(out, time.Minute, width);
            afterHour = false;
            break;
        case 's':
            AppendNumber(out, time.Second, width);
            afterHour = false;
            break;
        default:
            // Separators and literal characters; they do not end the "minutes after hour" rule.
            out.append(pattern.substr(i, run));
            break;
        }
        i += run;
    }
}

std::string FormatDateTime(std::string_view pattern, DateTime value)
{
    std::string out;
    out.reserve(pattern.size() + 8);
    AppendDateTime(out, pattern, value);
    return out;
}

} // namespace quenby
