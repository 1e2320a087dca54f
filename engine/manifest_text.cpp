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
        values[static_cast<std::size_t>(c - 'a' + 'A')] = static_cast<signed char>(c - 'a' + 10);
    }
    return values;
}();

int HexValue(char c)
{
    return kHexValues[static_cast<unsigned char>(c)];
}

bool NeedsEscape(std::string_view name)
{
    return name.find_first_of("\\\n\r") != std::string_view::npos;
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
        invalid |= high | low; // negative once any is no digit
        Digest[i] = static_cast<unsigned char>((high << 4) | (low & 0x0F));
    }
    return invalid >= 0;
}

std::string ManifestLine(const TSha256Digest& Digest, std::string_view Name)
{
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

bool ParseManifestLine(std::string_view Line, TSha256Digest& Digest, std::string& Name)
{
    const bool escaped = !Line.empty() && Line.front() == '\\';
    if (escaped) {
        Line.remove_prefix(1);
    }
    constexpr std::size_t kHexLength = 64;
    // The digits, a space, the mode mark (" " text or "*" binary), then at least one byte of name.
    if (Line.size() < kHexLength + 3 || Line[kHexLength] != ' ' ||
        (Line[kHexLength + 1] != ' ' && Line[kHexLength + 1] != '*') ||
        !ParseDigestHex(Line.substr(0, kHexLength), Digest)) {
        return false;
    }
    const std::string_view text = Line.substr(kHexLength + 2);
    Name.clear();
    if (!escaped) {
        Name.assign(text);
        return true;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            Name.push_back(text[i]);
            continue;
        }
        if (++i == text.size()) {
            return false;
        }
        switch (text[i]) {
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

std::string MergedManifest(std::string_view Old, const TManifestEntries& Entries, const TManifestNames& Dropped)
{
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
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (ParseManifestLine(line, digest, name)) {
            if (const auto found = wanted.find(name); found != wanted.end()) {
                // A file copied again: its new line takes the old one's place.
                if (!written[found->second]) {
                    text.append(ManifestLine(Entries[found->second].second, name));
                    written[found->second] = true;
                }
                continue;
            }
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
