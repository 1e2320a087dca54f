// Where the log may go and what it may hold: never into the tree that is backed up, never through
// a link, and no line that a file name could forge.
#include <unistd.h>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;

using LogFileTest = Scenario;

TEST_F(LogFileTest, LogInsideTheSourceFolderIsRefused)
{
    const std::string recording = SourceDay("ch1") + "/120000.wav";
    PutFile(recording, "a recording", kRecorded);
    // A misconfiguration that used to replace a recording with the log.
    for (const std::string& log : {recording, Src + "/run.log", Src + "/ch1/../run.log"}) {
        SCOPED_TRACE(log);
        const ProcessResult result = Run({Src, Dst, "/Log:" + log});
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(result.Err, "quenby: no run: the log file is inside the source folder: " + log + "\n");
        EXPECT_EQ(ReadFile(recording), "a recording");
        EXPECT_FALSE(PathExists(Src + "/run.log"));
        EXPECT_FALSE(PathExists(Dst));
    }
}

TEST_F(LogFileTest, LinkAtTheLogPathIsReplacedNotFollowed)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded);
    const std::string target = Dir / "precious.txt";
    WriteFile(target, "not a log");
    ASSERT_EQ(::symlink(target.c_str(), Log.c_str()), 0);
    const ProcessResult result = RunBackup();
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(ReadFile(target), "not a log");
    struct stat facts {};
    ASSERT_EQ(::lstat(Log.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISREG(facts.st_mode));
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 1);
}

} // namespace
} // namespace quenby::test
