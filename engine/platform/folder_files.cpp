/*
 * Reads, hashes and compares files through TFileReader, taking a read of 0 bytes as the end of the
 * file. Each reader is local to its function, so it closes on every return. Hashing and comparing
 * hold only the caller's Buffer in memory and set Result after the last byte. They reset the
 * caller's Digest themselves, so one Digest and one Buffer can serve many files in turn, but not
 * two calls at once.
 */
#include "folder_files.h"

#include <cstring>

namespace quenby {

TSysError ReadFileIn(const TFolderHandle& Folder, const char* Name, std::string& Text)
{
    Text.clear();
    TFileReader file;
    if (const TSysError error = file.Open(Folder, Name); error != 0) {
        return error;
    }
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        if (const TSysError error = file.Read(buffer, sizeof buffer, got); error != 0) {
            // Text keeps the pieces read before the error, so it is the whole file only when 0 is
            // returned.
            return error;
        }
        if (got == 0) {
            return 0;
        }
        Text.append(buffer, got);
    }
}

TSysError HashFileIn(const TFolderHandle& Folder, const char* Name, char* Buffer, std::size_t BufferSize,
                     TSha256& Digest, TSha256Digest& Result, long long& Bytes)
{
    TFileReader file;
    if (const TSysError error = file.Open(Folder, Name); error != 0) {
        return error;
    }
    Digest.Reset();
    for (;;) {
        std::size_t got = 0;
        if (const TSysError error = file.Read(Buffer, BufferSize, got); error != 0) {
            return error;
        }
        if (got == 0) {
            break;
        }
        Digest.Update(Buffer, got);
        // Bytes is added to and never cleared here, so it can run on over several files; the
        // caller sets its start.
        Bytes += static_cast<long long>(got);
    }
    Result = Digest.Final();
    return 0;
}

namespace {

// Fills Buffer from File as far as it goes.
TSysError ReadFull(TFileReader& File, char* Buffer, std::size_t Size, std::size_t& Got)
{
    Got = 0;
    // One Read may give less than asked before the end. Filling the piece keeps both files of
    // CompareFilesIn in step.
    while (Got < Size) {
        std::size_t count = 0;
        if (const TSysError error = File.Read(Buffer + Got, Size - Got, count); error != 0) {
            return error;
        }
        if (count == 0) {
            break;
        }
        Got += count;
    }
    return 0;
}

} // namespace

TSysError CompareFilesIn(const TFolderHandle& SourceFolder, const char* SourceName, const TFolderHandle& CopyFolder,
                         const char* CopyName, char* Buffer, std::size_t BufferSize, TSha256& Digest,
                         TSha256Digest& Result, bool& Same, bool& SourceFailed)
{
    Same = false;
    // Set ahead of the open so that its early return blames the source.
    SourceFailed = true;
    TFileReader source;
    if (const TSysError error = source.OpenFollowingLinks(SourceFolder, SourceName); error != 0) {
        return error;
    }
    SourceFailed = false;
    TFileReader copy;
    if (const TSysError error = copy.Open(CopyFolder, CopyName); error != 0) {
        return error;
    }
    if (source.Size() != copy.Size()) {
        // A difference is no error: 0 is returned with Same false and Result untouched.
        return 0;
    }
    copy.DropCachedPages();
    // A Buffer of 65536 bytes gives each file 32768; BufferSize must be at least 2.
    const std::size_t half = BufferSize / 2;
    char* const fromSource = Buffer;
    char* const fromCopy = Buffer + half;
    Digest.Reset();
    for (;;) {
        std::size_t got = 0;
        std::size_t gotCopy = 0;
        if (const TSysError error = ReadFull(source, fromSource, half, got); error != 0) {
            SourceFailed = true;
            return error;
        }
        if (const TSysError error = ReadFull(copy, fromCopy, half, gotCopy); error != 0) {
            return error;
        }
        // The counts are compared first, which also catches a file whose length changed after the
        // size test.
        if (got != gotCopy || std::memcmp(fromSource, fromCopy, got) != 0) {
            return 0;
        }
        if (got == 0) {
            break;
        }
        Digest.Update(fromCopy, got);
    }
    Result = Digest.Final();
    Same = true;
    return 0;
}

} // namespace quenby
