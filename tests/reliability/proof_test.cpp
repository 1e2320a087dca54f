// The proof a verified backup keeps stays true whatever happens between two runs: a kill at any
// point of a verified run that copies or replaces, a plain run that replaces verified copies, a
// disk that fills up. Every line of a manifest is the SHA-256 of the copy now at its name, and
// after the next completed verified run every copy in the window has its line.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
constexpr int kFiles = 300; // in each of two day folders
constexpr int kKills = 30;

class ProofTest : public Scenario {
protected:
    void SetUp() override { WriteSources(0); }

    std::vector<std::string> Days() const { return {SourceDay("ch1"), SourceDay("ch2", 1)}; }

    // Every recording of both days, its bytes and time set by the round (a later round is newer).
    void WriteSources(int round) const
    {
        for (const std::string& day : Days()) {
            for (int i = 0; i < kFiles; ++i) {
                const std::size_t size = i % 50 == 0 ? 200U << 10 : 2000U + static_cast<std::size_t>(i);
                PutFile(day + "/" + Name(i), Pattern(size, static_cast<unsigned>(round * 7919 + i)),
                        kRecorded + round * 1000 + i);
            }
        }
    }

    static std::string Name(int i) { return std::to_string(100000 + i) + ".wav"; }

    ProcessResult Verified(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args = {Src, Dst, "--maxage=2", "--log", Log, "--verify"};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }

    // Every copy has a line, every line is its copy's as sha256sum reads it, and nothing else.
    void ExpectEveryCopyProven() const
    {
        for (const std::string& source : Days()) {
            const std::string day = Dst + source.substr(Src.size());
            SCOPED_TRACE(day);
            std::set<std::string> copies;
            for (const std::string& name : ListNames(day)) {
                EXPECT_FALSE(IsTemporaryName(name) || name == ".quenby.sha256.tmp") << "left behind: " << name;
                if (name.front() != '.') {
                    copies.insert(name);
                }
            }
            const ProcessResult checked =
                RunProcess({"/bin/sh", "-c", "cd \"$0\" && sha256sum --strict -c .quenby.sha256", day}, {});
            EXPECT_EQ(checked.ExitCode, 0) << checked.Out << checked.Err;
            std::set<std::string> listed;
            std::istringstream lines(checked.Out);
            for (std::string line; std::getline(lines, line);) {
                if (line.ends_with(": OK")) {
                    listed.insert(line.substr(0, line.size() - 4));
                }
            }
            EXPECT_EQ(listed, copies);
        }
        const ProcessResult check = Run({"--check", Dst});
        EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    }

    // Starts a run and kills it (SIGKILL) once its log names `after` copies; false when it ended first.
    bool KillAfterCopies(const std::vector<std::string>& args, int after) const
    {
        // The last run's log would count before this run empties it.
        RemoveTree(Log);
        Process run(Command(args), Env());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string log = PathExists(Log) ? ReadFile(Log) : std::string();
            if (CountCopies(log) >= after) {
                run.Signal(SIGKILL);
                const ProcessResult result = run.Wait(60'000);
                return result.Signal == SIGKILL;
            }
            if (log.find("Elapsed time:") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        run.Wait(60'000);
        return false;
    }

    static int CountCopies(const std::string& log)
    {
        int copies = 0;
        for (std::size_t at = log.find(" NEW"); at != std::string::npos; at = log.find(" NEW", at + 1)) {
            ++copies;
        }
        return copies;
    }
};

TEST_F(ProofTest, KillsAtRandomPointsOfVerifiedRunsLeaveNoLineUntrueAndTheNextRunProvesEveryCopy)
{
    std::mt19937 random(20270101);
    int landed = 0;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Even rounds copy into an empty day, odd ones replace every copy with a newer recording.
        if (round % 2 == 0) {
            RemoveTree(Dst);
        } else {
            WriteSources(round);
        }
        const int after = static_cast<int>(random() % (2 * kFiles));
        if (KillAfterCopies({Src, Dst, "--maxage=2", "--log", Log, "--verify"}, after)) {
            ++landed;
            // The kill came while the run was naming copies: some are named, the rest are not.
            std::size_t named = 0;
            for (const std::string& day : {DestinationDay("ch1"), DestinationDay("ch2", 1)}) {
                named += PathExists(day) ? ListNames(day).size() : 0;
            }
            EXPECT_GT(named, 0U);
        }
        const ProcessResult completing = Verified();
        ASSERT_FALSE(completing.TimedOut);
        EXPECT_EQ(completing.ExitCode, 0) << completing.Err;
        ExpectEveryCopyProven();
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GE(landed, kKills / 2) << "too few kills landed inside a run";
}

TEST_F(ProofTest, APlainRunThatReplacesVerifiedCopiesTakesTheirLinesAway)
{
    ASSERT_EQ(Verified().ExitCode, 0);
    // Recorded again: a plain run copies the newer recordings over the verified copies.
    for (int i = 0; i < kFiles; i += 7) {
        PutFile(SourceDay("ch1") + "/" + Name(i), "recorded again " + std::to_string(i), kRecorded + 5000);
    }
    const ProcessResult plain = Run({Src, Dst, "--maxage=2", "--log", Log});
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), (kFiles + 6) / 7);
    // No line lies about a copy, and the replaced copies have none until a verified run proves them.
    const ProcessResult checked =
        RunProcess({"/bin/sh", "-c", "cd \"$0\" && sha256sum --strict -c .quenby.sha256", DestinationDay("ch1")}, {});
    EXPECT_EQ(checked.ExitCode, 0) << checked.Out << checked.Err;
    EXPECT_EQ(checked.Out.find(Name(0) + ":"), std::string::npos) << checked.Out;
    const ProcessResult check = Run({"--check", Dst});
    EXPECT_EQ(check.Out.find("Differs"), std::string::npos) << check.Out;

    // The next verified run copies nothing and proves the copies that lost their lines.
    const ProcessResult verified = Verified();
    ASSERT_EQ(verified.ExitCode, 0) << verified.Err;
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 0);
    ExpectEveryCopyProven();
}

TEST_F(ProofTest, AfterAFullDiskIsFreedTheNextVerifiedRunGivesEveryCopyItsLine)
{
    auto mount = std::make_unique<TmpfsMount>();
    if (const std::string reason = mount->Mount(Dst, 3U << 20); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const ProcessResult full = Verified();
    ASSERT_FALSE(full.TimedOut);
    EXPECT_EQ(full.ExitCode, 1) << full.Err;
    // Worse than one file, so said first.
    const std::size_t manifest = full.Err.find("cannot write the manifest");
    const std::size_t copy = full.Err.find("cannot copy");
    if (manifest != std::string::npos && copy != std::string::npos) {
        EXPECT_LT(manifest, copy) << full.Err;
    }
    // Space comes back (the logger's own clean-up, a bigger disk): the destination is moved there.
    const std::string moved = Dir / "roomy";
    ASSERT_EQ(RunProcess({"/bin/cp", "-a", Dst + "/.", moved}, {}).ExitCode, 0);
    mount.reset();
    RemoveTree(Dst);
    ASSERT_EQ(::rename(moved.c_str(), Dst.c_str()), 0);
    const ProcessResult freed = Verified();
    ASSERT_EQ(freed.ExitCode, 0) << freed.Err;
    ExpectEveryCopyProven();
}

TEST_F(ProofTest, AManifestLeftUnfinishedByAKillIsRemovedByTheNextRun)
{
    ASSERT_EQ(Verified().ExitCode, 0);
    WriteFile(DestinationDay("ch1") + "/.quenby.sha256.tmp", "half a manif");
    const ProcessResult run = Verified();
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_FALSE(PathExists(DestinationDay("ch1") + "/.quenby.sha256.tmp"));
    EXPECT_EQ(
        CountLines(LogText(), "Removed unfinished manifest " + DestinationDay("ch1") + "/.quenby.sha256.tmp", true), 1);
    ExpectEveryCopyProven();
}

// Bit rot: a copy's bytes changed, its size and time as they were.
void FlipAByte(const std::string& path)
{
    std::string bytes = ReadFile(path);
    const struct stat before = StatOf(path);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    WriteFile(path, bytes);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(ProofTest, RepairCopiesAgainWhatDiffersFromItsSourceOrItsLineAndLeavesTheRest)
{
    ASSERT_EQ(Verified().ExitCode, 0);
    const std::string rotten = DestinationDay("ch1") + "/" + Name(3);
    FlipAByte(rotten);
    // A line that lies about a good copy (a manifest edited, damaged on the disk).
    const std::string manifest = DestinationDay("ch2", 1) + "/.quenby.sha256";
    std::string text = ReadFile(manifest);
    const std::size_t line = text.find(Name(5));
    ASSERT_NE(line, std::string::npos);
    text[line - 3] = text[line - 3] == '0' ? '1' : '0';
    WriteFile(manifest, text);
    ASSERT_EQ(Run({"--check", Dst}).ExitCode, 1);

    // A verified run trusts its lines: it copies nothing and says nothing.
    const ProcessResult verified = Verified();
    EXPECT_EQ(verified.ExitCode, 0) << verified.Err;
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 0);

    for (const char* spelling : {"--repair", "/Repair"}) {
        SCOPED_TRACE(spelling);
        const ProcessResult repaired = Run({Src, Dst, "--maxage=2", "--log", Log, spelling});
        ASSERT_EQ(repaired.ExitCode, 0) << repaired.Err;
        const std::string log = LogText();
        if (std::string(spelling) == "--repair") {
            EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), 2) << log;
            EXPECT_EQ(CountLines(log, "REPAIRED " + Name(3), true), 1) << log;
            EXPECT_EQ(CountLines(log, "REPAIRED " + Name(5), true), 1) << log;
        } else {
            EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), 0) << "repaired already";
        }
        EXPECT_EQ(ReadFile(rotten), ReadFile(SourceDay("ch1") + "/" + Name(3)));
        ExpectEveryCopyProven();
    }
}

TEST_F(ProofTest, AVerifiedRunNamesACopyWithoutALineThatDiffersFromItsSource)
{
    ASSERT_EQ(Verified().ExitCode, 0);
    const std::string day = DestinationDay("ch1");
    RemoveTree(day + "/.quenby.sha256");
    FlipAByte(day + "/" + Name(7));
    const ProcessResult run = Verified();
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_NE(run.Err.find("the copy " + day + "/" + Name(7) + " differs from its source"), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("--repair"), std::string::npos) << run.Err;
    // Every other copy was proven and has its line; the one that differs has none.
    const ProcessResult check = Run({"--check", Dst});
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_NE(check.Out.find("* Unlisted " + day + "/" + Name(7)), std::string::npos) << check.Out;
    EXPECT_EQ(check.Out.find("* Unlisted " + day + "/" + Name(8)), std::string::npos) << check.Out;
}

} // namespace
} // namespace quenby::test
