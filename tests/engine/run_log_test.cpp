// The run log's batching, cancel note and encoding, driven through WriteLog directly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "copy_files_thread.h"
#include "date_time.h"
#include "temp_dir.h"
#include "test_host.h"

namespace quenby {
namespace {

using test::ReadFile;

class RunLogTest : public ::testing::Test {
protected:
    RunLogTest() : Job(true, Host, TRunWindowTexts{})
    {
        Job.FLogFile = Log;
        Job.FLogEnabled = true;
    }

    test::TempDir Dir;
    test::TestHost Host;
    std::string Log = Dir / "run.log";
    TCopyFilesThread Job;
};

TEST_F(RunLogTest, NineLinesWaitAndTheTenthWritesTheBatch)
{
    for (int i = 1; i <= 9; ++i) {
        Job.WriteLog("line " + std::to_string(i), false, false);
    }
    EXPECT_FALSE(test::PathExists(Log));
    Job.WriteLog("line 10", false, false);
    std::string expected;
    for (int i = 1; i <= 10; ++i) {
        expected += "line " + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(ReadFile(Log), expected);
    Job.WriteLog("line 11", false, false);
    EXPECT_EQ(ReadFile(Log), expected);
    Job.WriteLog("", false, true);
    EXPECT_EQ(ReadFile(Log), expected + "line 11\r\n\r\n");
}

TEST_F(RunLogTest, TimePrefixIsTakenWhenTheLineIsHandedOver)
{
    test::FixedClock clock(
        {EncodeDate(2024, 3, 7) + EncodeTime(9, 8, 7), EncodeDate(2024, 3, 7) + EncodeTime(23, 59, 58)});
    Job.WriteLog("first", true, false);
    Job.WriteLog("second", true, true);
    EXPECT_EQ(ReadFile(Log), "09:08:07 first\r\n23:59:58 second\r\n");
}

TEST_F(RunLogTest, CancelNoteFollowsTheFirstLineAfterTheStopOnce)
{
    Job.WriteLog("before", false, false);
    Job.FCancel = true;
    Job.WriteLog("after", true, false);
    Job.WriteLog("later", false, false);
    Job.WriteLog("", false, true);
    const std::string text = ReadFile(Log);
    const std::string::size_type after = text.find("after\r\n***Backup cancelled***\r\nlater\r\n");
    EXPECT_NE(after, std::string::npos) << text;
    EXPECT_EQ(text.find("***Backup cancelled***"), text.rfind("***Backup cancelled***"));
    // The note has no time prefix; the line before it has one.
    EXPECT_EQ(text.find("\r\n***Backup cancelled***"), text.find("after") + 5);
}

TEST_F(RunLogTest, NoteMakesAnElevenLineBatchWhenItLandsOnTheTenth)
{
    for (int i = 1; i <= 9; ++i) {
        Job.WriteLog("x", false, false);
    }
    Job.FCancel = true;
    Job.WriteLog("tenth", false, false);
    std::string expected;
    for (int i = 1; i <= 9; ++i) {
        expected += "x\r\n";
    }
    EXPECT_EQ(ReadFile(Log), expected + "tenth\r\n***Backup cancelled***\r\n");
}

TEST_F(RunLogTest, LinesKeepTheirTextExceptInvalidBytesAndLineFeeds)
{
    Job.WriteLog("\nCompleted:     x", false, false);
    Job.WriteLog("NEW     caf\xC3\xA9 bad\xFF\xFE.wav", false, false);
    Job.WriteLog("", false, true);
    EXPECT_EQ(ReadFile(Log), "\r\nCompleted:     x\r\nNEW     caf\xC3\xA9 bad??.wav\r\n\r\n");
}

TEST_F(RunLogTest, UnopenableFileTurnsLoggingOffForGood)
{
    Job.FLogFile = Dir / "no/such/folder/run.log";
    Job.WriteLog("dropped", false, true);
    EXPECT_FALSE(Job.FLogEnabled);
    test::MakeDirs(Dir / "no/such/folder");
    Job.WriteLog("also dropped", false, true);
    EXPECT_FALSE(test::PathExists(Job.FLogFile));
}

TEST_F(RunLogTest, FifoAsLogFileIsWrittenWhileReadAndNeverWaitedFor)
{
    ASSERT_EQ(::mkfifo(Log.c_str(), 0600), 0);
    // Read by another program: the lines go through.
    const int reader = ::open(Log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Job.WriteLog("read by someone", false, true);
    char buffer[64] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 17);
    EXPECT_EQ(std::string(buffer), "read by someone\r\n");
    EXPECT_TRUE(Job.FLogEnabled);
    ::close(reader);
    // Read by nobody: logging stops at once instead of waiting for a reader for ever.
    Job.WriteLog("nobody reads this", false, true);
    EXPECT_FALSE(Job.FLogEnabled);
    EXPECT_EQ(Job.FLogErrno, ENXIO);
}

TEST_F(RunLogTest, DisabledLogBuffersNothing)
{
    Job.FLogEnabled = false;
    for (int i = 0; i < 20; ++i) {
        Job.WriteLog("x", false, false);
    }
    EXPECT_EQ(Job.FLogLines.Count(), 0U);
    EXPECT_FALSE(test::PathExists(Log));
}

TEST_F(RunLogTest, DestructorAppendsWhatIsStillBufferedAndOneEmptyLine)
{
    {
        TCopyFilesThread job(true, Host, TRunWindowTexts{});
        job.FLogFile = Log;
        job.FLogEnabled = true;
        job.WriteLog("waiting", false, false);
    }
    EXPECT_EQ(ReadFile(Log), "waiting\r\n\r\n");
}

} // namespace
} // namespace quenby
