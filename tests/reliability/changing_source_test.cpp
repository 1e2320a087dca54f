// The source changes while the run goes on: the logger removes a day, or is still writing the
// recording being copied.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000; // an even second, a day or more before the run
constexpr std::size_t kLarge = 24U << 20;

void Append(const std::string& path, std::string_view data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
}

using ChangingSourceTest = Scenario;

TEST_F(ChangingSourceTest, DayFolderRemovedWhileItIsCopiedIsLoggedAndTheRunGoesOn)
{
    const std::string removed = SourceDay("ch1");
    const auto fresh = [&] {
        RemoveTree(Dst);
        for (int i = 0; i < 6; ++i) {
            PutFile(removed + "/12000" + std::to_string(i) + ".wav", Pattern(kLarge / 2, i), kRecorded);
        }
        PutFile(SourceDay("ch1", 1) + "/120000.wav", "yesterday", kRecorded);
        PutFile(SourceDay("ch2") + "/120000.wav", "other channel", kRecorded);
        MakeDirs(DestinationDay("ch1"));
    };
    const auto remove = [&](Process& run) {
        RemoveTree(removed);
        run.Signal(SIGCONT);
    };
    const auto result =
        RunFrozenInCopy(Command({Src, Dst, "/Log:" + Log}), Env(), DestinationDay("ch1"), fresh, remove);
    ASSERT_TRUE(result) << "no copy lasted long enough for the removal to land in it";
    ASSERT_FALSE(result->TimedOut);
    EXPECT_TRUE(result->ExitCode == 0 || result->ExitCode == 1) << result->ExitCode << " " << result->Err;
    const std::string log = LogText();
    // Every entry listed before the folder went has its outcome logged.
    int outcomes = 0;
    for (const std::string& line : LogLines(log)) {
        outcomes += line.find(" NEW     12000") != std::string::npos ||
                    line.find(" Skipped 12000") != std::string::npos ||
                    line.find(" * Error copying " + removed) != std::string::npos;
    }
    EXPECT_EQ(outcomes, 6 + 2) << log;
    EXPECT_EQ(CountLines(log, removed + " *Invalid Handle (Get time) No such file or directory", false), 1) << log;
    EXPECT_NE(log.find("\r\nElapsed time:  "), std::string::npos);
    for (const std::string& name : ListNames(DestinationDay("ch1"))) {
        EXPECT_FALSE(IsTemporaryName(name)) << name;
    }
    EXPECT_EQ(ReadFile(DestinationDay("ch1", 1) + "/120000.wav"), "yesterday");
    EXPECT_EQ(ReadFile(DestinationDay("ch2") + "/120000.wav"), "other channel");

    const ProcessResult again = RunBackup();
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
}

TEST_F(ChangingSourceTest, FileThatGrowsWithinTheSameTwoSecondsWhileCopiedIsCompletedByTheNextRun)
{
    // The recorder appends while the copy runs, and the new last-write time falls into the same
    // two-second step as the one the copy started from.
    const std::string recording = SourceDay("ch1") + "/120000_call.wav";
    const std::string more = Pattern(1U << 20, 2);
    const auto fresh = [&] {
        RemoveTree(Dst);
        PutFile(recording, Pattern(kLarge, 1), kRecorded);
        MakeDirs(DestinationDay("ch1"));
    };
    const auto grow = [&](Process& run) {
        Append(recording, more);
        SetFileTime(recording, kRecorded + 1);
        run.Signal(SIGCONT);
    };
    const auto result = RunFrozenInCopy(Command({Src, Dst, "/Log:" + Log}), Env(), DestinationDay("ch1"), fresh, grow);
    ASSERT_TRUE(result) << "no copy lasted long enough for the recording to grow during it";
    EXPECT_EQ(result->ExitCode, 0) << result->Err;
    EXPECT_EQ(CountLines(LogText(), "NEW     120000_call.wav", true), 1) << LogText();

    const ProcessResult next = RunBackup();
    EXPECT_EQ(next.ExitCode, 0) << next.Err;
    EXPECT_EQ(CountLines(LogText(), "NEWER   120000_call.wav", true), 1) << LogText();
    const FolderComparison comparison = CompareFolders(SourceDay("ch1"), DestinationDay("ch1"));
    EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
    EXPECT_TRUE(comparison.Hidden.empty());
}

// A source cut while it is copied (or a share that stops sending: sshfs may say "end of file"):
// the copy holds fewer bytes than the source had, and is never named; the earlier copy stays.
TEST_F(ChangingSourceTest, ASourceCutWhileItIsCopiedGivesNoCopyAndKeepsTheEarlierOne)
{
    const std::string recording = SourceDay("ch1") + "/120000_call.wav";
    const std::string earlier = DestinationDay("ch1") + "/120000_call.wav";
    for (const bool verified : {false, true}) {
        SCOPED_TRACE(verified ? "verified" : "plain");
        const auto fresh = [&] {
            RemoveTree(Dst);
            PutFile(earlier, "the earlier copy", kRecorded);
            PutFile(recording, Pattern(kLarge, 1), kRecorded + 10);
        };
        const auto cut = [&](Process& run) {
            ASSERT_EQ(::truncate(recording.c_str(), 1U << 20), 0);
            SetFileTime(recording, kRecorded + 10);
            run.Signal(SIGCONT);
        };
        std::vector<std::string> args = {Src, Dst, "/Log:" + Log};
        if (verified) {
            args.emplace_back("--verify");
        }
        const auto result = RunFrozenInCopy(Command(args), Env(), DestinationDay("ch1"), fresh, cut);
        ASSERT_TRUE(result) << "no copy lasted long enough for the recording to be cut during it";
        EXPECT_EQ(result->ExitCode, 1) << result->Err;
        EXPECT_NE(result->Err.find("quenby: cannot copy " + recording + ": the source held fewer bytes"),
                  std::string::npos)
            << result->Err;
        EXPECT_EQ(ReadFile(earlier), "the earlier copy");
        EXPECT_TRUE(CompareFolders(SourceDay("ch1"), DestinationDay("ch1")).Hidden.empty());
        // The next run copies the source as it is now.
        const ProcessResult next = Run(args);
        EXPECT_EQ(next.ExitCode, 0) << next.Err;
        EXPECT_EQ(ReadFile(earlier), ReadFile(recording));
    }
}

TEST_F(ChangingSourceTest, RecordingStillBeingWrittenIsCompletedByTheNextRun)
{
    const std::string recording = SourceDay("ch1") + "/120000_call.wav";
    PutFile(recording, Pattern(kLarge, 3), kRecorded);
    PutFile(SourceDay("ch1") + "/110000_done.wav", "earlier call", kRecorded);
    std::atomic<bool> stop{false};
    std::thread recorder([&] {
        const std::string chunk = Pattern(64U << 10, 4);
        while (!stop) {
            Append(recording, chunk);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const ProcessResult first = RunBackup();
    stop = true;
    recorder.join();
    EXPECT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_EQ(CountLines(LogText(), "NEW     120000_call.wav", true), 1) << LogText();

    // Once the recording is finished (its last write more than a two-second step old), the next
    // run copies it whole.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const ProcessResult next = RunBackup();
    EXPECT_EQ(next.ExitCode, 0) << next.Err;
    EXPECT_EQ(CountLines(LogText(), "NEWER   120000_call.wav", true), 1) << LogText();
    const FolderComparison comparison = CompareFolders(SourceDay("ch1"), DestinationDay("ch1"));
    EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
}

TEST_F(ChangingSourceTest, CompanionsMissedByAnEarlierRunAreCopiedByTheNextOne)
{
    // A recording copied before its companion was written, and a companion whose copy an earlier
    // run never made (killed before it got there): neither is lost for good.
    PutFile(SourceDay("ch1") + "/120000_a.wav", "recording a", kRecorded);
    PutFile(SourceDay("ch1") + "/120001_b.wav", "recording b", kRecorded);
    PutFile(SourceDay("ch1") + "/120001_b.xml", "companion b", kRecorded);
    ASSERT_EQ(RunBackup().ExitCode, 0);
    RemoveTree(DestinationDay("ch1") + "/120001_b.xml");
    PutFile(SourceDay("ch1") + "/120000_a.xml", "companion a, written later", kRecorded + 60);

    const ProcessResult result = RunBackup();
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const std::string log = LogText();
    EXPECT_EQ(CountLines(log, "NEW     120000_a.xml", true), 1) << log;
    EXPECT_EQ(CountLines(log, "NEW     120001_b.xml", true), 1) << log;
    const FolderComparison comparison = CompareFolders(SourceDay("ch1"), DestinationDay("ch1"));
    EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);

    // With every companion in place, nothing more is copied.
    EXPECT_EQ(RunBackup().ExitCode, 0);
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 0);
}

} // namespace
} // namespace quenby::test
