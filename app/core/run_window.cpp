/*
 * Works out the first and last day and time of a run as text, either straight from the pickers or
 * from today's date and a maximum age. In the second case it sets the pickers first and formats
 * the texts from them, so that both agree.
 */
#include "run_window.h"

#include <cstdint>

#include "date_time_range.h"
#include "format_date_time.h"
#include "str_to_int.h"

namespace quenby::app {

namespace {

TRunWindowTexts TextsOf(const TRunWindowPickers& pickers, std::string_view timePattern)
{
    TRunWindowTexts texts;
    texts.StartDate = FormatDateTime("yyyymmdd", pickers.StartDate);
    texts.StartTime = FormatDateTime(timePattern, pickers.StartTime);
    texts.EndDate = FormatDateTime("yyyymmdd", pickers.EndDate);
    texts.EndTime = FormatDateTime(timePattern, pickers.EndTime);
    return texts;
}

} // namespace

TRunWindowTexts ComputeRunWindowTexts(DateTime today, bool useDateTime, std::string_view maxAgeText,
                                      TRunWindowPickers& pickers)
{
    if (useDateTime) {
        return TextsOf(pickers, "hhmmss");
    }
    const long long todayDay = DatePart(today);
    if (!IsPickerDay(todayDay)) {
        throw EDateTimeError();
    }
    pickers.EndDate = static_cast<DateTime>(todayDay);
    const int32_t maxAge = StrToInt(maxAgeText);
    // 64-bit: today minus any 32-bit age cannot overflow, and the picker's range check decides.
    const long long startDay = todayDay - static_cast<long long>(maxAge);
    if (!IsPickerDay(startDay)) {
        throw EDateTimeError();
    }
    // With today as day 45000 and an age of 7, the start is day 44993. An age of 0 gives today
    // alone, and a negative one a start after today.
    pickers.StartDate = static_cast<DateTime>(startDay);
    pickers.StartTime = EncodeTime(0, 0, 0);
    pickers.EndTime = EncodeTime(23, 59, 59);
    return TextsOf(pickers, "HHmmss");
}

} // namespace quenby::app
