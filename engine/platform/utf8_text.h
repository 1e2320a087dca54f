// Byte strings read as UTF-8, with every byte of an invalid sequence counting as one character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenby {

// Length of the valid UTF-8 sequence that starts text[pos], or 0 when the byte there begins none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// Number of characters in text.
std::size_t Utf8Length(std::string_view text);

// The first count characters of text (all of it when shorter).
std::string_view Utf8Prefix(std::string_view text, std::size_t count);

// Bytes 0x00-0x1F and 0x7F: a file name holding them could forge lines of the run log.
constexpr bool IsControlByte(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Appends text with every control byte, line feeds included, as "?".
void AppendWithoutControlBytes(std::string& out, std::string_view text);

// Appends text as the run log writes it: valid UTF-8 unchanged, "?" for each byte of an invalid
// sequence and for each control byte, and every line feed as CR LF.
void AppendLogText(std::string& out, std::string_view text);

} // namespace quenby
