// Standard error as schedulers leave it: closed or broken (quenby ... 2>&1 | true), or the systemd
// journal, which files each line under the priority it begins with; and standard output that
// cannot take a dry run's lines, the usage or the version.
#include <signal.h>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;

class ErrorOutputTest : public Scenario {
protected:
    void SetUp() override { PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded); }

    // A destination whose channel folder cannot be made: a run with a folder error.
    void BlockTheChannelFolder() const
    {
        MakeDirs(Dst);
        WriteFile(Dst + "/ch1", "a file where the channel folder belongs");
    }
};

TEST_F(ErrorOutputTest, ABrokenStandardErrorKeepsTheExitStatus)
{
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        bool Blocked;
        int Exit;
    };
    const Case cases[] = {
        {"a clean run with a warning", {Src, Dst, "/Maxge:2"}, false, 0},
        {"a run with a folder error", {Src, Dst, "/Log:" + Log}, true, 1},
        {"no run: the source is missing", {Dir / "nowhere", Dst}, false, 2},
        {"no run: the log folder cannot be made", {Src, Dst, "/Log:" + Log + "/under/a/file"}, false, 2},
    };
    WriteFile(Log, "a file");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        RemoveTree(Dst);
        if (c.Blocked) {
            BlockTheChannelFolder();
        }
        Process run(Command(c.Args), Env(), SpawnOptions{{}, true});
        const ProcessResult result = run.Wait(120'000);
        EXPECT_EQ(result.Signal, 0) << "ended by signal " << result.Signal;
        EXPECT_EQ(result.ExitCode, c.Exit);
    }
}

// Text that is all a command gives, lost on the way (a full disk, a pipe nobody reads, a closed
// stream): the command failed, as a GNU tool's does, and says so where standard error still goes.
TEST_F(ErrorOutputTest, OutputThatCannotBeWrittenEndsWithOne)
{
    struct Case {
        const char* What;
        std::string Redirection; // for /bin/sh; empty: a pipe whose reading end is closed
        std::vector<std::string> Args;
        int Exit;
        std::string Err;
    };
    const std::vector<std::string> dryRun = {Src, Dst, "-n"};
    const std::string dryRunLost = "quenby: cannot write the dry run's lines to standard output: ";
    const std::string textLost = "quenby: cannot write to standard output: ";
    const Case cases[] = {
        {"a dry run to a full disk", ">/dev/full", dryRun, 1, dryRunLost + "No space left on device\n"},
        {"a dry run into a pipe nobody reads", "", dryRun, 1, dryRunLost + "Broken pipe\n"},
        {"a dry run with standard output closed", ">&-", dryRun, 1, dryRunLost + "Bad file descriptor\n"},
        {"a dry run with standard error gone too", ">/dev/full 2>&-", dryRun, 1, ""},
        // No descriptor the program opens (its stop pipe, a file) takes the number of a closed stream.
        {"a dry run with every standard stream closed", "<&- >&- 2>&-", dryRun, 1, ""},
        {"a dry run whose lines are thrown away on purpose", ">/dev/null", dryRun, 0, ""},
        {"the usage to a full disk", ">/dev/full", {"--help"}, 1, textLost + "No space left on device\n"},
        {"the usage among a run's parameters", ">&-", {Src, Dst, "-h"}, 1, textLost + "Bad file descriptor\n"},
        {"the version to a full disk", ">/dev/full", {"--version"}, 1, textLost + "No space left on device\n"},
        {"the version into a pipe nobody reads", "", {"--version"}, 1, textLost + "Broken pipe\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> argv = Command(c.Args);
        if (!c.Redirection.empty()) {
            argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + c.Redirection});
        }
        Process run(argv, Env(), SpawnOptions{{}, false, c.Redirection.empty()});
        const ProcessResult result = run.Wait(120'000);
        EXPECT_EQ(result.Signal, 0) << "ended by signal " << result.Signal;
        EXPECT_EQ(result.ExitCode, c.Exit) << result.Err;
        EXPECT_EQ(result.Err, c.Err);
        // A dry run writes nothing, whatever became of its lines.
        EXPECT_FALSE(PathExists(Dst));
        EXPECT_TRUE(TreeOf(Config).empty()) << "settings were saved";
    }
}

// The check's lines and summary are its report: lost, the check does not end with 0.
TEST_F(ErrorOutputTest, ACheckWhoseReportIsLostDoesNotEndWithZero)
{
    Process verified(Command({Src, Dst, "--verify"}), Env());
    ASSERT_EQ(verified.Wait(120'000).ExitCode, 0);
    const std::string lost = "quenby: cannot write the check's lines to standard output: ";
    const struct {
        const char* What;
        std::string Redirection;
        int Exit;
        std::string Err;
    } cases[] = {
        {"to a full disk", ">/dev/full", 1, lost + "No space left on device\n"},
        {"with standard output closed", ">&-", 1, lost + "Bad file descriptor\n"},
        {"thrown away on purpose", ">/dev/null", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> argv = Command({"--check", Dst});
        argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + c.Redirection});
        Process check(argv, Env(), SpawnOptions{{}, false, false});
        const ProcessResult result = check.Wait(120'000);
        EXPECT_EQ(result.Signal, 0) << "ended by signal " << result.Signal;
        EXPECT_EQ(result.ExitCode, c.Exit) << result.Err;
        EXPECT_EQ(result.Err, c.Err);
    }
}

TEST_F(ErrorOutputTest, UnderTheJournalEachLineCarriesItsPriority)
{
    BlockTheChannelFolder();
    // JOURNAL_STREAM names standard error's device and inode, as systemd sets it for a service.
    const std::vector<std::string> asService = {"/bin/sh", "-c",
                                                "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec \"$@\"", "sh"};
    const std::vector<std::string> elsewhere = {"/usr/bin/env", "JOURNAL_STREAM=8:12345"};
    struct Case {
        const char* What;
        std::vector<std::string> Prefix;
        std::vector<std::string> Args;
        int Exit;
        std::string Err;
    };
    const Case cases[] = {
        {"an error and a warning",
         asService,
         {Src, Dst, "/Log:" + Log, "extra"},
         1,
         "<4>quenby: ignored parameter: extra\n<3>quenby: cannot create the folder " + DestinationDay("ch1") +
             "/: Not a directory; 1 file not copied\n<3>quenby: the run had 0 file errors and 1 folder error; "
             "see " +
             Log + "\n"},
        {"no run",
         asService,
         {Dir / "nowhere", Dst},
         2,
         "<3>quenby: no run: the source folder does not exist: " + Dir / "nowhere" + "\n"},
        // A service that sends its output elsewhere (2>file) inherits the variable all the same.
        {"the journal is not standard error",
         elsewhere,
         {Dir / "nowhere", Dst, "extra"},
         2,
         "quenby: ignored parameter: extra\nquenby: no run: the source folder does not exist: " + Dir / "nowhere" +
             "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> argv = c.Prefix;
        for (const std::string& part : Command(c.Args)) {
            argv.push_back(part);
        }
        const ProcessResult result = RunProcess(argv, Env(), 120'000);
        EXPECT_EQ(result.ExitCode, c.Exit);
        EXPECT_EQ(result.Err, c.Err);
    }
}

} // namespace
} // namespace quenby::test
