// Hundreds of runs of the built program with two look-up helpers, a third of them stopped at a
// random moment: every run must end within its time limit, with a true status, a whole summary
// and only whole copies. A hang fails the test instead of holding CI.
#include <signal.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
constexpr int kRunLimitMs = 60'000;

class SoakTest : public Scenario {
protected:
    void SetUp() override
    {
        for (int channel = 0; channel < 3; ++channel) {
            for (int day = 0; day < 2; ++day) {
                const std::string folder = SourceDay("ch" + std::to_string(channel), day);
                for (int i = 0; i < 12; ++i) {
                    const std::string stamp = "1" + std::to_string(10000 + i * 100);
                    const std::size_t size =
                        i == 0 ? 4U << 20 : (i == 1 ? 1U << 20 : 2000U + static_cast<std::size_t>(i * 37));
                    PutFile(folder + "/" + stamp + "_rec.wav", Pattern(size, channel * 100 + i), kRecorded + i);
                    PutFile(folder + "/" + stamp + "_rec.xml", "<call n='" + std::to_string(i) + "'/>", kRecorded + i);
                }
            }
        }
    }

    // Sets the destination up as a later run may find it: empty, in part, or complete.
    void Disturb(std::mt19937& random)
    {
        switch (random() % 3) {
        case 0:
            RemoveTree(Dst);
            break;
        case 1:
            for (const std::string& path : PathExists(Dst) ? TreeOf(Dst) : std::set<std::string>{}) {
                if (path.back() != '/' && random() % 4 == 0) {
                    RemoveTree(Dst + "/" + path);
                }
            }
            break;
        default:
            break;
        }
    }
};

TEST_F(SoakTest, ManyRunsWithRandomStopsNeverHangAndLeaveOnlyWholeCopies)
{
    const unsigned seed = static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
    std::cout << "seed " << seed << "\n";
    std::mt19937 random(seed);
    EnvChanges env = Env();
    env["QUENBY_LOOKUP_THREADS"] = "2";
    const int runs = SoakRuns(300);
    int stopped = 0;
    int stopsTried = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
        Disturb(random);
        RemoveTree(Log);
        const bool stop = random() % 3 == 0;
        stopsTried += stop ? 1 : 0;
        Process process(Command({Src, Dst, "/Maxage:2", "/Log:" + Log}), env);
        if (stop) {
            // Half of the stops land anywhere once the program catches them, the others once the
            // run is under way. (A signal before the program has even started its own code is the
            // system's to handle.)
            for (int waited = 0; waited < 10'000 && !process.Catches(SIGTERM); ++waited) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (random() % 2 == 0) {
                for (int waited = 0; waited < 10'000 && !PathExists(Log); ++waited) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 10'000));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 100'000));
            }
            process.Signal(SIGTERM);
        }
        const ProcessResult result = process.Wait(kRunLimitMs);
        ASSERT_FALSE(result.TimedOut) << "the run hung";
        const std::string log = LogText();
        const int notes = CountLines(log, "***Backup cancelled***", false);
        if (result.ExitCode == 3) {
            ++stopped;
            EXPECT_EQ(result.Err, "quenby: the run was stopped before its end\n");
            EXPECT_EQ(notes, 1) << log;
        } else {
            // A stop that came too early for the run or after its end.
            ASSERT_TRUE(result.ExitCode == 0 || (stop && result.ExitCode == 2))
                << result.ExitCode << " signal " << result.Signal << " " << result.Err;
            EXPECT_EQ(notes, 0) << log;
        }
        if (result.ExitCode != 2) {
            EXPECT_NE(log.find("\r\nElapsed time:  "), std::string::npos) << log;
            EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 0) << log;
        }
        // Whatever carries a name is a whole copy; nothing hidden is left after a graceful stop.
        for (const std::string& path : PathExists(Dst) ? TreeOf(Dst) : std::set<std::string>{}) {
            if (path.back() == '/') {
                continue;
            }
            EXPECT_EQ(path.find("/."), std::string::npos) << path;
            EXPECT_EQ(ReadFile(Dst + "/" + path), ReadFile(Src + "/" + path)) << path;
        }
    }
    std::cout << stopsTried << " of " << runs << " runs were sent a stop; " << stopped << " of them ended stopped\n";

    const ProcessResult last = RunBackup();
    EXPECT_EQ(last.ExitCode, 0) << last.Err;
    for (int channel = 0; channel < 3; ++channel) {
        for (int day = 0; day < 2; ++day) {
            const std::string name = "ch" + std::to_string(channel);
            const FolderComparison comparison = CompareFolders(SourceDay(name, day), DestinationDay(name, day));
            EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
            EXPECT_TRUE(comparison.Hidden.empty()) << ::testing::PrintToString(comparison.Hidden);
        }
    }
}

} // namespace
} // namespace quenby::test
