// Standard error as schedulers leave it: closed or broken (quenby ... 2>&1 | true), or the systemd
// journal, which files each line under the priority it begins with.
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
