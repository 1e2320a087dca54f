// The destination as a careful admin finds it: links inside it, a disk that is not mounted, a copy
// that differs from its source at the same time, and copies that must be on the disk when the run
// says "Completed".
#include <unistd.h>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;

using DestinationTest = Scenario;

TEST_F(DestinationTest, LinksBelowTheDestinationAreNeverFollowed)
{
    for (const char* channel : {"ch1", "ch2", "ch3"}) {
        PutFile(SourceDay(channel) + "/120000.wav", std::string("audio of ") + channel, kRecorded);
    }
    SetFileTime(Src + "/ch1", kRecorded);
    // A channel folder and a day folder of the destination that lead elsewhere.
    const std::string elsewhere1 = Dir / "elsewhere1";
    const std::string elsewhere2 = Dir / "elsewhere2";
    MakeDirs(elsewhere1);
    MakeDirs(elsewhere2);
    SetFileTime(elsewhere1, kRecorded - 1000);
    MakeDirs(Dst + "/ch2");
    ASSERT_EQ(::symlink(elsewhere1.c_str(), (Dst + "/ch1").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere2.c_str(), DestinationDay("ch2").c_str()), 0);

    const ProcessResult result = RunBackup();
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    const std::string link =
        "/: a symbolic link is in its place (links in the destination are not followed); 1 file not copied\n";
    EXPECT_EQ(result.Err, "quenby: cannot create the folder " + DestinationDay("ch1") + link +
                              "quenby: cannot create the folder " + DestinationDay("ch2") + link +
                              "quenby: the run had 0 file errors and 2 folder errors; see " + Log + "\n");
    const std::string log = LogText();
    EXPECT_EQ(CountLines(log, "* Cannot create " + DestinationDay("ch1") + "/", false), 1) << log;
    EXPECT_EQ(CountLines(log, "* Cannot create " + DestinationDay("ch2") + "/", false), 1) << log;
    EXPECT_EQ(SummaryNumber(log, "Dir. Errors:   "), 2);
    // Nothing went where the links lead, not even folder times.
    EXPECT_TRUE(TreeOf(elsewhere1).empty());
    EXPECT_TRUE(TreeOf(elsewhere2).empty());
    EXPECT_EQ(StatOf(elsewhere1).st_mtim.tv_sec, kRecorded - 1000);
    EXPECT_EQ(ReadFile(DestinationDay("ch3") + "/120000.wav"), "audio of ch3");
}

TEST_F(DestinationTest, DestinationThatIsALinkIsTheFolderItLeadsTo)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded);
    MakeDirs(Dir / "disk/audio");
    ASSERT_EQ(::symlink((Dir / "disk/audio").c_str(), Dst.c_str()), 0);
    const ProcessResult result = RunBackup();
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(ReadFile(Dir / ("disk/audio/ch1/" + DayText(0) + "/120000.wav")), "audio");
}

TEST_F(DestinationTest, DestinationIsMadeOnlyWhereItsParentExists)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded);
    // The disk is not mounted: its mount point is there, the folder on the disk is not.
    MakeDirs(Dir / "media");
    const std::string unmounted = Dir / "media/disk/audio";
    const ProcessResult none = Run({Src, unmounted, "/Log:" + Log});
    EXPECT_EQ(none.ExitCode, 2);
    EXPECT_EQ(none.Err, "quenby: no run: the folder that should hold the destination does not exist: " +
                            Dir / "media/disk/" + " (is its disk mounted?)\n");
    EXPECT_TRUE(TreeOf(Dir / "media").empty());
    EXPECT_FALSE(PathExists(Log));

    // The last level alone is made.
    const ProcessResult made = Run({Src, Dir / "media/audio", "/Log:" + Log});
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    EXPECT_EQ(ReadFile(Dir / ("media/audio/ch1/" + DayText(0) + "/120000.wav")), "audio");
}

TEST_F(DestinationTest, CopyOfAnotherSizeAtTheSameTimeIsLeftButReported)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "the recording", kRecorded);
    PutFile(DestinationDay("ch1") + "/120000.wav", "cut short", kRecorded);
    PutFile(SourceDay("ch1") + "/120001.wav", "in place", kRecorded);
    PutFile(DestinationDay("ch1") + "/120001.wav", "in place", kRecorded);

    const ProcessResult result = RunBackup();
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_EQ(result.Err, "quenby: " + SourceDay("ch1") +
                              "/120000.wav has the same last-write time as its copy but 13 bytes to the copy's 9; the "
                              "copy was left as it is (remove it to have it copied again)\n");
    // The log keeps its lines, and the copy stays: it may be the good one.
    const std::vector<std::string> lines = LogLines(LogText());
    const auto size = std::find(lines.begin(), lines.end(), "    13 FILE1_LARGER 9");
    ASSERT_NE(size, lines.end());
    ASSERT_NE(size + 1, lines.end());
    EXPECT_TRUE((size + 1)->ends_with(" Skipped 120000.wav")) << *(size + 1);
    EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000.wav"), "cut short");

    // Removing the copy repairs it.
    RemoveTree(DestinationDay("ch1") + "/120000.wav");
    const ProcessResult repaired = RunBackup();
    EXPECT_EQ(repaired.ExitCode, 0) << repaired.Err;
    EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000.wav"), "the recording");
}

TEST_F(DestinationTest, CopiesAreForcedToDiskOnceBeforeTheSummary)
{
    for (int i = 0; i < 5; ++i) {
        PutFile(SourceDay("ch1") + "/12000" + std::to_string(i) + ".wav", "audio", kRecorded);
    }
    const std::string calls = Dir / "syncfs.calls";
    EnvChanges env = Env();
    env["LD_PRELOAD"] = QUENBY_SYNCFS_SHIM;
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    env["QUENBY_TEST_SYNCFS_CALLS"] = calls;

    const ProcessResult flushed = RunProcess(Command({Src, Dst, "/Log:" + Log}), env);
    EXPECT_EQ(flushed.ExitCode, 0) << flushed.Err;
    EXPECT_EQ(ReadFile(calls), "syncfs\n"); // once for the run, not once per file

    // A disk that cannot write back: the run says so and does not end as a success.
    RemoveTree(Dst);
    env["QUENBY_TEST_SYNCFS_FAIL"] = "1";
    const ProcessResult failed = RunProcess(Command({Src, Dst, "/Log:" + Log}), env);
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(failed.Err, "quenby: cannot force the copies in " + Dst + "/ to disk: Input/output error\n");
    const std::vector<std::string> lines = LogLines(LogText());
    const auto error = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.ends_with(" * Error flushing " + Dst + "/");
    });
    ASSERT_NE(error, lines.end());
    ASSERT_NE(error + 1, lines.end());
    EXPECT_TRUE((error + 1)->ends_with(" Input/output error"));
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 5);
}

} // namespace
} // namespace quenby::test
