/*
 * Keeps one day's manifest in memory beside its file and answers which names have a line. Load
 * reads the text once and Index cuts it into name-ordered views; that text stays unchanged while
 * the day lasts, since the views point into it. Drop and Add each build a whole new text, write
 * it, and only then update the index, the added lines and the live count. Settle comes last: it
 * merges the day's changes into the loaded text again and writes the result if it differs.
 */
#include "day_manifest.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "name_order.h"

namespace quenby {

namespace {

constexpr std::size_t kHexLength = 64;

// Lower- or upper-case hexadecimal digits only, eight bytes at a time: every verified run reads
// every day's manifest. For bytes below 0x80, (x | 0x80) - c keeps the top bit exactly where x >= c,
// and no byte borrows from its neighbour.
bool AllHex(std::string_view Text)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kTop = kOnes * 0x80;
    const auto atLeast = [](std::uint64_t word, unsigned char c) { return (word | kTop) - kOnes * c; };
    std::size_t at = 0;
    for (; at + 8 <= Text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, Text.data() + at, sizeof word);
        // A byte with its top bit set must go first: atLeast ORs that bit in, so 0xB5 would pass
        // for '5' (0x35).
        if ((word & kTop) != 0) {
            return false;
        }
        const std::uint64_t folded = word | (kOnes * 0x20); // upper-case letters as lower-case
        // The top bit of each byte is the answer. For '5' (0x35), 0xB5 - 0x30 = 0x85 has it and
        // 0xB5 - 0x3A = 0x7B has not, so it is a digit. The unfolded word is used because folding
        // would turn 0x10 into '0'.
        const std::uint64_t digit = atLeast(word, '0') & ~atLeast(word, '9' + 1);
        const std::uint64_t letter = atLeast(folded, 'a') & ~atLeast(folded, 'f' + 1);
        if (((digit | letter) & kTop) != kTop) {
            return false;
        }
    }
    for (; at < Text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(Text[at]);
        const auto folded = static_cast<unsigned char>(byte | 0x20U);
        if (!((byte >= '0' && byte <= '9') || (folded >= 'a' && folded <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The plain form every run writes, "<64 digits>  <name>", without anything that needs the whole
// parser (an escaped name, a carriage return, another layout).
bool PlainLine(std::string_view Line, std::string_view& Hex, std::string_view& Name)
{
    // More than 66 characters means that at least one is left for the name.
    if (Line.size() <= kHexLength + 2 || Line[kHexLength] != ' ' ||
        (Line[kHexLength + 1] != ' ' && Line[kHexLength + 1] != '*') || Line.back() == '\r' ||
        !AllHex(Line.substr(0, kHexLength))) {
        return false;
    }
    Hex = Line.substr(0, kHexLength);
    Name = Line.substr(kHexLength + 2);
    return true;
}

} // namespace

TDestError TDayManifest::Load(TDestination& Destination, const TFolderHandle& Day)
{
    Clear();
    FDestination = &Destination;
    FDay = &Day;
    if (const TDestError error = Destination.ReadManifest(Day, FLoaded); error.Failed()) {
        // A failed read must leave no partial text to index; a manifest not found is an empty one,
        // not an error.
        FLoaded.clear();
        return IsNotFound(error.Code) ? TDestError{} : error;
    }
    Index();
    return {};
}

void TDayManifest::Index()
{
    // About one line per 80 bytes.
    FIndex.reserve(FLoaded.size() / 80 + 1);
    TSha256Digest digest{};
    std::string name;
    for (std::string_view rest = FLoaded; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        TLine entry;
        if (!PlainLine(line, entry.Hex, entry.Name)) {
            if (line.empty() || line.front() == '#' || !ParseManifestLine(line, digest, name)) {
                continue;
            }
            // The parser's name is overwritten by the next such line and the digits are a
            // temporary, so the views need stored text.
            entry.Name = Keep(name);
            entry.Hex = Keep(DigestHex(digest));
        }
        FIndex.push_back(entry);
    }
    const auto less = [](const TLine& a, const TLine& b) { return NameOrderLess(a.Name, b.Name); };
    if (!std::is_sorted(FIndex.begin(), FIndex.end(), less)) {
        // Stable, so that among lines of one name the first in the file stays first and is the one
        // unique keeps.
        std::stable_sort(FIndex.begin(), FIndex.end(), less);
    }
    // A name listed twice keeps its first line here; a new line takes that one's place.
    FIndex.erase(
        std::unique(FIndex.begin(), FIndex.end(), [](const TLine& a, const TLine& b) { return a.Name == b.Name; }),
        FIndex.end());
    FLive = FIndex.size();
}

std::string_view TDayManifest::Keep(std::string_view Text)
{
    // A deque does not move its elements when it grows at the end, so earlier views hold.
    return FKept.emplace_back(Text);
}

// Unlike Clear, this keeps FDestination and FDay, so that Add can start a new manifest after Drop
// had to remove the old one.
void TDayManifest::Forget()
{
    FIndex.clear();
    FCursor = 0;
    FNew.clear();
    FKept.clear();
    FLive = 0;
    FLoaded.clear();
    FText.clear();
    FAdded.clear();
    FDropped.clear();
    FChanged = false;
}

void TDayManifest::Clear()
{
    Forget();
    FDestination = nullptr;
    FDay = nullptr;
}

// Though const, it moves FCursor, so calls must not overlap. A name before the cursor's restarts
// at the front; after eight steps a binary search covers the rest. Dropped lines stay in the
// index, marked Gone, which keeps the order and the cursor valid.
TDayManifest::TLine* TDayManifest::Find(std::string_view Name) const
{
    // Asked in name order as a rule: a few steps forward from the last answer; otherwise searched.
    const auto before = [Name](const TLine& line) { return NameOrderLess(line.Name, Name); };
    std::size_t at = FCursor < FIndex.size() && !NameOrderLess(Name, FIndex[FCursor].Name) ? FCursor : 0;
    for (int steps = 0; at < FIndex.size() && before(FIndex[at]); ++steps, ++at) {
        if (steps == 8) {
            at = static_cast<std::size_t>(
                std::partition_point(FIndex.begin() + static_cast<std::ptrdiff_t>(at), FIndex.end(), before) -
                FIndex.begin());
            break;
        }
    }
    FCursor = at;
    if (at == FIndex.size() || FIndex[at].Name != Name || FIndex[at].Gone) {
        return nullptr;
    }
    return &FIndex[at];
}

bool TDayManifest::Lists(std::string_view Name) const
{
    return (!FNew.empty() && FNew.contains(Name)) || Find(Name) != nullptr;
}

bool TDayManifest::LineOf(std::string_view Name, TSha256Digest& Digest) const
{
    if (!FNew.empty()) {
        if (const auto found = FNew.find(Name); found != FNew.end()) {
            Digest = found->second;
            return true;
        }
    }
    const TLine* line = Find(Name);
    return line != nullptr && ParseDigestHex(line->Hex, Digest);
}

TDestError TDayManifest::Write(std::string Text)
{
    const TDestError error = FDestination->WriteManifest(*FDay, Text);
    if (!error.Failed()) {
        // Changed only after a successful write, so Current() stays the text last written.
        FText = std::move(Text);
        FChanged = true;
    }
    return error;
}

TDestError TDayManifest::Drop(const std::vector<std::string>& Names, bool& Safe)
{
    Safe = true;
    TManifestNames going;
    for (const std::string& name : Names) {
        if (Lists(name)) {
            going.insert(name);
        }
    }
    if (going.empty()) {
        return {};
    }
    const TDestError error = Write(MergedManifest(Current(), {}, going));
    if (!error.Failed()) {
        for (const std::string& name : going) {
            // A name is live in one place at most, since Add marks the loaded line Gone: either
            // that line goes, or the one in FNew.
            if (TLine* line = Find(name); line != nullptr) {
                line->Gone = true;
            } else {
                FNew.erase(std::string_view(name));
            }
            --FLive;
        }
        FDropped.insert(going.begin(), going.end());
        return {};
    }
    // No space for a new manifest, say: removing the old one needs none, and leaves no line untrue.
    if (const TDestError removed = FDestination->RemoveFile(*FDay, kManifestName);
        removed.Failed() && !IsNotFound(removed.Code)) {
        Safe = false;
        return error;
    }
    // With the file gone, its lines go from memory too. The write's error is still returned while
    // Safe stays true: the caller can report it and write the names.
    Forget();
    return error;
}

TDestError TDayManifest::Add(const TManifestEntries& Entries)
{
    if (Entries.empty()) {
        return {};
    }
    if (const TDestError error = Write(MergedManifest(Current(), Entries)); error.Failed()) {
        return error;
    }
    for (const auto& [name, digest] : Entries) {
        if (TLine* line = Find(name); line != nullptr) {
            line->Gone = true; // the new line stands for it
            --FLive;
        }
        // Only a name new to FNew raises the count. Replacing a live loaded line takes one off
        // above and adds one here, so 5 lines stay 5.
        if (FNew.insert_or_assign(Keep(name), digest).second) {
            ++FLive;
        }
        FDropped.erase(name);
        FAdded.emplace_back(name, digest);
    }
    return {};
}

TDestError TDayManifest::Settle()
{
    if (!FChanged) {
        return {};
    }
    // Merged from FLoaded, not from Current(): it still has the old line of a file copied again,
    // whose place the new one takes, while a Drop has already cut that line from the current text.
    std::string settled = MergedManifest(FLoaded, FAdded, FDropped);
    if (settled == Current()) {
        return {};
    }
    return Write(std::move(settled));
}

} // namespace quenby
