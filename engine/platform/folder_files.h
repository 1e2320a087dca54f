// Whole files of one folder, reached by their names in it: read, hashed, or replaced so that no
// reader ever sees one half written. The POSIX twin is folder_files_posix.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "file_facts.h"
#include "folder_handle.h"
#include "sha256.h"

namespace quenby {

// The whole of the file Name of Folder, read without following a link at its name. Returns 0, or
// the error (something other than a regular file gives the system's "invalid argument").
TSysError ReadFileIn(const TFolderHandle& Folder, const char* Name, std::string& Text);

// The SHA-256 of the file Name of Folder (links followed, its last-access time left alone where
// the system allows), read through Buffer; Bytes counts what was read. Returns 0, or the error;
// NotFound when nothing is at the name (IsNotFound), "invalid argument" for no regular file.
TSysError HashFileIn(const TFolderHandle& Folder, const char* Name, char* Buffer, std::size_t BufferSize,
                     TSha256& Digest, TSha256Digest& Result, long long& Bytes);

// Reads the file SourceName of SourceFolder (links followed) and the file CopyName of CopyFolder (no
// link followed at its name; its cached pages dropped first where the system allows, so that it
// is read from the disk) side by side through Buffer: Same tells whether they hold the same bytes,
// and Result is then the SHA-256 of the copy. Returns 0, or the error; SourceFailed tells that it
// was the source's.
TSysError CompareFilesIn(const TFolderHandle& SourceFolder, const char* SourceName, const TFolderHandle& CopyFolder,
                         const char* CopyName, char* Buffer, std::size_t BufferSize, TSha256& Digest,
                         TSha256Digest& Result, bool& Same, bool& SourceFailed);

// Writes Data into the hidden file TemporaryName of Folder and renames it over Name. Returns 0, or
// the error; the file at Name is then as it was, and the temporary file is removed.
TSysError ReplaceFileIn(const TFolderHandle& Folder, const char* Name, const char* TemporaryName,
                        std::string_view Data);

} // namespace quenby
