// The destination tree, reached only from the destination folder the user chose: every level
// below it is opened (and made) relative to its parent without following a symbolic link, so no
// link in the destination can send copies, folders or folder times anywhere else. The destination
// folder itself may be a link. Only its last level is ever made: a destination whose parent is
// missing (a disk that is not mounted) is no place for a backup.
#pragma once

#include <string>
#include <string_view>

#include "file_facts.h"
#include "folder_handle.h"

namespace quenby {

class TDestinationTree {
public:
    enum class TOpen {
        Opened,
        ParentMissing, // the folder above the destination is not there
        Failed,        // made or opened it could not be; the reason in Error()
    };
    // Opens the destination folder, making its last level when the level above exists. With
    // MayCreate false (a dry run) a missing destination counts as opened and empty.
    TOpen Open(const std::string& Folder, bool MayCreate);
    void Close() { FRoot.Close(); }

    // The destination folder; not open in a dry run whose destination is missing.
    const TFolderHandle& Root() const { return FRoot; }
    TSysError Error() const { return FError; }
    // The folder above the destination, for the report of a missing one.
    const std::string& Parent() const { return FParent; }

    // Opens into Folder the folder Relative (levels separated by "/") below the destination. Missing
    // levels are made when MayCreate; Created then tells whether the last level was made now.
    // Returns the error when a level is no folder (a link or a file included) or cannot be made;
    // with MayCreate false, a missing level gives a "not found" error (IsNotFound).
    TSysError OpenFolder(std::string_view Relative, bool MayCreate, TFolderHandle& Folder,
                         bool* Created = nullptr) const;

private:
    TFolderHandle FRoot;
    TSysError FError = 0;
    std::string FParent;
};

} // namespace quenby
