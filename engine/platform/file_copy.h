// Copies one file so that no half-written file ever carries a destination name. The copy is
// written under no name or a hidden one, gets the source's times and permissions, and is given its
// name only when complete: a new copy is linked under its name, a copy that replaces an earlier one
// is renamed over it. On any failure the partial copy is removed and whatever was at the
// destination name stays as it was. No flush per file: the run flushes its file system once at the
// end (TFolderHandle::FlushFileSystem).
//
// On POSIX (file_copy_posix.cpp) a new copy is an unnamed file (O_TMPFILE) where the file system
// has them, and otherwise, like every replacement, a ".quenby-<pid>-<n>.tmp" file of the
// destination folder (hexadecimal numbers); the copy gets the source's mode bits and, as root, its
// owner and group; a set-user-ID or set-group-ID bit is kept only along with its owner or group.
//
// A source that changed while it was copied, or was last written less than two seconds before,
// gives a copy dated two seconds before the source: a recording still being written could
// otherwise grow within the same two-second step of the copy decision and never be copied whole.
#pragma once

#include <memory>
#include <string_view>

#include "file_facts.h"
#include "folder_handle.h"

namespace quenby {

class TFileCopier {
public:
    TFileCopier();
    ~TFileCopier();
    TFileCopier(TFileCopier&&) noexcept;
    TFileCopier& operator=(TFileCopier&&) noexcept;
    TFileCopier(const TFileCopier&) = delete;
    TFileCopier& operator=(const TFileCopier&) = delete;

    // Copies SourceName of the folder SourceDir to DestinationName of DestinationDir (single
    // entries, NUL-terminated). Replace says that a file was there at the decision; one found there
    // anyway is replaced too. Returns 0, or the error of the failure; SourceGone tells that the
    // failure was a source no longer there. The steps, in order: open the source and take its
    // facts, write the data into the unnamed or hidden file, give it the source's permissions and
    // times, then name it; a check of the written data belongs right before the naming.
    TSysError Copy(const TFolderHandle& SourceDir, const char* SourceName, const TFolderHandle& DestinationDir,
                   const char* DestinationName, bool Replace, bool* SourceGone = nullptr);

    // The copies of the next calls go into Folder: what it gives new files (a set-group-ID folder
    // gives its group) is read once here.
    void UseDestinationFolder(const TFolderHandle& Folder);

    // The hidden name of a copy under way: what a killed run may have left in a destination folder.
    static bool IsLeftoverName(std::string_view Name);

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace quenby
