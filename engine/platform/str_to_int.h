// Text to 32-bit integer: leading blanks, one sign, then decimal digits or hexadecimal digits
// after "$", "x" or "0x"; nothing may follow. Stored settings and old schedules hold numbers in
// both forms, so both are read.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenby {

// A conversion error; its message is the text shown to the user.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::optional<int32_t> TryStrToInt(std::string_view text);

// Throws EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view text);

int32_t StrToIntDef(std::string_view text, int32_t defaultValue);

// Plain decimal text of a number.
std::string IntToStr(long long value);

} // namespace quenby
