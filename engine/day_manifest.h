// The manifest of one destination day folder (manifest_text.h): the SHA-256 of each file copied
// into the folder by a verified run. An update replaces the lines of the files named in it, keeps
// every other line as it was and adds the new ones at the end; the new manifest is written into a
// hidden temporary file and renamed over the old one, so a manifest is never half written.
#pragma once

#include "file_facts.h"
#include "folder_handle.h"
#include "manifest_text.h"

namespace quenby {

// The hidden temporary file a manifest is written into before it is renamed; a run holds its
// destination's lock, so no other run writes it.
inline constexpr const char* kManifestTemporaryName = ".quenby.sha256.tmp";

// Updates the manifest of the folder Day with Entries (each name once). Returns 0, or the error of
// the failure (the old manifest is then left as it was).
TSysError UpdateDayManifest(const TFolderHandle& Day, const TManifestEntries& Entries);

} // namespace quenby
