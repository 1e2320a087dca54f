// Files and folders told apart by identity, never by spelling: hard links, links on the way, "..",
// folders still to be made, and what lies inside what.
#include <gtest/gtest.h>

#include <unistd.h>

#include "file_identity.h"
#include "file_system.h"
#include "temp_dir.h"

namespace quenby {
namespace {

using test::MakeDirs;
using test::TempDir;
using test::WriteFile;

// A failed lookup is recorded with its path but does not stop the test; the identity then returned
// is a default one, so read that failure before a later mismatch.
TFileIdentity Identity(const std::string& path)
{
    TFileIdentity identity;
    EXPECT_EQ(IdentityOfPath(path, identity), 0) << path;
    return identity;
}

TEST(FileIdentityTest, EveryNameOfOneFileHasItsIdentity)
{
    TempDir dir;
    MakeDirs(dir / "rec/day");
    WriteFile(dir / "rec/day/1.wav", "audio");
    // Same content as 1.wav, so a comparison by content or size would wrongly take the two for one
    // file.
    WriteFile(dir / "rec/day/2.wav", "audio");
    MakeDirs(dir / "elsewhere");
    ASSERT_EQ(::link((dir / "rec/day/1.wav").c_str(), (dir / "elsewhere/hard.log").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "rec").c_str(), (dir / "link").c_str()), 0);

    EXPECT_EQ(Identity(dir / "elsewhere/hard.log"), Identity(dir / "rec/day/1.wav"));
    EXPECT_EQ(Identity(dir / "link/day/1.wav"), Identity(dir / "rec/day/1.wav"));
    EXPECT_FALSE(Identity(dir / "rec/day/2.wav") == Identity(dir / "rec/day/1.wav"));
    EXPECT_EQ(Identity(dir / "elsewhere/../rec/./day"), Identity(dir / "rec/day"));
    TFileIdentity none;
    EXPECT_NE(IdentityOfPath(dir / "missing", none), 0);
}

TEST(FileIdentityTest, AFolderChainIsWhereTheFolderReallyLies)
{
    TempDir dir;
    MakeDirs(dir / "rec/day");
    ASSERT_EQ(::symlink((dir / "rec/day").c_str(), (dir / "shortcut").c_str()), 0);
    std::vector<TFileIdentity> real;
    std::vector<TFileIdentity> linked;
    ASSERT_EQ(FolderChain(dir / "rec/day", real), 0);
    ASSERT_EQ(FolderChain(dir / "shortcut", linked), 0);
    // The link's own folder is not above the folder it leads to.
    EXPECT_EQ(linked, real);
    // Stops the test before real[1] is read from a chain that is too short. The order is from the
    // folder itself up to the root, here at least day, rec and "/".
    ASSERT_GE(real.size(), 3U);
    EXPECT_EQ(real[0], Identity(dir / "rec/day"));
    EXPECT_EQ(real[1], Identity(dir / "rec"));
    EXPECT_EQ(real.back(), Identity("/"));
    std::vector<TFileIdentity> root;
    ASSERT_EQ(FolderChain("/", root), 0);
    EXPECT_EQ(root.size(), 1U);
    WriteFile(dir / "file", "x");
    // root still holds the one entry from the call before, so the next check proves that a failure
    // empties the list instead of leaving an old chain in it.
    EXPECT_NE(FolderChain(dir / "file", root), 0);
    EXPECT_TRUE(root.empty());
}

TEST(FileIdentityTest, PlacesOfFoldersThatExistOrAreStillToBeMade)
{
    TempDir dir;
    MakeDirs(dir / "rec/day");
    MakeDirs(dir / "backup");
    ASSERT_EQ(::symlink((dir / "rec").c_str(), (dir / "link").c_str()), 0);
    // Relative paths are taken from the current folder, put back afterwards.
    const std::string before = CurrentFolder();
    // The current folder belongs to the whole process, so it is put back after the loop for the
    // tests that follow.
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    struct Case {
        std::string Path;
        std::string Existing; // the folder the place's chain begins with
        std::vector<std::string> ToMake;
    };
    // A place is the nearest folder that exists plus the names to make below it. For
    // "new/../rec/day/x", new does not exist and ".." takes it back, which leads to the existing
    // rec/day and leaves x to make. For "link/new" the chain starts at rec, where the link leads.
    // An empty path stands for the current folder.
    const Case cases[] = {
        {dir / "rec/day", dir / "rec/day", {}},
        {dir / "rec/day/", dir / "rec/day", {}},
        {dir / "rec/new/logs", dir / "rec", {"new", "logs"}},
        {dir / "link/new", dir / "rec", {"new"}},
        {dir / "new/./x//y/", dir.Path(), {"new", "x", "y"}},
        {dir / "new/../rec/day/x", dir / "rec/day", {"x"}},
        {dir / "new/x/../y", dir.Path(), {"new", "y"}},
        {"rec/new", dir / "rec", {"new"}},
        {"new", dir.Path(), {"new"}},
        {"", dir.Path(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        const TFolderPlace place = PlaceOfFolder(c.Path);
        // front() on an empty chain would be undefined, so the test stops here.
        ASSERT_FALSE(place.Chain.empty());
        EXPECT_EQ(place.Chain.front(), Identity(c.Existing));
        EXPECT_EQ(place.ToMake, c.ToMake);
        EXPECT_EQ(place.Exists(), c.ToMake.empty());
    }
    ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST(FileIdentityTest, WhatLiesInsideWhatIsToldByIdentity)
{
    TempDir dir;
    MakeDirs(dir / "rec/001/day");
    MakeDirs(dir / "backup");
    MakeDirs(dir / "mnt");
    ASSERT_EQ(::symlink((dir / "rec").c_str(), (dir / "alias").c_str()), 0);
    struct Case {
        std::string Folder;
        std::string Tree;
        // A folder counts as inside itself, so a row with Same set has Inside set too.
        bool Inside;
        bool Same;
    };
    // "recordings" begins with the text "rec" but is another folder, which a comparison of path
    // prefixes would miss. In the rows under mnt, usb does not exist, so the places share the
    // existing folder mnt and differ in the names to make: usb, audio, logs starts with usb, audio
    // and lies inside, while usb, other does not. Under backup the names are equal but the
    // existing folder is not.
    const Case cases[] = {
        {dir / "rec", dir / "rec", true, true},
        {dir / "alias", dir / "rec", true, true},
        {dir / "rec/001/day", dir / "rec", true, false},
        {dir / "alias/001", dir / "rec", true, false},
        {dir / "rec/001/../001/day", dir / "alias", true, false},
        {dir / "rec/new/logs", dir / "rec", true, false},
        {dir / "rec", dir / "rec/001", false, false},
        {dir / "backup", dir / "rec", false, false},
        {dir / "recordings", dir / "rec", false, false},
        // A tree still to be made: only folders still to be made in the same place lie inside it.
        {dir / "mnt/usb/audio/logs", dir / "mnt/usb/audio", true, false},
        {dir / "mnt/usb/audio", dir / "mnt/usb/audio", true, false},
        {dir / "mnt/usb/other", dir / "mnt/usb/audio", false, false},
        {dir / "mnt", dir / "mnt/usb/audio", false, false},
        {dir / "backup/usb/audio", dir / "mnt/usb/audio", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder + " in " + c.Tree);
        // Both places are worked out without creating anything, so a row does not change what
        // later rows find.
        EXPECT_EQ(IsInside(PlaceOfFolder(c.Folder), PlaceOfFolder(c.Tree)), c.Inside);
        EXPECT_EQ(IsSameFolder(PlaceOfFolder(c.Folder), PlaceOfFolder(c.Tree)), c.Same);
    }
}

} // namespace
} // namespace quenby
