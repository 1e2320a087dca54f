/*
 * Pins down the conversions between calendar values and a DateTime, which counts days from 30
 * December 1899 and holds the time of day as its fraction. Dates and times are encoded, added into
 * one number, then decoded or formatted and compared with known values. Two tests change state
 * that outlives them, the TZ variable and the replaceable clock, and both put it back before they
 * end.
 */
#include <gtest/gtest.h>

#include "date_time.h"
#include "format_date_time.h"

namespace quenby {
namespace {

TEST(DateTimeTest, DayNumbersMatchTheEpochOf1899)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2024, 3, 7), 45'358.0);
    EXPECT_EQ(EncodeDate(1752, 9, 14), -53'797.0);
    for (const long long day : {-700'000LL, -53'797LL, -1LL, 0LL, 1LL, 45'358LL, 2'958'465LL}) {
        const DateParts parts = CivilFromDays(day);
        EXPECT_EQ(DaysFromCivil(parts.Year, parts.Month, parts.Day), day);
    }
    const DateParts last = CivilFromDays(2'958'465);
    EXPECT_EQ(last.Year, 9999);
    EXPECT_EQ(last.Month, 12);
    EXPECT_EQ(last.Day, 31);
}

TEST(DateTimeTest, TimeOfDayRoundsToTheMillisecond)
{
    const TimeParts t = DecodeTime(EncodeDate(2024, 3, 7) + EncodeTime(18, 5, 9, 999));
    EXPECT_EQ(t.Hour, 18);
    EXPECT_EQ(t.Minute, 5);
    EXPECT_EQ(t.Second, 9);
    EXPECT_EQ(t.MilliSecond, 999);
    // A hair before midnight is midnight of the next day: the value is rounded to the millisecond first.
    const DateTime almost = EncodeDate(2024, 3, 7) + 0.99999999999;
    // 0.99999999999 of a day is about 0.0009 ms short of midnight, so the rounding carries into
    // the date as well: the 7th becomes the 8th.
    EXPECT_EQ(DecodeTime(almost).Hour, 0);
    EXPECT_EQ(DecodeDate(almost).Day, 8);
    // Before 1899 the time of day stays positive: -1.25 is 29 December 1899, 06:00.
    EXPECT_EQ(DecodeDate(-1.25).Day, 29);
    // The whole part is cut toward zero: -1.25 is day -1 with 0.25 of a day, where flooring would
    // give day -2 and 18:00.
    EXPECT_EQ(DecodeTime(-1.25).Hour, 6);
}

struct FormatCase {
    const char* Pattern;
    const char* Expected;
};

TEST(FormatDateTimeTest, PatternsOfTheProgram)
{
    // Month 3 and minute 5 differ, so an mm taken for the wrong one of the two shows at once. The
    // 600 ms prove that seconds are cut, not rounded: 9.6 s prints as 09.
    const DateTime moment = EncodeDate(2024, 3, 7) + EncodeTime(18, 5, 9, 600);
    const FormatCase cases[] = {
        {"mm/dd/yy hh:nn:ss ", "03/07/24 18:05:09 "},
        {"hh:nn:ss ", "18:05:09 "},
        {"yyyymmdd", "20240307"},
        {"hhmmss", "180509"},
        {"HHmmss", "180509"},
        {"hh:mm:ss", "18:05:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pattern);
        EXPECT_EQ(FormatDateTime(c.Pattern, moment), c.Expected);
    }
    EXPECT_EQ(FormatDateTime("yyyymmdd", EncodeDate(987, 1, 2)), "09870102");
}

TEST(FormatDateTimeTest, DurationsDropWholeDaysAndFractions)
{
    const DateTime start = EncodeDate(2024, 3, 7) + EncodeTime(23, 0, 0);
    // The difference is 1 day, 1:03:00.7; the day and the 0.7 s are both dropped. Starting at
    // 23:00 makes the end cross midnight, which must not matter.
    EXPECT_EQ(FormatDateTime("hh:mm:ss", (start + 1 + EncodeTime(1, 3, 0, 700)) - start), "01:03:00");
    EXPECT_EQ(FormatDateTime("hh:mm:ss", (start + EncodeTime(0, 0, 59, 999)) - start), "00:00:59");
}

#ifndef _WIN32 // Windows takes its zone from the system, not TZ (local_time_win32_test.cpp)
TEST(ClockTest, LocalTimeHonoursTheTimeZone)
{
    const char* old = std::getenv("TZ");
    // Copied, because setenv may change or free the text that getenv pointed to.
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    const timespec moment{1'709'834'709, 500'000'000}; // 2024-03-07 18:05:09.5 UTC
    EXPECT_EQ(FormatDateTime("yyyymmdd hhmmss", LocalDateTime(moment)), "20240307 180509");
    long long seconds = 0;
    EXPECT_TRUE(UnixSecondsOfLocal({2024, 3, 7}, {18, 5, 9, 0}, seconds));
    EXPECT_EQ(seconds, 1'709'834'709);
    // POSIX counts the offset westward, so EST5 is five hours behind UTC and 18:05 becomes 13:05.
    setenv("TZ", "EST5", 1);
    tzset();
    EXPECT_EQ(FormatDateTime("yyyymmdd hhmmss", LocalDateTime(moment)), "20240307 130509");
    // And back: a recording's local name to the moment it was made.
    EXPECT_TRUE(UnixSecondsOfLocal({2024, 3, 7}, {13, 5, 9, 0}, seconds));
    EXPECT_EQ(seconds, 1'709'834'709);
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_TRUE(UnixSecondsOfLocal({2024, 7, 1}, {9, 0, 0, 0}, seconds)); // summer time: UTC+2
    EXPECT_EQ(seconds, 1'719'817'200);
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}
#endif

TEST(ClockTest, AReplacedClockIsWhatNowAndDateSee)
{
    const DateTime fixed = EncodeDate(2026, 12, 15) + EncodeTime(13, 52, 0);
    SetClock([fixed] { return fixed; });
    EXPECT_EQ(Now(), fixed);
    EXPECT_EQ(Date(), EncodeDate(2026, 12, 15));
    SetClock({});
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

} // namespace
} // namespace quenby
