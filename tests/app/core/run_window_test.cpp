// The run window computed from a fixed today, without widgets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "date_time_range.h"
#include "run_window.h"
#include "str_to_int.h"

namespace quenby::app {
namespace {

// Picker values that no computation produces, to see what was left alone.
TRunWindowPickers Untouched()
{
    // All four values differ, so one that ended up in the wrong picker would show as well.
    return {EncodeDate(2001, 2, 3), EncodeTime(4, 5, 6), EncodeDate(2002, 3, 4), EncodeTime(7, 8, 9)};
}

// MaxAge is text as a user would type it, and the two expected dates are in the yyyymmdd form of
// the result.
struct AgeCase {
    const char* Today; // yyyy-mm-dd
    const char* MaxAge;
    const char* StartDate;
    const char* EndDate;
};

DateTime Day(const char* iso)
{
    int y = 0;
    int m = 0;
    int d = 0;
    // EXPECT is used because ASSERT contains a plain return, which does not compile in a function
    // that returns a value.
    EXPECT_EQ(std::sscanf(iso, "%d-%d-%d", &y, &m, &d), 3);
    return EncodeDate(y, m, d);
}

TEST(RunWindowTest, MaximumAgeGivesTheLastDaysUpToToday)
{
    // The start is today minus the age: 15 March less 10 days is 5 March. The text may begin with
    // spaces or a plus sign and may be hexadecimal, so "$A" is 10 and "0x14" is 20, which leads
    // back to 23 February.
    const AgeCase cases[] = {
        {"2025-03-15", "10", "20250305", "20250315"},   {"2025-03-15", "0", "20250315", "20250315"},
        {"2025-03-15", "-3", "20250318", "20250315"}, // a start after the end: an empty window
        {"2025-01-05", "10", "20241226", "20250105"}, // across the year boundary
        {"2024-03-01", "1", "20240229", "20240301"},  // leap day
        {"2025-03-15", "$A", "20250305", "20250315"},   {"2025-03-15", "0x14", "20250223", "20250315"},
        {"2025-03-15", "  +7", "20250308", "20250315"}, {"2025-03-15", "365", "20240315", "20250315"},
    };
    for (const AgeCase& c : cases) {
        SCOPED_TRACE(std::string(c.Today) + " age " + c.MaxAge);
        // Made anew for each case, so no result can be left over from the one before.
        TRunWindowPickers pickers = Untouched();
        // The clock's time of day does not matter.
        const TRunWindowTexts texts = ComputeRunWindowTexts(Day(c.Today) + 0.75, false, c.MaxAge, pickers);
        EXPECT_EQ(texts.StartDate, c.StartDate);
        EXPECT_EQ(texts.EndDate, c.EndDate);
        EXPECT_EQ(texts.StartTime, "000000");
        EXPECT_EQ(texts.EndTime, "235959");
        // Equality with the bare day shows that the 0.75, which is 18:00, was dropped and not
        // stored in the picker.
        EXPECT_EQ(pickers.EndDate, Day(c.Today));
        EXPECT_EQ(pickers.StartTime, EncodeTime(0, 0, 0));
        EXPECT_EQ(pickers.EndTime, EncodeTime(23, 59, 59));
    }
}

struct FailCase {
    const char* MaxAge;
    const char* Message;
};

TEST(RunWindowTest, BadMaximumAgeLeavesAllButTheEndDateAlone)
{
    // The first five fail as numbers: a trailing space is refused although leading ones are
    // accepted, and 2147483648 is one more than a signed 32-bit integer holds. The others convert
    // and fail only when the resulting day is set, hence the different message.
    const FailCase cases[] = {
        {"", "'' is not a valid integer value"},
        {"=30", "'=30' is not a valid integer value"},
        {"abc", "'abc' is not a valid integer value"},
        {"10 ", "'10 ' is not a valid integer value"},
        {"2147483648", "'2147483648' is not a valid integer value"},
        // Today minus these lies outside the days a picker can show.
        {"2147483647", "Failed to set calendar date or time"},
        {"-2147483648", "Failed to set calendar date or time"},
        {"$7FFFFFFF", "Failed to set calendar date or time"},
    };
    const DateTime today = EncodeDate(2025, 3, 15);
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.MaxAge);
        TRunWindowPickers pickers = Untouched();
        try {
            ComputeRunWindowTexts(today, false, c.MaxAge, pickers);
            // Reached only when the call above did not throw.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        // The end date is set to today before the age is converted, so it has changed even though
        // the call failed. The other three pickers must still hold their old values.
        EXPECT_EQ(pickers.EndDate, today);
        EXPECT_EQ(pickers.StartDate, Untouched().StartDate);
        EXPECT_EQ(pickers.StartTime, Untouched().StartTime);
        EXPECT_EQ(pickers.EndTime, Untouched().EndTime);
    }
}

TEST(RunWindowTest, ErrorTypesAreTheConversionAndThePickerErrors)
{
    TRunWindowPickers pickers;
    // Empty text fails in the conversion, while the number in the next line converts and fails at
    // the picker, so callers can tell the two apart by type.
    EXPECT_THROW(ComputeRunWindowTexts(EncodeDate(2025, 3, 15), false, "", pickers), EConvertError);
    EXPECT_THROW(ComputeRunWindowTexts(EncodeDate(2025, 3, 15), false, "-2147483648", pickers), EDateTimeError);
}

TEST(RunWindowTest, StartDateIsAcceptedUpToThePickersFirstDay)
{
    const DateTime today = EncodeDate(2025, 3, 15);
    // An age equal to the distance from the first picker day lands exactly on that day,
    // 1752-09-14. One day more, tried below, must throw.
    const std::string oldest = std::to_string(static_cast<long long>(today) - FirstPickerDay());
    TRunWindowPickers pickers;
    EXPECT_EQ(ComputeRunWindowTexts(today, false, oldest, pickers).StartDate, "17520914");
    const std::string tooOld = std::to_string(static_cast<long long>(today) - FirstPickerDay() + 1);
    EXPECT_THROW(ComputeRunWindowTexts(today, false, tooOld, pickers), EDateTimeError);

    // A negative age moves the start forward, so the same check works at the other end, where the
    // last day is 9999-12-31.
    const std::string latest = "-" + std::to_string(LastPickerDay() - static_cast<long long>(today));
    EXPECT_EQ(ComputeRunWindowTexts(today, false, latest, pickers).StartDate, "99991231");
    const std::string tooLate = "-" + std::to_string(LastPickerDay() - static_cast<long long>(today) + 1);
    EXPECT_THROW(ComputeRunWindowTexts(today, false, tooLate, pickers), EDateTimeError);
}

TEST(RunWindowTest, TodayOutsideThePickersRangeChangesNothing)
{
    TRunWindowPickers pickers = Untouched();
    // This is the day after the last one a picker takes. Setting the end date comes first and
    // already fails, so the valid age "10" does not help.
    EXPECT_THROW(ComputeRunWindowTexts(EncodeDate(10000, 1, 1), false, "10", pickers), EDateTimeError);
    EXPECT_EQ(pickers.EndDate, Untouched().EndDate);
}

TEST(RunWindowTest, DateTimeModeReadsThePickersAndLeavesThemAlone)
{
    TRunWindowPickers pickers{EncodeDate(2024, 2, 29), EncodeTime(8, 5, 9), EncodeDate(2024, 3, 1),
                              EncodeTime(17, 30, 0)};
    // The pickers are passed by reference, so a copy is needed to compare with afterwards.
    const TRunWindowPickers before = pickers;
    // The maximum age is not read in this mode, so a bad one raises nothing.
    const TRunWindowTexts texts = ComputeRunWindowTexts(EncodeDate(2025, 3, 15), true, "=30", pickers);
    EXPECT_EQ(texts.StartDate, "20240229");
    // Each part of a time is padded to two digits: 8:05:09 gives 080509.
    EXPECT_EQ(texts.StartTime, "080509");
    EXPECT_EQ(texts.EndDate, "20240301");
    EXPECT_EQ(texts.EndTime, "173000");
    EXPECT_EQ(pickers.StartDate, before.StartDate);
    EXPECT_EQ(pickers.StartTime, before.StartTime);
    EXPECT_EQ(pickers.EndDate, before.EndDate);
    EXPECT_EQ(pickers.EndTime, before.EndTime);
}

TEST(RunWindowTest, DateTimeModeTakesAStartAfterTheEndAsItStands)
{
    TRunWindowPickers pickers{EncodeDate(2025, 3, 20), EncodeTime(23, 0, 0), EncodeDate(2025, 3, 10),
                              EncodeTime(0, 0, 1)};
    // The start is neither swapped with the end nor limited by today. The empty age would raise an
    // error in the other mode and is ignored here.
    const TRunWindowTexts texts = ComputeRunWindowTexts(EncodeDate(2025, 3, 15), true, "", pickers);
    EXPECT_EQ(texts.StartDate, "20250320");
    EXPECT_EQ(texts.StartTime, "230000");
    EXPECT_EQ(texts.EndDate, "20250310");
    EXPECT_EQ(texts.EndTime, "000001");
}

} // namespace
} // namespace quenby::app
