// Case folding of the ASCII letters only: switches, registry names and folder names compare this
// way, whatever the bytes around them are.
#pragma once

#include <algorithm>
#include <string_view>

namespace quenby {

constexpr char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool SameTextAscii(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

} // namespace quenby
