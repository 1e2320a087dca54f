// The destination tree, reached only from the destination folder the user chose: every level
// below it is opened (and made) relative to its parent without following a symbolic link, so no
// link in the destination can send copies, folders or folder times anywhere else. The destination
// folder itself may be a link. Only its last level is ever made: a destination whose parent is
// missing (a disk that is not mounted) is no place for a backup.
#pragma once

#include <string>
#include <string_view>

#include "unique_fd.h"

namespace quenby {

class TDestinationTree {
public:
    enum class TOpen {
        Opened,
        ParentMissing, // the folder above the destination is not there
        Failed,        // made or opened it could not be; errno-style reason in Error()
    };
    // Opens the destination folder, making its last level when the level above exists. With
    // MayCreate false (a dry run) a missing destination counts as opened and empty.
    TOpen Open(const std::string& Folder, bool MayCreate);
    void Close() { FRoot.Reset(); }

    int RootFd() const { return FRoot.Get(); }
    int Error() const { return FError; }
    // The folder above the destination, for the report of a missing one.
    const std::string& Parent() const { return FParent; }

    // The folder Relative (levels separated by "/") below the destination, opened for *at calls.
    // Missing levels are made when MayCreate; Created then tells whether the last level was made
    // now. Returns -1 with errno set when a level is no folder (a link or a file included) or
    // cannot be made; with MayCreate false, a missing level gives -1 and ENOENT.
    int OpenFolder(std::string_view Relative, bool MayCreate, bool* Created = nullptr) const;

private:
    TUniqueFd FRoot;
    int FError = 0;
    std::string FParent;
};

} // namespace quenby
