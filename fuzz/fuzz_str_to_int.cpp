// The integer texts on any input, against a plain reference: leading blanks, one sign, decimal
// digits, or hexadecimal digits after "$", "x" or "0x"; decimal within the signed 32-bit range,
// hexadecimal within 32 bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "str_to_int.h"

namespace {

// Takes the text in one pass: blanks, sign, base prefix, digits, and the range check last, since
// the range depends on the base.
std::optional<int32_t> Reference(const std::string& text)
{
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) {
        return std::nullopt;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // After a lone sign i equals text.size(); compare accepts that position and finds no prefix,
    // and the size test below then returns nullopt.
    if (text.compare(i, 1, "$") == 0 || text.compare(i, 1, "x") == 0 || text.compare(i, 1, "X") == 0) {
        base = 16;
        i += 1;
    } else if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) {
        return std::nullopt;
    }
    __int128 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * base + digit;
        // Keeps any number of digits from overflowing: value is at most 2^33 before each step, so
        // value * 16 + 15 fits easily. The bound lies above both final limits, so no valid number
        // is lost.
        if (value > (__int128{1} << 33)) {
            return std::nullopt;
        }
    }
    if (base == 16) {
        if (value > 0xFFFFFFFF) {
            return std::nullopt;
        }
        const auto bits = static_cast<uint32_t>(value);
        // Hexadecimal digits are a 32-bit pattern: "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives 1
        // because the unsigned subtraction wraps.
        return static_cast<int32_t>(negative ? 0U - bits : bits);
    }
    // The sign is applied before the range test, so "-2147483648" is accepted and "2147483648" is
    // not.
    const __int128 signedValue = negative ? -value : value;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(signedValue);
}

void Check(bool condition)
{
    // Unlike assert, this still works with NDEBUG defined.
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<int32_t> value = quenby::TryStrToInt(text);
    Check(value == Reference(text));
    Check(quenby::StrToIntDef(text, 12345) == value.value_or(12345));
    bool threw = false;
    try {
        Check(quenby::StrToInt(text) == *value);
    } catch (const quenby::EConvertError& error) {
        threw = true;
        // The message is a C string: it ends at a NUL of the text.
        const std::string message = "'" + text + "' is not a valid integer value";
        Check(std::string(error.what()) == message.substr(0, message.find('\0')));
    }
    Check(threw == !value.has_value());
    if (value) {
        // Compares values, not texts: "$10" is read as 16, written as "16" and read as 16 again.
        Check(quenby::TryStrToInt(quenby::IntToStr(*value)) == value);
    }
    return 0;
}
