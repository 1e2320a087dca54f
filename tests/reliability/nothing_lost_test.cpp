// What a run that was ended early leaves, and names that try to forge lines: the next run makes
// the backup whole again, and nothing a name holds can pass for a line or turn a line around.
#include <signal.h>

#include <ctime>
#include <string>
#include <vector>

#include "scenario.h"

namespace quenby::test {
namespace {

using NothingLostTest = Scenario;

TEST_F(NothingLostTest, CompanionOfAPairInterruptedBetweenItsFilesIsCopiedByTheNextRun)
{
    // A run ended after it replaced the recording and before its companion: the recording's copy
    // is up to date, the companion's is the older one.
    const long long now = std::time(nullptr);
    const std::string source = SourceDay("CH1") + "/120000_a";
    const std::string copy = DestinationDay("CH1") + "/120000_a";
    PutFile(copy + ".wav", "old", now - 2 * 86'400);
    PutFile(copy + ".xml", "oldxml", now - 2 * 86'400);
    PutFile(source + ".wav", "new", now - 3600);
    PutFile(source + ".xml", "newxml", now - 3600);
    PutFile(copy + ".wav", "new", now - 3600);
    // A pair of another channel whose copies are both up to date: its companion is passed over
    // without a line.
    PutFile(SourceDay("CH2") + "/120100_b.wav", "b", now - 3600);
    PutFile(SourceDay("CH2") + "/120100_b.xml", "bxml", now - 3600);
    PutFile(DestinationDay("CH2") + "/120100_b.wav", "b", now - 3600);
    PutFile(DestinationDay("CH2") + "/120100_b.xml", "bxml", now - 3600);

    const ProcessResult result = RunBackup();
    ASSERT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(ReadFile(copy + ".xml"), "newxml");
    const std::string log = LogText();
    EXPECT_EQ(CountLines(log, "NEWER   120000_a.xml", true), 1) << log;
    EXPECT_EQ(CountLines(log, "Skipped 120000_a.wav", true), 1) << log;
    EXPECT_EQ(CountLines(log, "Skipped 120100_b.wav", true), 1) << log;
    EXPECT_EQ(log.find("120100_b.xml"), std::string::npos) << log;
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), 1);
    EXPECT_EQ(SummaryNumber(log, "Files Skipped: "), 2);
}

TEST_F(NothingLostTest, LineBreaksControlsAndDirectionMarksInNamesShowAsQuestionMarks)
{
    struct NameCase {
        std::string Name;
        std::string Shown;
    };
    const NameCase cases[] = {
        {"120000_a\xc2\x85"
         "00:00:00 NEW     forged.wav",
         "120000_a?00:00:00 NEW     forged.wav"},
        {"120001\xe2\x80\xa8line.wav", "120001?line.wav"},
        {"120002\xe2\x80\xa9para.wav", "120002?para.wav"},
        {"120003\xc2\x9b[2Jcsi.wav", "120003?[2Jcsi.wav"},
        {"120004\xc2\x80\xc2\x9f.wav", "120004??.wav"},
        {"120005\xe2\x80\xaevaw.exe", "120005?vaw.exe"},
        {"120006\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad.wav", "120006????.wav"},
        {"120007\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9.wav", "120007????.wav"},
    };
    for (const NameCase& c : cases) {
        PutFile(SourceDay("CH1") + "/" + c.Name, "audio", 1'700'000'000);
    }
    // A copy that fails names its file on standard error too.
    const std::string blocked = "120008\xc2\x85\xe2\x80\xae"
                                "blocked.wav";
    PutFile(SourceDay("CH1") + "/" + blocked, "audio", 1'700'000'000);
    MakeDirs(DestinationDay("CH1") + "/" + blocked);

    const ProcessResult result = RunBackup();
    ASSERT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    const std::string log = LogText();
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.Shown);
        EXPECT_EQ(ReadFile(DestinationDay("CH1") + "/" + c.Name), "audio");
        EXPECT_EQ(CountLines(log, "NEW     " + c.Shown, true), 1) << log;
    }
    EXPECT_NE(result.Err.find("120008??blocked.wav"), std::string::npos) << result.Err;
    for (const std::string raw : {"\xc2\x85", "\xc2\x80", "\xc2\x9b", "\xc2\x9f", "\xe2\x80\xa8", "\xe2\x80\xa9",
                                  "\xe2\x80\xaa", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa9"}) {
        EXPECT_EQ(log.find(raw), std::string::npos);
        EXPECT_EQ(result.Err.find(raw), std::string::npos);
    }
}

TEST_F(NothingLostTest, UnfinishedCopiesOfAKilledRunAreRemovedByTheNextRunThatListsTheirFolder)
{
    // A file system without unnamed files: every copy is written under a hidden name first.
    EnvChanges env = Env();
    env["LD_PRELOAD"] = QUENBY_TMPFILE_SHIM;
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    constexpr std::size_t kLarge = 40U << 20;
    for (int i = 0; i < 3; ++i) {
        PutFile(SourceDay("ch1") + "/12000" + std::to_string(i) + "_large.wav", Pattern(kLarge, i), 1'700'000'000 + i,
                0);
    }
    MakeDirs(DestinationDay("ch1"));
    const auto again = [this] {
        for (int i = 0; i < 3; ++i) {
            RemoveTree(DestinationDay("ch1") + "/12000" + std::to_string(i) + "_large.wav");
        }
    };
    const auto killed = RunFrozenInCopy(Command({Src, Dst, "/Log:" + Log}), env, DestinationDay("ch1"), again,
                                        [](Process& run) { run.Signal(SIGKILL); });
    ASSERT_TRUE(killed) << "no copy lasted long enough for the kill to land in it";
    std::vector<std::string> leftovers;
    for (const std::string& name : ListNames(DestinationDay("ch1"))) {
        if (name.front() == '.') {
            EXPECT_TRUE(IsTemporaryName(name)) << name;
            leftovers.push_back(name);
        }
    }
    ASSERT_FALSE(leftovers.empty()) << "the kill left no unfinished copy";

    const ProcessResult next = RunProcess(Command({Src, Dst, "/Log:" + Log}), env, 120'000);
    ASSERT_FALSE(next.TimedOut);
    EXPECT_EQ(next.ExitCode, 0) << next.Err;
    const std::string log = LogText();
    for (const std::string& name : leftovers) {
        EXPECT_EQ(CountLines(log, "Removed unfinished copy " + DestinationDay("ch1") + "/" + name, true), 1) << log;
    }
    EXPECT_EQ(SummaryNumber(log, "Dir. Errors:   "), 0);
    EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 0);
    const FolderComparison comparison = CompareFolders(SourceDay("ch1"), DestinationDay("ch1"));
    EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
    EXPECT_TRUE(comparison.Hidden.empty()) << ::testing::PrintToString(comparison.Hidden);
}

} // namespace
} // namespace quenby::test
