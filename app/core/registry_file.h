// The settings file: one registry key in the text syntax of a registry export, so that every value
// keeps its type. Pure text in, values out (and back); no file access, no Qt. Bad input never
// throws: a line that cannot be parsed is skipped, so its value counts as missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenby::app {

// Registry value types; any other number is kept as it stands.
namespace RegType {
constexpr uint32_t None = 0;
constexpr uint32_t String = 1;       // REG_SZ: UTF-16LE with a terminating NUL
constexpr uint32_t ExpandString = 2; // REG_EXPAND_SZ: the same, never expanded here
constexpr uint32_t Binary = 3;       // REG_BINARY
constexpr uint32_t Dword = 4;        // REG_DWORD: 32 bits, little-endian
} // namespace RegType

// One value: its name and the bytes the registry holds for it.
struct TRegValue {
    std::string Name;
    uint32_t Type = RegType::None;
    std::string Data;
};

using TRegValues = std::vector<TRegValue>;

// The most data one value may hold, as the registry's standard format allows. A longer value is
// skipped like a line that cannot be parsed: none of this program comes near it, and a text field
// given such a value would take seconds and a gigabyte just to lay it out.
constexpr std::size_t kMaxValueBytes = std::size_t{1024} * 1024;

// The values inside the section [key] (key compared without regard to ASCII case), in file order.
// A later line for the same name replaces the earlier value. Accepts UTF-8 with or without a
// byte-order mark, UTF-16LE with its mark, CR LF or LF line ends, and hex data continued over
// several lines with a trailing backslash. A last line without its line end is skipped: the file
// was cut short there. Time and memory grow in proportion to the text, however its values are
// shaped (one long value, or many names).
TRegValues ParseRegistryFile(std::string_view text, std::string_view key);

// The whole file for [key] with these values: header line, blank line, section, one line per value,
// blank line. Strings that fit one quoted line are written as "..."; others (line breaks, NULs, bytes
// that are not UTF-8) as hex(1):.
std::string FormatRegistryFile(std::string_view key, const TRegValues& values);

// Text bytes (normally UTF-8) to UTF-16LE and back, without a terminator. A byte that is not part of
// valid UTF-8 travels as the lone surrogate U+DC00 + byte, so any byte string survives the round trip.
std::string TextToUtf16Le(std::string_view text);
void AppendUtf16Le(std::string& out, std::string_view text);
// Stops at the first NUL code unit when stopAtNul; an odd last byte is ignored; a lone surrogate
// other than those above becomes U+FFFD.
std::string Utf16LeToText(std::string_view utf16, bool stopAtNul = true);

// Registry names compare without regard to ASCII case.
bool SameRegName(std::string_view a, std::string_view b);

} // namespace quenby::app
