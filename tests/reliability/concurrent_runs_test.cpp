// Two runs at once, as overlapping scheduler entries start them: on the same destination, or
// writing the same log file.
#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;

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

TEST_F(ConcurrentRunsTest, TwoRunsIntoTheSameDestinationLeaveWholeCopiesOnly)
{
    const auto [a, b] = RunTwo({Src, Dst, "/Log:" + Dir / "a.log"}, {Src, Dst, "/Log:" + Dir / "b.log"});
    ASSERT_FALSE(a.TimedOut || b.TimedOut);
    EXPECT_EQ(a.ExitCode, 0) << a.Err;
    EXPECT_EQ(b.ExitCode, 0) << b.Err;
    ExpectWholeCopies(Dst);
    // Each file was copied by one run or both, and the other found it in place.
    for (const std::string& log : {ReadFile(Dir / "a.log"), ReadFile(Dir / "b.log")}) {
        EXPECT_EQ(SummaryNumber(log, "Files Copied:  ") + SummaryNumber(log, "Files Skipped: "), 203) << log;
        EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 0);
    }
}

TEST_F(ConcurrentRunsTest, TwoRunsWritingTheSameLogKeepTheirLinesWhole)
{
    const auto [a, b] = RunTwo({Src, Dir / "dst_a", "/Log:" + Log}, {Src, Dir / "dst_b", "/Log:" + Log});
    ASSERT_FALSE(a.TimedOut || b.TimedOut);
    EXPECT_EQ(a.ExitCode, 0) << a.Err;
    EXPECT_EQ(b.ExitCode, 0) << b.Err;
    ExpectWholeCopies(Dir / "dst_a");
    ExpectWholeCopies(Dir / "dst_b");
    // Each run starts the log afresh, so it holds what both wrote after the later start: batches
    // of whole lines, one run's after the other's, and the later run's summary.
    const std::string log = LogText();
    EXPECT_GE(CountLines(log, "-----------------------------------------------------------", false), 2) << log;
    EXPECT_NE(log.find("\r\nElapsed time:  "), std::string::npos);
    for (const std::string& line : LogLines(log)) {
        const bool timed = line.size() > 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ';
        if (!timed) {
            continue;
        }
        const std::string text = line.substr(9);
        const bool known = text.starts_with(Dir / "dst_a/") || text.starts_with(Dir / "dst_b/") ||
                           text.starts_with("NEW     ") || text.starts_with("Skipped ");
        EXPECT_TRUE(known) << "torn line: " << line;
        // Another line's time prefix inside this one would show a batch written into another.
        EXPECT_EQ(text.find(':'), std::string::npos) << "torn line: " << line;
    }
}

} // namespace
} // namespace quenby::test
