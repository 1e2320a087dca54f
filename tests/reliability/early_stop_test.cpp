// Thousands of runs of the built program, each sent a stop (SIGTERM, SIGINT or SIGHUP) at a random
// moment of its first ten milliseconds: whenever it lands, the program ends with its own status
// (2: no run took place, or 3: stopped), never by the signal. The moments count from the start of
// the libraries' own start-up code, which a preloaded library marks on standard error: before it
// come the system's loader and the program's very first code, after it the static objects of the
// libraries and of the program, and main. (A stop while the loader works reaches no code of the
// program: that is the system's to handle.)
#include <signal.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr int kRunLimitMs = 60'000;
constexpr const char* kLibrariesStart = "quenby-test: the libraries start\n";
constexpr int kLatestStopUs = 10'000;

// Parameters the program warns about, more than a pipe holds: while the test does not read its
// standard error, the program waits there in its first moments and cannot end before the stop.
std::vector<std::string> ManyIgnored()
{
    std::vector<std::string> params;
    for (int i = 0; i < 1000; ++i) {
        params.push_back("/Unknown" + std::to_string(i) + std::string(60, 'x'));
    }
    return params;
}

class EarlyStopTest : public Scenario {};

TEST_F(EarlyStopTest, AStopInTheFirstMillisecondsEndsWithTheProgramsOwnStatus)
{
    const unsigned seed = static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
    std::cout << "seed " << seed << "\n";
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, kLatestStopUs - 1);
    const int stops[] = {SIGTERM, SIGINT, SIGHUP};
    std::vector<std::string> args{Src, Dst};
    for (std::string& param : ManyIgnored()) {
        args.push_back(std::move(param));
    }
    EnvChanges env = Env();
    env["LD_PRELOAD"] = QUENBY_START_MARKER_SHIM;
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    const int runs = SoakRuns(2000);
    int ended[4] = {};
    int killed = 0;
    for (int run = 0; run < runs; ++run) {
        const int signalNumber = stops[random() % 3];
        const int at = moment(random);
        SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed) + ", signal " +
                     std::to_string(signalNumber) + " at " + std::to_string(at) + " us");
        Process program(Command(args), env);
        ASSERT_TRUE(program.WaitForErr(kLibrariesStart, kRunLimitMs)) << "no mark of the libraries' start";
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        program.Signal(signalNumber);
        const ProcessResult result = program.Wait(kRunLimitMs);
        ASSERT_FALSE(result.TimedOut) << "the program hung";
        if (result.Signal != 0) {
            // Counted, so that the figure says how often: the first few are named.
            if (++killed <= 5) {
                ADD_FAILURE() << "ended by the signal";
            }
            continue;
        }
        ASSERT_TRUE(result.ExitCode == 2 || result.ExitCode == 3) << result.ExitCode;
        ++ended[result.ExitCode];
        if (result.ExitCode == 2) {
            ASSERT_NE(result.Err.find("quenby: stopped before the run began; no run took place\n"), std::string::npos)
                << result.Err.substr(result.Err.size() - std::min<std::size_t>(result.Err.size(), 300));
            ASSERT_FALSE(PathExists(Dst));
        }
    }
    std::cout << runs << " runs stopped: " << ended[2] << " before their run began, " << ended[3] << " during it, "
              << killed << " ended by the signal\n";
    EXPECT_EQ(killed, 0);
}

} // namespace
} // namespace quenby::test
