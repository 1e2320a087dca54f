// What the files that report a run (its record and its metrics) need of the system: a file
// replaced whole, so that a reader (a monitoring agent, a dashboard's collector) sees the old file
// or the new one and never a part; the previous file read back; the free space of a destination.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "file_facts.h"

namespace quenby {

// The temporary file beside path through which ReplaceFileWhole replaces it: ".NAME.PID.tmp" in
// the same folder, hidden, and named so that no collector that reads "*.prom" or "*.json" takes it.
std::string ReplacementPath(const std::string& path);

// Replaces path whole with the parts, one after the other: they are written to temporary (made
// by ReplacementPath), forced to the disk, and the temporary file is renamed over path (Windows:
// MoveFileExW with MOVEFILE_REPLACE_EXISTING). It takes the permissions of the file it replaces
// (else those of a new file: 0666 less the umask), so that a reader allowed the old file may read
// the new one. A link at path is replaced, never followed; so is nothing at temporary. Returns 0,
// or the system's error: then path is as it was and temporary is gone.
// The POSIX twin calls only functions that a signal handler may call (stat, open, fchmod, write,
// fsync, close, rename, unlink) and allocates nothing.
TSysError ReplaceFileWhole(const std::string& path, const std::string& temporary, const std::string_view* parts,
                           std::size_t count);

// The text of a regular file of at most maxSize bytes; nothing when there is none at path or it
// cannot be read, is larger or is no regular file (a FIFO at its place is never waited for).
std::optional<std::string> ReadWholeSmallFile(const std::string& path, std::size_t maxSize);

// The bytes the user may still write on the file system that holds path, or nothing when the
// system does not tell.
std::optional<long long> FreeBytesAt(const std::string& path);

} // namespace quenby
