// The destination's lock: one run per folder, and none into a folder inside a locked one or above
// it; folders beside it stay free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "folder_handle.h"
#include "temp_dir.h"
#include "tree_lock.h"

namespace quenby {
namespace {

using test::MakeDirs;
using test::TempDir;

// Takes locks on pairs of folders and checks which pairs may be held together. LockOf opens a
// folder, takes the lock through that handle and returns the error, which IsInUse tells apart from
// other failures. The tests put the lock against other TTreeLock objects and against a plain
// flock.
TSysError LockOf(const std::string& folder, TTreeLock& lock)
{
    TFolderHandle handle;
    EXPECT_EQ(handle.Open(folder), 0) << folder;
    // The lock outlives the handle it was taken from.
    return lock.Take(handle);
}

TEST(TreeLockTest, ARunKeepsOutRunsIntoItsFolderAndTheFoldersAboveAndBelow)
{
    TempDir dir;
    MakeDirs(dir / "dst/001/day");
    MakeDirs(dir / "dst/002");
    MakeDirs(dir / "other");
    // A second name for dst: the clash must follow the folder itself, not the text of its path.
    ASSERT_EQ(::symlink((dir / "dst").c_str(), (dir / "alias").c_str()), 0);
    struct Case {
        std::string Held;
        std::string Wanted;
        bool InUse;
    };
    const Case cases[] = {
        {dir / "dst", dir / "dst", true},          {dir / "dst", dir / "alias", true},
        {dir / "dst", dir / "dst/001", true},      {dir / "dst", dir / "alias/001/day", true},
        {dir / "dst/001", dir / "dst", true},      {dir / "dst/001/day", dir.Path(), true},
        {dir / "dst/001", dir / "dst/002", false}, {dir / "dst", dir / "other", false},
    };
    for (const Case& c : cases) {
        // Each pair is tried in both orders, since a clash must show whether the upper or the
        // lower folder is locked first.
        for (const bool heldFirst : {true, false}) {
            SCOPED_TRACE(c.Held + (heldFirst ? " held, then " : " wanted first, then ") + c.Wanted);
            // New objects for each pass: a lock left over from the pass before would make the
            // first LockOf fail.
            TTreeLock held;
            TTreeLock wanted;
            ASSERT_EQ(LockOf(heldFirst ? c.Held : c.Wanted, heldFirst ? held : wanted), 0);
            const TSysError error = LockOf(heldFirst ? c.Wanted : c.Held, heldFirst ? wanted : held);
            EXPECT_EQ(IsInUse(error), c.InUse) << SysErrorMessage(error);
            // A refused lock must not count as held.
            EXPECT_EQ(held.IsHeld() && wanted.IsHeld(), !c.InUse);
        }
    }
    // Once let go, the folder is free again.
    TTreeLock first;
    TTreeLock second;
    ASSERT_EQ(LockOf(dir / "dst", first), 0);
    EXPECT_TRUE(IsInUse(LockOf(dir / "dst/001", second)));
    first.Release();
    EXPECT_EQ(LockOf(dir / "dst/001", second), 0);
}

TEST(TreeLockTest, AnotherProgramsFlockOfTheFolderIsALockInTheWay)
{
    TempDir dir;
    MakeDirs(dir / "dst/001");
    // A flock belongs to the open file, so this separate open clashes even within one process.
    const int held = ::open((dir / "dst").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    TTreeLock lock;
    EXPECT_TRUE(IsInUse(LockOf(dir / "dst", lock)));
    EXPECT_TRUE(IsInUse(LockOf(dir / "dst/001", lock)));
    EXPECT_FALSE(lock.IsHeld());
    ::close(held);
    // Closing the only descriptor dropped the flock, and the lock object refused twice above can
    // still be used.
    EXPECT_EQ(LockOf(dir / "dst/001", lock), 0);
}

} // namespace
} // namespace quenby
