// The run's window of days and times of day as the walk compares names with it: "yyyymmdd" dates
// and "hhmmss" times, with leading zeros so that byte order is time order.
#pragma once

#include <string>

namespace quenby {

struct TRunWindowTexts {
    std::string StartDate;
    std::string EndDate;
    std::string StartTime;
    std::string EndTime;
};

} // namespace quenby
