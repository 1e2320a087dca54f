// The run's first and last day and time of day, from the maximum age or from the four pickers.
// Pure logic: the window applies the result to its pickers and fields.
#pragma once

#include <string>
#include <string_view>

#include "date_time.h"
#include "run_window_texts.h"

namespace quenby::app {

// What the four pickers show: the date of the two date pickers (whole days) and the time of day of
// the two time pickers (fractions of a day).
struct TRunWindowPickers {
    DateTime StartDate = 0;
    DateTime StartTime = 0;
    DateTime EndDate = 0;
    DateTime EndTime = 0;
};

// In date/time mode the texts come from the pickers, which stay as they are. Otherwise the pickers
// become today minus the maximum age at 00:00:00 to today at 23:59:59, and the texts follow them.
// Throws EConvertError for a maximum age that is not a whole 32-bit number, and EDateTimeError for a
// day a picker cannot show; either way pickers.EndDate may already hold today, as the end-date picker
// does at that point, and nothing else has changed.
TRunWindowTexts ComputeRunWindowTexts(DateTime today, bool useDateTime, std::string_view maxAgeText,
                                      TRunWindowPickers& pickers);

} // namespace quenby::app
