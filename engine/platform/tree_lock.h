// The lock a run holds on its destination for the whole run: the folder's own lock, which no other
// lock of that folder shares, and a shared lock on each folder above it up to the root. A second
// run into the same folder, into one inside it or into one it lies in finds a lock in its way.
// POSIX: flock, exclusive on the folder and shared on each one above it ("..", so that the folders
// it really lies in are locked, whatever path led to it). Windows: a folder takes no byte-range
// lock, so handles whose share modes exclude each other stand for them: the folder's own asks to add
// files and lets no other handle do that; one above asks the same and shares everything, so it is
// refused only by the folder's own lock of another run. A folder above that cannot be opened for
// its lock (no permission) is passed over, unlocked. No lock file is made. The POSIX twin is
// tree_lock_posix.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "file_facts.h"
#include "folder_handle.h"

namespace quenby {

class TTreeLock {
public:
    TTreeLock() = default;
    ~TTreeLock() { Release(); }
    TTreeLock(const TTreeLock&) = delete;
    TTreeLock& operator=(const TTreeLock&) = delete;

    // Takes the locks of Folder and of the folders above it, without waiting. Returns 0 or the
    // error, for which IsInUse is true when another run holds a lock in the way; nothing is held
    // after an error.
    TSysError Take(const TFolderHandle& Folder);
    void Release();
    bool IsHeld() const { return !FHandles.empty(); }

private:
    std::vector<std::intptr_t> FHandles; // the folder's own first
};

} // namespace quenby
