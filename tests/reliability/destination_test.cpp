// The destination as a careful admin finds it: links inside it, a disk that is not mounted, a
// destination and source that overlap, a copy that differs from its source at the same time, and
// copies that must be on the disk when the run says "Completed".
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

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

TEST_F(DestinationTest, NoCreateRefusesADestinationThatIsNotThere)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded);
    // The disk is not mounted: its mount point is an empty folder on another disk.
    MakeDirs(Dir / "mnt/usb");
    const std::string unmounted = Dir / "mnt/usb/audio";
    for (const char* option : {"--no-create", "/NoCreate"}) {
        SCOPED_TRACE(option);
        const ProcessResult none = Run({Src, unmounted, option, "--log", Log});
        EXPECT_EQ(none.ExitCode, 2);
        EXPECT_EQ(none.Err,
                  "quenby: no run: the destination folder does not exist: " + unmounted + " (is its disk mounted?)\n");
        EXPECT_TRUE(TreeOf(Dir / "mnt").count("usb/") == 1 && TreeOf(Dir / "mnt/usb").empty());
        EXPECT_FALSE(PathExists(Log));
        // Nor is a log folder made on that disk.
        const ProcessResult logThere = Run({Src, unmounted, option, "--log", unmounted + "/logs/run.log"});
        EXPECT_EQ(logThere.ExitCode, 2);
        EXPECT_TRUE(TreeOf(Dir / "mnt/usb").empty());
    }
    // Once the disk is there, the run goes ahead as usual.
    MakeDirs(unmounted);
    const ProcessResult made = Run({Src, unmounted, "--no-create", "--log", Log});
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    EXPECT_EQ(ReadFile(unmounted + "/ch1/" + DayText(0) + "/120000.wav"), "audio");
}

TEST_F(DestinationTest, SourceAndDestinationThatOverlapAreRefused)
{
    for (int i = 0; i < 20; ++i) {
        PutFile(SourceDay("001") + "/12" + std::to_string(1000 + i) + ".wav", "audio", kRecorded);
    }
    ASSERT_EQ(::symlink(Src.c_str(), (Dir / "alias").c_str()), 0);
    BindMount bind;
    const bool bound = bind.Mount(Src, Dir / "bound").empty();
    struct Case {
        std::string Source;
        std::string Destination;
        std::string Text;
    };
    std::vector<Case> cases = {
        {Src, Src, "the source and the destination are the same folder: " + Src},
        {Src, Dir / "alias", "the source and the destination are the same folder: " + Dir / "alias"},
        {Src, Src + "/001", "the destination is inside the source folder: " + Src + "/001"},
        {Src, Dir / "alias/backup", "the destination is inside the source folder: " + Dir / "alias/backup"},
        {Src + "/001", Src, "the source is inside the destination folder: " + Src + "/001"},
    };
    if (bound) {
        cases.push_back(
            {Src, Dir / "bound/backup", "the destination is inside the source folder: " + Dir / "bound/backup"});
        cases.push_back({Src, Dir / "bound", "the source and the destination are the same folder: " + Dir / "bound"});
    }
    const std::set<std::string> before = TreeOf(Src);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source + " into " + c.Destination);
        const ProcessResult result = Run({c.Source, c.Destination, "/Log:" + Log});
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(result.Err, "quenby: no run: " + c.Text + "\n");
        EXPECT_EQ(TreeOf(Src), before);
        EXPECT_FALSE(PathExists(Log));
    }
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

// A run that copies more than a few MiB forces them to disk as it goes, on a thread of the copier;
// its last flush still decides, and a flush of the copier's that failed or never returns neither
// goes unreported nor holds the run's end. The copier's first flush is the first syncfs: the
// copying waits for it before a second window.
TEST_F(DestinationTest, ALargeRunIsForcedToDiskAsItGoesAndItsLastFlushStillDecides)
{
    constexpr int kFiles = 12;
    const std::string audio(std::size_t{2} << 20, 'a'); // 24 MiB in all: three windows
    for (int i = 0; i < kFiles; ++i) {
        PutFile(SourceDay("ch1") + "/1200" + (i < 10 ? "0" : "") + std::to_string(i) + ".wav", audio, kRecorded);
    }
    const std::string calls = Dir / "syncfs.calls";
    const std::string never = Dir / "never-let-go";
    struct FlushCase {
        const char* Title;
        const char* Variable; // of the shim, for the copier's first flush only
        const char* Value;
        int ExitCode;
        const char* Err;
        const char* Calls; // empty: two or more, none held
    };
    const std::string failed = "quenby: cannot force the copies in " + Dst + "/ to disk: Input/output error\n";
    const FlushCase cases[] = {
        {"flushed as it goes", nullptr, nullptr, 0, "", ""},
        {"a flush meanwhile failed", "QUENBY_TEST_SYNCFS_FAIL", "1", 1, failed.c_str(), ""},
        {"a flush meanwhile never returns", "QUENBY_TEST_SYNCFS_HOLD", never.c_str(), 0, "", "syncfs\nsyncfs\n"},
    };
    for (const FlushCase& c : cases) {
        SCOPED_TRACE(c.Title);
        RemoveTree(Dst);
        RemoveTree(calls);
        EnvChanges env = Env();
        env["LD_PRELOAD"] = QUENBY_SYNCFS_SHIM;
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
        env["QUENBY_TEST_SYNCFS_CALLS"] = calls;
        env["QUENBY_TEST_SYNCFS_FIRST_ONLY"] = "1";
        if (c.Variable != nullptr) {
            env[c.Variable] = c.Value;
        }
        const ProcessResult result = RunProcess(Command({Src, Dst, "/Log:" + Log}), env);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err;
        EXPECT_EQ(result.Err, c.Err);
        EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), kFiles);
        EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120011.wav"), audio);
        const std::string counted = ReadFile(calls);
        if (*c.Calls != '\0') {
            EXPECT_EQ(counted, c.Calls); // the held one still held when the run ended
        } else {
            EXPECT_TRUE(counted.starts_with("syncfs\nsyncfs\n") && counted.find("let go") == std::string::npos)
                << counted;
        }
    }
}

// The destination folder moved away or removed while the run writes into it (a user tidying up,
// a disk unmounted by force): the run does not end as if the copies were where it was told.
TEST_F(DestinationTest, ADestinationMovedOrRemovedDuringTheRunEndsWithOneLine)
{
    struct MoveCase {
        const char* Title;
        bool Remove;
        const char* Line;
    };
    const MoveCase cases[] = {
        {"moved", false, "quenby: the destination folder was moved or removed during the run: "},
        {"removed", true, "quenby: the destination went away: "},
    };
    for (int i = 0; i < 400; ++i) {
        PutFile(SourceDay("ch1") + "/1" + std::to_string(10000 + i) + ".wav", Pattern(20'000, i), kRecorded + i);
    }
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.Title);
        RemoveTree(Dst);
        RemoveTree(Dir / "gone");
        MakeDirs(DestinationDay("ch1"));
        FolderWatch watch(DestinationDay("ch1"));
        Process run(Command({Src, Dst, "--log", Log, "--wait", "1"}), Env());
        ASSERT_TRUE(watch.WaitFor([](const std::string& name) { return name.front() != '.'; }, 5, 60'000));
        ASSERT_EQ(::rename(Dst.c_str(), (Dir / "gone").c_str()), 0);
        if (c.Remove) {
            RemoveTree(Dir / "gone");
        }
        const ProcessResult result = run.Wait(120'000);
        ASSERT_FALSE(result.TimedOut);
        if (result.Err.empty()) {
            // The run was done before the folder went: nothing to say.
            EXPECT_EQ(result.ExitCode, 0);
            continue;
        }
        EXPECT_EQ(result.ExitCode, 1) << result.Err;
        // Removed while its files were being copied, or only after the last copy: either is said.
        const bool said =
            result.Err.find(std::string(c.Line) + (c.Remove ? "" : Dst)) != std::string::npos ||
            (c.Remove && result.Err.find("quenby: the destination folder was moved or removed during the run: " +
                                         Dst) != std::string::npos);
        EXPECT_TRUE(said) << result.Err;
        EXPECT_LE(std::count(result.Err.begin(), result.Err.end(), '\n'), 3) << result.Err;
        EXPECT_FALSE(PathExists(Dst)) << "the run made the destination again";
    }
}

} // namespace
} // namespace quenby::test
