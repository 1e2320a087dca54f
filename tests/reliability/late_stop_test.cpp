// Thousands of short runs stopped near their end, when the run may already be writing its summary:
// the status and the log's note always agree (a stopped run ends with 3 and its note before the
// summary; one that ends with 0 has no note), and no run ends by the signal itself.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
constexpr int kFiles = 40;
constexpr std::string_view kNote = "***Backup cancelled***";

int LateStopRuns()
{
    // The sanitized passes set a fifth of the soak's runs; this loop follows them.
    const char* runs = std::getenv("QUENBY_SOAK_RUNS");
    return runs != nullptr && std::atoi(runs) > 0 ? 7 * std::atoi(runs) : 2000;
}

class LateStopTest : public Scenario {
protected:
    void SetUp() override
    {
        for (int i = 0; i < kFiles; ++i) {
            PutFile(SourceDay("ch1") + "/1" + std::to_string(20000 + i) + ".wav", Pattern(3000, i), kRecorded + i);
        }
    }

    double Seconds(const std::vector<std::string>& args)
    {
        RemoveTree(Dst);
        const ProcessResult result = Run(args);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        return result.Seconds;
    }
};

TEST_F(LateStopTest, AStopNearTheEndGivesAStatusAndANoteThatAgree)
{
    const std::vector<std::string> args = {Src, Dst, "--log", Log};
    // How long a run takes here, so that the stops land around its end on any machine.
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        times.push_back(Seconds(args));
    }
    std::sort(times.begin(), times.end());
    const double typical = times[times.size() / 2];
    std::mt19937 random(20270102);
    std::uniform_real_distribution<double> when(0.6 * typical, 1.1 * typical);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int stopped = 0;
    int completed = 0;
    const int runs = LateStopRuns();
    for (int run = 0; run < runs && !HasFailure(); ++run) {
        RemoveTree(Dst);
        const auto started = std::chrono::steady_clock::now();
        Process process(Command(args), Env());
        const auto stopAt = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(when(random)));
        // Not before the program's own code holds the signals (a slow start under a sanitizer):
        // what comes earlier meets the system's default action, before anything of the program runs.
        for (int waited = 0; waited < 10'000 && !process.HoldsOrCatches(SIGTERM); ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_until(stopAt);
        process.Signal(signals[run % 3]);
        const ProcessResult result = process.Wait(60'000);
        ASSERT_FALSE(result.TimedOut) << "run " << run << " hung";
        ASSERT_EQ(result.Signal, 0) << "run " << run << " ended by the signal itself";
        if (result.ExitCode == 2) {
            // A machine slow to start the program (a sanitizer, a loaded CI): no run at all, and
            // the earlier log stays as it was.
            EXPECT_EQ(result.Err, "quenby: stopped before the run began; no run took place\n") << "run " << run;
            continue;
        }
        const std::vector<std::string> lines = LogLines(LogText());
        const auto note = std::find(lines.begin(), lines.end(), kNote);
        const auto summary = std::find_if(lines.begin(), lines.end(),
                                          [](const std::string& line) { return line.starts_with("Completed:"); });
        ASSERT_NE(summary, lines.end()) << "run " << run << ": no summary\n" << LogText();
        if (result.ExitCode == 3) {
            ++stopped;
            ASSERT_NE(note, lines.end()) << "run " << run << ": stopped without its note\n" << LogText();
            EXPECT_LT(note, summary) << "run " << run << ": the note inside the summary\n" << LogText();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), kNote), 1) << LogText();
        } else {
            ++completed;
            ASSERT_EQ(result.ExitCode, 0) << "run " << run << "\n" << result.Err;
            ASSERT_EQ(note, lines.end()) << "run " << run << ": status 0 with the note\n" << LogText();
        }
    }
    // Both ends were met often enough for the loop to mean something.
    EXPECT_GE(stopped, runs / 50);
    EXPECT_GE(completed, runs / 50);
}

} // namespace
} // namespace quenby::test
