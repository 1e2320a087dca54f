// The hidden names a run gives its copies while they are under way, and what a killed run may
// therefore have left in a destination folder: ".quenby-<process>-<n>.tmp" (hexadecimal numbers),
// and a day manifest's temporary file.
#pragma once

#include <string_view>

#include "file_copy.h"

namespace quenby {

// The name of the next copy under way (a TTemporaryNamer): short, so that a destination name of
// the longest size still has room beside it; the leading dot hides it from the walk and the user.
void NextTemporaryName(char (&Name)[kTemporaryNameSize]);

// A name NextTemporaryName writes, or a day manifest's temporary file (IsManifestLeftover).
bool IsLeftoverName(std::string_view Name);
bool IsManifestLeftover(std::string_view Name);

} // namespace quenby
