// Where the log may go and what it may hold: never into the tree that is backed up nor over the
// backups, whatever path leads there (a link, a bind mount), never through a link, and no line that
// a file name could forge.
#include <signal.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "scenario.h"

namespace quenby::test {
namespace {

// Aims the program's log at awkward paths and checks the exit status together with what must have
// stayed untouched. The tests work on the paths of the shared Scenario fixture: they lay out
// recordings, start the built program, then read back its standard error, the trees and the log. A
// refusal is status 2 with the exact message on standard error, and nothing may have been made or
// changed. The later tests let the run go ahead and check whether the log replaced, followed or
// lost the name it was given.
constexpr long long kRecorded = 1'700'000'000;

using LogFileTest = Scenario;

// Three spellings of a log within the source: an existing recording, a new name, and
// ch1/../run.log, which resolves to that same new name.
TEST_F(LogFileTest, LogInsideTheSourceFolderIsRefused)
{
    const std::string recording = SourceDay("ch1") + "/120000.wav";
    PutFile(recording, "a recording", kRecorded);
    // A misconfiguration that used to replace a recording with the log.
    for (const std::string& log : {recording, Src + "/run.log", Src + "/ch1/../run.log"}) {
        SCOPED_TRACE(log);
        const ProcessResult result = Run({Src, Dst, "/Log:" + log});
        EXPECT_EQ(result.ExitCode, 2);
        // The message quotes the path as it was typed, so the ../ spelling comes back unresolved.
        EXPECT_EQ(result.Err, "quenby: no run: the log file is inside the source folder: " + log + "\n");
        EXPECT_EQ(ReadFile(recording), "a recording");
        EXPECT_FALSE(PathExists(Src + "/run.log"));
        // The test does not create the destination, so its absence shows that the refusal came
        // before the run made any folder.
        EXPECT_FALSE(PathExists(Dst));
    }
    // Nor is a folder made for it there.
    const ProcessResult result = Run({Src, Dst, "--log", Src + "/logs/run.log"});
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_FALSE(PathExists(Src + "/logs"));
}

// One verified run supplies a copy and a manifest; then five log paths are each tried with a
// backup and with a check, ten refusals in all.
TEST_F(LogFileTest, LogInsideTheDestinationIsRefusedAlsoForTheCheck)
{
    const std::string day = DayText(0);
    PutFile(SourceDay("001") + "/000028_4.wav", "a recording", kRecorded);
    // --verify is what leaves the manifest that is read below as the proof.
    const ProcessResult first = Run({Src, Dst, "--verify"});
    ASSERT_EQ(first.ExitCode, 0) << first.Err;
    const std::string copy = DestinationDay("001") + "/000028_4.wav";
    const std::string manifest = DestinationDay("001") + "/.quenby.sha256";
    const std::string proof = ReadFile(manifest);
    // Content alone would miss a stray run.log or logs folder, so the names in the tree are
    // compared as well.
    const std::set<std::string> tree = TreeOf(Dst);
    // Each used to end 0 with the log written over a copy or a manifest, which no later run mends.
    const std::vector<std::string> logs = {copy, manifest, Dst + "/run.log", Dst + "/logs/run.log",
                                           Dir / "elsewhere/../dst/001/" + day + "/000028_4.wav"};
    for (const std::string& log : logs) {
        SCOPED_TRACE(log);
        for (const std::vector<std::string>& args : {std::vector<std::string>{Src, Dst, "--log", log},
                                                     std::vector<std::string>{"--check", Dst, "--log", log}}) {
            const ProcessResult result = Run(args);
            // The two modes differ in one word of the message: "no run" for a backup, "no check"
            // for --check.
            const std::string what = args[0] == "--check" ? "check" : "run";
            EXPECT_EQ(result.ExitCode, 2) << what;
            EXPECT_EQ(result.Err,
                      "quenby: no " + what + ": the log file is inside the destination folder: " + log + "\n");
            EXPECT_EQ(ReadFile(copy), "a recording");
            EXPECT_EQ(ReadFile(manifest), proof);
            EXPECT_EQ(TreeOf(Dst), tree);
        }
    }
}

// Through a bind mount the log's path shares no prefix with the source or destination, so
// comparing path texts would not find the overlap.
TEST_F(LogFileTest, LogThroughABindMountOfTheSourceOrDestinationIsRefused)
{
    const std::string recording = SourceDay("ch1") + "/120000.wav";
    PutFile(recording, "a recording", kRecorded);
    // A bind mount needs an existing folder to show, and no run has made the destination yet.
    MakeDirs(Dst);
    BindMount source;
    BindMount destination;
    // Mount gives an empty text on success and a reason otherwise. A system that refuses the first
    // mount skips the test; once one has worked, the second must work too.
    if (const std::string reason = source.Mount(Src, Dir / "src-again"); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    ASSERT_EQ(destination.Mount(Dst, Dir / "dst-again"), "");
    const std::string inSource = Dir / ("src-again/ch1/" + DayText(0) + "/120000.wav");
    const std::string inDestination = Dir / "dst-again/run.log";
    for (const auto& [log, where] : {std::pair{inSource, "source"}, std::pair{inDestination, "destination"}}) {
        SCOPED_TRACE(log);
        const ProcessResult result = Run({Src, Dst, "/Log:" + log});
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(result.Err,
                  "quenby: no run: the log file is inside the " + std::string(where) + " folder: " + log + "\n");
        EXPECT_EQ(ReadFile(recording), "a recording");
        EXPECT_TRUE(TreeOf(Dst).empty());
    }
}

TEST_F(LogFileTest, AHardLinkOfARecordingAtTheLogPathLosesItsNameAndKeepsItsBytes)
{
    const std::string recording = SourceDay("001") + "/000007_1.wav";
    PutFile(recording, "the original audio", kRecorded);
    MakeDirs(Dir / "h");
    const std::string log = Dir / "h/hard.log";
    // From here the recording has two names and a link count of 2. Opening the log path for
    // writing in place would write into the recording's bytes.
    ASSERT_EQ(::link(recording.c_str(), log.c_str()), 0);
    // Used to end 0 with the log written into the recording itself.
    const ProcessResult result = Run({Src, Dst, "--log", log});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(ReadFile(recording), "the original audio");
    // A count of 1 shows that the log's name was detached from the recording; writing through the
    // link would have left it at 2.
    EXPECT_EQ(StatOf(recording).st_nlink, 1U);
    EXPECT_EQ(SummaryNumber(ReadFile(log), "Files Copied:  "), 1);
    EXPECT_EQ(ReadFile(DestinationDay("001") + "/000007_1.wav"), "the original audio");
}

TEST_F(LogFileTest, ALogWhosePlaceIsTakenDuringTheRunStopsThereWithItsFailure)
{
    // 16U << 20 is 16,777,216 bytes for each file, which gives a freeze time to land in the middle
    // of a copy.
    for (int i = 0; i < 3; ++i) {
        PutFile(SourceDay("ch1") + "/11000" + std::to_string(i) + "_large.wav", Pattern(16U << 20, i), kRecorded);
    }
    const std::string recording = SourceDay("ch1") + "/110000_large.wav";
    const std::string audio = ReadFile(recording);
    const auto fresh = [&] { RemoveTree(Dst); };
    // While the run is frozen in a copy, a hard link of a recording takes the log's name.
    const auto replace = [&](Process& run) {
        // link() fails with EEXIST when the name is taken, so the run's own log has to go first.
        RemoveTree(Log);
        ASSERT_EQ(::link(recording.c_str(), Log.c_str()), 0);
        // The run is still stopped here; without SIGCONT it would not go on to its end.
        run.Signal(SIGCONT);
    };
    const auto result =
        RunFrozenInCopy(Command({Src, Dst, "/Log:" + Log}), Env(), DestinationDay("ch1"), fresh, replace);
    ASSERT_TRUE(result.has_value()) << "no run could be frozen in a copy";
    // Status 1, not 0 or 2: the run took place, but its log could not be finished.
    EXPECT_EQ(result->ExitCode, 1);
    EXPECT_EQ(result->Err, "quenby: cannot write the log file " + Log + ": File exists; the run went on without it\n");
    EXPECT_EQ(StatOf(recording).st_size, static_cast<off_t>(audio.size()));
    // Comparing inside EXPECT_TRUE keeps 16 MiB of audio out of the failure output, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(ReadFile(recording) == audio) << "the recording was written";
    // Losing the log must not cost any copies, so the whole day folder is compared with the
    // source.
    const FolderComparison comparison = CompareFolders(SourceDay("ch1"), DestinationDay("ch1"));
    EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
}

TEST_F(LogFileTest, ALinkToACharacterDeviceIsWrittenThroughAndKept)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded);
    ASSERT_EQ(::symlink("/dev/null", Log.c_str()), 0);
    const ProcessResult result = RunBackup();
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    struct stat facts {};
    // lstat looks at the link itself; stat would follow it and report the device.
    ASSERT_EQ(::lstat(Log.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISLNK(facts.st_mode));
    // A run with enough rights could have replaced the device node, so the device is looked at as
    // well as the link.
    EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
    EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000.wav"), "audio");
}

// The counterpart of the device case: a link to a regular file gives way to a new log, and its
// target keeps its content.
TEST_F(LogFileTest, LinkAtTheLogPathIsReplacedNotFollowed)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded);
    const std::string target = Dir / "precious.txt";
    WriteFile(target, "not a log");
    ASSERT_EQ(::symlink(target.c_str(), Log.c_str()), 0);
    const ProcessResult result = RunBackup();
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(ReadFile(target), "not a log");
    struct stat facts {};
    ASSERT_EQ(::lstat(Log.c_str(), &facts), 0);
    // The target is a regular file too, so only lstat can tell a real log at this path from a link
    // that is still there.
    EXPECT_TRUE(S_ISREG(facts.st_mode));
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 1);
}

} // namespace
} // namespace quenby::test
