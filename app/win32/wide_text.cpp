/*
 * Forwards both conversions to the path_text helpers, keeping one UTF-8/UTF-16 implementation.
 */
#include "wide_text.h"

#include "path_text.h"

namespace quenby::win32 {

std::wstring Widen(std::string_view text)
{
    return Utf8ToWide(text);
}

std::string Narrow(std::wstring_view text)
{
    return WideToUtf8(text);
}

} // namespace quenby::win32
