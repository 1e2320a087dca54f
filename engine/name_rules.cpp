/*
 * Classifies folders and entries by a chain of tests in which the first match settles the verdict,
 * so their order matters. Dates and times are compared with the run window as text, both bounds
 * included. Nothing here touches the file system.
 */
#include "name_rules.h"

#include "ascii_text.h"
#include "str_to_int.h"
#include "utf8_text.h"

namespace quenby {

namespace {

constexpr std::size_t kDayNameLength = 8;   // yyyymmdd
constexpr std::size_t kTimeOfDayLength = 6; // hhmmss

} // namespace

TDayFolderVerdict ClassifyDayFolder(std::string_view Name, const TRunWindowTexts& Window)
{
    if (Name.empty() || Name.front() == '.' || Utf8Length(Name) != kDayNameLength) {
        return TDayFolderVerdict::PassOver;
    }
    if (StrToIntDef(Name, 0) == 0) {
        return TDayFolderVerdict::EndChannel;
    }
    // Fixed-width yyyymmdd text sorts like the dates, so 20240131 comes before 20240201 without
    // parsing.
    if (Name < Window.StartDate || Name > Window.EndDate) {
        return TDayFolderVerdict::PassOver;
    }
    return TDayFolderVerdict::Visit;
}

bool IsXmlName(std::string_view Name)
{
    // The size test comes first because size() - 3 would wrap round for a shorter name.
    return Name.size() >= 3 && Name.find('.') != std::string_view::npos &&
           SameTextAscii(Name.substr(Name.size() - 3), "xml");
}

TDayEntryKind ClassifyDayEntry(std::string_view Name, std::string_view DayName, const TRunWindowTexts& Window)
{
    if (Name.empty() || Name.front() == '.') {
        return TDayEntryKind::PassedOver;
    }
    if (IsXmlName(Name)) {
        return TDayEntryKind::Xml;
    }
    // Recording names begin with their time of day; counted in characters, not bytes.
    const std::string_view timeOfDay = Utf8Prefix(Name, kTimeOfDayLength);
    if (Utf8Length(timeOfDay) < kTimeOfDayLength) {
        return TDayEntryKind::PassedOver;
    }
    // The start time counts only on the first day; a name beginning exactly at it is kept.
    if (DayName == Window.StartDate && timeOfDay < Window.StartTime) {
        return TDayEntryKind::PassedOver;
    }
    if (DayName == Window.EndDate && timeOfDay > Window.EndTime) {
        return TDayEntryKind::PassedOver;
    }
    return TDayEntryKind::Recording;
}

} // namespace quenby
