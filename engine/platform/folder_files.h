// Files of one folder, reached by their names in it: read in pieces, read whole, hashed, or replaced
// so that no reader ever sees one half written. The reader is the system's part
// (folder_files_posix.cpp and its twin); reading whole and hashing stand on it (folder_files.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_facts.h"
#include "folder_handle.h"
#include "sha256.h"

namespace quenby {

// A regular file of a folder, opened by its name there and read from its start in pieces; it holds
// nothing of the file. Nothing is followed at the name: a link (a reparse point on Windows) is
// refused, and so is anything but a regular file (a folder, a FIFO, a device), which is never
// opened, so that reading never blocks. Its last-access time is left alone where the system allows.
class TFileReader {
public:
    TFileReader() = default;
    ~TFileReader() { Close(); }
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // Opens the file Name (an entry name, IsEntryName) of Folder. Returns 0, or the error: NotFound
    // when nothing is there (IsNotFound), IsLinkInTheWay for a link, IsNotAFile for anything else
    // that is no regular file.
    TSysError Open(const TFolderHandle& Folder, const char* Name);
    // The same for a file of the backup's source, whose links are followed wherever they point:
    // still only a regular file is opened.
    TSysError OpenFollowingLinks(const TFolderHandle& Folder, const char* Name);
    // Its size in bytes; -1 when the system does not say.
    long long Size() const;
    // Where the system allows, the file's clean cached pages go: what is read next comes from the disk.
    void DropCachedPages() const;
    // Up to Size bytes into Buffer; Got is 0 at the end. Returns 0, or the error.
    TSysError Read(char* Buffer, std::size_t Size, std::size_t& Got);
    void Close();

private:
#ifndef _WIN32
    // Takes the descriptor Fd (-1: errno tells why) when it is a regular file's.
    TSysError Adopt(int Fd);
#endif
    std::intptr_t FNative = -1;
};

// The error says that what was opened is no regular file (TFileReader::Open).
bool IsNotAFile(TSysError Error);

// The whole of the file Name of Folder, as TFileReader reads it. Returns 0, or the error.
TSysError ReadFileIn(const TFolderHandle& Folder, const char* Name, std::string& Text);

// The SHA-256 of the file Name of Folder, as TFileReader reads it, through Buffer; Bytes counts
// what was read. Returns 0, or the error.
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
