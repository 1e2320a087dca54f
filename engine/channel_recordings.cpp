/*
 * Reads a recording's moment out of folder and file names and picks the latest recording from a
 * listing. NewestRecording filters by name first, with RecordingMoment parsing the digits, and
 * asks the listing for an entry's kind only once its name has passed. MomentOf encodes those
 * parsed parts, which are filled in only where Found is true.
 */
#include "channel_recordings.h"

#include "name_rules.h"

namespace quenby {

namespace {

// Signs and spaces fail; empty text passes as 0. Callers pass two or four characters, so Value
// stays within 9999.
bool Digits(std::string_view Text, int& Value)
{
    Value = 0;
    for (const char c : Text) {
        if (c < '0' || c > '9') {
            return false;
        }
        Value = Value * 10 + (c - '0');
    }
    return true;
}

bool IsLeapYear(int Year)
{
    return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

int DaysInMonth(int Year, int Month)
{
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Month == 2 && IsLeapYear(Year) ? 29 : kDays[Month - 1];
}

} // namespace

bool RecordingMoment(std::string_view Day, std::string_view Name, DateParts& Date, TimeParts& Time)
{
    if (Day.size() != 8 || Name.size() < 6) {
        return false;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!Digits(Day.substr(0, 4), year) || !Digits(Day.substr(4, 2), month) || !Digits(Day.substr(6, 2), day) ||
        !Digits(Name.substr(0, 2), hour) || !Digits(Name.substr(2, 2), minute) || !Digits(Name.substr(4, 2), second)) {
        return false;
    }
    // The month's range is tested before DaysInMonth, which indexes its table with Month - 1.
    // "20230229" fails because 29 > 28, while "20240229" passes.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return false;
    }
    Date = {year, month, day};
    Time = {hour, minute, second, 0};
    return true;
}

TNewestRecording NewestRecording(const TFolderListing& Listing, std::string_view Day, const TRunWindowTexts& Window)
{
    TNewestRecording newest;
    // Names that begin with a time of day sort in time order, so the newest is the last such name;
    // the search from the end mostly stops at the first entry it looks at.
    for (std::size_t i = Listing.Count(); i-- > 0;) {
        const TFolderEntry entry = Listing[i];
        if (ClassifyDayEntry(entry.View(), Day, Window) != TDayEntryKind::Recording ||
            !RecordingMoment(Day, entry.View(), newest.Date, newest.Time)) {
            continue;
        }
        if (Listing.IsSystem(entry) || Listing.IsDirectory(entry)) {
            continue;
        }
        newest.Found = true;
        newest.Name.assign(entry.View());
        newest.Day.assign(Day);
        return newest;
    }
    // Not newest: a folder with a recording's name may already have filled its Date and Time.
    return {};
}

DateTime MomentOf(const TNewestRecording& Recording)
{
    return EncodeDate(Recording.Date.Year, Recording.Date.Month, Recording.Date.Day) +
           EncodeTime(Recording.Time.Hour, Recording.Time.Minute, Recording.Time.Second);
}

} // namespace quenby
