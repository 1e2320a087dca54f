// The days a date or time picker can hold, and the error a picker gives for any other day. Kept
// free of Qt so that pure logic can check a day before a picker is asked to show it.
#pragma once

#include <stdexcept>

#include "date_time.h"

namespace quenby::app {

// The picker refused a moment outside the days it can show.
class EDateTimeError : public std::runtime_error {
public:
    EDateTimeError() : std::runtime_error("Failed to set calendar date or time") {}
};

// 14 September 1752 and 31 December 9999, as whole days since 30 December 1899.
inline long long FirstPickerDay()
{
    return DaysFromCivil(1752, 9, 14);
}

inline long long LastPickerDay()
{
    return DaysFromCivil(9999, 12, 31);
}

inline bool IsPickerDay(long long day)
{
    return day >= FirstPickerDay() && day <= LastPickerDay();
}

} // namespace quenby::app
