// A run stopped by SIGTERM, SIGINT or SIGHUP (a scheduler's stop, Ctrl+C, a closed terminal or ssh
// session) while it copies a large file, and a stop that comes while the program starts.
#include <signal.h>

#include "fake_x_server.h"
#include "scenario.h"

namespace quenby::test {
namespace {

constexpr std::size_t kLarge = 40U << 20;
constexpr long long kRecorded = 1'700'000'000;
constexpr int kFiles = 3 + 300;

class StopTest : public Scenario {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            PutFile(SourceDay("ch1") + "/12000" + std::to_string(i) + "_large.wav", Pattern(kLarge, i), kRecorded);
        }
        // Enough small files that work is left after the stop, wherever the large file was listed.
        for (int i = 0; i < 300; ++i) {
            PutFile(SourceDay("ch1") + "/13" + std::to_string(1000 + i) + ".wav", Pattern(1000, i), kRecorded);
        }
    }
};

const char* SignalName(int signalNumber)
{
    return signalNumber == SIGTERM ? "SIGTERM" : signalNumber == SIGINT ? "SIGINT" : "SIGHUP";
}

TEST_F(StopTest, StopMidCopyEndsWithTheSummarySoFarAndOnlyWholeCopies)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(SignalName(signalNumber));
        const auto fresh = [this] {
            RemoveTree(Dst);
            RemoveTree(Log);
            MakeDirs(DestinationDay("ch1"));
        };
        const auto stop = [signalNumber](Process& run) {
            run.Signal(signalNumber);
            run.Signal(SIGCONT);
        };
        // The signal lands while the run is frozen in the middle of a large copy; its handler sets
        // the job's stop flag itself, before the walk can end, so however busy the machine, the
        // run ends stopped (status 3). The copy under way may still finish, and with it the last
        // entry of the day folder: the checks below hold either way.
        const std::optional<ProcessResult> stopped =
            RunFrozenInCopy(Command({Src, Dst, "/Log:" + Log}), Env(), DestinationDay("ch1"), fresh, stop);
        ASSERT_TRUE(stopped) << "no copy lasted long enough for the stop to land in it";
        const ProcessResult& result = *stopped;
        ASSERT_FALSE(result.TimedOut);

        EXPECT_EQ(result.ExitCode, 3) << result.Err;
        EXPECT_EQ(result.Err, "quenby: the run was stopped before its end\n");
        const std::string log = LogText();
        EXPECT_EQ(CountLines(log, "***Backup cancelled***", false), 1) << log;
        // The note comes before the summary, which follows the closing rule.
        const std::size_t note = log.find("***Backup cancelled***");
        const std::size_t rule = log.rfind("-----------------------------------------------------------");
        EXPECT_LT(note, rule) << log;
        const long copied = SummaryNumber(log, "Files Copied:  ");
        EXPECT_GE(copied, 1) << log;
        EXPECT_LE(copied, kFiles) << log;
        long newLines = 0;
        for (const std::string& line : LogLines(log)) {
            newLines += line.find(" NEW     ") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(newLines, copied);
        EXPECT_EQ(SummaryNumber(log, "Files Skipped: "), 0);
        EXPECT_EQ(SummaryNumber(log, "Dir. Errors:   "), 0);
        EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 0);
        EXPECT_EQ(SummaryNumber(log, "Directories:   "), 2);
        EXPECT_NE(log.find("\r\nElapsed time:  "), std::string::npos);

        // Whatever is at a destination name is a whole copy; nothing half-written is left.
        const FolderComparison comparison = CompareFolders(SourceDay("ch1"), DestinationDay("ch1"));
        long missing = 0;
        for (const std::string& problem : comparison.Problems) {
            if (problem.starts_with("missing: ")) {
                ++missing;
            } else {
                ADD_FAILURE() << problem;
            }
        }
        EXPECT_EQ(missing, kFiles - copied);
        EXPECT_TRUE(comparison.Hidden.empty()) << ::testing::PrintToString(comparison.Hidden);
    }
}

} // namespace
} // namespace quenby::test

namespace quenby::test {
namespace {

// A stop that is there at the program's very first instruction (sent while whoever started it had
// the signal blocked): no run at all, the previous log stays as it was, and the status says so.
TEST_F(StopTest, StopBeforeTheRunBeganEndsWithNoRun)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(SignalName(signalNumber));
        RemoveTree(Dst);
        WriteFile(Log, "the previous run's log\r\n");
        Process run(Command({Src, Dst, "/Log:" + Log}), Env(), SpawnOptions{{signalNumber}, false});
        const ProcessResult result = run.Wait(120'000);
        EXPECT_EQ(result.Signal, 0);
        EXPECT_EQ(result.ExitCode, 2) << result.Err;
        EXPECT_EQ(result.Err, "quenby: stopped before the run began; no run took place\n");
        EXPECT_EQ(ReadFile(Log), "the previous run's log\r\n");
        EXPECT_FALSE(PathExists(Dst));
    }
}

// A stop while the program starts up, caught at a moment of its own: it is testing the display
// that DISPLAY names (an X server that says nothing), before any window exists.
TEST_F(StopTest, StopWhileTheProgramStartsEndsWithNoRun)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(SignalName(signalNumber));
        FakeXServer silent(FakeXServer::Reply::Silent);
        if (silent.Port() <= 6000) {
            GTEST_SKIP() << "the system gave a port below the X ports";
        }
        EnvChanges env = Env();
        env["DISPLAY"] = "127.0.0.1:" + std::to_string(silent.Port() - 6000);
        // The program waits for the display for a few seconds and then runs without it: a test
        // that was not scheduled in that time stops a run that is over, and tries again.
        ProcessResult result;
        for (int attempt = 1; attempt <= 5; ++attempt) {
            RemoveTree(Dst);
            WriteFile(Log, "the previous run's log\r\n");
            Process run(Command({Src, Dst, "/Log:" + Log}), env);
            ASSERT_TRUE(silent.WaitForConnections(attempt, 60'000));
            run.Signal(signalNumber);
            result = run.Wait(120'000);
            if (!(result.Signal == 0 && result.ExitCode == 0 && result.Err.empty())) {
                break;
            }
        }
        EXPECT_EQ(result.Signal, 0);
        EXPECT_EQ(result.ExitCode, 2) << result.Err;
        EXPECT_EQ(result.Err, "quenby: stopped before the run began; no run took place\n");
        EXPECT_EQ(ReadFile(Log), "the previous run's log\r\n");
        EXPECT_FALSE(PathExists(Dst));
    }
}

} // namespace
} // namespace quenby::test
