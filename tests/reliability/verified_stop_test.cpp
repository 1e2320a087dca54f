// Verified runs stopped at random moments, with copies waiting in a batch to be read back: the
// cancel note comes right after the last copy logged and before the summary, every copy logged is
// there with its source's bytes, and no temporary file is left. A hang fails the test.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
constexpr int kRuns = 100;
constexpr int kFiles = 40; // in each day folder
constexpr int kRunLimitMs = 60'000;
constexpr const char* kManifest = ".quenby.sha256";
constexpr std::string_view kNote = "***Backup cancelled***";
constexpr std::string_view kRule = "-----------------------------------------------------------";

// A line of the summary block that closes every log.
bool IsSummaryLine(std::string_view line)
{
    for (const std::string_view label : {"Completed:", "Directories:", "Files Copied:", "Files Skipped:",
                                         "Dir. Errors:", "File Errors:", "Elapsed time:"}) {
        if (line.starts_with(label)) {
            return true;
        }
    }
    return line.empty() || line == kRule;
}

class VerifiedStopTest : public Scenario {
protected:
    void SetUp() override
    {
        for (int channel = 0; channel < 2; ++channel) {
            for (int day = 0; day < 2; ++day) {
                const std::string folder = SourceDay("ch" + std::to_string(channel), day);
                for (int i = 0; i < kFiles; ++i) {
                    const std::size_t size = i % 8 == 0 ? 256U << 10 : 1000U + static_cast<std::size_t>(i * 53);
                    PutFile(folder + "/" + FileName(i),
                            Pattern(size, static_cast<unsigned>(channel * 1000 + day * 100 + i)), kRecorded + i);
                }
            }
        }
    }

    std::string FileName(int i) const { return "1" + std::to_string(10000 + i * 10) + ".wav"; }

    // The destination as a later run may find it: its files gone, some of them gone, or some of
    // them older copies (replaced through a hidden temporary file). Returns how many copies the
    // run has to make at least into each day folder, which are all kept.
    std::map<std::string, int> Disturb(std::mt19937& random) const
    {
        const int how = static_cast<int>(random() % 3);
        std::map<std::string, int> toCopy;
        for (int channel = 0; channel < 2; ++channel) {
            for (int day = 0; day < 2; ++day) {
                const std::string folder = DestinationDay("ch" + std::to_string(channel), day);
                MakeDirs(folder);
                const int always = static_cast<int>(random() % kFiles);
                for (int i = 0; i < kFiles; ++i) {
                    if (how != 0 && i != always && random() % 4 != 0) {
                        continue;
                    }
                    ++toCopy[folder];
                    if (how == 2) {
                        PutFile(folder + "/" + FileName(i), "an earlier copy", kRecorded - 1000);
                    } else {
                        RemoveTree(folder + "/" + FileName(i));
                    }
                }
            }
        }
        return toCopy;
    }

    // Every copy the log names (a folder line, then the entries copied into it) is there with its
    // source's bytes.
    void ExpectLoggedCopiesThere(const std::string& log) const
    {
        std::string folder;
        for (const std::string& line : LogLines(log)) {
            if (line.size() < 9 || line[2] != ':' || line[5] != ':' || line[8] != ' ') {
                continue;
            }
            const std::string text = line.substr(9);
            if (text.starts_with(Dst) && text.ends_with("/")) {
                folder = text.substr(Dst.size());
                continue;
            }
            for (const std::string_view outcome : {"NEW     ", "NEWER   "}) {
                if (text.starts_with(outcome)) {
                    const std::string path = folder + text.substr(outcome.size());
                    EXPECT_TRUE(PathExists(Dst + path)) << path << "\n" << log;
                    if (PathExists(Dst + path)) {
                        EXPECT_EQ(ReadFile(Dst + path), ReadFile(Src + path)) << path;
                    }
                }
            }
        }
    }
};

TEST_F(VerifiedStopTest, StopsAtRandomMomentsEndWithTheNoteAfterTheLastCopyLogged)
{
    const unsigned seed = static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
    std::cout << "seed " << seed << "\n";
    std::mt19937 random(seed);
    int stopped = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
        const std::map<std::string, int> toCopy = Disturb(random);
        RemoveTree(Log);
        EnvChanges env = Env();
        const bool hiddenNames = random() % 2 == 0;
        if (hiddenNames) {
            // No unnamed files: every copy waits for its read-back under a hidden name.
            env["LD_PRELOAD"] = QUENBY_TMPFILE_SHIM;
            env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
        }
        // The stop lands at a point of the run's own: while the copies of a batch are made (the
        // nth hidden file of a day folder made), or while they are named (its nth name), or once
        // the run has a log, after a random pause.
        auto watched = toCopy.begin();
        std::advance(watched, static_cast<long>(random() % toCopy.size()));
        const int nth = 1 + static_cast<int>(random() % static_cast<unsigned>(watched->second));
        const int moment = static_cast<int>(random() % 3);
        FolderWatch watch(watched->first);
        Process process(Command({Src, Dst, "/Maxage:2", "/Log:" + Log, "--verify"}), env);
        if (moment == 2 || (moment == 0 && !hiddenNames)) {
            for (int waited = 0; waited < 10'000 && !PathExists(Log); ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 100'000));
        } else {
            // A run that ends first is found ended by the signal.
            watch.WaitFor(
                [moment](const std::string& name) {
                    return moment == 0 ? IsTemporaryName(name) : !name.starts_with(".");
                },
                nth, kRunLimitMs);
        }
        process.Signal(SIGTERM);
        const ProcessResult result = process.Wait(kRunLimitMs);
        ASSERT_FALSE(result.TimedOut) << "the run hung";
        // A stop before the run began (2) or after its end (0).
        ASSERT_TRUE(result.ExitCode == 3 || result.ExitCode == 0 || result.ExitCode == 2)
            << result.ExitCode << " signal " << result.Signal << " " << result.Err;
        const std::string log = PathExists(Log) ? LogText() : std::string();
        const std::vector<std::string> lines = LogLines(log);
        if (result.ExitCode == 3) {
            ++stopped;
            EXPECT_EQ(CountLines(log, std::string(kNote), false), 1) << log;
            // Nothing but the closing rule and the summary after the note; a stop felt while the
            // header is written has its note after the header line it interrupted.
            const auto note = std::find(lines.begin(), lines.end(), kNote);
            const auto started = std::find_if(
                note, lines.end(), [](const std::string& line) { return line.starts_with("Started:     "); });
            const auto stray =
                std::find_if_not(started == lines.end() ? note : started + 1, lines.end(),
                                 [](const std::string& line) { return line == kNote || IsSummaryLine(line); });
            EXPECT_TRUE(stray == lines.end()) << "after the cancel note: " << *stray << "\n" << log;
            EXPECT_NE(log.find("\r\nElapsed time:  "), std::string::npos) << log;
        } else if (result.ExitCode == 0) {
            EXPECT_EQ(CountLines(log, std::string(kNote), false), 0) << log;
        }
        if (result.ExitCode != 2) {
            EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 0) << log;
            ExpectLoggedCopiesThere(log);
        }
        // Whatever carries a name is a whole copy or the earlier one; no temporary file is left.
        for (const std::string& path : PathExists(Dst) ? TreeOf(Dst) : std::set<std::string>{}) {
            if (path.back() == '/') {
                continue;
            }
            const std::size_t slash = path.rfind('/');
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            if (name.starts_with(".")) {
                EXPECT_EQ(name, kManifest) << path;
                continue;
            }
            const std::string bytes = ReadFile(Dst + "/" + path);
            EXPECT_TRUE(bytes == ReadFile(Src + "/" + path) || bytes == "an earlier copy") << path;
        }
    }
    std::cout << stopped << " of " << kRuns << " runs ended stopped\n";

    // The runs after them finish the backup, and every manifest proves what it lists.
    const ProcessResult last = Run({Src, Dst, "/Maxage:2", "/Log:" + Log, "--verify"});
    EXPECT_EQ(last.ExitCode, 0) << last.Err;
    for (int channel = 0; channel < 2; ++channel) {
        for (int day = 0; day < 2; ++day) {
            const std::string name = "ch" + std::to_string(channel);
            const FolderComparison comparison = CompareFolders(SourceDay(name, day), DestinationDay(name, day));
            EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
            EXPECT_EQ(comparison.Hidden, std::vector<std::string>{kManifest});
        }
    }
    const ProcessResult checked = Run({"--check", Dst});
    EXPECT_EQ(checked.ExitCode, 0) << checked.Out << checked.Err;
}

} // namespace
} // namespace quenby::test
