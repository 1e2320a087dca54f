// File and folder identity on Windows (the volume's serial number and the file ID), and the log
// file that is a file of its own: hard links, folders reached by other spellings, folders still to
// be made, and a log whose place no other file can take during the run.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_identity.h"
#include "file_system.h"
#include "log_file.h"
#include "path_text.h"
#include "temp_tree.h"

namespace quenby {
namespace {

using test::Read;
using test::TempTree;
using test::Write;

// Uses EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
// give one. After a failed lookup the caller gets a default identity and its test goes on, already
// marked as failed.
TFileIdentity Identity(const std::string& path)
{
    TFileIdentity identity;
    EXPECT_EQ(IdentityOfPath(path, identity), 0) << path;
    return identity;
}

// CreateHardLinkW takes the new name first and the existing file second, the reverse of this
// helper's order. False covers every refusal, also a link name that is already taken.
bool HardLink(const std::string& existing, const std::string& link)
{
    return CreateHardLinkW(SystemPath(link).c_str(), SystemPath(existing).c_str(), nullptr) != 0;
}

TEST(FileIdentityWin32Test, EveryNameOfOneFileHasItsIdentity)
{
    TempTree tree;
    ASSERT_TRUE(ForceDirectories(tree / "rec\\day"));
    Write(tree / "rec\\day\\1.wav", "audio");
    Write(tree / "rec\\day\\2.wav", "audio");
    ASSERT_TRUE(HardLink(tree / "rec\\day\\1.wav", tree / "hard.log"));
    EXPECT_EQ(Identity(tree / "hard.log"), Identity(tree / "rec\\day\\1.wav"));
    // Both recordings hold the same five bytes, so equal content or size does not make two files
    // one.
    EXPECT_FALSE(Identity(tree / "rec\\day\\2.wav") == Identity(tree / "rec\\day\\1.wav"));
    EXPECT_EQ(Identity(tree / "rec\\..\\rec\\.\\day"), Identity(tree / "rec\\day"));

    std::vector<TFileIdentity> chain;
    // The chain starts with the folder itself and climbs one parent at a time. Its full length
    // depends on where the temporary tree lies, so only the first three links are compared.
    ASSERT_EQ(FolderChain(tree / "rec\\day", chain), 0);
    ASSERT_GE(chain.size(), 3U);
    EXPECT_EQ(chain[0], Identity(tree / "rec\\day"));
    EXPECT_EQ(chain[1], Identity(tree / "rec"));
    EXPECT_EQ(chain[2], Identity(tree.Root()));
    EXPECT_NE(FolderChain(tree / "rec\\day\\1.wav", chain), 0);
}

TEST(FileIdentityWin32Test, WhatLiesInsideWhatIsToldByIdentity)
{
    TempTree tree;
    ASSERT_TRUE(ForceDirectories(tree / "rec\\001\\day"));
    ASSERT_TRUE(ForceDirectories(tree / "backup"));
    struct Case {
        std::string Folder;
        std::string Tree;
        bool Inside;
        bool Same;
    };
    // A folder counts as inside itself, and a trailing separator changes nothing. "recordings"
    // begins with the text "rec" but is no part of it. Nothing under "usb" exists, so there only
    // the names still to be made can tell "usb\audio\logs" from "usb\other".
    const Case cases[] = {
        {tree / "rec\\", tree / "rec", true, true},
        {tree / "rec\\001\\day", tree / "rec", true, false},
        {tree / "backup\\..\\rec\\001", tree / "rec", true, false},
        {tree / "rec\\new\\logs", tree / "rec", true, false},
        {tree / "rec", tree / "rec\\001", false, false},
        {tree / "recordings", tree / "rec", false, false},
        {tree / "usb\\audio\\logs", tree / "usb\\audio", true, false},
        {tree / "usb\\other", tree / "usb\\audio", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder + " in " + c.Tree);
        EXPECT_EQ(IsInside(PlaceOfFolder(c.Folder), PlaceOfFolder(c.Tree)), c.Inside);
        EXPECT_EQ(IsSameFolder(PlaceOfFolder(c.Folder), PlaceOfFolder(c.Tree)), c.Same);
    }
    // "rec" is the deepest folder that exists, so the place is that folder plus the names below
    // it, without the "." and the trailing separator.
    const TFolderPlace place = PlaceOfFolder(tree / "rec\\new\\.\\logs\\");
    EXPECT_EQ(place.ToMake, (std::vector<std::string>{"new", "logs"}));
}

TEST(FileIdentityWin32Test, TheLogIsAFileOfItsOwnAndStaysIt)
{
    TempTree tree;
    Write(tree / "1.wav", "a recording");
    Write(tree / "2.wav", "another one");
    // "q.log" starts as a second name of the recording: a log that emptied or wrote the file in
    // place would destroy "1.wav".
    ASSERT_TRUE(HardLink(tree / "1.wav", tree / "q.log"));
    {
        // The block closes this log at its end; while it is open, the second Open of the same path
        // would be refused as in use.
        TLogFile log;
        ASSERT_EQ(log.Open(tree / "q.log"), 0);
        ASSERT_EQ(log.Append("the run's own line\r\n"), 0);
        EXPECT_EQ(Read(tree / "q.log"), "the run's own line\r\n");
        EXPECT_EQ(Read(tree / "1.wav"), "a recording");
        EXPECT_FALSE(Identity(tree / "q.log") == Identity(tree / "1.wav"));
    }
    // During the run no other file can take its place: it is neither removed nor renamed.
    TLogFile log;
    ASSERT_EQ(log.Open(tree / "q.log"), 0);
    ASSERT_EQ(log.Append("first batch\r\n"), 0);
    // Zero is how DeleteFileW and MoveFileExW report failure, so these checks expect both calls to
    // be refused.
    EXPECT_EQ(DeleteFileW(SystemPath(tree / "q.log").c_str()), 0);
    EXPECT_EQ(
        MoveFileExW(SystemPath(tree / "2.wav").c_str(), SystemPath(tree / "q.log").c_str(), MOVEFILE_REPLACE_EXISTING),
        0);
    EXPECT_FALSE(HardLink(tree / "2.wav", tree / "q.log"));
    ASSERT_EQ(log.Append("second batch\r\n"), 0);
    // The line of the first log is gone: each Open starts the log empty, and the refused calls
    // between the two batches lost nothing.
    EXPECT_EQ(Read(tree / "q.log"), "first batch\r\nsecond batch\r\n");
    EXPECT_EQ(Read(tree / "2.wav"), "another one");
    // A second run finds it taken and leaves it alone.
    TLogFile other;
    EXPECT_TRUE(IsInUse(other.Open(tree / "q.log")));
    EXPECT_EQ(Read(tree / "q.log"), "first batch\r\nsecond batch\r\n");
}

} // namespace
} // namespace quenby
