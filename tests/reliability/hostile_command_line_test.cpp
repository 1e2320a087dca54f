// Command lines a scheduler entry can hold by mistake: empty parameters, very long ones, numbers
// out of range, a log path that is a folder, a FIFO or inside the backup.
#include <sys/stat.h>
#include <unistd.h>

#include "scenario.h"

namespace quenby::test {
namespace {

// Runs the built program once for each entry of a table of awkward command lines and checks exit
// status, standard error, standard output and whether the one recording was copied. The fixture
// puts that recording in the source before each test; the table test then removes the destination
// before each run, so that no case sees an earlier copy. A separate test sends an overlong number
// and reads the log to learn which value the program used.
constexpr long long kRecorded = 1'700'000'000;

class HostileCommandLineTest : public Scenario {
protected:
    void SetUp() override { PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded); }

    // Where the recording made in SetUp lands when a run copies it: channel and file name must
    // stay the same in both.
    std::string Copied() const { return DestinationDay("ch1") + "/120000.wav"; }
};

TEST_F(HostileCommandLineTest, EachBadCommandLineGetsOneClearLineAndItsStatus)
{
    // Nothing ever opens this FIFO for reading, so a plain blocking open for writing would wait
    // forever; the case that logs to it expects an error instead.
    ASSERT_EQ(::mkfifo((Dir / "fifo.log").c_str(), 0600), 0);
    WriteFile(Dir / "file", "a file where a folder should be");
    MakeDirs(Dir / "logfolder");
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        // In this table 2 goes with no copy, and 1 with a copy made but no log written. 0 fits
        // both: the negative maximum age succeeds and copies nothing, hence the separate Copies
        // field.
        int Exit;
        std::string Err; // the whole of standard error
        bool Copies;
    };
    // That is 131071 characters, as the terminating null takes the last byte of 128 KiB. Cases
    // that put a prefix before it cut as much off: "/Maxage:" has 8 characters, so substr(8)
    // brings the whole parameter back to 131071.
    const std::string longText(128 * 1024 - 1, 'a'); // the longest parameter Linux passes
    // The ages lie on both sides of the 32-bit limits: 4294967296 and -2147483649 are refused as
    // numbers, while 2147483647 and -2147483648 pass as numbers and are refused as dates.
    const Case cases[] = {
        {"empty folders", {"", ""}, 2, "quenby: destination: No destination folder!\n", false},
        {"empty source", {"", Dst}, 2, "quenby: no run: the source folder does not exist: \n", false},
        // The walk would take an empty destination for the root folder of the file system.
        {"empty destination", {Src, ""}, 2, "quenby: destination: No destination folder!\n", false},
        {"empty third parameter", {Src, Dst, ""}, 0, "", true},
        {"source with a line break",
         {Src + "\nx", Dst},
         2,
         "quenby: no run: the source folder does not exist: " + Src + "?x\n",
         false},
        {"very long source",
         {"/" + longText.substr(1), Dst},
         2,
         "quenby: no run: the source folder does not exist: /" + longText.substr(1) + "\n",
         false},
        {"maximum age above 32 bits",
         {Src, Dst, "/Maxage:4294967296"},
         2,
         "quenby: maximum age: '4294967296' is not a valid integer value.\n",
         false},
        {"maximum age below 32 bits",
         {Src, Dst, "/Maxage:-2147483649"},
         2,
         "quenby: maximum age: '-2147483649' is not a valid integer value.\n",
         false},
        {"maximum age of the most days",
         {Src, Dst, "/Maxage:2147483647"},
         2,
         "quenby: maximum age: Failed to set calendar date or time.\n",
         false},
        {"maximum age of the fewest days",
         {Src, Dst, "/Maxage:-2147483648"},
         2,
         "quenby: maximum age: Failed to set calendar date or time.\n",
         false},
        {"negative maximum age: an empty window", {Src, Dst, "/Maxage:-1"}, 0, "", false},
        {"maximum age with a line break",
         {Src, Dst, "/Maxage:1\n2"},
         2,
         "quenby: maximum age: '1?2' is not a valid integer value.\n",
         false},
        {"very long maximum age",
         {Src, Dst, "/Maxage:" + longText.substr(8)},
         2,
         "quenby: maximum age: '" + longText.substr(8) + "' is not a valid integer value.\n",
         false},
        {"log path is a folder",
         {Src, Dst, "/Log:" + Dir / "logfolder"},
         1,
         "quenby: cannot write the log file " + Dir / "logfolder" + ": Is a directory; the run went on without it\n",
         true},
        {"log path is a FIFO nobody reads",
         {Src, Dst, "/Log:" + Dir / "fifo.log"},
         1,
         "quenby: cannot write the log file " + Dir / "fifo.log" +
             ": No such device or address; the run went on without it\n",
         true},
        {"log folder blocked by a file",
         {Src, Dst, "/Log:" + Dir / "file/run.log"},
         2,
         "quenby: log file " + Dir / "file/run.log" + ": Cannot create log file path!\n",
         false},
        {"log name longer than a name can be",
         {Src, Dst, "/Log:" + Dir / longText.substr(0, 256)},
         1,
         "quenby: cannot write the log file " + Dir / longText.substr(0, 256) +
             ": File name too long; the run went on without it\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        RemoveTree(Dst);
        // The time limit turns a hang into a failed case.
        const ProcessResult result = Run(c.Args, 30'000);
        ASSERT_FALSE(result.TimedOut);
        EXPECT_EQ(result.ExitCode, c.Exit);
        // Comparing the beginning and then the length keeps a failure readable when the message
        // holds a parameter of over 100,000 characters.
        EXPECT_EQ(result.Err.substr(0, 300), c.Err.substr(0, 300));
        EXPECT_EQ(result.Err.size(), c.Err.size());
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(PathExists(Copied()), c.Copies);
    }
    // Nothing was written outside the temporary folder, whatever the destination text.
    EXPECT_FALSE(PathExists("/ch1"));
}

TEST_F(HostileCommandLineTest, LongMaximumAgeIsTakenWhole)
{
    // Cut after 32767 characters, this would read as 0 days.
    const ProcessResult result = Run({Src, Dst, "/Maxage:" + std::string(40'000, '0') + "1", "/Log:" + Log});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // The value is 40,000 zeros and a final 1, so its last digit alone separates one day from
    // none, and the logged start date shows which was used.
    EXPECT_NE(LogText().find("Start Date:  " + DayText(1) + "\r\n"), std::string::npos) << LogText();
}

} // namespace
} // namespace quenby::test
