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

// A valid UTF-8 sequence of `length` bytes at text[pos] that a reader may take for a line break or
// a control, or that turns the text around: the C1 controls U+0080-U+009F (NEL and CSI among them),
// the line and paragraph separators U+2028 and U+2029, and the bidirectional embeddings,
// overrides and isolates U+202A-U+202E and U+2066-U+2069.
bool IsHiddenControl(std::string_view text, std::size_t pos, std::size_t length);

// Appends text with every control byte, line feeds included, and every hidden control character
// as "?" (one for each character); bytes of invalid UTF-8 are left as they are.
void AppendWithoutControlBytes(std::string& out, std::string_view text);

// Appends text as the run log writes it: valid UTF-8 unchanged, "?" for each byte of an invalid
// sequence, for each control byte and for each hidden control character, and every line feed as
// CR LF.
void AppendLogText(std::string& out, std::string_view text);

} // namespace quenby
