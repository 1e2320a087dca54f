// The program under a limit on its threads (ulimit -u, a systemd unit's TasksMax=): it copies with
// the threads it gets, on its own thread alone if need be, and never hangs.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
#if defined(__SANITIZE_THREAD__)
constexpr int kRuntimeThreads = 1; // ThreadSanitizer's own background thread counts against the limit
#else
constexpr int kRuntimeThreads = 0;
#endif

// A user that owns no process on this machine: the limit counts every process and thread of the
// user, so it must count this run's alone.
uid_t UnusedUser()
{
    for (uid_t uid = 64'100; uid < 64'200; ++uid) {
        if (::getpwuid(uid) == nullptr && RunProcess({"/usr/bin/pgrep", "-U", std::to_string(uid)}, {}).ExitCode == 1) {
            return uid;
        }
    }
    return 0;
}

class ThreadLimitTest : public Scenario {
protected:
    void SetUp() override
    {
        if (const std::string reason = NeedsRoot(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        for (const char* tool : {"/usr/bin/setpriv", "/usr/bin/prlimit", "/usr/bin/pgrep"}) {
            if (::access(tool, X_OK) != 0) {
                GTEST_SKIP() << "no " << tool;
            }
        }
        User = UnusedUser();
        if (User == 0) {
            GTEST_SKIP() << "no unused user id to run the program as";
        }
        std::string reason;
        Binary = ProgramForNobody(Dir.Path(), reason);
        if (Binary.empty()) {
            GTEST_SKIP() << reason;
        }
        for (const std::string& own : {Config, Dir / "out"}) {
            MakeDirs(own);
            if (::chown(own.c_str(), User, User) != 0) {
                GTEST_SKIP() << "cannot give " << own << " away: " << std::strerror(errno);
            }
        }
        for (int i = 0; i < 40; ++i) {
            PutFile(SourceDay("ch" + std::to_string(i % 2)) + "/1200" + std::to_string(10 + i) + ".wav",
                    Pattern(20'000 + i, i), kRecorded);
        }
    }

    ProcessResult RunWithThreads(int threads, const std::string& destination, const std::string& log) const
    {
        const std::string limit = std::to_string(threads + kRuntimeThreads);
        EnvChanges env = Env();
        env["QUENBY_LOOKUP_THREADS"] = "4";
        // LeakSanitizer's check at the end needs a thread of its own, which the limit refuses.
        env["ASAN_OPTIONS"] = "detect_leaks=0";
        return RunProcess(AsUser(User, {"/usr/bin/prlimit", "--nproc=" + limit + ":" + limit, "--", Binary, Src,
                                        destination, "/Log:" + log}),
                          env, 120'000);
    }

    uid_t User = 0;
    std::string Binary;
};

TEST_F(ThreadLimitTest, RunCompletesWithTheThreadsItGetsOrSaysWhyItCannotStart)
{
    for (const int threads : {1, 2, 3, 4, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads allowed");
        const std::string destination = Dir / ("out/dst" + std::to_string(threads));
        const std::string log = Dir / ("out/run" + std::to_string(threads) + ".log");
        const ProcessResult result = RunWithThreads(threads, destination, log);
        ASSERT_FALSE(result.TimedOut) << "the run hung";
        if (threads == 1) {
            // Not even the run's own thread: no run, and one line that says why.
            EXPECT_EQ(result.ExitCode, 2);
            EXPECT_EQ(result.Err,
                      "quenby: cannot start the backup: no thread for it (Resource temporarily unavailable)\n");
            continue;
        }
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        for (const char* channel : {"ch0", "ch1"}) {
            const FolderComparison comparison =
                CompareFolders(SourceDay(channel), destination + "/" + channel + "/" + DayText(0));
            EXPECT_TRUE(comparison.Problems.empty()) << ::testing::PrintToString(comparison.Problems);
        }
        EXPECT_EQ(SummaryNumber(ReadFile(log), "Files Copied:  "), 40);
    }
}

} // namespace
} // namespace quenby::test
