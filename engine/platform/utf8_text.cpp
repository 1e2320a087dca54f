/*
 * Walks byte strings as UTF-8, one sequence at a time. Utf8SequenceLength finds where a character
 * ends; the counting, cutting and appending functions advance by its answer, or by one byte when
 * it is 0, so their loops end on any input. IsHiddenControl is asked only about sequences already
 * found valid. Nothing is kept between calls, and output goes to the end of the caller's string.
 */
#include "utf8_text.h"

namespace quenby {

// pos must be less than text.size(): the lead byte is read before the size is looked at.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2. A stray
    // continuation byte (80-BF) matches no branch and gives 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    // Must precede the loop, which would otherwise read past the end when text stops in
    // mid-sequence.
    if (pos + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        // Only the second byte has a narrowed range: E0 9F 80 fails at i = 1, while E0 A0 80
        // passes and gives 3.
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (c < lo || c > hi) {
            return 0;
        }
    }
    return length;
}

std::size_t Utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        // The bytes 61 FF C3 A9 take steps of 1, 1 and 2, so they count as 3.
        pos += length == 0 ? 1 : length;
    }
    return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        pos += length == 0 ? 1 : length;
    }
    return text.substr(0, pos);
}

bool IsHiddenControl(std::string_view text, std::size_t pos, std::size_t length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    if (length == 2) {
        return byte(0) == 0xC2 && byte(1) <= 0x9F; // U+0080-U+009F
    }
    if (length != 3 || byte(0) != 0xE2) {
        return false;
    }
    if (byte(1) == 0x80) {
        return byte(2) >= 0xA8 && byte(2) <= 0xAE; // U+2028-U+202E
    }
    return byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9; // U+2066-U+2069
}

void AppendWithoutControlBytes(std::string& out, std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(IsControlByte(c) ? '?' : c);
            ++pos;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0) {
            // Kept as it is; for a line of the run log, AppendLogText turns it into "?" when the
            // batch is written.
            out.push_back(c);
            ++pos;
        } else if (IsHiddenControl(text, pos, length)) {
            out.push_back('?');
            pos += length;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
}

void AppendLogText(std::string& out, std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Copy plain ASCII in runs; it is nearly all a log holds.
        std::size_t run = pos;
        while (run < text.size()) {
            const auto c = static_cast<unsigned char>(text[run]);
            if (c >= 0x80 || c < 0x20 || c == 0x7F) {
                break;
            }
            ++run;
        }
        out.append(text.data() + pos, run - pos);
        pos = run;
        if (pos == text.size()) {
            break;
        }
        // Has to come before the IsControlByte test, which is true for a line feed too.
        if (text[pos] == '\n') {
            out.append("\r\n");
            ++pos;
            continue;
        }
        if (IsControlByte(text[pos])) {
            out.push_back('?');
            ++pos;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0) {
            out.push_back('?');
            ++pos;
        } else if (IsHiddenControl(text, pos, length)) {
            out.push_back('?');
            pos += length;
        } else {
            out.append(text.data() + pos, length);
            pos += length;
        }
    }
}

} // namespace quenby
