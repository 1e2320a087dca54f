// The switch lookup on its own: which parameters are switches, and what value each one yields.
#include <gtest/gtest.h>

#include <ostream>

#include "command_line.h"
#include "run_outcome.h"

namespace quenby::app {

// Failure messages show a problem line as the journal would see it.
void PrintTo(const TProblemLine& line, std::ostream* out)
{
    *out << "<" << static_cast<int>(line.Severity) << ">" << line.Text;
}

namespace {

// A leading slash starts a switch as well as an absolute path, and the table pins down the border.
// "/srv/audio" and "/logger/audio" have another slash inside their first word and are paths, even
// though the second begins with "/log". In "/Log:/var/log/q.log" the other slashes come after the
// colon, so it is a switch.
TEST(CommandLineTest, WhichParametersAreSwitches)
{
    struct Case {
        const char* Param;
        bool Switch;
    };
    const Case cases[] = {
        {"/Maxage:30", true},
        {"/maxage30", true},
        {"-HELP", true},
        {"/?", true},
        {"/Log:/var/log/q.log", true},
        {"/srv/audio", false},
        {"/logger/audio", false},
        {"/log", true},
        {"-", true},
        {"", false},
        {"audio", false},
        {"/", true},
        {"C:\\Logs", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSwitch(c.Param), c.Switch) << "'" << c.Param << "'";
    }
}

TEST(CommandLineTest, ValuesOfSwitches)
{
    struct Case {
        std::vector<std::string> Params;
        const char* Name;
        bool Found;
        // Empty both for an absent switch and for one without a value; Found tells the two apart.
        const char* Value;
    };
    // A name matches as a prefix in any letter case, and the rest is the value, less one leading
    // colon: "/Logs:x" asked for Log gives "s:x", and "/Maxage=30" keeps its equals sign. When
    // nothing follows the name, the next parameter is the value unless it is a switch itself. Of
    // two equal switches the first wins.
    const Case cases[] = {
        {{"/Maxage:30"}, "Maxage", true, "30"},
        {{"/maxage30"}, "Maxage", true, "30"},
        {{"/Maxage", "30"}, "Maxage", true, "30"},
        {{"/Maxage=30"}, "Maxage", true, "=30"},
        {{"/Maxage", "/Log:x"}, "Maxage", true, ""},
        {{"/Maxage", "/Log:x"}, "Log", true, "x"},
        {{"/Maxage"}, "Maxage", true, ""},
        {{"/Maxage", ""}, "Maxage", true, ""},
        {{"/Log:/var/log/q.log"}, "Log", true, "/var/log/q.log"},
        {{"/Log", "/var/log/q.log"}, "Log", true, "/var/log/q.log"},
        {{"/Log:a:b"}, "Log", true, "a:b"},
        {{"/Log:"}, "Log", true, ""},
        {{"/Logs:x"}, "Log", true, "s:x"},
        {{"/Logfile"}, "Log", true, "file"},
        {{"-LOG:x"}, "Log", true, "x"},
        {{"/h"}, "Help", false, ""},
        {{"/Helpme"}, "Help", true, "me"},
        {{"-?"}, "?", true, ""},
        {{"/srv/Log:x"}, "Log", false, ""},
        {{"audio", "/Log:first", "/Log:second"}, "Log", true, "first"},
        {{"/Log", "-x"}, "Log", true, ""},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& p : c.Params) {
            joined += "[" + p + "]";
        }
        SCOPED_TRACE(joined + " " + c.Name);
        // Must be overwritten in all rows, so a lookup that finds nothing has to clear it.
        std::string value = "stale";
        EXPECT_EQ(FindSwitch(c.Params, c.Name, value), c.Found);
        EXPECT_EQ(value, c.Value);
    }
}

TEST(CommandLineTest, UnattendedFoldersAreNeverSwitches)
{
    // The folders come first; from the third parameter on, switches are looked for.
    const std::vector<std::string> params = {"/Log:a", "/Maxage:5", "/Log:c"};
    std::string value;
    EXPECT_TRUE(FindSwitch(params, "Log", value, 2));
    EXPECT_EQ(value, "c");
    // The start index counts from zero, so 2 skips "/Log:a" and "/Maxage:5". The failed lookup
    // also clears the "c" left from the one before.
    EXPECT_FALSE(FindSwitch(params, "Maxage", value, 2));
    EXPECT_EQ(value, "");
}

TEST(RunOutcomeTest, ExitStatusAndProblemLines)
{
    struct Case {
        TRunOutcome Outcome;
        int Status;
        std::vector<TProblemLine> Lines;
    };
    constexpr TSeverity kError = TSeverity::Error;
    auto make = [](bool ran, bool cancelled, int fileErrors, int dirErrors, bool logFailed) {
        TRunOutcome o;
        o.Ran = ran;
        o.Cancelled = cancelled;
        o.FileErrors = fileErrors;
        o.DirErrors = dirErrors;
        o.LogFailed = logFailed;
        // ProblemLines turns the error number into words; EACCES reads "Permission denied".
        o.LogErrno = logFailed ? EACCES : 0;
        return o;
    };
    // Status 0 is a clean run, 1 a run with errors or without its log, 2 no run at all and 3 a
    // stopped run. Stopping outranks errors: the last row has a file error and still gives 3, with
    // the error line before the warning.
    const Case cases[] = {
        {make(true, false, 0, 0, false), 0, {}},
        {make(false, false, 0, 0, false), 2, {{kError, "no run: the source folder does not exist: /src"}}},
        {make(true, false, 2, 1, false), 1, {{kError, "the run had 2 file errors and 1 folder error; see /l.log"}}},
        {make(true, false, 0, 0, true),
         1,
         {{kError, "cannot write the log file /l.log: Permission denied; the run went on without it"}}},
        {make(true, true, 1, 0, false),
         3,
         {{kError, "the run had 1 file error and 0 folder errors; see /l.log"},
          {TSeverity::Warning, "the run was stopped before its end"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExitStatusOf(c.Outcome), c.Status);
        EXPECT_EQ(ProblemLines(c.Outcome, "/src", "/l.log"), c.Lines);
    }
}

} // namespace
} // namespace quenby::app
