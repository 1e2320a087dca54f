// A run killed outright (SIGKILL: power cut, out-of-memory killer, a scheduler's hard timeout) in
// the middle of copying a large recording, then run again.
#include <signal.h>

#include <iostream>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr std::size_t kLarge = 40U << 20;
// A day before the run, so no copy is of a file still being written.
constexpr long long kRecorded = 1'700'000'000;
// Copies run side by side on up to four copying threads and the job's own.
constexpr std::size_t kMostCopiesAtOnce = 5;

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
        // Watched from the start, so the kill lands while a temporary file is being filled.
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
    // The kill landed inside a copy: its temporary file is there (with those of copies running
    // beside it), its destination name is not.
    ASSERT_GE(Leftovers().size(), 1U);
    ASSERT_LE(Leftovers().size(), kMostCopiesAtOnce);
    for (const std::string& name : ListNames(DestinationDay("ch1"))) {
        EXPECT_TRUE(name.front() == '.' ||
                    ReadFile(DestinationDay("ch1") + "/" + name) == ReadFile(SourceDay("ch1") + "/" + name))
            << name << " is not a complete copy after the kill";
    }

    ASSERT_TRUE(KillInCopy()) << "no copy of the second run lasted long enough for the kill to land in it";

    const ProcessResult last = RunBackup();
    ASSERT_FALSE(last.TimedOut);
    EXPECT_EQ(last.ExitCode, 0) << last.Err;
    EXPECT_EQ(last.Err, "");
    const FolderComparison comparison = CompareFolders(SourceDay("ch1"), DestinationDay("ch1"));
    EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
    // What the kills leave: the hidden temporary file each was filling, never a visible name.
    for (const std::string& name : comparison.Hidden) {
        EXPECT_TRUE(IsTemporaryName(name)) << name;
    }
    EXPECT_LE(comparison.Hidden.size(), 2 * kMostCopiesAtOnce);
    std::cout << "hidden leftovers after two kills: " << comparison.Hidden.size() << "\n";
    RecordProperty("leftovers", static_cast<int>(comparison.Hidden.size()));

    const std::string log = LogText();
    EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 0);
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  ") + SummaryNumber(log, "Files Skipped: "), 23) << log;
}

} // namespace
} // namespace quenby::test
