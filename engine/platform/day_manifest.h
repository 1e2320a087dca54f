// The manifest of one destination day folder (manifest_text.h): the SHA-256 of each file copied
// into the folder by a verified run. An update replaces the lines of the files named in it, keeps
// every other line as it was and adds the new ones at the end; the new manifest is written into a
// hidden temporary file and renamed over the old one, so a manifest is never half written.
#pragma once

#include <string>

#include "file_facts.h"
#include "folder_handle.h"
#include "manifest_text.h"
#include "sha256.h"

namespace quenby {

// Updates the manifest of the folder Day with Entries (each name once). Returns 0, or the error of
// the failure (the old manifest is then left as it was).
TSysError UpdateDayManifest(const TFolderHandle& Day, const TManifestEntries& Entries);

// The whole of the file Name of Folder, read without following a link at its name. Returns 0, or
// the error (something other than a regular file gives the system's "invalid argument").
TSysError ReadWholeFile(const TFolderHandle& Folder, const char* Name, std::string& Text);

// The SHA-256 of the file Name of Folder (links followed, its last-access time left alone where
// the system allows), read through Buffer; Bytes counts what was read. Returns 0, or the error;
// NotFound when nothing is at the name (IsNotFound), "invalid argument" for no regular file.
TSysError HashFile(const TFolderHandle& Folder, const char* Name, char* Buffer, std::size_t BufferSize, TSha256& Digest,
                   TSha256Digest& Result, long long& Bytes);

} // namespace quenby
