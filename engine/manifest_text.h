// The lines of a day folder's manifest, in the format of GNU sha256sum: "<64 hex digits>  <name>".
// A name holding a backslash, a line feed or a carriage return is written as sha256sum writes it:
// the line begins with a backslash and those bytes become "\\", "\n" and "\r"; every other byte
// (invalid UTF-8 too) is written as it is. "sha256sum -c" reads such a file back.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sha256.h"

namespace quenby {

// The manifest's name in each day folder; hidden, so the walk passes over it.
inline constexpr std::string_view kManifestName = ".quenby.sha256";

// The line for Name, with its line feed.
std::string ManifestLine(const TSha256Digest& Digest, std::string_view Name);

enum class TManifestLine {
    Blank,    // an empty line or a comment: passed over
    Checksum, // a digest and a name
    Bad,      // no checksum line
};

// The lines of one manifest, each without its line feed, read in their order as GNU sha256sum
// (coreutils 9.1) reads them with --strict -c: a line beginning with "#" is a comment; one trailing
// carriage return is dropped and an empty line passed over; blanks (spaces, tabs) may lead; "\"
// first marks an escaped name; the digits may be upper case; the name follows one blank and the
// text (" ") or binary ("*") mark, or comes in the BSD form "SHA256 (name) = digits" (the blank
// after "SHA256" and those around "=" optional). A line whose digits are followed by one blank and
// the name without a mark is read only while no line before it in the manifest had a mark; once
// such a line has come, every later name begins right after the digits' blank, a mark being part
// of it: sha256sum keeps this choice for the rest of the manifest. Stricter than sha256sum: a line
// holding a NUL byte is bad (sha256sum reads its name up to the NUL, another name than written).
class TManifestLineParser {
public:
    TManifestLine Parse(std::string_view Line, TSha256Digest& Digest, std::string& Name);

private:
    int FReversed = -1; // the form without a mark: -1 not chosen yet, 0 refused, 1 taken
};

// One line read as the first of a manifest: false when it is no checksum line (blank and comment
// lines too).
bool ParseManifestLine(std::string_view Line, TSha256Digest& Digest, std::string& Name);

// Files and their digests, each name once.
using TManifestEntries = std::vector<std::pair<std::string, TSha256Digest>>;
// Names whose lines are to go.
using TManifestNames = std::unordered_set<std::string>;

// The manifest Old with Entries: a file named in both gets its new line in its old line's place
// (a second line of the same name goes), the lines of Dropped go, every other line stays as it
// was, and the new files' lines follow at the end.
std::string MergedManifest(std::string_view Old, const TManifestEntries& Entries, const TManifestNames& Dropped = {});

} // namespace quenby
