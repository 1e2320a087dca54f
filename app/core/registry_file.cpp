/*
 * Turns the text of a one-key settings file into values and writes values back as such text.
 * ParseRegistryFile first brings the input to UTF-8 and cuts it after the last line end, then goes
 * line by line: NextLine and Trim isolate a line, SplitValueLine separates name from data, and
 * ParseValue turns the data into typed bytes. FormatRegistryFile goes the other way through
 * AppendValueLine, which picks for each value a notation that ParseValue understands. The UTF-16
 * converters serve both directions, because string data is held as UTF-16LE while the text is
 * UTF-8.
 */
#include "registry_file.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_set>

#include "ascii_text.h"
#include "utf8_text.h"

namespace quenby::app {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameRegName(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A carriage return is taken only from the end, where a CR LF line leaves one. The result is a
// view into the caller's text.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The line comes back without its LF and pos moves just past it, or to the end of the text when no
// LF is left, so a loop on pos < text.size() ends.
std::string_view NextLine(std::string_view text, std::size_t& pos)
{
    const std::size_t end = text.find('\n', pos);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    const std::string_view line = text.substr(pos, stop - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    return line;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// One to eight hex digits and nothing else.
bool ParseHex32(std::string_view text, uint32_t& value)
{
    // Eight digits are the most that fit 32 bits, so the multiplication below cannot overflow:
    // "ffffffff" fills the value exactly.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// A quoted text starting at text[pos] == '"', with \\ and \" as its only escapes. On success pos is
// just past the closing quote.
bool ParseQuoted(std::string_view text, std::size_t& pos, std::string& out)
{
    // pos moves only on success; after a failure out may hold part of the text.
    if (pos >= text.size() || text[pos] != '"') {
        return false;
    }
    out.clear();
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\') {
            // A backslash before any other character, or as the last one, refuses the whole text.
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) {
                return false;
            }
            ++i;
            out.push_back(text[i]);
        } else {
            out.push_back(c);
        }
    }
    return false;
}

// "name"=rest or @=rest.
bool SplitValueLine(std::string_view line, std::string& name, std::string_view& rest)
{
    std::size_t pos = 0;
    // An @ stands for the value with the empty name, and AppendValueLine writes such a value back
    // the same way.
    if (!line.empty() && line[0] == '@') {
        name.clear();
        pos = 1;
    } else if (!ParseQuoted(line, pos, name) || name.find('\r') != std::string::npos) {
        // A name must fit on its line when the file is written again.
        return false;
    }
    while (pos < line.size() && IsBlank(line[pos])) {
        ++pos;
    }
    if (pos >= line.size() || line[pos] != '=') {
        return false;
    }
    rest = Trim(line.substr(pos + 1));
    return true;
}

// An empty list is valid and gives a value without data. An empty item is not, so "01,,02" and
// "01," are both refused.
bool ParseHexBytes(std::string_view list, std::string& out)
{
    out.clear();
    list = Trim(list);
    if (list.empty()) {
        return true;
    }
    // At two digits and a comma per byte, "0d,0a,00" has 8 characters and reserves 8 / 3 + 1 = 3.
    // The cap is the limit plus the one byte at which the loop gives up.
    out.reserve(std::min(list.size() / 3 + 1, kMaxValueBytes + 1));
    std::size_t pos = 0;
    while (true) {
        const std::size_t comma = list.find(',', pos);
        const std::string_view item =
            Trim(list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        uint32_t byte = 0;
        // Two digits at most keep the number within one byte; ParseHex32 alone would take eight.
        if (item.size() > 2 || !ParseHex32(item, byte)) {
            return false;
        }
        out.push_back(static_cast<char>(byte));
        if (out.size() > kMaxValueBytes) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        pos = comma + 1;
    }
}

// Type and Data may be partly filled when this returns false, so the caller must drop the value.
bool ParseValue(std::string_view rest, TRegValue& value)
{
    if (!rest.empty() && rest[0] == '"') {
        std::size_t pos = 0;
        std::string text;
        // Escapes at most double a text, and UTF-16 takes at least two bytes for three of UTF-8: a
        // line this long holds more than any value may, and is not even read.
        if (rest.size() > 3 * kMaxValueBytes + 2 || !ParseQuoted(rest, pos, text) || !Trim(rest.substr(pos)).empty()) {
            return false;
        }
        value.Type = RegType::String;
        value.Data.clear();
        value.Data.reserve(2 * text.size() + 2);
        AppendUtf16Le(value.Data, text);
        value.Data.append(2, '\0');
        // The limit counts the terminating NUL: 524,287 ASCII characters give exactly 1,048,576
        // bytes and pass, one more does not.
        return value.Data.size() <= kMaxValueBytes;
    }
    if (StartsWithNoCase(rest, "dword:")) {
        uint32_t number = 0;
        if (!ParseHex32(rest.substr(6), number)) {
            return false;
        }
        value.Type = RegType::Dword;
        value.Data.clear();
        // Lowest byte first, whatever the machine's own order: dword:0000000a becomes 0a 00 00 00.
        for (int i = 0; i < 4; ++i) {
            value.Data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
        }
        return true;
    }
    if (StartsWithNoCase(rest, "hex:")) {
        value.Type = RegType::Binary;
        return ParseHexBytes(rest.substr(4), value.Data);
    }
    if (StartsWithNoCase(rest, "hex(")) {
        const std::size_t close = rest.find("):");
        uint32_t type = 0;
        // The number in brackets is hexadecimal, so hex(b): gives type 11. An empty pair of
        // brackets is refused, as ParseHex32 wants at least one digit.
        if (close == std::string_view::npos || !ParseHex32(rest.substr(4, close - 4), type)) {
            return false;
        }
        value.Type = type;
        return ParseHexBytes(rest.substr(close + 2), value.Data);
    }
    return false;
}

// Only these two notations may go on over further lines; a backslash at the end of any other line
// stays part of its data.
bool IsHexData(std::string_view rest)
{
    return StartsWithNoCase(rest, "hex:") || StartsWithNoCase(rest, "hex(");
}

// The inverse of ParseQuoted: it escapes exactly the two characters which that function unescapes.
void AppendEscaped(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

// Writes one to four bytes by the size of the code: 0xE9 takes two, C3 A9. It does not look for
// surrogates; Utf16LeToText sorts those out before calling.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

void AppendUnit(std::string& out, uint32_t unit)
{
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

// The text of a REG_SZ that can stand as one quoted line: exactly one terminating NUL, valid UTF-8
// once decoded, no line breaks, and nothing lost on the way back.
bool QuotableText(const std::string& data, std::string& text)
{
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 1] != '\0' || data[data.size() - 2] != '\0') {
        return false;
    }
    const std::string_view units(data.data(), data.size() - 2);
    // A NUL does not stop the decoding here, so one inside the text is found by the search below
    // instead of cutting the value short.
    text = Utf16LeToText(units, false);
    // The way back catches what decoding hides. A lone high surrogate has become U+FFFD and
    // differs. So do the units DCC3 DCA9: they decode to the bytes C3 A9, which are valid UTF-8
    // but encode as the single unit 00E9.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos || TextToUtf16Le(text) != units) {
        return false;
    }
    // Stray bytes carried as lone surrogates pass the comparison above but are not UTF-8. They
    // would make the file's text invalid, so such a value has to go out as hex.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

void AppendHexBytes(std::string& out, std::string_view data)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        const auto byte = static_cast<unsigned char>(data[i]);
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
}

} // namespace

bool SameRegName(std::string_view a, std::string_view b)
{
    return SameTextAscii(a, b);
}

std::string TextToUtf16Le(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    AppendUtf16Le(out, text);
    return out;
}

void AppendUtf16Le(std::string& out, std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        // Through unsigned char first: a plain char may be signed, and a byte such as E9 would
        // then widen to a huge number.
        const auto byte = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(text[i])); };
        if (length == 0) {
            AppendUnit(out, 0xDC00 + byte(pos));
            ++pos;
            continue;
        }
        uint32_t code = 0;
        switch (length) {
        case 1:
            code = byte(pos);
            break;
        case 2:
            code = ((byte(pos) & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
            break;
        case 3:
            code = ((byte(pos) & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
            break;
        default:
            code = ((byte(pos) & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12) | ((byte(pos + 2) & 0x3F) << 6) |
                   (byte(pos + 3) & 0x3F);
            break;
        }
        // Codes beyond 16 bits become a surrogate pair: U+1F600 leaves F600, whose top ten bits
        // give D83D and whose low ten give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            AppendUnit(out, 0xD800 + (code >> 10));
            AppendUnit(out, 0xDC00 + (code & 0x3FF));
        } else {
            AppendUnit(out, code);
        }
        pos += length;
    }
}

std::string Utf16LeToText(std::string_view utf16, bool stopAtNul)
{
    std::string out;
    const std::size_t count = utf16.size() / 2;
    const auto unitAt = [&](std::size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(utf16[2 * i])) |
               (static_cast<uint32_t>(static_cast<unsigned char>(utf16[2 * i + 1])) << 8);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t unit = unitAt(i);
        if (unit == 0 && stopAtNul) {
            break;
        }
        // Pairs are tried before single low surrogates, or the second half of the pair D83D DC80
        // would be taken for the raw byte 80.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            // Undoes the DC00 + byte form of AppendUtf16Le. The range starts at DC80 because a
            // byte below 80 is valid UTF-8 on its own.
            out.push_back(static_cast<char>(unit - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

namespace {

// Names compared as registry names are, by their place in the values: the set holds no copy of them.
struct TFoldedNameHash {
    // Points at the vector, not at its elements, so the vector may grow, but it must outlive the
    // set and stay at its address.
    const TRegValues* Values;
    std::size_t operator()(std::size_t index) const
    {
        // Each character is folded before it is mixed in, since names that SameRegName holds equal
        // must hash alike; otherwise "Path" and "PATH" could end up as two values.
        std::size_t hash = 14695981039346656037ULL;
        for (const char c : (*Values)[index].Name) {
            hash = (hash ^ static_cast<unsigned char>(UpperAscii(c))) * 1099511628211ULL;
        }
        return hash;
    }
};

struct TFoldedNameEqual {
    const TRegValues* Values;
    bool operator()(std::size_t a, std::size_t b) const { return SameRegName((*Values)[a].Name, (*Values)[b].Name); }
};

} // namespace

TRegValues ParseRegistryFile(std::string_view input, std::string_view key)
{
    // Owns the converted characters that text then points into, so it has to live until parsing
    // ends.
    std::string converted;
    std::string_view text = input;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    } else if (text.substr(0, 2) == "\xFF\xFE") {
        converted = Utf16LeToText(text.substr(2), false);
        text = converted;
    }

    // A file cut short (a crash while it was written elsewhere, a full disk) ends inside its last
    // line; that line is no value, however much of it parses ("dword:0000" of "dword:0000000a").
    const std::size_t lastEnd = text.rfind('\n');
    text = lastEnd == std::string_view::npos ? std::string_view() : text.substr(0, lastEnd + 1);

    TRegValues values;
    // Where each name sits in values: one lookup per line, however many names.
    std::unordered_set<std::size_t, TFoldedNameHash, TFoldedNameEqual> where(0, TFoldedNameHash{&values},
                                                                             TFoldedNameEqual{&values});
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view line = Trim(NextLine(text, pos));
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // A header that is not closed is no header; it is skipped like any other bad line.
            if (line.size() >= 2 && line.back() == ']') {
                // Each closed header settles the state anew, so the section may appear more than
                // once and its values add up.
                inSection = SameRegName(line.substr(1, line.size() - 2), key);
            }
            continue;
        }
        TRegValue value;
        std::string_view rest;
        if (!SplitValueLine(line, value.Name, rest)) {
            continue;
        }
        std::string joined;
        // IsHexData implies that rest is not empty, so back() is valid. Each piece loses its
        // backslash and indentation: "hex:01,\" followed by "  02" becomes "hex:01,02". The
        // joining comes before the section check, so continuation lines under another key are
        // consumed along with their value.
        if (IsHexData(rest) && rest.back() == '\\') {
            joined.assign(rest.substr(0, rest.size() - 1));
            while (pos < text.size()) {
                const std::string_view next = Trim(NextLine(text, pos));
                if (next.empty() || next.back() != '\\') {
                    joined.append(next);
                    break;
                }
                joined.append(next.substr(0, next.size() - 1));
            }
            rest = joined;
        }
        if (!inSection || !ParseValue(rest, value)) {
            continue;
        }
        values.push_back(std::move(value));
        // The value must be in the vector first, because the set hashes and compares by reading
        // values at the given index.
        const auto [at, added] = where.insert(values.size() - 1);
        if (!added) {
            // The newer value takes the place of the earlier one, spelling included: a=1, b=2, A=3
            // gives A=3, b=2. The set's entry stays right, as both names hash alike.
            values[*at] = std::move(values.back());
            values.pop_back();
        }
    }
    return values;
}

namespace {

// One value's line, line end included; nothing for a name that cannot stay on its line.
void AppendValueLine(std::string& out, const TRegValue& value)
{
    // A name must stay on its line; no value of ours has such a name.
    if (value.Name.find_first_of("\r\n") != std::string::npos) {
        return;
    }
    if (value.Name.empty()) {
        out.push_back('@');
    } else {
        AppendEscaped(out, value.Name);
    }
    out.push_back('=');
    std::string text;
    // Data that does not fit the short notation of its type falls through to the general form, so
    // nothing is lost: a Dword of three bytes is written as hex(4): with its bytes.
    if (value.Type == RegType::String && QuotableText(value.Data, text)) {
        AppendEscaped(out, text);
    } else if (value.Type == RegType::Dword && value.Data.size() == 4) {
        uint32_t number = 0;
        // From the highest byte down, the reverse of ParseValue: 0a 00 00 00 gives 0000000a.
        for (int i = 3; i >= 0; --i) {
            number = (number << 8) | static_cast<unsigned char>(value.Data[static_cast<std::size_t>(i)]);
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "dword:%08x", number);
        out.append(digits);
    } else if (value.Type == RegType::Binary) {
        out.append("hex:");
        AppendHexBytes(out, value.Data);
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", value.Type);
        out.append(prefix);
        AppendHexBytes(out, value.Data);
    }
    out.push_back('\n');
}

} // namespace

std::string FormatRegistryFile(std::string_view key, const TRegValues& values)
{
    // Measured first: a file of many megabytes is laid out once, not through repeated doublings.
    std::size_t size = kHeader.size() + key.size() + 8;
    std::string line;
    for (const TRegValue& value : values) {
        line.clear();
        AppendValueLine(line, value);
        size += line.size();
    }
    std::string out;
    out.reserve(size);
    out.append(kHeader);
    out.append("\n\n[");
    out.append(key);
    out.append("]\n");
    for (const TRegValue& value : values) {
        AppendValueLine(out, value);
    }
    out.push_back('\n');
    return out;
}

} // namespace quenby::app
