// Local times come from the system's time zone (run with TZ=EST5 under wine, which takes its zone
// from it), never from the C runtime's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "date_time.h"
#include "format_date_time.h"

namespace quenby {
namespace {

TEST(LocalTimeWin32Test, FileTimesAreShownInTheSystemsZone)
{
    // Wine passes TZ on to its programs; on Windows the zone is the system's.
    const char* zone = std::getenv("TZ");
    if (zone == nullptr || std::string(zone) != "EST5") {
        GTEST_SKIP() << "needs the system's zone set to EST5 (TZ=EST5 under wine)";
    }
    struct Case {
        timespec Moment;
        const char* Local;
        int MilliSecond;
    };
    const Case cases[] = {
        {{1'709'834'709, 500'000'000}, "20240307 130509", 500}, // 2024-03-07 18:05:09.5 UTC
        {{0, 0}, "19691231 190000", 0},
        {{1'719'835'200, 1'000'000}, "20240701 070000", 1}, // no daylight saving in EST5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Local);
        EXPECT_EQ(FormatDateTime("yyyymmdd hhmmss", LocalDateTime(c.Moment)), c.Local);
        EXPECT_EQ(DecodeTime(LocalDateTime(c.Moment)).MilliSecond, c.MilliSecond);
        // And back, to the second.
        DateParts date;
        TimeParts time;
        long long seconds = 0;
        ASSERT_TRUE(LocalDateAndTime(c.Moment.tv_sec, date, time));
        EXPECT_TRUE(UnixSecondsOfLocal(date, time, seconds));
        EXPECT_EQ(seconds, static_cast<long long>(c.Moment.tv_sec));
    }
    const DateTime now = SystemNow();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
}

} // namespace
} // namespace quenby
