// Texts at the system's edge: the window speaks UTF-16, the program's paths are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quenby::win32 {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

} // namespace quenby::win32
