// The built program run as a scheduler runs it: no display, a source and a destination, switches.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "date_time.h"
#include "format_date_time.h"
#include "process.h"
#include "temp_dir.h"

namespace quenby {
namespace {

using test::NoDisplayEnv;
using test::PathExists;
using test::ProcessResult;
using test::ReadFile;
using test::RunProcess;
using test::TempDir;
using test::WriteFile;

// The folder name of the day that lies daysBack days before today: on 15 March 2025, 0 gives
// 20250315 and 10 gives 20250305. The clock is read anew at each call, so the names a test creates
// and the names it expects agree as long as both fall on one calendar day.
std::string DayText(int daysBack)
{
    return FormatDateTime("yyyymmdd", Date() - daysBack);
}

// Runs the real program as a child process, so a test sees what a scheduler would: exit code, both
// output streams and the files left behind. Source, destination, log and settings all sit below
// Dir, which is new for each test because gtest builds a new fixture each time.
class UnattendedRunTest : public ::testing::Test {
protected:
    // Puts the program's path in front, as the first argument of the new process. The vector is
    // taken by value, so the insertion leaves the caller's list alone. The settings go to "config"
    // below Dir, where SettingsText finds them once the run is over.
    ProcessResult Run(std::vector<std::string> args, int timeoutMs = 60'000)
    {
        args.insert(args.begin(), QUENBY_BINARY);
        return RunProcess(args, NoDisplayEnv(Dir / "config"), timeoutMs);
    }

    std::string SettingsText() const { return ReadFile(Dir / "config/Velquist, Inc./Quenby.reg"); }

    // A channel with one recording today and one thirty days ago.
    void MakeSource()
    {
        // With the default window of ten days today's recording is copied and the other is left
        // out. A start date thirty days back is the nearest one that could reach the second file.
        test::MakeDirs(Dir / ("src/ch1/" + DayText(0)));
        test::MakeDirs(Dir / ("src/ch1/" + DayText(30)));
        WriteFile(Dir / ("src/ch1/" + DayText(0) + "/120000_1.wav"), "today's audio");
        WriteFile(Dir / ("src/ch1/" + DayText(30) + "/120000_2.wav"), "old audio");
    }

    TempDir Dir;
};

TEST_F(UnattendedRunTest, CopiesLogsAndExitsZero)
{
    MakeSource();
    // The division binds tighter than the plus, so the path below Dir is complete before "/Log:"
    // is put in front of it. The "logs" folder is not made here: the program has to create it
    // before it can write the log.
    const ProcessResult result = Run({Dir / "src", Dir / "dst", "/Log:" + Dir / "logs/run.log"});
    // A run that was killed at the timeout has no exit code or log worth comparing, so the test
    // ends here instead of adding further failures.
    ASSERT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(ReadFile(Dir / ("dst/ch1/" + DayText(0) + "/120000_1.wav")), "today's audio");
    EXPECT_FALSE(PathExists(Dir / ("dst/ch1/" + DayText(30))));
    const std::string log = ReadFile(Dir / "logs/run.log");
    // No maximum age was given, so the start date is the default of ten days back. The log ends
    // its lines with CR LF, and the searches include it so that a longer value would not match.
    EXPECT_NE(log.find("Start Date:  " + DayText(10) + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("End Date:    " + DayText(0) + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("NEW     120000_1.wav\r\n"), std::string::npos);
    EXPECT_NE(log.find("Files Copied:  1\r\n"), std::string::npos);
    EXPECT_NE(log.find("Elapsed time:  "), std::string::npos);
}

TEST_F(UnattendedRunTest, MissingSourceExitsTwoAndLeavesTheOldLog)
{
    // The old log must come through unchanged, which holds only if the source is checked before
    // the log is started afresh. The destination must not appear either.
    WriteFile(Dir / "run.log", "earlier\r\n");
    const ProcessResult result = Run({Dir / "nowhere", Dir / "dst", "/Log:" + Dir / "run.log"});
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_NE(result.Err.find("source folder does not exist: " + Dir / "nowhere"), std::string::npos) << result.Err;
    EXPECT_EQ(ReadFile(Dir / "run.log"), "earlier\r\n");
    EXPECT_FALSE(PathExists(Dir / "dst"));
}

TEST_F(UnattendedRunTest, MaximumAgeSwitchForms)
{
    MakeSource();
    struct Case {
        std::vector<std::string> Switches;
        int Exit;
        std::string StartDate; // empty: no run
        std::string Error;
    };
    // The value may be the next parameter, follow the name directly or follow a colon; the case of
    // the name does not matter, and "-" serves as well as "/". In the slash form "=" is no
    // separator, so it stays in the value and "=30" fails as a number. 2147483647 is read as a
    // number, but no date lies that many days back, hence the different message.
    const Case cases[] = {
        {{"/Maxage", "30"}, 0, DayText(30), ""},
        {{"/maxage30"}, 0, DayText(30), ""},
        {{"/Maxage:30"}, 0, DayText(30), ""},
        {{"-MAXAGE:0"}, 0, DayText(0), ""},
        {{}, 0, DayText(10), ""},
        {{"/Maxage=30"}, 2, "", "quenby: maximum age: '=30' is not a valid integer value.\n"},
        {{"/Maxage"}, 2, "", "quenby: maximum age: '' is not a valid integer value.\n"},
        {{"/Maxage:99999999999"}, 2, "", "quenby: maximum age: '99999999999' is not a valid integer value.\n"},
        {{"/Maxage:2147483647"}, 2, "", "quenby: maximum age: Failed to set calendar date or time.\n"},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& s : c.Switches) {
            trace += s + " ";
        }
        SCOPED_TRACE(trace);
        // Both results of the previous case go first. Otherwise a log left by a good case would
        // hide that a refused one wrote none, or supply the start date the next case looks for.
        // Removing what is not there is no error.
        std::filesystem::remove_all(Dir / "dst");
        std::filesystem::remove(Dir / "run.log");
        std::vector<std::string> args = {Dir / "src", Dir / "dst", "/Log:" + Dir / "run.log"};
        args.insert(args.end(), c.Switches.begin(), c.Switches.end());
        const ProcessResult result = Run(args);
        EXPECT_EQ(result.ExitCode, c.Exit) << result.Err;
        // Cases without a start date are the refused ones: the log must not even be created, and
        // standard error must hold exactly the one message.
        if (c.StartDate.empty()) {
            EXPECT_FALSE(PathExists(Dir / "run.log"));
            EXPECT_EQ(result.Err, c.Error);
        } else {
            EXPECT_NE(ReadFile(Dir / "run.log").find("Start Date:  " + c.StartDate + "\r\n"), std::string::npos);
        }
    }
}

TEST_F(UnattendedRunTest, GnuSpellingsAndAWarningForEachUnknownParameter)
{
    MakeSource();
    struct Case {
        std::vector<std::string> Switches;
        std::string StartDate;
        std::string Err; // the whole of standard error
    };
    // The first maximum age wins whatever its spelling: "/Maxage:3" before "--maxage=2" starts
    // three days back and earns a warning for the second. A misspelt switch is warned about and
    // changes nothing, so the start date stays at ten days. None of this fails the run: the loop
    // expects exit code 0 throughout.
    const Case cases[] = {
        {{"--maxage=2"}, DayText(2), ""},
        {{"--maxage", "2"}, DayText(2), ""},
        {{"/Maxage:3", "--maxage=2"},
         DayText(3),
         "quenby: ignored parameter: --maxage=2: the maximum age was already given\n"},
        {{"/Maxge:2"}, DayText(10), "quenby: ignored parameter: /Maxge:2\n"},
        {{"--max-age=2", "extra", "/?"},
         DayText(10),
         "quenby: ignored parameter: --max-age=2\nquenby: ignored parameter: extra\nquenby: ignored parameter: /?\n"},
        // The dry run is recognised, so it is no unknown parameter.
        {{"-n", "--maxage=1"}, "", ""},
        {{"--dry-run"}, "", ""},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& s : c.Switches) {
            trace += s + " ";
        }
        SCOPED_TRACE(trace);
        std::filesystem::remove_all(Dir / "dst");
        std::filesystem::remove(Dir / "run.log");
        std::vector<std::string> args = {Dir / "src", Dir / "dst"};
        args.insert(args.end(), c.Switches.begin(), c.Switches.end());
        // The log comes last, after the switches under test, so its start date also shows that an
        // ignored parameter did not stop the reading of those behind it.
        args.push_back("--log=" + Dir / "run.log");
        const ProcessResult result = Run(args);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, c.Err);
        // The dry run cases carry no start date; for them the exit code and the silence on
        // standard error are the whole check.
        if (!c.StartDate.empty()) {
            EXPECT_NE(ReadFile(Dir / "run.log").find("Start Date:  " + c.StartDate + "\r\n"), std::string::npos);
        }
    }
}

TEST_F(UnattendedRunTest, HelpOrVersionAmongOtherParametersEndsBeforeAnyRun)
{
    MakeSource();
    struct Case {
        std::vector<std::string> Args;
        std::string OutStart;
    };
    // Whichever of help and version comes first decides the output: "-h --version" prints the
    // help, "--version -h" the version. The third case puts a switch where the source folder would
    // stand, and it still counts as a switch.
    const Case cases[] = {
        {{Dir / "src", Dir / "dst", "--help"}, "Command Line Options\n"},
        {{Dir / "src", Dir / "dst", "/Log:x", "-h", "--version"}, "Command Line Options\n"},
        {{"--version", Dir / "dst"}, "Quenby 2.2.0\n"},
        {{Dir / "src", Dir / "dst", "--version", "-h"}, "Quenby 2.2.0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.OutStart);
        const ProcessResult result = Run(c.Args);
        EXPECT_EQ(result.ExitCode, 0);
        // A reverse search limited to position 0 can match at the very start or not at all, so
        // this asks whether the output begins with the text.
        EXPECT_EQ(result.Out.rfind(c.OutStart, 0), 0U) << result.Out;
        EXPECT_EQ(result.Err, "");
        EXPECT_FALSE(PathExists(Dir / "dst"));
    }
    const ProcessResult help = Run({"-h"});
    EXPECT_NE(help.Out.find("--maxage N, --maxage=N"), std::string::npos) << help.Out;
    EXPECT_NE(help.Out.find("3 stopped before its end"), std::string::npos);
}

TEST_F(UnattendedRunTest, EmptyLogSwitchWritesNoLog)
{
    MakeSource();
    // The first value decides, an empty one too; a later log or maximum age is named in its
    // warning with why it is ignored.
    const ProcessResult result =
        Run({Dir / "src", Dir / "dst", "/Log:", "/Maxage:2", "--log", Dir / "run.log", "--maxage", "40"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "quenby: ignored parameter: --log " + Dir / "run.log" +
                              ": the log was already given\n"
                              "quenby: ignored parameter: --maxage 40: the maximum age was already given\n");
    // This tells the two maximum ages apart: the recording of thirty days ago lies outside 2 days
    // but inside 40, so its absence shows that the first value was used.
    EXPECT_FALSE(PathExists(Dir / ("dst/ch1/" + DayText(30))));
    EXPECT_TRUE(PathExists(Dir / ("dst/ch1/" + DayText(0) + "/120000_1.wav")));
    // Nothing but the tree, the copy and the settings.
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "src" || name == "dst" || name == "config") << name;
    }
    EXPECT_NE(SettingsText().find("\"Log File\"=\"\""), std::string::npos) << SettingsText();
}

TEST_F(UnattendedRunTest, FoldersBeginningWithTheSwitchNamesAreFolders)
{
    // Absolute paths start with the switch character; the first two parameters are always folders.
    const std::string source = "/log-quenby-test-" + std::to_string(::getpid());
    std::error_code error;
    // Creating a folder at the root usually needs rights that an ordinary user lacks, so a refusal
    // skips the test rather than failing it. The call also returns false if the folder already
    // exists, so a foreign one is neither used nor removed.
    if (!std::filesystem::create_directories(source + "/ch1/" + DayText(0), error)) {
        GTEST_SKIP() << "cannot create " << source << " at the root: " << error.message();
    }
    WriteFile(source + "/ch1/" + DayText(0) + "/120000_1.wav", "x");
    const ProcessResult result = Run({source, Dir / "Maxage:1", "/Log", Dir / "run.log"});
    // Removed before the checks, which need only the log and the copy, so the folder at the root
    // does not outlast the run it was made for.
    std::filesystem::remove_all(source);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const std::string log = ReadFile(Dir / "run.log");
    EXPECT_NE(log.find("Source:      " + source + "\r\n"), std::string::npos) << log;
    // Ten days, not one: "Maxage:1" at the end of the destination path was taken as part of a
    // folder name.
    EXPECT_NE(log.find("Start Date:  " + DayText(10) + "\r\n"), std::string::npos);
    EXPECT_TRUE(PathExists(Dir / ("Maxage:1/ch1/" + DayText(0) + "/120000_1.wav")));
}

TEST_F(UnattendedRunTest, HelpAndVersionWithoutADisplay)
{
    for (const char* help : {"/?", "/help", "-HELP", "--help"}) {
        SCOPED_TRACE(help);
        const ProcessResult result = Run({help});
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Out.rfind("Command Line Options\n", 0), 0U) << result.Out;
        EXPECT_NE(result.Out.find("Quenby <SourceFolder> <DestinationFolder> [/Maxage:xxx]  [/Log:LogFileName]"),
                  std::string::npos);
    }
    const ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out, "Quenby 2.2.0\n");
    // With no parameters at all the program wants its window, and without a display that ends in
    // exit code 2 and a message.
    const ProcessResult window = Run({});
    EXPECT_EQ(window.ExitCode, 2);
    EXPECT_NE(window.Err.find("no display"), std::string::npos);
}

TEST_F(UnattendedRunTest, SettingsAfterwardsHoldTheCommandLine)
{
    MakeSource();
    const ProcessResult result = Run({Dir / "src", Dir / "dst", "/Maxage:7", "/Log:" + Dir / "run.log"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const std::string settings = SettingsText();
    EXPECT_NE(settings.find("\"Source Path\"=\"" + Dir / "src" + "\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"Destination Path\"=\"" + Dir / "dst" + "\""), std::string::npos);
    // A number is stored as eight hexadecimal digits, so the 7 of "/Maxage:7" appears as 00000007.
    EXPECT_NE(settings.find("\"Maximum Days\"=dword:00000007"), std::string::npos);
    EXPECT_NE(settings.find("\"Log File\"=\"" + Dir / "run.log" + "\""), std::string::npos);
    EXPECT_NE(settings.find("\"Use Date/Time\"=dword:00000000"), std::string::npos);
}

TEST_F(UnattendedRunTest, TerminationStopsTheRunWithItsSummary)
{
    // Enough files that the run is still going when the signal comes.
    const std::string day = Dir / ("src/ch1/" + DayText(0));
    test::MakeDirs(day);
    for (int i = 0; i < 20'000; ++i) {
        WriteFile(day + "/120000_" + std::to_string(i) + ".wav", "x");
    }
    // Each signal gets a run of its own over the same source. Removing the destination in between
    // gives the second run the full set of files to copy again.
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        std::filesystem::remove_all(Dir / "dst");
        std::filesystem::remove(Dir / "run.log");
        // Started through Process rather than Run, because Run returns only when the program has
        // ended and the signal has to arrive while it works.
        test::Process process({QUENBY_BINARY, Dir / "src", Dir / "dst", "/Log:" + Dir / "run.log"},
                              NoDisplayEnv(Dir / "config"));
        // The log appears once the first files have been copied.
        for (int i = 0; i < 2000 && ReadFile(Dir / "run.log").find("NEW ") == std::string::npos; ++i) {
            // At most 2000 waits of 5 ms, so about ten seconds plus the reading. If no copied file
            // shows up by then, the signal is sent all the same and the checks below decide.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        process.Signal(signalNumber);
        const ProcessResult result = process.Wait(60'000);
        EXPECT_EQ(result.ExitCode, 3) << result.Err;
        const std::string log = ReadFile(Dir / "run.log");
        EXPECT_NE(log.find("***Backup cancelled***"), std::string::npos);
        // The first and the last occurrence are the same, so the note stands there once. The line
        // before it rules out that both searches found nothing.
        EXPECT_EQ(log.find("***Backup cancelled***"), log.rfind("***Backup cancelled***"));
        EXPECT_NE(log.find("Elapsed time:  "), std::string::npos);
        EXPECT_NE(result.Err.find("stopped"), std::string::npos);
    }
}

} // namespace
} // namespace quenby
