// A run stopped by SIGTERM or SIGINT (a scheduler's stop, Ctrl+C) while it copies a large file.
#include <signal.h>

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

TEST_F(StopTest, StopMidCopyEndsWithTheSummarySoFarAndOnlyWholeCopies)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGINT");
        const auto fresh = [this] {
            RemoveTree(Dst);
            RemoveTree(Log);
            MakeDirs(DestinationDay("ch1"));
        };
        const auto stop = [signalNumber](Process& run) {
            run.Signal(signalNumber);
            run.Signal(SIGCONT);
        };
        // On a busy machine the run may end before its main thread has handled the signal; that
        // run completed, and the stop is tried again.
        std::optional<ProcessResult> stopped;
        for (int attempt = 0; attempt < 5 && (!stopped || stopped->ExitCode == 0); ++attempt) {
            stopped = RunFrozenInCopy(Command({Src, Dst, "/Log:" + Log}), Env(), DestinationDay("ch1"), fresh, stop);
            ASSERT_TRUE(stopped) << "no copy lasted long enough for the stop to land in it";
        }
        const ProcessResult& result = *stopped;
        ASSERT_FALSE(result.TimedOut);

        EXPECT_EQ(result.ExitCode, 3) << result.Err;
        EXPECT_EQ(result.Err, "quenby: the run was stopped before its end\n");
        const std::string log = LogText();
        EXPECT_EQ(CountLines(log, "***Backup cancelled***", false), 1) << log;
        const long copied = SummaryNumber(log, "Files Copied:  ");
        EXPECT_GE(copied, 1) << log;
        EXPECT_LT(copied, kFiles) << "the run was not stopped";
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
