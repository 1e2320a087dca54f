// An open folder: the base every name of the job is reached from. Names given to its members are
// single entries of the folder (no separator); nothing below a handle is reached by a path, so a
// link in the destination cannot send copies, folders or times elsewhere. A handle is moved, never
// copied, and closed when it goes. Every function returns 0 or the system's error (file_facts.h).
// The POSIX twin is folder_handle_posix.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "file_facts.h"

namespace quenby {

class TFolderHandle {
public:
    TFolderHandle() = default;
    ~TFolderHandle();
    TFolderHandle(TFolderHandle&& Other) noexcept;
    TFolderHandle& operator=(TFolderHandle&& Other) noexcept;
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;

    bool IsOpen() const;
    void Close();

    // Opens the folder at Path (any length). Links on the way are followed; with FollowLastLink
    // false a link as the last level is refused.
    TSysError Open(const std::string& Path, bool FollowLastLink = true);
    // Opens the folder Name of Parent, never through a link: a link, a file or anything else at
    // Name is refused (a link gives the system's "too many levels of links" error, ELOOP on POSIX).
    TSysError OpenIn(const TFolderHandle& Parent, std::string_view Name);
    // A second handle on the same folder.
    TSysError Duplicate(TFolderHandle& Copy) const;

    // Makes the folder Name in this folder (with the default permissions); the system's "exists"
    // error when something is there already (IsAlreadyThere).
    TSysError MakeFolder(std::string_view Name) const;
    static bool IsAlreadyThere(TSysError Error);
    // Removes the file Name of this folder.
    TSysError RemoveFile(std::string_view Name) const;

    // The facts of this folder, and of the entry Name in it (NUL-terminated; links followed when
    // FollowLinks).
    TSysError Facts(TFileFacts& Facts) const;
    TSysError FactsOf(const char* Name, TFileFacts& Facts, bool FollowLinks) const;

    // Gives this folder the last-access and last-write times of Facts (and its creation time where
    // the system keeps one that can be set).
    TSysError SetTimes(const TFileFacts& Facts) const;

    // Forces every write to the file system that holds this folder onto the disk.
    TSysError FlushFileSystem() const;

    // Path (links followed) names this very folder: the same device and inode (the same volume and
    // file ID on Windows), whatever the spelling.
    bool IsAt(const std::string& Path) const;

    // The bytes the user may still write on the file system that holds this folder. Some file
    // systems give no figures (IsUnknownFreeSpace).
    TSysError FreeBytes(long long& Bytes) const;
    static bool IsUnknownFreeSpace(TSysError Error);

    // The folder is on a network file system (or one served by a user-space program, as sshfs is),
    // where a device error usually means that the server went away.
    bool OnNetworkFileSystem() const;

    // The system's handle, for the platform layer's own files (a file descriptor on POSIX).
    std::intptr_t Native() const { return FNative; }
    // Takes over a handle the platform layer opened.
    void Adopt(std::intptr_t Native);

#ifdef _WIN32
    // Windows reaches the names of a folder by its path, kept here with the handle.
    const std::string& Path() const
    {
        return FPath;
    }
#endif

private:
    std::intptr_t FNative = -1;
#ifdef _WIN32
    std::string FPath;
#endif
};

} // namespace quenby
