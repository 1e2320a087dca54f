/*
 * Writes checksum lines, reads them back and merges new ones into an old manifest. ManifestLine
 * and Unescaped are two halves of the same escaping, so a name written by one comes back byte for
 * byte through the other. Parse sorts a line by its form and leaves the digits to ParseDigestHex,
 * while MergedManifest reads each old line and replaces, drops or copies it. Digest and Name may
 * already be overwritten when a parse fails, so they count only after success.
 */
#include "manifest_text.h"

#include <array>
#include <unordered_map>

namespace quenby {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The value of each byte as a hexadecimal digit (either case), or -1: a day's manifest is read
// by every verified run, so this is a table rather than a chain of comparisons.
constexpr std::array<signed char, 256> kHexValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c) {
        values[static_cast<std::size_t>(c)] = static_cast<signed char>(c - '0');
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        values[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'a' + 10);
        const int upper = c - 'a' + 'A';
        values[static_cast<std::size_t>(upper)] = static_cast<signed char>(c - 'a' + 10);
    }
    return values;
}();

int HexValue(char c)
{
    // A plain char may be negative for bytes from 0x80 up and would then index before the table,
    // hence the cast.
    return kHexValues[static_cast<unsigned char>(c)];
}

bool NeedsEscape(std::string_view name)
{
    return name.find_first_of("\\\n\r") != std::string_view::npos;
}

constexpr std::size_t kHexLength = 64;
constexpr std::string_view kTag = "SHA256";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The name as written, or with its escapes undone: "\\\\", "\\n" and "\\r" only.
bool Unescaped(std::string_view Text, bool Escaped, std::string& Name)
{
    Name.clear();
    if (!Escaped) {
        Name.assign(Text);
        return true;
    }
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\\') {
            Name.push_back(Text[i]);
            continue;
        }
        if (++i == Text.size()) {
            return false;
        }
        switch (Text[i]) {
        case '\\':
            Name.push_back('\\');
            break;
        case 'n':
            Name.push_back('\n');
            break;
        case 'r':
            Name.push_back('\r');
            break;
        default:
            return false;
        }
    }
    return true;
}

// The rest of a BSD line after "SHA256 (": the name up to the last ")", then "=" between blanks and
// exactly the digits.
bool ParseTagged(std::string_view Rest, bool Escaped, TSha256Digest& Digest, std::string& Name)
{
    // The last ")" is taken because a name may hold one itself: "a(1).wav) = ..." gives
    // "a(1).wav", and the digits never contain one.
    const std::size_t close = Rest.rfind(')');
    if (close == std::string_view::npos || !Unescaped(Rest.substr(0, close), Escaped, Name)) {
        return false;
    }
    std::size_t at = close + 1;
    while (at < Rest.size() && IsBlank(Rest[at])) {
        ++at;
    }
    if (at >= Rest.size() || Rest[at] != '=') {
        return false;
    }
    ++at;
    while (at < Rest.size() && IsBlank(Rest[at])) {
        ++at;
    }
    return ParseDigestHex(Rest.substr(at), Digest);
}

} // namespace

std::string DigestHex(const TSha256Digest& Digest)
{
    std::string text;
    text.reserve(Digest.size() * 2);
    for (const unsigned char byte : Digest) {
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0x0F]);
    }
    return text;
}

bool ParseDigestHex(std::string_view Text, TSha256Digest& Digest)
{
    if (Text.size() != Digest.size() * 2) {
        return false;
    }
    int invalid = 0;
    for (std::size_t i = 0; i < Digest.size(); ++i) {
        const int high = HexValue(Text[2 * i]);
        const int low = HexValue(Text[2 * i + 1]);
        // The -1 of a bad digit has its sign bit set and OR keeps it, so one test after the loop
        // covers all the digits. "a7" gives 10 and 7, hence the byte 167.
        invalid |= high | low; // negative once any is no digit
        Digest[i] = static_cast<unsigned char>((high << 4) | (low & 0x0F));
    }
    return invalid >= 0;
}

std::string ManifestLine(const TSha256Digest& Digest, std::string_view Name)
{
    // Settled first because the mark stands before the digits: the name a\b gives a line that
    // starts with "\" and ends in a\\b.
    const bool escaped = NeedsEscape(Name);
    std::string line;
    line.reserve(Name.size() + 70);
    if (escaped) {
        line.push_back('\\');
    }
    line.append(DigestHex(Digest)).append("  ");
    if (!escaped) {
        line.append(Name);
    } else {
        for (const char c : Name) {
            switch (c) {
            case '\\':
                line.append("\\\\");
                break;
            case '\n':
                line.append("\\n");
                break;
            case '\r':
                line.append("\\r");
                break;
            default:
                line.push_back(c);
            }
        }
    }
    line.push_back('\n');
    return line;
}

TManifestLine TManifestLineParser::Parse(std::string_view Line, TSha256Digest& Digest, std::string& Name)
{
    // Tested before blanks are skipped, so a "#" after a leading blank starts no comment and its
    // line is bad.
    if (!Line.empty() && Line.front() == '#') {
        return TManifestLine::Blank;
    }
    if (!Line.empty() && Line.back() == '\r') {
        Line.remove_suffix(1);
    }
    if (Line.empty()) {
        return TManifestLine::Blank;
    }
    if (Line.find('\0') != std::string_view::npos) {
        return TManifestLine::Bad;
    }
    std::size_t at = 0;
    while (at < Line.size() && IsBlank(Line[at])) {
        ++at;
    }
    const bool escaped = at < Line.size() && Line[at] == '\\';
    if (escaped) {
        ++at;
    }
    if (Line.substr(at).starts_with(kTag)) {
        at += kTag.size();
        if (at < Line.size() && Line[at] == ' ') {
            ++at;
        }
        if (at >= Line.size() || Line[at] != '(') {
            return TManifestLine::Bad;
        }
        return ParseTagged(Line.substr(at + 1), escaped, Digest, Name) ? TManifestLine::Checksum : TManifestLine::Bad;
    }
    // The digits, a blank and at least one byte more; sha256sum counts a second "\\" against it.
    if (Line.size() - at < kHexLength + 2 + (at < Line.size() && Line[at] == '\\' ? 1 : 0)) {
        return TManifestLine::Bad;
    }
    const std::string_view hex = Line.substr(at, kHexLength);
    at += kHexLength;
    // The length test above leaves at least two bytes here, the blank and one of the name, so
    // neither this index nor the one after the blank runs past the end.
    if (!IsBlank(Line[at])) {
        return TManifestLine::Bad;
    }
    ++at;
    if (!ParseDigestHex(hex, Digest)) {
        return TManifestLine::Bad;
    }
    // A single byte left is the name itself, even when it is a blank or "*". Once FReversed is 1 a
    // mark is no longer skipped: after "<digits> a.wav", the line "<digits>  b.wav" names "
    // b.wav". A line with bad digits has returned before this and so does not settle the form.
    if (Line.size() - at == 1 || (Line[at] != ' ' && Line[at] != '*')) {
        if (FReversed == 0) {
            return TManifestLine::Bad;
        }
        FReversed = 1;
    } else if (FReversed != 1) {
        FReversed = 0;
        ++at; // the mark
    }
    return Unescaped(Line.substr(at), escaped, Name) ? TManifestLine::Checksum : TManifestLine::Bad;
}

bool ParseManifestLine(std::string_view Line, TSha256Digest& Digest, std::string& Name)
{
    return TManifestLineParser().Parse(Line, Digest, Name) == TManifestLine::Checksum;
}

std::string MergedManifest(std::string_view Old, const TManifestEntries& Entries, const TManifestNames& Dropped)
{
    // The keys are views into the strings of Entries, not copies. A name given twice would keep
    // its first index here, and its second line would still be added at the end.
    std::unordered_map<std::string_view, std::size_t> wanted;
    wanted.reserve(Entries.size());
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        wanted.emplace(Entries[i].first, i);
    }
    std::vector<bool> written(Entries.size(), false);
    std::string text;
    text.reserve(Old.size() + Entries.size() * 100);
    TSha256Digest digest{};
    std::string name;
    std::string_view rest = Old;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // Without a line feed, end is npos and substr takes all that is left; such a last line
        // gains its feed when copied below.
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // A fresh parser takes each line, so one without a mark matches its file whatever came
        // before it. Comments, empty and bad lines fail here and are copied unchanged.
        if (ParseManifestLine(line, digest, name)) {
            if (const auto found = wanted.find(name); found != wanted.end()) {
                // A file copied again: its new line takes the old one's place.
                if (!written[found->second]) {
                    text.append(ManifestLine(Entries[found->second].second, name));
                    written[found->second] = true;
                }
                continue;
            }
            // Looked up only after Entries, so a name in both still gets its new line.
            if (Dropped.contains(name)) {
                continue;
            }
        }
        text.append(line).push_back('\n');
    }
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        if (!written[i]) {
            text.append(ManifestLine(Entries[i].second, Entries[i].first));
        }
    }
    return text;
}

} // namespace quenby
