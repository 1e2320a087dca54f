// The copy of one file: all or nothing under the destination name, with the source's mode and times.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include "file_copy.h"
#include "folder_handle.h"
#include "leftover_names.h"
#include "walk_fixture.h"

namespace quenby {
namespace {

using namespace test;

// Gives repeatable bytes in which neighbouring 4 KiB blocks differ: i * 131 alone repeats every
// 256 bytes, and i / 4096 shifts each block by one more. Byte 0 is 0 and byte 4096 is 1, so a
// block left out or swapped with its neighbour changes the data.
std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    }
    return data;
}

// Holds a source and a destination folder open for a test. Copies are named relative to these two
// handles, so the tests pass entry names to the copier and use full paths only to prepare and
// inspect files.
class FileCopyTest : public ::testing::Test {
protected:
    FileCopyTest()
    {
        MakeDirs(From);
        MakeDirs(To);
        FromDir.Open(From);
        ToDir.Open(To);
    }

    // Returns 0 or the system's error number, which the failure cases compare directly with errno
    // values.
    int Copy(const std::string& source, const std::string& destination, bool replace = false)
    {
        return Copier.Copy(FromDir, source.c_str(), ToDir, destination.c_str(), replace);
    }

    // Declaration order matters: From and To are built from Dir, and since members are destroyed
    // in reverse, both handles go before the folder they look into.
    TempDir Dir;
    std::string From = Dir / "from";
    std::string To = Dir / "to";
    TFolderHandle FromDir;
    TFolderHandle ToDir;
    TFileCopier Copier{NextTemporaryName};
};

TEST_F(FileCopyTest, CopyIsWholeWithTheSourcesModeAndTimesWhateverWasThere)
{
    struct SizeCase {
        std::size_t Size;
        std::string Name;
    };
    // The empty file has no data to move, and 3 MiB + 17 bytes ends in a partial block. The long
    // name is 251 + 4 = 255 bytes, the usual limit for an entry, so a temporary name made by
    // adding to it would not fit.
    const SizeCase sizes[] = {
        {0, "empty.wav"},
        {5, "small.wav"},
        {3 * 1024 * 1024 + 17, "large.wav"},
        // The longest name a folder entry can have still leaves room for the temporary file.
        {5, std::string(251, 'n') + ".wav"},
    };
    // A new copy is linked under its name when complete; an earlier copy is replaced by a rename,
    // also when it turns up after the decision said there was none.
    struct ModeCase {
        const char* Title;
        bool EarlierCopy;
        bool Replace;
    };
    const ModeCase modes[] = {
        {"new", false, false},
        {"replacing", true, true},
        {"made since the decision", true, false},
    };
    for (const ModeCase& mode : modes) {
        for (const SizeCase& c : sizes) {
            SCOPED_TRACE(std::string(mode.Title) + ", " + std::to_string(c.Size) + " bytes");
            const std::string data = Pattern(c.Size);
            WriteFile(From + "/" + c.Name, data);
            ::chmod((From + "/" + c.Name).c_str(), 0751);
            // Entry 0 is the access time, entry 1 the modification time. They differ in seconds
            // and nanoseconds, so swapping them or losing the fraction fails below. They are set
            // last because writing the file would move them again.
            const timespec times[2] = {{kFileTime + 7, 123'456'789}, {kFileTime, 987'654'321}};
            ::utimensat(AT_FDCWD, (From + "/" + c.Name).c_str(), times, 0);
            if (mode.EarlierCopy) {
                // Content and mode both differ from the source's, so anything kept from the
                // earlier copy shows in the checks.
                WriteFile(To + "/" + c.Name, "an earlier copy");
                ::chmod((To + "/" + c.Name).c_str(), 0600);
            }

            EXPECT_EQ(Copy(c.Name, c.Name, mode.Replace), 0);
            // Before reading it, which moves its access time.
            const struct stat copy = StatOf(To + "/" + c.Name);
            EXPECT_EQ(ReadFile(To + "/" + c.Name), data);
            EXPECT_EQ(copy.st_mode & 07777, 0751U);
            // A second name left on the copy, such as a temporary one it was linked from, would
            // make this 2.
            EXPECT_EQ(copy.st_nlink, 1U);
            EXPECT_EQ(copy.st_atim.tv_sec, kFileTime + 7);
            EXPECT_EQ(copy.st_atim.tv_nsec, 123'456'789);
            EXPECT_EQ(copy.st_mtim.tv_sec, kFileTime);
            EXPECT_EQ(copy.st_mtim.tv_nsec, 987'654'321);
            // Lists the whole destination, so a temporary file left under whatever name fails here
            // too.
            EXPECT_EQ(TreeOf(To), std::set<std::string>{c.Name});
            // The next mode reuses these names, and the "new" rows need them free.
            RemoveTree(To + "/" + c.Name);
        }
    }
}

// Follows a copy in its two steps: Copy writes the data and leaves it pending in a TVerifiedCopy,
// then FinishVerified reads it back and gives it its name. Between the two, the destination name
// must look untouched.
TEST_F(FileCopyTest, VerifiedCopyGetsItsNameOnlyOnceReadBack)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{3 * 1024 * 1024 + 17}}) {
        for (const bool earlierCopy : {false, true}) {
            for (const bool flushed : {false, true}) {
                SCOPED_TRACE(std::to_string(size) + (earlierCopy ? " bytes, replacing" : " bytes, new") +
                             (flushed ? ", file system flushed" : ", file flushed"));
                const std::string data = Pattern(size);
                WriteFile(From + "/v.wav", data);
                const timespec times[2] = {{kFileTime + 7, 0}, {kFileTime, 5}};
                ::utimensat(AT_FDCWD, (From + "/v.wav").c_str(), times, 0);
                const std::string earlier = "an earlier copy";
                if (earlierCopy) {
                    WriteFile(To + "/v.wav", earlier);
                }
                TVerifiedCopy verified;
                // Preset to the wrong answer, so the check after FinishVerified proves that the
                // flag is really written and not just left at its default.
                verified.Mismatch = true;
                ASSERT_EQ(Copier.Copy(FromDir, "v.wav", ToDir, "v.wav", earlierCopy, nullptr, &verified), 0);
                ASSERT_TRUE(verified.Pending());
                // Computed here from the data in memory, independently of the copier, so a digest
                // taken over too few or reordered bytes does not match.
                TSha256 digest;
                digest.Update(data.data(), data.size());
                EXPECT_EQ(verified.Digest, digest.Final());
                // Nothing at the name yet, or the earlier copy as it was.
                if (earlierCopy) {
                    EXPECT_EQ(ReadFile(To + "/v.wav"), earlier);
                } else {
                    EXPECT_FALSE(PathExists(To + "/v.wav"));
                }
                // One flush of the file system can serve many pending copies. It must come before
                // StartReadBack and FinishVerified, which is then told by its second argument that
                // the flush is done; otherwise that call is left to flush the file itself.
                if (flushed) {
                    ASSERT_EQ(ToDir.FlushFileSystem(), 0);
                    TFileCopier::StartReadBack(verified);
                }
                EXPECT_EQ(Copier.FinishVerified(verified, flushed), 0);
                EXPECT_FALSE(verified.Mismatch);
                EXPECT_FALSE(verified.Pending());
                EXPECT_EQ(StatOf(To + "/v.wav").st_mtim.tv_nsec, 5);
                EXPECT_EQ(ReadFile(To + "/v.wav"), data);
                EXPECT_EQ(TreeOf(To), std::set<std::string>{"v.wav"});
                RemoveTree(To + "/v.wav");
            }
        }
    }
}

TEST_F(FileCopyTest, VerifiedCopyDroppedUnfinishedLeavesNothingAndTheEarlierCopy)
{
    WriteFile(From + "/v.wav", Pattern(1000));
    WriteFile(To + "/v.wav", "an earlier copy");
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replacing" : "made since the decision");
        {
            // The inner block ends the pending copy's life without FinishVerified. Its destructor
            // has to clean up, so the checks stand after the block.
            TVerifiedCopy verified;
            ASSERT_EQ(Copier.Copy(FromDir, "v.wav", ToDir, "v.wav", replace, nullptr, &verified), 0);
        }
        EXPECT_EQ(ReadFile(To + "/v.wav"), "an earlier copy");
        EXPECT_EQ(TreeOf(To), std::set<std::string>{"v.wav"});
    }
}

TEST_F(FileCopyTest, CopyHasItsSourcesPermissionBitsWhateverTheUmask)
{
    // New copies are made with their source's bits and changed only where the umask took some.
    for (const mode_t umask : {022, 077, 0}) {
        // The umask belongs to the whole process and umask() hands back the previous one, which is
        // kept to be restored after the modes have run.
        const mode_t saved = ::umask(umask);
        // The fixture's Copier was made before the umask changed and would work with the old
        // value.
        TFileCopier copier(NextTemporaryName); // reads the umask when made
        // A file asked for with 0666 under umask 022 is created as 0644 and needs its bits put
        // right; one asked for with 0644 comes out right at once. 0400 gives a copy that its own
        // owner may not open for writing.
        for (const mode_t mode : {0644, 0666, 0751, 0400, 0600, 0777}) {
            SCOPED_TRACE(std::to_string(mode) + " under umask " + std::to_string(umask));
            WriteFile(From + "/file.wav", "audio");
            ::chmod((From + "/file.wav").c_str(), mode);
            // The first pass makes the copy and the second replaces it, so the bits are checked on
            // both ways to the name.
            for (const bool replace : {false, true}) {
                EXPECT_EQ(copier.Copy(FromDir, "file.wav", ToDir, "file.wav", replace), 0);
                EXPECT_EQ(StatOf(To + "/file.wav").st_mode & 07777, mode);
            }
            RemoveTree(To + "/file.wav");
        }
        ::umask(saved);
    }
}

TEST_F(FileCopyTest, CopyOfAFileWrittenWithinTheLastStepIsDatedOneStepBeforeIt)
{
    // Its writer may still add to it within the same two-second step: the next run must find the
    // source newer than this copy. Other copies carry their source's time exactly.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct AgeCase {
        const char* Title;
        long long Offset; // seconds from now
        bool DatedBack;
    };
    // Offsets count from one clock reading taken before the loop, so the two rows near now stand
    // first, while little time has passed. An hour ahead is no fresh write and keeps its time,
    // although it too is later than now.
    const AgeCase cases[] = {
        {"written a second from now", 1, true},
        {"written just now", 0, true},
        {"an hour ago", -3600, false},
        {"an hour from now (a clock that was wrong)", 3600, false},
    };
    for (const AgeCase& c : cases) {
        SCOPED_TRACE(c.Title);
        WriteFile(From + "/recording.wav", "still being written");
        const timespec times[2] = {now, {now.tv_sec + c.Offset, now.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (From + "/recording.wav").c_str(), times, 0), 0);

        EXPECT_EQ(Copy("recording.wav", "recording.wav"), 0);
        EXPECT_EQ(ReadFile(To + "/recording.wav"), "still being written");
        const struct stat copy = StatOf(To + "/recording.wav");
        // With now at 1000 s, the row with offset 0 expects 998 and the row an hour ahead expects
        // 4600. The nanoseconds stay as they were in both cases.
        EXPECT_EQ(copy.st_mtim.tv_sec, now.tv_sec + c.Offset - (c.DatedBack ? 2 : 0));
        EXPECT_EQ(copy.st_mtim.tv_nsec, now.tv_nsec);
        RemoveTree(To + "/recording.wav");
    }
}

TEST_F(FileCopyTest, FailedCopyReportsItsErrorAndLeavesNothingBehind)
{
    WriteFile(From + "/file", "data");
    MakeDirs(From + "/folder");
    // Opening a FIFO for reading normally waits for a writer, and there is none here: a copier
    // that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((From + "/fifo").c_str(), 0644), 0);
    MakeDirs(To + "/taken");
    struct FailureCase {
        std::string Source;
        std::string Destination;
        int Error;
    };
    // Renaming a file onto a folder gives EISDIR, while linking to a taken name gives EEXIST. The
    // first row expects EISDIR for both values of replace, so the caller sees one reason however
    // the name was to be given.
    const FailureCase cases[] = {
        {"file", "taken", EISDIR},   // a folder where the copy should go
        {"missing", "copy", ENOENT}, // vanished since the listing
        {"fifo", "copy", EINVAL},    // a FIFO since the listing: never waited on
        {"folder", "copy", EISDIR},  // a folder since the listing
        {"file", "no/such/dir", ENOENT},
    };
    for (const FailureCase& c : cases) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(c.Source + " -> " + c.Destination + (replace ? ", replacing" : ", new"));
            EXPECT_EQ(Copy(c.Source, c.Destination, replace), c.Error);
            // "taken/" is the folder made above, with the slash that marks folders in the listing.
            // Nothing else may appear, neither the copy nor its temporary file.
            EXPECT_EQ(TreeOf(To), std::set<std::string>{"taken/"});
        }
    }
}

TEST_F(FileCopyTest, CopyBetweenFileSystemsTheKernelCannotJoinReadsAndWrites)
{
    // Memory-backed /dev/shm and the test folder are different file systems on most machines.
    TempDir shm;
    // Borrows the last part of the temporary folder's path, so /tmp/abc gives /dev/shm/abc and the
    // name is as unique as that one.
    const std::string source = "/dev/shm/" + shm.Path().substr(shm.Path().find_last_of('/') + 1);
    // Equal device numbers mean one file system, where this test would prove nothing, so it is
    // skipped.
    if (::mkdir(source.c_str(), 0700) != 0 || StatOf(source).st_dev == StatOf(To).st_dev) {
        ::rmdir(source.c_str());
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    const std::string data = Pattern(3 * 1024 * 1024 + 5);
    PutFile(source + "/across.wav", data, kFileTime, 42);
    TFolderHandle sourceDir;
    sourceDir.Open(source);
    const int error = Copier.Copy(sourceDir, "across.wav", ToDir, "across.wav", false);
    // Removed before the checks, since this folder lies outside the fixture's own; the result is
    // kept in error until then.
    RemoveTree(source);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadFile(To + "/across.wav"), data);
    EXPECT_EQ(StatOf(To + "/across.wav").st_mtim.tv_nsec, 42);
    EXPECT_EQ(TreeOf(To), std::set<std::string>{"across.wav"});
}

using HalfWayCopyTest = WalkTest;

TEST_F(HalfWayCopyTest, CopyThatFailsHalfWayKeepsTheEarlierCopyAndLeavesNoPart)
{
    const std::string day = Src + "/CH01/20240306/";
    const std::string backup = Dst + "/CH01/20240306/";
    const std::string big = Pattern(1024 * 1024);
    // Ten seconds newer than the backup, so the run has a reason to copy over it. The other two
    // recordings have no backup yet, and only the small one fits under the limit set below.
    PutFile(day + "120000.wav", big, kFileTime + 10);
    PutFile(backup + "120000.wav", "the earlier copy", kFileTime);
    PutFile(day + "120001.wav", big, kFileTime);
    PutFile(day + "120002.wav", "small", kFileTime);

    // A child whose files may not grow past 64 KiB plays a destination that fills up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit covers files the child writes, its log included, and an unprivileged process
        // cannot raise the hard limit again; hence the child. SIGXFSZ would kill it at the first
        // write past the limit, but once ignored the write fails with EFBIG, "File too large".
        // Leaving by _exit skips the destructors, which would act on folders the parent still
        // uses.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(2);
        }
        TCopyFilesThread job(Host, Options({"20240306", "20240306", "000000", "235959"}));
        RunHere(job);
        ::_exit(job.Counts().FileErrors == 2 && job.Counts().FilesCopied == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 0 means two errors and one copied file, 1 means other counts, and 2 that the limit could not
    // be set.
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(ReadFile(backup + "120000.wav"), "the earlier copy");
    EXPECT_EQ(StatOf(backup + "120000.wav").st_mtim.tv_sec, kFileTime);
    // 120001.wav had no earlier copy, so its failed attempt must leave no entry at all.
    EXPECT_EQ(TreeOf(backup), (std::set<std::string>{"120000.wav", "120002.wav"}));
    const std::vector<std::string> body = Body();
    for (const char* name : {"120000.wav", "120001.wav"}) {
        SCOPED_TRACE(name);
        const auto error = std::find(body.begin(), body.end(), Timed("* Error copying " + day + name));
        // These two checks must stop the test, because the next log line, which gives the reason,
        // is read through the iterator.
        ASSERT_NE(error, body.end());
        ASSERT_NE(error + 1, body.end());
        EXPECT_EQ(*(error + 1), Timed("File too large"));
    }
    EXPECT_NE(ReadFile(Log).find("File Errors:   2\r\n"), std::string::npos);
}

} // namespace
} // namespace quenby
