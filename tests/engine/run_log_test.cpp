// The run log's batching, cancel note and encoding, driven through its Write directly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <vector>

#include "date_time.h"
#include "run_log.h"
#include "temp_dir.h"
#include "test_host.h"

namespace quenby {
namespace {

using test::ReadFile;

// Hands lines to a TRunLog and compares the bytes that reach its file. Write's second argument
// asks for a time prefix and its third sends out the waiting lines at once; otherwise they wait
// for a batch of ten. The log watches the shared Cancel flag and adds one cancel note after a
// stop. The fixture starts the log before each test, so tests that change what lies at its path
// first call Start with an empty path to let go of it.
class RunLogTest : public ::testing::Test {
protected:
    RunLogTest() { Job.Start(Log); }

    // The order matters: Log is built from Dir and Job refers to Cancel. Members go in reverse, so
    // Job writes its remaining lines while the folder still exists.
    test::TempDir Dir;
    std::string Log = Dir / "run.log";
    std::atomic<bool> Cancel{false};
    TRunLog Job{Cancel};
};

TEST_F(RunLogTest, NineLinesWaitAndTheTenthWritesTheBatch)
{
    for (int i = 1; i <= 9; ++i) {
        Job.Write("line " + std::to_string(i), false, false);
    }
    EXPECT_EQ(ReadFile(Log), ""); // made and locked at the start, written from the tenth line
    Job.Write("line 10", false, false);
    std::string expected;
    for (int i = 1; i <= 10; ++i) {
        expected += "line " + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(ReadFile(Log), expected);
    Job.Write("line 11", false, false);
    EXPECT_EQ(ReadFile(Log), expected);
    Job.Write("", false, true);
    EXPECT_EQ(ReadFile(Log), expected + "line 11\r\n\r\n");
}

TEST_F(RunLogTest, TimePrefixIsTakenWhenTheLineIsHandedOver)
{
    // One moment for each line. "first" is still waiting when "second" forces the write, yet it
    // must keep 09:08:07.
    test::FixedClock clock(
        {EncodeDate(2024, 3, 7) + EncodeTime(9, 8, 7), EncodeDate(2024, 3, 7) + EncodeTime(23, 59, 58)});
    Job.Write("first", true, false);
    Job.Write("second", true, true);
    EXPECT_EQ(ReadFile(Log), "09:08:07 first\r\n23:59:58 second\r\n");
}

TEST_F(RunLogTest, CancelNoteFollowsTheFirstLineAfterTheStopOnce)
{
    Job.Write("before", false, false);
    Cancel = true;
    Job.Write("after", true, false);
    Job.Write("later", false, false);
    Job.Write("", false, true);
    const std::string text = ReadFile(Log);
    // Searched for rather than compared whole, because the time before "after" comes from the real
    // clock here.
    const std::string::size_type after = text.find("after\r\n***Backup cancelled***\r\nlater\r\n");
    EXPECT_NE(after, std::string::npos) << text;
    // The first and the last find agree only if the note is there once.
    EXPECT_EQ(text.find("***Backup cancelled***"), text.rfind("***Backup cancelled***"));
    // The note has no time prefix; the line before it has one.
    EXPECT_EQ(text.find("\r\n***Backup cancelled***"), text.find("after") + 5);
}

// The levels of a new folder, an error and its reason: a stop felt among them puts its note after
// the last; a group that writes nothing leaves the note to the next line.
TEST_F(RunLogTest, CancelNoteFollowsAGroupOfLinesAsAWhole)
{
    {
        const TRunLog::TGroup group(Job);
        Job.Write("/dst/ch1/", false, false);
        // The stop comes with the outer group open. Neither the next line nor the end of the inner
        // group may bring out the note; it waits for the outer group's end.
        Cancel = true;
        {
            const TRunLog::TGroup inner(Job);
            Job.Write("/dst/ch1/20240307/", false, false);
        }
        Job.Write("/dst/ch1/20240307/more/", false, false);
    }
    Job.Write("summary", false, true);
    EXPECT_EQ(ReadFile(Log),
              "/dst/ch1/\r\n/dst/ch1/20240307/\r\n/dst/ch1/20240307/more/\r\n***Backup cancelled***\r\nsummary\r\n");
}

TEST_F(RunLogTest, CancelNoteAfterAnEmptyGroupFollowsTheNextLine)
{
    Cancel = true;
    {
        // Opened and closed with the stop already set: without a line in it, the group must not
        // put the note at the top of the file.
        const TRunLog::TGroup group(Job);
    }
    Job.Write("next", false, false);
    Job.Write("", false, true);
    EXPECT_EQ(ReadFile(Log), "next\r\n***Backup cancelled***\r\n\r\n");
}

// The stop is read once at the run's end, for its status and its note alike.
TEST_F(RunLogTest, ASettledStopDecidesTheNoteWhateverComesAfter)
{
    struct SettleCase {
        const char* Title;
        bool StopBefore; // the request came before the settling
        bool Settled;    // what the run's end read
        bool StopAfter;  // the request comes once the run's end has read it
        const char* Expected;
    };
    const SettleCase cases[] = {
        {"no stop, then a late one", false, false, true, "body\r\nsummary\r\n"},
        {"a stop noted already", true, true, false, "body\r\n***Backup cancelled***\r\nsummary\r\n"},
        {"a stop after the last line of the body", false, true, false, "body\r\n***Backup cancelled***\r\nsummary\r\n"},
    };
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.Title);
        Cancel = false;
        // Starting again gives an empty file and forgets the note of the case before, so each
        // expected text holds one case only.
        Job.Start(Log);
        if (c.StopBefore) {
            Cancel = true;
        }
        Job.Write("body", false, false);
        // The settled value outweighs the flag both ways. False keeps a later request from adding
        // a note; true adds one though the flag is still false, unless "body" has already brought
        // it.
        Job.SettleStop(c.Settled);
        if (c.StopAfter) {
            Cancel = true;
        }
        Job.Write("summary", false, true);
        EXPECT_EQ(ReadFile(Log), c.Expected);
    }
}

TEST_F(RunLogTest, NoteMakesAnElevenLineBatchWhenItLandsOnTheTenth)
{
    for (int i = 1; i <= 9; ++i) {
        Job.Write("x", false, false);
    }
    Cancel = true;
    Job.Write("tenth", false, false);
    std::string expected;
    for (int i = 1; i <= 9; ++i) {
        expected += "x\r\n";
    }
    // No write was forced: the tenth line fills the batch, and the note goes out with it instead
    // of waiting for the next one.
    EXPECT_EQ(ReadFile(Log), expected + "tenth\r\n***Backup cancelled***\r\n");
}

TEST_F(RunLogTest, LinesKeepTheirTextExceptInvalidBytesAndLineFeeds)
{
    Job.Write("\nCompleted:     x", false, false);
    // C3 A9 is valid UTF-8 and stays. FF and FE can't occur in UTF-8, and each becomes one "?".
    // The line feed that opens the line above gains a carriage return.
    Job.Write("NEW     caf\xC3\xA9 bad\xFF\xFE.wav", false, false);
    Job.Write("", false, true);
    EXPECT_EQ(ReadFile(Log), "\r\nCompleted:     x\r\nNEW     caf\xC3\xA9 bad??.wav\r\n\r\n");
}

TEST_F(RunLogTest, UnopenableFileTurnsLoggingOffForGood)
{
    Job.Start(Dir / "no/such/folder/run.log");
    Job.Write("dropped", false, true);
    EXPECT_TRUE(Job.Failed());
    EXPECT_EQ(Job.Error(), ENOENT);
    // With the folder now there, the file could be made, so its absence below shows that the log
    // doesn't try again by itself.
    test::MakeDirs(Dir / "no/such/folder");
    Job.Write("also dropped", false, true);
    EXPECT_FALSE(test::PathExists(Dir / "no/such/folder/run.log"));
}

TEST_F(RunLogTest, FifoAsLogFileIsWrittenWhileReadAndNeverWaitedFor)
{
    Job.Start("");
    test::RemoveTree(Log);
    ASSERT_EQ(::mkfifo(Log.c_str(), 0600), 0);
    // Read by another program: the lines go through.
    const int reader = ::open(Log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Job.Start(Log);
    Job.Write("read by someone", false, true);
    char buffer[64] = {};
    // 15 characters and the two of the line end. The buffer is zeroed and longer than that, so it
    // can be read as a string below.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 17);
    EXPECT_EQ(std::string(buffer), "read by someone\r\n");
    EXPECT_FALSE(Job.Failed());
    ::close(reader);
    // Read by nobody: logging stops at once instead of waiting for a reader for ever.
    Job.Write("nobody reads this", false, true);
    EXPECT_TRUE(Job.Failed());
    // ENXIO is what a non-blocking open for writing gives on a FIFO without a reader, so the log
    // must have opened the path again for this line.
    EXPECT_EQ(Job.Error(), ENXIO);
}

TEST_F(RunLogTest, NothingAtTheLogsPathIsWrittenItLosesTheNameToANewFile)
{
    Job.Start("");
    test::MakeDirs(Dir / "rec");
    test::WriteFile(Dir / "rec/1.wav", "a recording");
    test::WriteFile(Dir / "rec/2.wav", "another one");
    test::WriteFile(Dir / "precious.txt", "not a log");
    struct Case {
        const char* What;
        std::function<int()> Place; // puts it at the log's path: 0 or -1
        std::string Kept;           // the file that must keep its bytes
    };
    // Each case puts something at the log's path before the start. The run must end up with a file
    // of its own there, while the file behind a link keeps its bytes. The earlier log has nothing
    // to keep, hence the empty name.
    const Case cases[] = {
        {"a hard link of a recording", [&] { return ::link((Dir / "rec/1.wav").c_str(), Log.c_str()); },
         Dir / "rec/1.wav"},
        {"a link to a file", [&] { return ::symlink((Dir / "precious.txt").c_str(), Log.c_str()); },
         Dir / "precious.txt"},
        {"the earlier log",
         [&] {
             test::WriteFile(Log, "the earlier log");
             return 0;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        test::RemoveTree(Log);
        ASSERT_EQ(c.Place(), 0);
        const std::string kept = c.Kept.empty() ? std::string() : ReadFile(c.Kept);
        ASSERT_EQ(Job.Start(Log), TRunLog::TStart::Started);
        Job.Write("the run's own line", false, true);
        EXPECT_FALSE(Job.Failed());
        EXPECT_EQ(ReadFile(Log), "the run's own line\r\n");
        struct stat facts {};
        // lstat doesn't follow links, so a symbolic link left in place would show here. A link
        // count of 1 means the file isn't shared with the recording.
        ASSERT_EQ(::lstat(Log.c_str(), &facts), 0);
        EXPECT_TRUE(S_ISREG(facts.st_mode));
        EXPECT_EQ(facts.st_nlink, 1U);
        if (!c.Kept.empty()) {
            EXPECT_EQ(ReadFile(c.Kept), kept);
        }
    }
    // The log's place taken during the run: logging stops there, with its failure.
    struct Taken {
        const char* What;
        std::function<int()> Take; // 0 or -1
        int Error;
    };
    // The path changes between two batches, and the error tells how: ENOENT for a missing file,
    // which isn't made again, EEXIST for another file under the name, ELOOP for a symbolic link.
    const Taken taken[] = {
        {"removed",
         [&] {
             test::RemoveTree(Log);
             return 0;
         },
         ENOENT},
        {"replaced by a hard link of a recording",
         [&] {
             test::RemoveTree(Log);
             return ::link((Dir / "rec/2.wav").c_str(), Log.c_str());
         },
         EEXIST},
        {"replaced by a link",
         [&] {
             test::RemoveTree(Log);
             return ::symlink((Dir / "precious.txt").c_str(), Log.c_str());
         },
         ELOOP},
    };
    for (const Taken& t : taken) {
        SCOPED_TRACE(t.What);
        test::RemoveTree(Log);
        // Start also clears the failure left by the case before.
        ASSERT_EQ(Job.Start(Log), TRunLog::TStart::Started);
        Job.Write("first batch", false, true);
        ASSERT_EQ(t.Take(), 0);
        // Forced out, so the log meets the changed path now and not at some later batch.
        Job.Write("second batch", false, true);
        EXPECT_TRUE(Job.Failed());
        EXPECT_EQ(Job.Error(), t.Error) << SysErrorMessage(Job.Error());
        EXPECT_EQ(ReadFile(Dir / "rec/2.wav"), "another one");
        EXPECT_EQ(ReadFile(Dir / "precious.txt"), "not a log");
    }
}

TEST_F(RunLogTest, ACharacterDeviceOrALinkToOneIsWrittenToAsItIs)
{
    Job.Start("");
    test::RemoveTree(Log);
    ASSERT_EQ(::symlink("/dev/null", Log.c_str()), 0);
    // Once by its own name and once through the link. Unlike a link to a regular file, this one
    // must not be replaced.
    for (const std::string& path : {std::string("/dev/null"), Log}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(Job.Start(path), TRunLog::TStart::Started);
        Job.Write("into the device", false, true);
        Job.Write("and again", false, true);
        EXPECT_FALSE(Job.Failed()) << SysErrorMessage(Job.Error());
    }
    Job.Start("");
    struct stat facts {};
    // Both the link and the device must still be what they were, not regular files put in their
    // place.
    ASSERT_EQ(::lstat(Log.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISLNK(facts.st_mode));
    ASSERT_EQ(::lstat("/dev/null", &facts), 0);
    EXPECT_TRUE(S_ISCHR(facts.st_mode));
}

TEST_F(RunLogTest, DisabledLogBuffersNothing)
{
    Job.Start("");
    test::RemoveTree(Log);
    // Twenty lines would fill two batches, so a log that still gathered them would have tried to
    // write.
    for (int i = 0; i < 20; ++i) {
        Job.Write("x", false, false);
    }
    EXPECT_FALSE(Job.Failed());
    EXPECT_FALSE(test::PathExists(Log));
}

TEST_F(RunLogTest, DestructorAppendsWhatIsStillBufferedAndOneEmptyLine)
{
    Job.Start(""); // lets go of the log's lock
    {
        // The inner scope ends the log before the file is read. One waiting line is far from a
        // full batch, so only the destructor can have written it.
        TRunLog log(Cancel);
        log.Start(Log);
        log.Write("waiting", false, false);
    }
    EXPECT_EQ(ReadFile(Log), "waiting\r\n\r\n");
}

} // namespace
} // namespace quenby
