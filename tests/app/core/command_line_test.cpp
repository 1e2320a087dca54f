// The switch lookup on its own: which parameters are switches, and what value each one yields.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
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

// A leading dash makes a switch in these rows, even "-" alone. A leading slash is harder, since
// absolute paths start with one too: "/srv/audio" has a second slash and counts as a path, while
// "/Log:/var/log/q.log" stays a switch because that slash belongs to the value after the colon.
// "/logger/audio" shows that starting with the letters of "Log" does not turn a path into a
// switch.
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
        // The quotes make the row with the empty parameter readable in a failure message. EXPECT
        // rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(IsSwitch(c.Param), c.Switch) << "'" << c.Param << "'";
    }
}

// A name matches without regard to case and as a prefix; what follows it is the value, less one
// colon directly after the name. So "/Maxage30" and "/Maxage:30" both give "30", but "/Maxage=30"
// gives "=30" and "/Logs:x" gives "s:x". With nothing after the name, the next parameter is the
// value unless it is a switch itself: "/Log" takes "/var/log/q.log" but not "-x".
TEST(CommandLineTest, ValuesOfSwitches)
{
    struct Case {
        std::vector<std::string> Params;
        const char* Name;
        // Kept apart from Value because an empty value has two meanings: "/Maxage" alone is found
        // with no value, while "/h" is too short to be found as "Help" at all.
        bool Found;
        const char* Value;
    };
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
        // The brackets keep the parameter boundaries visible, so "[/Maxage][30]" and "[/Maxage30]"
        // can be told apart in a failure although both yield "30".
        SCOPED_TRACE(joined + " " + c.Name);
        // Filled beforehand so that rows expecting "" prove that FindSwitch overwrites the value,
        // also when it returns false. With an empty string here, the "/h" row would pass even if
        // the output were left untouched.
        std::string value = "stale";
        EXPECT_EQ(FindSwitch(c.Params, c.Name, value), c.Found);
        EXPECT_EQ(value, c.Value);
    }
}

// The last argument of FindSwitch is the index at which the search starts. Index 2 is the third
// parameter, so two folders whose names look like switches are passed over.
TEST(CommandLineTest, UnattendedFoldersAreNeverSwitches)
{
    // The folders come first; from the third parameter on, switches are looked for.
    const std::vector<std::string> params = {"/Log:a", "/Maxage:5", "/Log:c"};
    std::string value;
    // "/Log:a" at index 0 would win if the search began at the front; starting at 2, the first
    // match is "/Log:c".
    EXPECT_TRUE(FindSwitch(params, "Log", value, 2));
    EXPECT_EQ(value, "c");
    // "/Maxage:5" stands at index 1, before the start, so it is not found. The value still holds
    // "c" from the lookup above, which makes the next check a test that a failed lookup clears it.
    EXPECT_FALSE(FindSwitch(params, "Maxage", value, 2));
    EXPECT_EQ(value, "");
}

// Builds the trace text of the table tests below. Each parameter gets its own brackets, so {"s",
// "d", ""} reads "[s][d][]" and an empty parameter or a blank inside one does not vanish.
std::string Joined(const std::vector<std::string>& params)
{
    std::string joined;
    for (const auto& p : params) {
        joined += "[" + p + "]";
    }
    return joined;
}

// The two spellings differ in how they take a separate value. "--log" followed by "/Maxage:3"
// takes it as the log file, and no maximum age is set; "/Maxage" followed by "/Log:x" stays empty,
// and "/Log:x" is read as a switch of its own. GNU names must also match in case and in full:
// "--Maxage=2" and "--log-file=x" end up in Ignored, where the slash switches would accept another
// case or a longer word.
TEST(CommandLineTest, GnuSpellingsBesideTheSwitches)
{
    using Text = std::optional<std::string>;
    struct Case {
        std::vector<std::string> Params;
        // No value and an empty value are different results: {} means the switch was not given, ""
        // that it was given with nothing, as in "--maxage=" or a final "--maxage". The empty one
        // still counts as given, so a later "--maxage=3" is ignored.
        Text MaxAge;
        Text LogFile;
        bool DryRun;
        // In the order of the command line. A repeated switch makes one entry together with its
        // separate value and a reason, such as "--maxage 2: the maximum age was already given". An
        // unknown parameter makes an entry of its own, without a reason.
        std::vector<std::string> Ignored;
    };
    const Case cases[] = {
        {{"s", "d"}, {}, {}, false, {}},
        {{"s", "d", "--maxage", "2"}, "2", {}, false, {}},
        {{"s", "d", "--maxage=2"}, "2", {}, false, {}},
        {{"s", "d", "--maxage="}, "", {}, false, {}},
        {{"s", "d", "--maxage"}, "", {}, false, {}},
        {{"s", "d", "--log", "/var/log/q.log"}, {}, "/var/log/q.log", false, {}},
        {{"s", "d", "--log=/var/log/q.log"}, {}, "/var/log/q.log", false, {}},
        // A GNU option's value is the next parameter whatever it looks like, and is nothing else.
        {{"s", "d", "--log", "/Maxage:3"}, {}, "/Maxage:3", false, {}},
        {{"s", "d", "--log", "-n"}, {}, "-n", false, {}},
        {{"s", "d", "-n"}, {}, {}, true, {}},
        {{"s", "d", "--dry-run", "/Log:x"}, {}, "x", true, {}},
        // The first parameter that sets a value decides, whichever spelling; the later one is ignored.
        // The warning names the ignored value and why.
        {{"s", "d", "--maxage=2", "/Maxage:5"}, "2", {}, false, {"/Maxage:5: the maximum age was already given"}},
        {{"s", "d", "/Maxage:5", "--maxage", "2"}, "5", {}, false, {"--maxage 2: the maximum age was already given"}},
        {{"s", "d", "/Maxage", "5", "/maxage", "6"}, "5", {}, false, {"/maxage 6: the maximum age was already given"}},
        {{"s", "d", "/Log:a", "/Log:b"}, {}, "a", false, {"/Log:b: the log was already given"}},
        // An empty value decides too: an empty "/Log:" keeps no log.
        {{"s", "d", "/Log:", "--log", "x.log"}, {}, "", false, {"--log x.log: the log was already given"}},
        {{"s", "d", "--log=", "/Log", "x.log"}, {}, "", false, {"/Log x.log: the log was already given"}},
        {{"s", "d", "--maxage=", "--maxage=3"}, "", {}, false, {"--maxage=3: the maximum age was already given"}},
        // The prefix rule of the slash switches stays: "/Logfile" is "Log" with the value "file".
        {{"s", "d", "/Logfile"}, {}, "file", false, {}},
        {{"s", "d", "/Maxage", "30", "/Log", "x"}, "30", "x", false, {}},
        {{"s", "d", "/Maxage", "/Log:x"}, "", "x", false, {}},
        // Misspellings, other switches and stray words are warned about; the run goes on.
        {{"s", "d", "/Maxge:2"}, {}, {}, false, {"/Maxge:2"}},
        {{"s", "d", "--max-age=2", "--Maxage=2", "--log-file=x"},
         {},
         {},
         false,
         {"--max-age=2", "--Maxage=2", "--log-file=x"}},
        {{"s", "d", "-x", "/?", "/Help", "/dt", "extra"}, {}, {}, false, {"-x", "/?", "/Help", "/dt", "extra"}},
        {{"s", "d", "/srv/audio"}, {}, {}, false, {"/srv/audio"}},
        // An empty parameter is an unset shell variable, not a mistake worth a line.
        {{"s", "d", ""}, {}, {}, false, {}},
        // The folders are the first two parameters, whatever they look like.
        {{"/Log:a", "-n", "/Maxage:5"}, "5", {}, false, {}},
        // One parameter: the window's switches and the dry run are known; a folder is ignored quietly.
        {{"/?"}, {}, {}, false, {}},
        {{"-HELPme"}, {}, {}, false, {}},
        {{"/kv"}, {}, {}, false, {}},
        {{"-DT"}, {}, {}, false, {}},
        {{"-n"}, {}, {}, true, {}},
        {{"/srv/audio"}, {}, {}, false, {}},
        {{"audio"}, {}, {}, false, {}},
        {{""}, {}, {}, false, {}},
        {{"/h"}, {}, {}, false, {"/h"}},
        {{"/Maxage:5"}, {}, {}, false, {"/Maxage:5"}},
        {{"--maxage=5"}, {}, {}, false, {"--maxage=5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.Params));
        const TCommandLine line = ParseCommandLine(c.Params);
        // Compared as optionals, so a row fails if an absent maximum age comes back as an empty
        // string or the other way round.
        EXPECT_EQ(line.MaxAge, c.MaxAge);
        // The parsed log file is a plain string, so an absent log and an empty "/Log:" look the
        // same here. What tells them apart is the Ignored list: after "/Log:", a later "--log
        // x.log" is refused as already given.
        EXPECT_EQ(line.Options.LogFile, c.LogFile.value_or(""));
        EXPECT_EQ(line.Options.DryRun, c.DryRun);
        EXPECT_EQ(line.Ignored, c.Ignored);
        // "/?" and "/Help" do occur in the rows, but they are the window's switches. This flag
        // belongs to "-h" and "--help", and must stay false for the slash spellings.
        EXPECT_FALSE(line.Help);
        EXPECT_FALSE(line.Version);
    }
}

// These options count even in the folders' places: {"--help", "d"} asks for help and does not name
// a source "--help". That differs from "-n", which as one of the first two of several parameters
// is taken as a folder.
TEST(CommandLineTest, HelpAndVersionAnywhereTheFirstOfThemDecides)
{
    struct Case {
        std::vector<std::string> Params;
        // At most one of the two flags is set in a row. With "--version" before "--help", Version
        // is true and Help stays false, so the order on the command line settles which one the
        // caller acts on.
        bool Help;
        bool Version;
    };
    const Case cases[] = {
        {{"-h"}, true, false},
        {{"--help"}, true, false},
        {{"--version"}, false, true},
        {{"s", "d", "--help"}, true, false},
        {{"s", "d", "/Log:x", "-h"}, true, false},
        {{"--help", "d"}, true, false},
        {{"s", "--version"}, false, true},
        {{"s", "d", "--version", "--help"}, false, true},
        {{"s", "d", "-h", "--version"}, true, false},
        // Not the GNU spellings: "/h" is too short for "Help", and case counts for "--HELP".
        {{"s", "d", "/h", "--HELP", "-help"}, false, false},
        {{"s", "d", "--log", "x"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.Params));
        const TCommandLine line = ParseCommandLine(c.Params);
        EXPECT_EQ(line.Help, c.Help);
        EXPECT_EQ(line.Version, c.Version);
    }
}

// The same rules are reached by two routes, and this test holds them together: a change to how
// ParseCommandLine takes values must be made in FindSwitch too. The lines avoid GNU options, which
// FindSwitch is not asked about. For {"s", "d", "/Log", "/Maxage:5", "7"} both must give an empty
// log and the age "5", since "/Maxage:5" is a switch and cannot be the log's value.
TEST(CommandLineTest, WithoutGnuOptionsTheValuesAreThoseFindSwitchFinds)
{
    // The lookups one switch at a time, and the one pass over all parameters, agree.
    const std::vector<std::vector<std::string>> lines = {
        {"s", "d", "/Maxage:30", "/Log:x"},       {"s", "d", "/maxage30"},
        {"s", "d", "/Maxage", "30", "/Maxage:5"}, {"s", "d", "/Log", "/Maxage:5", "7"},
        {"s", "d", "/Log", "", "-LOG:x"},         {"s", "d", "/Logs:x", "/Maxage"},
        {"/Log:a", "b", "/Log:c:d", "-maxage:"},  {"s", "d", "audio", "/Log", "-x", "/Maxage=3"},
    };
    for (const auto& params : lines) {
        SCOPED_TRACE(Joined(params));
        const TCommandLine line = ParseCommandLine(params);
        std::string value;
        // Starting at 2 matches ParseCommandLine, which takes the first two parameters as folders.
        // In the line that begins with "/Log:a", both routes must therefore give "c:d" for the
        // log.
        const bool maxAge = FindSwitch(params, "Maxage", value, 2);
        // FindSwitch reports "not given" through its result and not through the value, so the two
        // are put back together into an optional before comparing. "/Maxage" at the end of a line
        // is found with an empty value and must not turn into nullopt.
        EXPECT_EQ(line.MaxAge, maxAge ? std::optional<std::string>(value) : std::nullopt);
        const bool log = FindSwitch(params, "Log", value, 2);
        EXPECT_EQ(line.Options.LogFile, log ? value : "");
    }
}

// The number of parameters decides the kind of start: none or one opens the window, two or more
// mean an unattended run or check. That is why "/dt" alone sets a window flag, but in {"/?",
// "/dt"} it is the destination and in {"s", "d", "/dt"} it sets nothing. The window's switches
// match as prefixes, so "-HELPme" counts as help.
TEST(CommandLineTest, TheFoldersAndTheWindowsOwnSwitches)
{
    struct Case {
        std::vector<std::string> Params;
        bool Unattended;
        // Both paths are expected to be empty when there is no unattended run. A single
        // "/srv/audio" does not become the source, and a check keeps its destination elsewhere.
        const char* Source;
        const char* Destination;
        bool Help;
        bool DateTimePanel;
    };
    const Case cases[] = {
        {{}, false, "", "", false, false},
        {{"/?"}, false, "", "", true, false},
        {{"-HELPme"}, false, "", "", true, false},
        {{"/kv"}, false, "", "", false, true},
        {{"-DTx"}, false, "", "", false, true},
        {{"/h"}, false, "", "", false, false},
        {{"/srv/audio"}, false, "", "", false, false},
        {{"s", "d"}, true, "s", "d", false, false},
        // The folders' places are never switches, and the window's switches come alone.
        {{"/?", "/dt"}, true, "/?", "/dt", false, false},
        {{"s", "d", "/dt"}, true, "s", "d", false, false},
        // Two parameters leave nobody to ask, a check too; it has no folders of a run.
        {{"--check", "b"}, true, "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.Params));
        const TCommandLine line = ParseCommandLine(c.Params);
        EXPECT_EQ(line.Unattended, c.Unattended);
        EXPECT_EQ(line.Options.SourcePath, c.Source);
        EXPECT_EQ(line.Options.DestinationPath, c.Destination);
        // Not the same flag as line.Help: this one is set by a lone "/?" or "/Help", the other by
        // "-h" or "--help".
        EXPECT_EQ(line.Window.Help, c.Help);
        EXPECT_EQ(line.Window.DateTimePanel, c.DateTimePanel);
    }
}

// Each outcome is put through both functions, so the exit status and the lines for the journal
// cannot drift apart unnoticed. The statuses in the table are 0 for a run without problems, 1 for
// one with errors, 2 for no run and 3 for a stopped run. A stop outranks errors: the row with one
// file error and a stop gives 3, yet still has a line for each.
TEST(RunOutcomeTest, ExitStatusAndProblemLines)
{
    struct Case {
        TRunOutcome Outcome;
        int Status;
        std::vector<TProblemLine> Lines;
    };
    constexpr TSeverity kError = TSeverity::Error;
    // Sets the fields that many rows vary; the others keep their defaults. With ran false and no
    // reason named, the expected line is the one for a missing source folder.
    auto make = [](bool ran, bool cancelled, int fileErrors, int dirErrors, bool logFailed) {
        TRunOutcome o;
        o.Ran = ran;
        o.Cancelled = cancelled;
        o.FileErrors = fileErrors;
        o.DirErrors = dirErrors;
        o.LogFailed = logFailed;
        // The number turns into words in the expected line: EACCES reads "Permission denied".
        o.LogErrno = logFailed ? EACCES : 0;
        return o;
    };
    // Takes the outcome by value, so the change is made to a copy that is handed back. This lets a
    // row set the rarer fields in place, without a longer parameter list for make.
    auto with = [](TRunOutcome o, const std::function<void(TRunOutcome&)>& change) {
        change(o);
        return o;
    };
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
        // Folder errors alone are errors too.
        {make(true, false, 0, 1, false), 1, {{kError, "the run had 0 file errors and 1 folder error; see /l.log"}}},
        {with(make(true, false, 0, 0, false), [](TRunOutcome& o) { o.InternalError = "bad_alloc"; }),
         1,
         {{kError, "the run ended early: bad_alloc"}}},
        {with(make(true, false, 0, 0, false),
              [](TRunOutcome& o) {
                  // No file or folder error is counted here, and the status is 1 all the same. The
                  // summary line "the run had ..." is missing for the same reason: it belongs to
                  // the error counts.
                  o.SizeMismatches = 1;
                  o.ProblemCount = 1;
                  // After the path comes the error number, 0 because no system call failed, then
                  // the size of the source file and that of its copy: 10 and 4 in the expected
                  // line.
                  o.Problems = {{TRunProblem::TKind::SizesDiffer, "/src/c/d/1.wav", 0, 10, 4}};
              }),
         1,
         {{kError, "/src/c/d/1.wav has the same last-write time as its copy but 10 bytes to the copy's 4; the copy "
                   "was left as it is (remove it to have it copied again)"}}},
        {with(make(true, false, 0, 0, false),
              [](TRunOutcome& o) {
                  // A failed flush also makes the status 1 while both error counts are 0.
                  o.FlushFailed = true;
                  o.ProblemCount = 1;
                  o.Problems = {{TRunProblem::TKind::FlushFailed, "/dst/", EIO}};
              }),
         1,
         {{kError, "cannot force the copies in /dst/ to disk: Input/output error"}}},
        // A day folder that could not be made says how many files of its listing it left.
        {with(make(true, false, 0, 1, false),
              [](TRunOutcome& o) {
                  o.ProblemCount = 1;
                  // The total of the whole run; the problem below has its own number for one
                  // folder. They are equal because a single folder left all 596 files.
                  o.EntriesLeft = 596;
                  o.Problems = {{TRunProblem::TKind::CannotCreate, "/dst/c/d/", ENOTDIR}};
                  o.Problems[0].EntriesLeft = 596;
              }),
         1,
         {{kError, "cannot create the folder /dst/c/d/: Not a directory; 596 files not copied"},
          {kError, "the run had 0 file errors and 1 folder error; see /l.log"}}},
        // A dry run wrote nothing, so nothing failed; but its lines are its work.
        {with(make(true, false, 3, 1, false), [](TRunOutcome& o) { o.DryRun = true; }), 0, {}},
        {with(make(true, false, 0, 0, false),
              [](TRunOutcome& o) {
                  o.DryRun = true;
                  // LogFailed stays false in this row: for a dry run the error number alone is
                  // enough to give status 1 and a line about standard output.
                  o.LogErrno = EPIPE;
              }),
         1,
         {{kError, "cannot write the dry run's lines to standard output: Broken pipe"}}},
        {with(make(false, false, 0, 0, false),
              [](TRunOutcome& o) {
                  // With a reason set, the line names NoRunPath, here "/dst", and not the source
                  // folder that is passed to ProblemLines.
                  o.NoRun = TNoRun::DestinationInUse;
                  o.NoRunPath = "/dst";
              }),
         2,
         {{kError, "another Quenby run is using /dst"}}},
        // Past a few dozen problems, one line counts the rest.
        {with(make(true, false, 40, 0, false),
              [](TRunOutcome& o) {
                  // ProblemCount and FileErrors are separate numbers that both happen to be 40:
                  // the first leads to the "10 more problems" line, the second to the summary of
                  // errors.
                  o.ProblemCount = 40;
                  for (int i = 0; i < 40; ++i) {
                      o.Problems.push_back({TRunProblem::TKind::CopyFailed, "/src/" + std::to_string(i), ENOSPC});
                  }
              }),
         1,
         [] {
             std::vector<TProblemLine> lines;
             // 30 problems are written out in full, and 40 - 30 = 10 gives the number in the line
             // that follows. If that limit changes, this bound and the text below must change
             // together, or ProblemCount must be adapted.
             for (int i = 0; i < 30; ++i) {
                 lines.push_back({kError, "cannot copy /src/" + std::to_string(i) + ": No space left on device"});
             }
             lines.push_back({kError, "and 10 more problems; see /l.log"});
             lines.push_back({kError, "the run had 40 file errors and 0 folder errors; see /l.log"});
             return lines;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExitStatusOf(c.Outcome), c.Status);
        // The comparison covers order as well as text: single problems come first, then the count
        // of the rest, then the summary.
        EXPECT_EQ(ProblemLines(c.Outcome, "/src", "/l.log"), c.Lines);
    }
}

// A boolean switch takes no value, so "--no-create=yes" is not a way to turn it on: the option
// stays off and the whole parameter is reported. The hyphen belongs to the GNU spelling;
// "/nocreate" is known, "--nocreate" is not.
TEST(CommandLineTest, NoCreateInEverySpellingOfABooleanSwitch)
{
    struct Case {
        std::vector<std::string> Params;
        bool NoCreate;
        std::vector<std::string> Ignored;
    };
    const Case cases[] = {
        {{"s", "d", "--no-create"}, true, {}},
        {{"s", "d", "/NoCreate"}, true, {}},
        {{"s", "d", "/nocreate", "--verify"}, true, {}},
        {{"s", "d", "-NOCREATE"}, true, {}},
        {{"s", "d"}, false, {}},
        {{"s", "d", "--no-create=yes"}, false, {"--no-create=yes"}},
        {{"s", "d", "--nocreate"}, false, {"--nocreate"}},
        // The folders' places are never switches.
        {{"--no-create", "d"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.Params));
        const TCommandLine line = ParseCommandLine(c.Params);
        EXPECT_EQ(line.Options.NoCreate, c.NoCreate);
        // In {"--no-create", "d"} the list must be empty as well: the parameter was used as the
        // source folder, so there is nothing to warn about.
        EXPECT_EQ(line.Ignored, c.Ignored);
    }
}

// A check as the first parameter changes how the rest is read. There are no two folders to skip,
// so switches may follow directly after the destination, and switches that belong to a run, such
// as "--verify", are ignored with a warning.
TEST(CommandLineTest, VerifyAndCheck)
{
    using Text = std::optional<std::string>;
    struct Case {
        std::vector<std::string> Params;
        bool Verify;
        // {} means a run and "" a check whose destination is missing, as with "--check" alone.
        // Testing for an empty string would confuse the two.
        Text Check;
        Text LogFile;
        std::vector<std::string> Ignored;
    };
    const Case cases[] = {
        {{"s", "d", "--verify"}, true, {}, {}, {}},
        {{"s", "d", "/Verify"}, true, {}, {}, {}},
        {{"s", "d", "-VERIFY", "/Log:x"}, true, {}, "x", {}},
        {{"s", "d"}, false, {}, {}, {}},
        {{"s", "d", "--verify=yes"}, false, {}, {}, {"--verify=yes"}},
        // The folders' places are never switches.
        {{"--verify", "d"}, false, {}, {}, {}},
        // A check instead of a run: its destination, and a log after it.
        {{"--check", "/srv/backup"}, false, "/srv/backup", {}, {}},
        {{"--check=/srv/backup"}, false, "/srv/backup", {}, {}},
        {{"/Check:/srv/backup"}, false, "/srv/backup", {}, {}},
        {{"/check", "/srv/backup", "/Log:/var/log/c.log"}, false, "/srv/backup", "/var/log/c.log", {}},
        {{"--check", "b", "--log", "c.log", "/Log:d.log"},
         false,
         "b",
         "c.log",
         {"/Log:d.log: the log was already given"}},
        {{"--check", "b", "/Log:", "--log", "c.log"}, false, "b", "", {"--log c.log: the log was already given"}},
        {{"--check", "b", "--verify", "extra"}, false, "b", {}, {"--verify", "extra"}},
        {{"--check"}, false, "", {}, {}},
        // Only as the first parameter: elsewhere it is a stray switch of a run.
        {{"s", "d", "--check", "b"}, false, {}, {}, {"--check", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.Params));
        const TCommandLine line = ParseCommandLine(c.Params);
        EXPECT_EQ(line.Options.Verify, c.Verify);
        EXPECT_EQ(line.Check, c.Check);
        EXPECT_EQ(line.Options.LogFile, c.LogFile.value_or(""));
        EXPECT_EQ(line.Ignored, c.Ignored);
    }
}

} // namespace
} // namespace quenby::app

namespace quenby::app {
namespace {

// Every spelling of a switch with a value, for the run and for the check, and the first one decides.
TEST(CommandLineTest, RecordMetricsAndSilentDays)
{
    struct Case {
        std::vector<std::string> Params;
        std::string Record;
        std::string Metrics;
        // 0 stands for "not given" and is also what a refused value leaves behind. It cannot be
        // given on purpose, as "/SilentDays:0" is refused; BadValues tells the two cases apart.
        int SilentDays;
        // Unlike Ignored, which lets the run go on, an entry here means the run must not start.
        // Each is a whole message that repeats the parameter as it was written.
        std::vector<std::string> BadValues;
        std::vector<std::string> Ignored;
    };
    // Follows the spelling from the command line, hence the blank in front: "--silent-days abc"
    // and this tail make one sentence. The rows test both edges: 0 and 100000 are refused, 99999
    // is accepted.
    const std::string bad = " needs a whole number of days from 1 to 99999";
    const Case cases[] = {
        {{"s", "d", "/Record:r.json", "/Metrics:m.prom", "/SilentDays:7"}, "r.json", "m.prom", 7, {}, {}},
        {{"s", "d", "/Record", "r.json", "/Metrics", "m.prom", "/SilentDays", "7"}, "r.json", "m.prom", 7, {}, {}},
        {{"s", "d", "/recordr.json", "-METRICS:m.prom", "/silentdays3"}, "r.json", "m.prom", 3, {}, {}},
        {{"s", "d", "--record", "r.json", "--metrics", "m.prom", "--silent-days", "7"}, "r.json", "m.prom", 7, {}, {}},
        {{"s", "d", "--record=r.json", "--metrics=m.prom", "--silent-days=14"}, "r.json", "m.prom", 14, {}, {}},
        // An absolute path as a separate value, and the GNU spelling's value whatever it looks like.
        {{"s", "d", "/Record", "/var/lib/q/r.json", "--metrics", "--x"}, "/var/lib/q/r.json", "--x", 0, {}, {}},
        {{"s", "d", "/Record:a", "--record", "b", "/SilentDays:2", "--silent-days=3"},
         "a",
         "",
         2,
         {},
         {"--record b: the record was already given", "--silent-days=3: the number of silent days was already given"}},
        // Values that are no whole number of days refuse the run, and say how they were given.
        {{"s", "d", "--silent-days", "abc"}, "", "", 0, {"no run: --silent-days abc" + bad}, {}},
        {{"s", "d", "--silent-days=-3"}, "", "", 0, {"no run: --silent-days=-3" + bad}, {}},
        {{"s", "d", "/SilentDays:0"}, "", "", 0, {"no run: /SilentDays:0" + bad}, {}},
        {{"s", "d", "/SilentDays:1.5"}, "", "", 0, {"no run: /SilentDays:1.5" + bad}, {}},
        {{"s", "d", "/SilentDays:100000"}, "", "", 0, {"no run: /SilentDays:100000" + bad}, {}},
        {{"s", "d", "/SilentDays:+5"}, "", "", 0, {"no run: /SilentDays:+5" + bad}, {}},
        {{"s", "d", "/SilentDays"}, "", "", 0, {"no run: /SilentDays" + bad}, {}},
        {{"s", "d", "--silent-days"}, "", "", 0, {"no run: --silent-days" + bad}, {}},
        {{"s", "d", "/SilentDays:99999"}, "", "", 99999, {}, {}},
        // The check takes a record and metrics of its own, but judges no channel.
        {{"--check", "b", "--record", "r.json", "/Metrics:m.prom"}, "r.json", "m.prom", 0, {}, {}},
        {{"/Check:b", "/Record", "r.json", "--metrics=m.prom", "--record=x"},
         "r.json",
         "m.prom",
         0,
         {},
         {"--record=x: the record was already given"}},
        {{"--check", "b", "--silent-days", "3"}, "", "", 0, {}, {"--silent-days", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.Params));
        const TCommandLine line = ParseCommandLine(c.Params);
        EXPECT_EQ(line.RecordFile, c.Record);
        EXPECT_EQ(line.MetricsFile, c.Metrics);
        EXPECT_EQ(line.Options.SilentDays, c.SilentDays);
        EXPECT_EQ(line.BadValues, c.BadValues);
        // An option the check does not know is not paired with its value: "--silent-days" and "3"
        // are two entries. A known option given twice makes one, "--record b: ...".
        EXPECT_EQ(line.Ignored, c.Ignored);
    }
}

} // namespace
} // namespace quenby::app

namespace quenby::app {
namespace {

// How long a run waits for a destination that stopped answering: every spelling, its bounds, and
// values that refuse the run.
TEST(CommandLineTest, WaitSeconds)
{
    struct Case {
        std::vector<std::string> Params;
        // 0 is a valid wait here, so it cannot mean "not given". Without the option, or with a
        // value that is refused, the default remains.
        int Seconds;
        std::vector<std::string> BadValues;
    };
    // Only plain decimal digits pass: "+5", "-1" and "0x10" are refused, as is 86401, one above
    // the upper bound. "--wait" takes "-1" as its value although it starts with a dash, so the
    // message names both.
    const std::string bad = " needs a whole number of seconds from 0 to 86400";
    const Case cases[] = {
        {{"s", "d"}, TRunOptions::kDefaultWaitSeconds, {}},
        {{"s", "d", "--wait", "5"}, 5, {}},
        {{"s", "d", "--wait=0"}, 0, {}},
        {{"s", "d", "/Wait:86400"}, 86400, {}},
        {{"s", "d", "/wait", "7", "--wait", "9"}, 7, {}},
        {{"s", "d", "/Wait:86401"}, TRunOptions::kDefaultWaitSeconds, {"no run: /Wait:86401" + bad}},
        {{"s", "d", "--wait", "-1"}, TRunOptions::kDefaultWaitSeconds, {"no run: --wait -1" + bad}},
        {{"s", "d", "--wait=+5"}, TRunOptions::kDefaultWaitSeconds, {"no run: --wait=+5" + bad}},
        {{"s", "d", "/Wait:0x10"}, TRunOptions::kDefaultWaitSeconds, {"no run: /Wait:0x10" + bad}},
        {{"s", "d", "--wait"}, TRunOptions::kDefaultWaitSeconds, {"no run: --wait" + bad}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.Params));
        const TCommandLine line = ParseCommandLine(c.Params);
        EXPECT_EQ(line.Options.WaitSeconds, c.Seconds);
        EXPECT_EQ(line.BadValues, c.BadValues);
    }
}

} // namespace
} // namespace quenby::app
