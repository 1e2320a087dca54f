// The Windows twins of the platform layer on real temporary trees: listings in name order with
// their kinds, copies that never leave a half-written or lost file, times and attributes carried,
// the run's locks, long and non-Latin names, and the system's error texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_copy.h"
#include "file_system.h"
#include "folder_handle.h"
#include "folder_listing.h"
#include "leftover_names.h"
#include "log_file.h"
#include "name_order.h"
#include "path_text.h"
#include "temp_tree.h"
#include "tree_lock.h"

namespace quenby {
namespace {

using test::Read;
using test::TempTree;
using test::Write;

// Sets the last-access time along with the last-write time and leaves the creation time alone. The
// ASSERT ends only this helper, not the test that called it.
void SetWriteTime(const std::string& path, long long unixSeconds)
{
    // Asks for the right to write attributes only, not data. FILE_FLAG_BACKUP_SEMANTICS is what
    // lets CreateFileW open a folder as well as a file.
    const HANDLE handle = CreateFileW(SystemPath(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    // A FILETIME counts steps of 100 ns from 1601, so a second is 10,000,000 steps and the
    // constant is the distance to 1970. For 1,500,000,000 seconds the sum is
    // 131,444,736,000,000,000.
    const unsigned long long steps =
        static_cast<unsigned long long>(unixSeconds) * 10'000'000 + 116'444'736'000'000'000ULL;
    // FILETIME holds the count as two 32-bit halves, the low one first.
    FILETIME time{static_cast<DWORD>(steps & 0xFFFFFFFFU), static_cast<DWORD>(steps >> 32)};
    EXPECT_NE(SetFileTime(handle, nullptr, &time, &time), 0);
    CloseHandle(handle);
}

// Copies the names in the listing's own order, so the result stays valid when the listing reads
// another folder.
std::vector<std::string> Names(const TFolderListing& listing)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < listing.Count(); ++i) {
        names.emplace_back(listing[i].View());
    }
    return names;
}

TEST(PlatformWin32Test, ListingsComeInNameOrderWithTheirKinds)
{
    TempTree tree;
    const std::string accented = "K\xC3\xBC"
                                 "che";
    const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC";
    // Written out of order, so the order found is the listing's work. Each file holds its own
    // name, which gives most of them different sizes: facts attached to the wrong name would show.
    for (const std::string& name : {std::string("b.wav"), std::string("A.wav"), std::string("_x"), accented, tokyo}) {
        Write(tree / name, name);
    }
    // "deeper" must not turn up in the listing of the root, which holds direct children only.
    ASSERT_TRUE(ForceDirectories(tree / "zz\\deeper"));
    // With letters folded to upper case, "_" (0x5F) comes after "Z" (0x5A); folded to lower case
    // it would come before "a" (0x61). Bytes from 0x80 on sort last, so the name that starts with
    // 0xE6 ends the list.
    TFolderListing listing(NameOrderLess);
    ASSERT_EQ(listing.Read(tree.Root()), 0);
    // ASCII letters folded; "_" sorts after the letters as in the name order of the Linux build.
    const std::vector<std::string> expected = {"A.wav", "b.wav", accented, "zz", "_x", tokyo};
    const std::vector<std::string> names = Names(listing);
    EXPECT_EQ(names, expected);
    for (std::size_t i = 0; i < listing.Count(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(listing.IsDirectory(listing[i]), names[i] == "zz");
        EXPECT_FALSE(listing.IsSystem(listing[i]));
        // Size and times come with the name: the run looks up no file of a listed folder.
        const TFileFacts* listed = listing[i].Facts;
        ASSERT_NE(listed, nullptr);
        TFileFacts looked;
        // Looks the same path up on its own, to compare with what the listing brought along, for
        // the folder "zz" too.
        ASSERT_EQ(FactsOfPath(tree / names[i], looked), 0);
        EXPECT_EQ(listed->Kind, looked.Kind);
        EXPECT_EQ(listed->Size, looked.Size);
        EXPECT_EQ(listed->LastWriteNs, looked.LastWriteNs);
    }
    // Another folder read with the same listing has its own facts, not the earlier ones.
    Write(tree / "zz\\deeper\\one.wav", "12345678");
    // A fixed time long past cannot be mistaken for the moment the file was written. LastWriteNs
    // counts nanoseconds from 1970, hence the factor of 1,000,000,000 below.
    SetWriteTime(tree / "zz\\deeper\\one.wav", 1'500'000'000);
    ASSERT_EQ(listing.Read(tree / "zz\\deeper"), 0);
    ASSERT_EQ(listing.Count(), 1U);
    ASSERT_NE(listing[0].Facts, nullptr);
    EXPECT_EQ(listing[0].Facts->Size, 8);
    EXPECT_EQ(listing[0].Facts->LastWriteNs, 1'500'000'000LL * 1'000'000'000);
    EXPECT_NE(listing.Read(tree / "missing"), 0);
    EXPECT_TRUE(IsNotFound(listing.Read(tree / "missing")));
}

TEST(PlatformWin32Test, CopiesCarryTimesAndAttributesAndReplaceReadOnlyCopies)
{
    TempTree tree;
    ASSERT_TRUE(ForceDirectories(tree / "src"));
    ASSERT_TRUE(ForceDirectories(tree / "dst"));
    Write(tree / "src\\1.wav", "new data");
    SetWriteTime(tree / "src\\1.wav", 1'700'000'000);
    Write(tree / "dst\\1.wav", "old");
    // Windows refuses to replace a read-only file by a plain rename, so the copier has to deal
    // with the attribute first.
    SetFileAttributesW(SystemPath(tree / "dst\\1.wav").c_str(), FILE_ATTRIBUTE_READONLY);
    // Set after the content and the time are written; the hidden attribute is the one the copy is
    // expected to carry over.
    SetFileAttributesW(SystemPath(tree / "src\\1.wav").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);

    TFolderHandle source;
    TFolderHandle destination;
    ASSERT_EQ(source.Open(tree / "src"), 0);
    ASSERT_EQ(destination.Open(tree / "dst"), 0);
    TFileCopier copier(NextTemporaryName);
    copier.UseDestinationFolder(destination);
    // Starts as true, so the check for false proves that Copy sets it.
    bool gone = true;
    ASSERT_EQ(copier.Copy(source, "1.wav", destination, "1.wav", true, &gone), 0);
    EXPECT_FALSE(gone);
    EXPECT_EQ(Read(tree / "dst\\1.wav"), "new data");
    TFileFacts copy;
    ASSERT_EQ(destination.FactsOf("1.wav", copy, false), 0);
    EXPECT_EQ(copy.Kind, TFileKind::File);
    EXPECT_EQ(copy.Size, 8);
    EXPECT_EQ(copy.LastWriteNs, 1'700'000'000LL * 1'000'000'000);
    const DWORD attributes = GetFileAttributesW(SystemPath(tree / "dst\\1.wav").c_str());
    // The mask leaves the archive attribute out. What remains must be hidden from the source,
    // without the read-only attribute of the replaced copy.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), FILE_ATTRIBUTE_HIDDEN);

    // A new copy of a name in another script, and no hidden file left behind.
    const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC.wav";
    Write(tree / ("src\\" + tokyo), "x");
    ASSERT_EQ(copier.Copy(source, tokyo.c_str(), destination, tokyo.c_str(), false), 0);
    TFolderListing listing(NameOrderLess);
    ASSERT_EQ(listing.Read(tree / "dst"), 0);
    // The exact list of names would also show a temporary file that a copy left in the folder.
    EXPECT_EQ(Names(listing), (std::vector<std::string>{"1.wav", tokyo}));
}

TEST(PlatformWin32Test, AFailedCopyLeavesTheEarlierCopy)
{
    TempTree tree;
    ASSERT_TRUE(ForceDirectories(tree / "src"));
    ASSERT_TRUE(ForceDirectories(tree / "dst"));
    Write(tree / "dst\\1.wav", "earlier copy");
    TFolderHandle source;
    TFolderHandle destination;
    ASSERT_EQ(source.Open(tree / "src"), 0);
    ASSERT_EQ(destination.Open(tree / "dst"), 0);
    TFileCopier copier(NextTemporaryName);
    bool gone = false;
    // The source went; then a source that cannot be read (held without sharing by another handle).
    EXPECT_NE(copier.Copy(source, "1.wav", destination, "1.wav", true, &gone), 0);
    // The source folder is still empty here, so the failure is put down to a source file that no
    // longer exists.
    EXPECT_TRUE(gone);
    Write(tree / "src\\1.wav", "new");
    // Share mode 0 makes every other attempt to open the file fail with ERROR_SHARING_VIOLATION
    // while this handle is open.
    const HANDLE held = CreateFileW(SystemPath(tree / "src\\1.wav").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const TSysError error = copier.Copy(source, "1.wav", destination, "1.wav", true, &gone);
    CloseHandle(held);
    EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(SysErrorMessage(error).empty());
    // The system's own message texts usually end in a full stop and a line break; here the text
    // must come without the stop.
    EXPECT_NE(SysErrorMessage(error).back(), '.');
    EXPECT_EQ(Read(tree / "dst\\1.wav"), "earlier copy");
    TFolderListing listing(NameOrderLess);
    ASSERT_EQ(listing.Read(tree / "dst"), 0);
    // Neither failure may leave a temporary file beside the earlier copy.
    EXPECT_EQ(Names(listing), std::vector<std::string>{"1.wav"});
}

TEST(PlatformWin32Test, TheLocksOfARunAreHeldAgainstASecondRun)
{
    TempTree tree;
    TFolderHandle first;
    TFolderHandle second;
    TTreeLock firstLock;
    TTreeLock secondLock;
    // Two handles to one folder in a single process stand for two runs: the lock has to hold
    // between handles, not just between processes.
    ASSERT_EQ(first.Open(tree.Root()), 0);
    ASSERT_EQ(second.Open(tree.Root()), 0);
    ASSERT_EQ(firstLock.Take(first), 0);
    const TSysError folderLock = secondLock.Take(second);
    EXPECT_TRUE(IsInUse(folderLock)) << folderLock;
    // The locked folder still takes new files and folders, and its copies their names.
    EXPECT_EQ(first.MakeFolder("day"), 0);
    // Making a folder that exists is an error of its own kind, which a caller can tell from a real
    // failure.
    EXPECT_TRUE(TFolderHandle::IsAlreadyThere(first.MakeFolder("day")));
    Write(tree / "day\\.tmp", "copy");
    // Renames a finished copy from its temporary name to its final one inside the locked tree,
    // which a lock that shares too little would prevent.
    EXPECT_NE(MoveFileExW(SystemPath(tree / "day\\.tmp").c_str(), SystemPath(tree / "day\\1.wav").c_str(),
                          MOVEFILE_REPLACE_EXISTING),
              0);
    // Release alone frees the folder: the first handle stays open, and the second lock still
    // succeeds.
    firstLock.Release();
    EXPECT_EQ(secondLock.Take(second), 0);

    TLogFile log;
    TLogFile other;
    Write(tree / "q.log", "the earlier log");
    ASSERT_EQ(log.Open(tree / "q.log"), 0);
    const TSysError logLock = other.Open(tree / "q.log");
    EXPECT_TRUE(IsInUse(logLock)) << logLock;
    // The lock does not stand in the way of the log's own lines, in a file made afresh.
    ASSERT_EQ(log.Append("line 1\r\n"), 0);
    ASSERT_EQ(log.Append("line 2\r\n"), 0);
    // "the earlier log" is gone and both lines are there, so the refused second Open did not harm
    // the file.
    EXPECT_EQ(Read(tree / "q.log"), "line 1\r\nline 2\r\n");
}

TEST(PlatformWin32Test, ARunKeepsOutRunsIntoTheFoldersAboveAndBelowItsDestination)
{
    TempTree tree;
    ASSERT_TRUE(ForceDirectories(tree / "dst\\001\\day"));
    ASSERT_TRUE(ForceDirectories(tree / "dst\\002"));
    struct Case {
        std::string Held;
        std::string Wanted;
        bool InUse;
    };
    // Conflicts are tried one and two levels apart, with the held folder above the wanted one and
    // below it. The siblings "001" and "002" do not get in each other's way.
    const Case cases[] = {
        {tree / "dst", tree / "dst\\001", true},       {tree / "dst", tree / "dst\\001\\day", true},
        {tree / "dst\\001\\day", tree / "dst", true},  {tree / "dst\\001", tree.Root(), true},
        {tree / "dst\\001", tree / "dst\\002", false},
    };
    for (const Case& c : cases) {
        // Each pair is locked in both orders, because a run may start above or below one that is
        // already going.
        for (const bool heldFirst : {true, false}) {
            SCOPED_TRACE(c.Held + (heldFirst ? " held, then " : " wanted first, then ") + c.Wanted);
            TFolderHandle held;
            TFolderHandle wanted;
            ASSERT_EQ(held.Open(c.Held), 0);
            ASSERT_EQ(wanted.Open(c.Wanted), 0);
            // Declared after the handles, so the locks are destroyed before the folders they were
            // taken on.
            TTreeLock heldLock;
            TTreeLock wantedLock;
            ASSERT_EQ(heldFirst ? heldLock.Take(held) : wantedLock.Take(wanted), 0);
            const TSysError error = heldFirst ? wantedLock.Take(wanted) : heldLock.Take(held);
            EXPECT_EQ(IsInUse(error), c.InUse) << error;
        }
    }
}

TEST(PlatformWin32Test, PathsLongerThanTheOldLimitAndFolderTimes)
{
    TempTree tree;
    std::string deep = tree.Root();
    // Each pass adds 41 characters, a separator and a name of 40, so the path ends between 300 and
    // 340 characters. That is past the old limit of 260, while each single name stays well within
    // what a file system takes.
    while (deep.size() < 300) {
        deep += "\\" + std::string(40, 'd');
    }
    ASSERT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    Write(deep + "\\1.wav", "deep");
    EXPECT_TRUE(FileExists(deep + "\\1.wav"));
    TFolderHandle folder;
    ASSERT_EQ(folder.Open(deep), 0);
    TFileFacts facts;
    // The part below a second, 1,234,500 ns, is 12,345 whole steps of 100 ns, so nothing is
    // rounded away and the times can be compared exactly.
    facts.LastWriteNs = 1'600'000'000LL * 1'000'000'000 + 1'234'500;
    facts.LastAccessNs = 1'600'000'100LL * 1'000'000'000;
    // Comes after "1.wav" was written and is read back before it is removed: adding or removing an
    // entry gives the folder a new last-write time.
    ASSERT_EQ(folder.SetTimes(facts), 0);
    TFileFacts read;
    ASSERT_EQ(FactsOfPath(deep, read), 0);
    EXPECT_EQ(read.Kind, TFileKind::Folder);
    EXPECT_EQ(read.LastWriteNs, facts.LastWriteNs); // kept to the 100 ns
    EXPECT_EQ(folder.RemoveFile("1.wav"), 0);
    EXPECT_FALSE(FileExists(deep + "\\1.wav"));
}

} // namespace
} // namespace quenby
