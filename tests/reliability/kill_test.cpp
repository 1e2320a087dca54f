// A run killed outright (SIGKILL: power cut, out-of-memory killer, a scheduler's hard timeout) in
// the middle of copying a large recording, then run again.
#include <signal.h>

#include <string>
#include <vector>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr std::size_t kLarge = 40U << 20;
// A day before the run, so no copy is of a file still being written.
constexpr long long kRecorded = 1'700'000'000;

class KillTest : public Scenario {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            PutFile(SourceDay("ch1") + "/12000" + std::to_string(i) + "_large.wav", Pattern(kLarge, i), kRecorded + i,
                    250'000'000);
        }
        for (int i = 0; i < 20; ++i) {
            PutFile(SourceDay("ch1") + "/13" + std::to_string(1000 + i) + ".wav", Pattern(1000 + i, 100 + i), kRecorded,
                    0);
        }
        MakeDirs(DestinationDay("ch1"));
    }

    // Kills a run in the middle of a copy; false when no run could be caught so. A try that ends
    // before the kill lands has copied everything: the large copies go again for the next try.
    bool KillInCopy()
    {
        const auto again = [this] {
            if (CompareFolders(SourceDay("ch1"), DestinationDay("ch1")).Problems.empty()) {
                for (int i = 0; i < 3; ++i) {
                    RemoveTree(DestinationDay("ch1") + "/12000" + std::to_string(i) + "_large.wav");
                }
            }
        };
        const auto result = RunFrozenInCopy(Command({Src, Dst, "/Log:" + Log}), Env(), DestinationDay("ch1"), again,
                                            [](Process& run) { run.Signal(SIGKILL); });
        if (!result) {
            return false;
        }
        EXPECT_EQ(result->Signal, SIGKILL) << result->Err;
        return true;
    }

    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> hidden;
        for (const std::string& name : ListNames(DestinationDay("ch1"))) {
            if (name.front() == '.') {
                hidden.push_back(name);
            }
        }
        return hidden;
    }
};

TEST_F(KillTest, KilledTwiceMidCopyThenRunAgainLeavesAnExactCopy)
{
    ASSERT_TRUE(KillInCopy()) << "no copy lasted long enough for the kill to land in it";
    // A new copy is unnamed until it is complete: the kill leaves no trace of it, and every name
    // in the destination is a complete copy.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    for (const std::string& name : ListNames(DestinationDay("ch1"))) {
        EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/" + name), ReadFile(SourceDay("ch1") + "/" + name))
            << name << " is not a complete copy after the kill";
    }

    ASSERT_TRUE(KillInCopy()) << "no copy of the second run lasted long enough for the kill to land in it";

    const ProcessResult last = RunBackup();
    ASSERT_FALSE(last.TimedOut);
    EXPECT_EQ(last.ExitCode, 0) << last.Err;
    EXPECT_EQ(last.Err, "");
    const FolderComparison comparison = CompareFolders(SourceDay("ch1"), DestinationDay("ch1"));
    EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
    EXPECT_EQ(comparison.Hidden, std::vector<std::string>{});

    const std::string log = LogText();
    EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 0);
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  ") + SummaryNumber(log, "Files Skipped: "), 23) << log;
}

TEST_F(KillTest, KilledWhileReplacingEarlierCopiesKeepsThemWhole)
{
    // Earlier copies of the large recordings, older than their sources: each is replaced.
    const auto earlier = [this] {
        for (int i = 0; i < 3; ++i) {
            const std::string name = "/12000" + std::to_string(i) + "_large.wav";
            RemoveTree(DestinationDay("ch1") + name);
            PutFile(DestinationDay("ch1") + name, "an earlier copy " + std::to_string(i), kRecorded - 100);
        }
    };
    const auto result = RunFrozenInCopy(Command({Src, Dst, "/Log:" + Log}), Env(), DestinationDay("ch1"), earlier,
                                        [](Process& run) { run.Signal(SIGKILL); });
    ASSERT_TRUE(result) << "no copy lasted long enough for the kill to land in it";
    EXPECT_EQ(result->Signal, SIGKILL) << result->Err;
    // What the kill leaves: the hidden temporary file of each copy it was making, and under every
    // name either the earlier copy or the complete new one.
    const std::vector<std::string> leftovers = Leftovers();
    EXPECT_GE(leftovers.size(), 1U);
    for (const std::string& name : leftovers) {
        EXPECT_TRUE(IsTemporaryName(name)) << name;
    }
    for (int i = 0; i < 3; ++i) {
        const std::string name = "/12000" + std::to_string(i) + "_large.wav";
        const std::string copy = ReadFile(DestinationDay("ch1") + name);
        EXPECT_TRUE(copy == "an earlier copy " + std::to_string(i) || copy == ReadFile(SourceDay("ch1") + name))
            << name;
    }

    const ProcessResult last = RunBackup();
    EXPECT_EQ(last.ExitCode, 0) << last.Err;
    const FolderComparison comparison = CompareFolders(SourceDay("ch1"), DestinationDay("ch1"));
    EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
    // The next run removes the unfinished copies the kill left.
    for (const std::string& name : comparison.Hidden) {
        EXPECT_TRUE(IsTemporaryName(name)) << name;
    }
    EXPECT_TRUE(comparison.Hidden.empty()) << ::testing::PrintToString(comparison.Hidden);
}

} // namespace
} // namespace quenby::test
