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

// Reads one line (without its line feed). False when it is no checksum line; the binary-mode mark
// ("<hex> *<name>") is accepted as sha256sum accepts it.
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
