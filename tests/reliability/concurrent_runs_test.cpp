// Two runs at once, as overlapping scheduler entries start them: on the same destination, on
// destinations inside one another, or writing the same log file. Whichever starts second finds the
// lock taken and does not run.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;

std::string ExtractParent(const std::string& path)
{
    return path.substr(0, path.find_last_of('/'));
}

class ConcurrentRunsTest : public Scenario {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            PutFile(SourceDay("ch1") + "/11000" + std::to_string(i) + "_large.wav", Pattern(16U << 20, i), kRecorded);
        }
        for (int i = 0; i < 200; ++i) {
            PutFile(SourceDay("ch" + std::to_string(i % 4)) + "/12" + std::to_string(1000 + i) + ".wav",
                    Pattern(4096, 10 + i), kRecorded);
        }
    }

    // Both runs to their end; their results.
    std::pair<ProcessResult, ProcessResult> RunTwo(const std::vector<std::string>& first,
                                                   const std::vector<std::string>& second)
    {
        Process a(Command(first), Env());
        Process b(Command(second), Env());
        ProcessResult resultA = a.Wait(120'000);
        ProcessResult resultB = b.Wait(120'000);
        return {resultA, resultB};
    }

    void ExpectWholeCopies(const std::string& destination)
    {
        for (int channel = 0; channel < 4; ++channel) {
            const std::string name = "ch" + std::to_string(channel);
            SCOPED_TRACE(name);
            const FolderComparison comparison =
                CompareFolders(SourceDay(name), destination + "/" + name + "/" + DayText(0));
            EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
            EXPECT_TRUE(comparison.Hidden.empty()) << ::testing::PrintToString(comparison.Hidden);
        }
    }
};

TEST_F(ConcurrentRunsTest, TwoRunsIntoTheSameDestinationNeverRunAtOnce)
{
    // Logs beside each other, one destination: the second run to start finds it taken and does
    // not start; one that starts after the first has ended runs as usual.
    const auto [a, b] = RunTwo({Src, Dst, "/Log:" + Dir / "a.log"}, {Src, Dst, "/Log:" + Dir / "b.log"});
    ASSERT_FALSE(a.TimedOut || b.TimedOut);
    int ran = 0;
    for (const auto& [result, log] : {std::pair{a, Dir / "a.log"}, std::pair{b, Dir / "b.log"}}) {
        if (result.ExitCode == 2) {
            EXPECT_EQ(result.Err, "quenby: another Quenby run is using " + Dst + "\n");
            EXPECT_FALSE(PathExists(log)) << "a run that did not start wrote its log";
            continue;
        }
        ++ran;
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(SummaryNumber(ReadFile(log), "Files Copied:  ") + SummaryNumber(ReadFile(log), "Files Skipped: "),
                  203);
    }
    EXPECT_GE(ran, 1);
    ExpectWholeCopies(Dst);
}

TEST_F(ConcurrentRunsTest, RunsIntoFoldersInsideOneAnotherNeverRunAtOnce)
{
    // A run is frozen in the middle of a copy while the second one starts.
    struct Case {
        const char* Title;
        std::string First;
        std::string Second;
        bool Refused;
    };
    const Case cases[] = {
        {"into a folder of the running destination", Dst, Dst + "/ch1", true},
        {"into the folder that holds the running destination", Dst + "/inner", Dst, true},
        {"into a folder two levels above", Dst + "/a/b", Dst, true},
        {"into a folder beside the running destination", Dst + "/a", Dst + "/b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const std::string secondLog = Dir / "second.log";
        std::optional<ProcessResult> second;
        const auto fresh = [&] {
            RemoveTree(Dst);
            RemoveTree(secondLog);
            MakeDirs(Dst);
            MakeDirs(ExtractParent(c.First));
        };
        const auto startSecond = [&](Process& first) {
            second = Run({Src, c.Second, "/Log:" + secondLog});
            first.Signal(SIGCONT);
        };
        const auto first = RunFrozenInCopy(Command({Src, c.First, "/Log:" + Dir / "first.log"}), Env(),
                                           c.First + "/ch1/" + DayText(0), fresh, startSecond);
        ASSERT_TRUE(first.has_value()) << "no run could be frozen in a copy";
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(first->ExitCode, 0) << first->Err;
        ExpectWholeCopies(c.First);
        if (c.Refused) {
            EXPECT_EQ(second->ExitCode, 2) << second->Err;
            EXPECT_EQ(second->Err, "quenby: another Quenby run is using " + c.Second + "\n");
            EXPECT_FALSE(PathExists(secondLog)) << "a run that did not start wrote its log";
        } else {
            EXPECT_EQ(second->ExitCode, 0) << second->Err;
            ExpectWholeCopies(c.Second);
        }
    }
}

TEST_F(ConcurrentRunsTest, TwoRunsWritingTheSameLogNeverRunAtOnce)
{
    const auto [a, b] = RunTwo({Src, Dir / "dst_a", "/Log:" + Log}, {Src, Dir / "dst_b", "/Log:" + Log});
    ASSERT_FALSE(a.TimedOut || b.TimedOut);
    int ran = 0;
    for (const auto& [result, destination] : {std::pair{a, Dir / "dst_a"}, std::pair{b, Dir / "dst_b"}}) {
        if (result.ExitCode == 2) {
            EXPECT_EQ(result.Err, "quenby: another Quenby run is using " + Log + "\n");
            continue;
        }
        ++ran;
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        ExpectWholeCopies(destination);
    }
    EXPECT_GE(ran, 1);
    // The log is one run's: one header, one summary, whole lines.
    const std::string log = LogText();
    EXPECT_EQ(CountLines(log, "-----------------------------------------------------------", false), 2) << log;
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  ") + SummaryNumber(log, "Files Skipped: "), 203) << log;
    EXPECT_NE(log.find("\r\nElapsed time:  "), std::string::npos);
}

TEST_F(ConcurrentRunsTest, RunFindingItsDestinationOrItsLogTakenDoesNotStart)
{
    // Another run holds the lock (here the test itself, as long as it likes).
    MakeDirs(Dst);
    WriteFile(Log, "the other run's log");
    for (const std::string& taken : {Dst, Log}) {
        SCOPED_TRACE(taken);
        const int fd = ::open(taken.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        const ProcessResult result = RunBackup();
        ::close(fd);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(result.Err, "quenby: another Quenby run is using " + taken + "\n");
        EXPECT_EQ(ReadFile(Log), "the other run's log");
        EXPECT_TRUE(TreeOf(Dst).empty());
    }
    // Once it has let go, the next run goes ahead, and no lock file is left behind.
    const ProcessResult result = RunBackup();
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    ExpectWholeCopies(Dst);
    EXPECT_EQ(TreeOf(Dst).count(".lock"), 0U);
}

} // namespace
} // namespace quenby::test
