// The program under a limit on its memory (ulimit -v) that lets it start but not finish a verified
// run: whatever the limit, the log says what standard error says, and a run that ended early never
// reads "Completed".
#include <string>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;

using MemoryLimitTest = Scenario;

TEST_F(MemoryLimitTest, ARunThatEndsEarlyForWantOfMemorySaysSoInItsLog)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than any of these limits";
#endif
    for (int i = 0; i < 60; ++i) {
        PutFile(SourceDay("ch1") + "/1" + std::to_string(20000 + i) + ".wav", Pattern(300'000, i), kRecorded + i);
    }
    int early = 0;
    // From a limit under which nothing starts to one under which the run completes.
    for (int limit = 10'000; limit <= 80'000; limit += 2'500) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        RemoveTree(Dst);
        RemoveTree(Log);
        const ProcessResult result =
            RunProcess({"/bin/bash", "-c", "ulimit -v " + std::to_string(limit) + " || exit 99; exec \"$@\"", "bash",
                        QUENBY_BINARY, Src, Dst, "--verify", "--log", Log},
                       Env());
        ASSERT_NE(result.ExitCode, 99) << "ulimit -v is refused here";
        if (!PathExists(Log) || LogText().find("Started:") == std::string::npos) {
            continue; // it did not get as far as its run
        }
        const std::string log = LogText();
        if (result.Err.find("the run ended early: ") != std::string::npos) {
            ++early;
            EXPECT_EQ(result.ExitCode, 1) << result.Err;
            EXPECT_NE(log.find("* The run ended early: "), std::string::npos) << log;
            EXPECT_NE(log.find("\r\nEnded early:   "), std::string::npos) << log;
            EXPECT_EQ(log.find("\r\nCompleted:"), std::string::npos) << log;
        } else if (result.ExitCode == 0) {
            EXPECT_NE(log.find("\r\nCompleted:     "), std::string::npos) << log;
        }
    }
    EXPECT_GT(early, 0) << "no limit let the run start and then stop it";
}

} // namespace
} // namespace quenby::test
