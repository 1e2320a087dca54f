// Which file or folder a path reaches, by what the system knows it by rather than by how the path
// is spelt: the device and inode number on POSIX, the volume's serial number and the file ID
// (GetFileInformationByHandle) on Windows. Every name of one file has its identity: a hard link, a
// bind mount, a link or junction on the way, "..". The system's part is file_identity_posix.cpp and
// its twin; what a folder path leads to and what lies inside what is file_identity.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_facts.h"

namespace quenby {

struct TFileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t File = 0;

    bool operator==(const TFileIdentity&) const = default;
};

// The identity of what Path names, links followed. Returns 0 or the error.
TSysError IdentityOfPath(const std::string& Path, TFileIdentity& Identity);

// The folder at Path (links followed) and each folder above it up to the root, in that order, as
// the system goes up from the folder itself (POSIX: ".."; Windows: the folders of its final path),
// so that a path through a link or a bind mount gives the folders the folder really lies in.
// Returns 0 or the error.
TSysError FolderChain(const std::string& Path, std::vector<TFileIdentity>& Chain);

// Where a folder path leads, also when the folder is still to be made: the chain (FolderChain) of
// the nearest folder of the path that exists, found by taking names off the end of the path, and
// the names below that folder that are still to be made ("." and empty names left out, ".." taking
// away the name before it, as making them would).
struct TFolderPlace {
    std::vector<TFileIdentity> Chain; // empty when no folder of the path can be reached
    std::vector<std::string> ToMake;

    bool Exists() const { return !Chain.empty() && ToMake.empty(); }
};
TFolderPlace PlaceOfFolder(const std::string& Path);

// Folder is the folder Tree or lies below it. A folder still to be made counts where it would be
// made; inside a tree that is itself still to be made, names still to be made are all there is to
// compare. False when either cannot be reached.
bool IsInside(const TFolderPlace& Folder, const TFolderPlace& Tree);

// Both are one folder that exists.
bool IsSameFolder(const TFolderPlace& First, const TFolderPlace& Second);

} // namespace quenby
