// The entries of a day folder: which names are copied, the XML rule, failures that must not stop
// the walk, odd entries, stopping, and what the window's status bar is told.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "walk_fixture.h"

namespace quenby {
namespace {

using namespace test;

// Runs whole jobs over small source and destination trees, then compares the files, the log body,
// the counts and the kept problems with what each entry should bring about. Most tests put files
// in place, run, and read the outcome. Those about stopping or status texts pass their own host
// and call Execute directly, because the host has to act while the job is running. This window's
// times cut into its first and last day; the later tests use one that spans whole days, so that
// names are not lost to a time test.
const TRunWindowTexts kWindow{"20240305", "20240307", "080000", "173000"};

// Matches the start of a line only, for lines whose remainder varies or is checked elsewhere.
int CountLines(const std::vector<std::string>& lines, std::string_view prefix)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return std::string_view(line).starts_with(prefix);
    }));
}

// Gives lines.size() when the line is absent, so callers test for presence with "less than size"
// and must do so before they use the index.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

using DayCopyTest = WalkTest;

// The first six characters of a name are compared as text with the window's times. "173000.wav" as
// a whole would sort after "173000", yet it is copied at exactly the end time, so the rest of the
// name takes no part.
TEST_F(DayCopyTest, NamesAreCopiedOnlyInsideTheTimesOfTheFirstAndLastDay)
{
    struct NameCase {
        const char* Day;
        std::string Name;
        bool Copied;
    };
    // The rows of one scenario are put into one tree and copied by one run.
    struct Scenario {
        const char* Title;
        TRunWindowTexts Window;
        std::vector<NameCase> Cases;
    };
    const std::string e = "\xC3\xA9"; // é: two bytes, one character
    // Letters sort after digits, so "abcdef" passes the start test of the first day and fails the
    // end test of the last. The length rule counts characters, not bytes, and needs at least six.
    // In the second scenario one day is both first and last, so both tests apply to it.
    const Scenario scenarios[] = {
        {"three days",
         kWindow,
         {
             {"20240305", "080000.wav", true},  // exactly the start time
             {"20240305", "075959.wav", false}, // one second earlier
             {"20240305", "080000", true},      // six characters and nothing more
             {"20240305", "abcdef.wav", true},  // letters sort after every time
             {"20240305", "08000", false},      // too short
             {"20240306", "000000.wav", true},  // between the days no time test is made
             {"20240306", "235959.wav", true},
             {"20240306", "zzzzzz", true},
             {"20240306", "12345", false},
             {"20240306", e + e + e + e + e, false}, // five characters in ten bytes
             {"20240306", e + e + e + e + e + e, true},
             {"20240306", "\xFF\xFE\xFD\xFC\xFB", false}, // five stray bytes are five characters
             {"20240306", "noxml", false},                // no dot: no XML entry, and short
             {"20240306", ".120000.wav", false},          // hidden
             {"20240307", "173000.wav", true},            // exactly the end time
             {"20240307", "173001.wav", false},           // one second later
             {"20240307", "abcdef_end.wav", false},
             {"20240307", "000000_end.wav", true},
         }},
        {"one day",
         {"20240306", "20240306", "100000", "110000"},
         {
             {"20240306", "095959.wav", false},
             {"20240306", "100000.wav", true},
             {"20240306", "110000.wav", true},
             {"20240306", "110001.wav", false},
         }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.Title);
        // Both trees go, or copies from the scenario before would make names look copied.
        RemoveTree(Src);
        RemoveTree(Dst);
        for (const NameCase& c : scenario.Cases) {
            PutFile(Src + "/CH01/" + c.Day + "/" + c.Name, c.Name, kFileTime);
        }
        const TRunOutcome outcome = Run(scenario.Window);
        const std::vector<std::string> body = Body();
        int copied = 0;
        for (const NameCase& c : scenario.Cases) {
            SCOPED_TRACE(std::string(c.Day) + "/" + c.Name);
            EXPECT_EQ(PathExists(Dst + "/CH01/" + c.Day + "/" + c.Name), c.Copied);
            // A copied name is logged exactly once, and a name passed over not at all.
            EXPECT_EQ(std::count(body.begin(), body.end(), Timed("NEW     " + c.Name)), c.Copied ? 1 : 0);
            copied += c.Copied ? 1 : 0;
        }
        // Names passed over leave no trace.
        EXPECT_EQ(outcome.FilesCopied, copied);
        // Skipped counts files that reached the decision and needed no copy. Names refused by the
        // length, time or hidden-name rules do not get that far.
        EXPECT_EQ(outcome.FilesSkipped, 0);
        EXPECT_EQ(CountLines(body, Timed("Skipped ")), 0);
    }
}

// A companion whose copy is missing or older is copied whatever happens to the recording. One with
// an up-to-date copy reaches the decision, and so the log, only if it comes after a recording that
// was copied in this run.
TEST_F(DayCopyTest, XmlCompanionsWithoutACopyAreCopiedAndOthersFollowACopiedRecording)
{
    // An XML file has no length or time-of-day test (short names after the end time here). In
    // name order "120000.XML" comes right after its recording "120000.wav".
    struct XmlCase {
        const char* Title;
        bool RecordingNewer;            // the recording's copy is older than the source: copied again
        bool RecordingBlocked;          // a folder stands where the recording's copy goes: its copy fails
        bool CompanionsCopied;          // the XML files have copies already
        bool CompanionsUpToDate;        // ... with their sources' times (else older)
        std::vector<std::string> Lines; // the day's log lines after its folder lines
    };
    // In the fourth row the recording is copied, so the two companions after it are looked at and
    // logged as skipped, while 0_first.xml and 100000_x.Xml, which come before it, leave no line.
    // In the last row the copy fails, so no companion is let through.
    const XmlCase cases[] = {
        {"first run: every companion is copied, before its recording or after",
         false,
         false,
         false,
         false,
         {"NEW     0_first.xml", "NEW     100000_x.Xml", "NEW     120000.wav", "NEW     120000.XML",
          "NEW     z_last.xml"}},
        {"companions with an up-to-date copy and nothing copied: passed over",
         false,
         false,
         true,
         true,
         {"Skipped 120000.wav"}},
        {"companions with an older copy are copied wherever they stand",
         false,
         false,
         true,
         false,
         {"NEWER   0_first.xml", "NEWER   100000_x.Xml", "Skipped 120000.wav", "NEWER   120000.XML",
          "NEWER   z_last.xml"}},
        {"companions with an up-to-date copy follow a copied recording only",
         true,
         false,
         true,
         true,
         {"NEWER   120000.wav", "Skipped 120000.XML", "Skipped z_last.xml"}},
        {"older companions are copied whatever their recording does",
         true,
         false,
         true,
         false,
         {"NEWER   0_first.xml", "NEWER   100000_x.Xml", "NEWER   120000.wav", "NEWER   120000.XML",
          "NEWER   z_last.xml"}},
        {"a failed copy lets no up-to-date companion through",
         false,
         true,
         true,
         true,
         {"* Error copying " + Src + "/CH01/20240307/120000.wav", "Is a directory"}},
    };
    // Listed in the order of the walk. By plain byte values the capital X would put 120000.XML
    // before 120000.wav, so the expected order is not byte order.
    const std::vector<std::string> companions = {"0_first.xml", "100000_x.Xml", "120000.XML", "z_last.xml"};
    // The whole table runs without look-up threads and with two, because neither the choice of
    // files nor the order of the log lines may depend on them.
    for (const unsigned threads : {0U, 2U}) {
        for (const XmlCase& c : cases) {
            SCOPED_TRACE(std::string(c.Title) + ", " + std::to_string(threads) + " look-up threads");
            RemoveTree(Src);
            RemoveTree(Dst);
            const std::string day = Src + "/CH01/20240307/";
            const std::string copies = Dst + "/CH01/20240307/";
            // Ten seconds are five whole two-second steps, so a copy dated kFileTime is plainly
            // older.
            PutFile(day + "120000.wav", "recording", kFileTime + 10);
            for (const std::string& name : companions) {
                PutFile(day + name, "companion", kFileTime + 10);
                if (c.CompanionsCopied) {
                    if (c.CompanionsUpToDate) {
                        PutFile(copies + name, "companion", kFileTime + 10);
                    } else {
                        // The different text shows afterwards whether this copy was replaced.
                        PutFile(copies + name, "older companion", kFileTime);
                    }
                }
            }
            if (c.RecordingBlocked) {
                // A folder is no regular file, so the decision finds no copy and chooses to copy;
                // the failure comes only when the copy is made.
                MakeDirs(copies + "120000.wav");
            } else if (c.CompanionsCopied) {
                // An older copy makes the run copy the recording again; one with the same time
                // makes it skip the recording.
                PutFile(copies + "120000.wav", "recording", c.RecordingNewer ? kFileTime : kFileTime + 10);
            }

            Run(kWindow, threads);
            // Both folder lines are expected in each row, also where the destination folders were
            // there before the run.
            std::vector<std::string> expected = {Timed(Dst + "/CH01/"), Timed(Dst + "/CH01/20240307/")};
            for (const std::string& line : c.Lines) {
                expected.push_back(Timed(line));
            }
            // Comparing the whole body checks the order of the lines and also that passed-over
            // companions left none.
            EXPECT_EQ(Body(), expected);
            for (const std::string& name : companions) {
                // The space before the name keeps a longer name with the same ending from
                // matching. A "Skipped" line does not count, since it brings no new content.
                const bool logged = std::any_of(c.Lines.begin(), c.Lines.end(), [&](const std::string& line) {
                    return line.ends_with(" " + name) && !line.starts_with("Skipped");
                });
                EXPECT_EQ(ReadFile(copies + name), logged || c.CompanionsUpToDate ? "companion" : "older companion")
                    << name;
            }
        }
    }
}

// Four kinds of trouble share one run, so that each is shown not to stop the entries or days after
// it.
TEST_F(DayCopyTest, FailuresAndOddEntriesAreReportedAndTheWalkGoesOn)
{
    // A file where the destination day folder should be.
    PutFile(Src + "/CH01/20240305/120000.wav", "blocked", kFileTime);
    // A plain file under the day's name keeps the folder from being made.
    PutFile(Dst + "/CH01/20240305", "in the way", kFileTime);
    // A folder where a copy should go.
    const std::string day = Src + "/CH01/20240306/";
    PutFile(day + "120000.wav", "fine", kFileTime);
    PutFile(day + "120001.wav", "no room", kFileTime);
    MakeDirs(Dst + "/CH01/20240306/120001.wav");
    // Entries that are no files: opening them could block the run for ever.
    ASSERT_EQ(::mkfifo((day + "120002.fifo").c_str(), 0644), 0);
    const std::string socketPath = day + "120003.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A socket path must fit a short fixed array with its closing zero. Where the test folder's
    // path is too long, the socket is left out and the expectations below follow haveSocket.
    const bool haveSocket = socketPath.size() < sizeof address.sun_path;
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (haveSocket) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        // Binding is what makes the socket's entry appear in the day folder.
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }

    const TRunOutcome outcome = Run(kWindow);
    ::close(socketFd);
    const std::vector<std::string> body = Body();

    EXPECT_EQ(CountLines(body, "* Cannot create "), 1);
    // This line carries no time in front, unlike the copy error below, so it is compared without
    // Timed.
    EXPECT_LT(IndexOf(body, "* Cannot create " + Dst + "/CH01/20240305/"), body.size());
    EXPECT_EQ(ReadFile(Dst + "/CH01/20240305"), "in the way");
    EXPECT_EQ(outcome.DirErrors, 1);

    const std::size_t error = IndexOf(body, Timed("* Error copying " + day + "120001.wav"));
    // Covers an absent line as well: IndexOf then gives the size, and the reason's line after it
    // is not read.
    ASSERT_LT(error + 1, body.size());
    // A copy error takes two log lines, first the path and then the system's reason.
    EXPECT_EQ(body[error + 1], Timed("Is a directory"));
    EXPECT_EQ(outcome.FileErrors, 1);

    EXPECT_LT(IndexOf(body, Timed("NEW     120000.wav")), body.size());
    EXPECT_LT(IndexOf(body, Timed("Skipped 120002.fifo")), body.size());
    // Tests both ways: the line must be there with the socket and absent without it.
    EXPECT_EQ(IndexOf(body, Timed("Skipped 120003.sock")) < body.size(), haveSocket);
    EXPECT_EQ(outcome.FilesCopied, 1);
    // The fifo and the socket count as skipped, not as errors; the blocked copy is counted as a
    // file error alone.
    EXPECT_EQ(outcome.FilesSkipped, haveSocket ? 2 : 1);
    // The failed copy left nothing behind, not even a temporary file.
    EXPECT_EQ(TreeOf(Dst + "/CH01/20240306"), (std::set<std::string>{"120000.wav", "120001.wav/"}));
}

TEST_F(DayCopyTest, NameThatIsNoUtf8IsCopiedByteForByteAndLoggedWithQuestionMarks)
{
    // The two bytes FF and FE cannot occur in UTF-8. The copy keeps them, and the log shows one
    // question mark for each.
    const std::string name = "120000\xFF\xFE.wav";
    PutFile(Src + "/CH01/20240306/" + name, "odd name", kFileTime);
    const TRunOutcome outcome = Run(kWindow);
    EXPECT_EQ(outcome.FilesCopied, 1);
    EXPECT_EQ(ReadFile(Dst + "/CH01/20240306/" + name), "odd name");
    EXPECT_EQ(Body().back(), Timed("NEW     120000??.wav"));
}

TEST_F(DayCopyTest, DayFolderThatCannotBeListedIsAFolderErrorWithItsReason)
{
    // Permissions do not stop root, so the listing would succeed and there would be no error to
    // check.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root lists every folder whatever its permissions";
    }
    const std::string day = Src + "/CH01/20240306";
    PutFile(day + "/120000.wav", "unread", kFileTime);
    PutFile(Src + "/CH01/20240307/120000.wav", "read", kFileTime);
    // The mode is put back right after the run, ahead of the checks, because a failed ASSERT
    // leaves the test at once and the folder could then not be emptied.
    ASSERT_EQ(::chmod(day.c_str(), 0), 0);
    TCopyFilesThread job(Host, Options(kWindow));
    RunHere(job);
    ::chmod(day.c_str(), 0755);

    const TRunOutcome outcome = job.Outcome();
    EXPECT_EQ(outcome.DirErrors, 1);
    // The next day is still copied, so an unreadable day does not end its channel.
    EXPECT_EQ(outcome.FilesCopied, 1);
    ASSERT_EQ(outcome.Problems.size(), 1U);
    EXPECT_EQ(outcome.Problems[0].Kind, TRunProblem::TKind::CannotRead);
    EXPECT_EQ(outcome.Problems[0].Path, day + "/");
    const std::vector<std::string> body = Body();
    ASSERT_GE(body.size(), 2U);
    EXPECT_EQ(body[0], Timed("* Cannot read " + day + "/"));
    EXPECT_EQ(body[1], Timed("Permission denied"));
    // A day that could not be listed gets no destination folder.
    EXPECT_FALSE(PathExists(Dst + "/CH01/20240306"));
}

// Twelve files in two channels leave plenty to copy after the stop, so a walk that went on would
// show in the counts.
TEST_F(DayCopyTest, StopDuringADayEndsTheWalkAtTheNextEntryWithoutFolderTimes)
{
    for (const char* channel : {"CH01", "CH02"}) {
        for (const char* day : {"20240305", "20240306"}) {
            for (const char* name : {"120000.wav", "120001.wav", "120002.wav"}) {
                PutFile(Src + "/" + channel + "/" + day + "/" + name, name, kFileTime);
            }
            SetFileTime(Src + "/" + channel + "/" + day, kFileTime);
        }
        SetFileTime(Src + "/" + channel, kFileTime);
    }
    StopAtFirstStatus host;
    TCopyFilesThread job(host, Options(kWindow));
    job.Execute();

    EXPECT_EQ(job.Counts().FilesCopied, 1);
    EXPECT_EQ(job.Counts().FilesSkipped, 0);
    const std::vector<std::string> body = Body();
    // The channel's folder, the day's folder, the one file and the closing line.
    ASSERT_EQ(body.size(), 4U);
    // Timed puts nine characters in front of the eight of "NEW     ", which makes 17. The file's
    // name is left out of the comparison.
    EXPECT_EQ(body[2].substr(0, 17), Timed("NEW     "));
    EXPECT_EQ(body[3], "***Backup cancelled***");
    const std::string text = ReadFile(Log);
    // The first and last place found are the same, so the line was written once.
    EXPECT_EQ(text.find("***Backup cancelled***"), text.rfind("***Backup cancelled***"));
    // A stopped run still writes its totals.
    EXPECT_NE(text.find("Files Copied:  1\r\n"), std::string::npos);

    // One file and the two folders it needed; neither folder got its source's times.
    const std::set<std::string> tree = TreeOf(Dst);
    // CH01/, CH01/20240305/ and one recording.
    ASSERT_EQ(tree.size(), 3U);
    for (const std::string& path : tree) {
        if (path.back() == '/') {
            SCOPED_TRACE(path);
            // A folder's time is set once its contents are complete, so an unfinished one must not
            // carry the source's time.
            EXPECT_NE(StatOf(Dst + "/" + path).st_mtim.tv_sec, kFileTime);
        }
    }
}

// Plays a window that shows every status text at once.
class ShowEveryStatus : public TestHost {
public:
    // Takes each text within the call, so a later one cannot replace it unread.
    void StatusChanged(TCopyFilesThread& job) override { Statuses.push_back(job.TakeStatusText()); }
};

TEST_F(DayCopyTest, StatusBarIsToldOfEveryFileThatReachesTheDecision)
{
    const std::string day = Src + "/CH01/20240306/";
    PutFile(day + "120000.wav", "new", kFileTime);
    PutFile(day + "120001.wav", "in place", kFileTime);
    PutFile(Dst + "/CH01/20240306/120001.wav", "in place", kFileTime);
    PutFile(day + "120002.wav", "blocked", kFileTime);
    MakeDirs(Dst + "/CH01/20240306/120002.wav");
    ShowEveryStatus host;
    TCopyFilesThread job(host, Options(kWindow));
    job.Execute();

    std::vector<std::string> shown = host.Statuses;
    // The run's last word, once the day is done.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Writing the copies to disk...");
    shown.pop_back();
    // One text each for the new and the skipped file and two for the blocked one, which is
    // announced as a copy before it fails.
    ASSERT_EQ(shown.size(), 4U);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Copying: " + day + "120000.wav"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Skipping: " + day + "120001.wav"), 1);
    const std::size_t error = IndexOf(shown, "Error: " + day + "120002.wav");
    // The index must be above zero too, since the entry before it is read next.
    ASSERT_TRUE(error > 0 && error < shown.size());
    EXPECT_EQ(shown[error - 1], "Copying: " + day + "120002.wav");
}

} // namespace
} // namespace quenby

namespace quenby {
namespace {

using namespace test;

// From the first to the last second of the day, so a name that starts with a time passes on the
// first and last day as well.
const TRunWindowTexts kWholeDays{"20240305", "20240307", "000000", "235959"};

// Entries left are those that the name rules would have let through.
TEST_F(WalkTest, DayFolderThatCannotBeMadeTellsHowManyEntriesItLeft)
{
    const std::string day = Src + "/CH01/20240305/";
    for (int i = 0; i < 5; ++i) {
        PutFile(day + "12000" + std::to_string(i) + ".wav", "left", kFileTime);
    }
    PutFile(day + "120000.xml", "companion left", kFileTime);
    PutFile(day + ".hidden.wav", "passed over by its name", kFileTime);
    PutFile(day + "short", "passed over by its name", kFileTime);
    PutFile(Dst + "/CH01/20240305", "a file where the day folder goes", kFileTime);
    PutFile(Src + "/CH01/20240306/120000.wav", "copied", kFileTime);

    const TRunOutcome outcome = Run(kWholeDays);
    EXPECT_EQ(outcome.DirErrors, 1);
    EXPECT_EQ(outcome.FileErrors, 0);
    EXPECT_EQ(outcome.FilesCopied, 1);
    // Five recordings and one XML companion. The hidden name and "short", which has five
    // characters, are not counted.
    EXPECT_EQ(outcome.EntriesLeft, 6);
    ASSERT_EQ(outcome.Problems.size(), 1U);
    EXPECT_EQ(outcome.Problems[0].Kind, TRunProblem::TKind::CannotCreate);
    EXPECT_EQ(outcome.Problems[0].Path, Dst + "/CH01/20240305/");
    EXPECT_EQ(outcome.Problems[0].EntriesLeft, 6);
    // The failed folder keeps the system's error number; the entries it left are not file errors
    // of their own.
    EXPECT_EQ(outcome.Problems[0].Error, ENOTDIR);
    EXPECT_EQ(CountLines(Body(), "* Cannot create "), 1);
    EXPECT_EQ(ReadFile(Dst + "/CH01/20240305"), "a file where the day folder goes");
}

// One size difference, sixty failed copies and one folder that cannot be made are 62 problems,
// more than the list keeps.
TEST_F(WalkTest, ProblemsAreKeptInTheOrderMetUpToTheirLimitAndAllCounted)
{
    const std::string day = Src + "/CH01/20240305/";
    // Twenty bytes against five with equal times: the file is not copied, but the difference is
    // kept as a problem. Its name sorts first, so it is met first.
    PutFile(Src + "/CH01/20240305/000000_same.wav", "longer at the source", kFileTime);
    PutFile(Dst + "/CH01/20240305/000000_same.wav", "short", kFileTime);
    for (int i = 0; i < 60; ++i) {
        char name[32];
        // Two digits with a leading zero keep name order the same as number order.
        std::snprintf(name, sizeof name, "1200%02d.wav", i);
        PutFile(day + name, "no room", kFileTime);
        MakeDirs(Dst + "/CH01/20240305/" + name);
    }
    // Met last, after the list is full, so it shows only in the counts.
    PutFile(Src + "/CH02/20240306/120000.wav", "blocked day", kFileTime);
    PutFile(Dst + "/CH02/20240306", "in the way", kFileTime);

    const TRunOutcome outcome = Run(kWholeDays);
    EXPECT_EQ(outcome.ProblemCount, 62);
    ASSERT_EQ(outcome.Problems.size(), static_cast<std::size_t>(TRunOutcome::kProblemsKept));
    EXPECT_EQ(outcome.Problems[0].Kind, TRunProblem::TKind::SizesDiffer);
    EXPECT_EQ(outcome.Problems[0].Path, day + "000000_same.wav");
    EXPECT_EQ(outcome.Problems[0].SourceSize, 20);
    EXPECT_EQ(outcome.Problems[0].DestinationSize, 5);
    EXPECT_EQ(outcome.Problems[1].Kind, TRunProblem::TKind::CopyFailed);
    EXPECT_EQ(outcome.Problems[1].Path, day + "120000.wav");
    EXPECT_EQ(outcome.Problems[1].Error, EISDIR);
    // Entry 0 is the size difference and entry n is the copy numbered n - 1, so 120048.wav is
    // entry 49, the last of fifty kept.
    EXPECT_EQ(outcome.Problems.back().Path, day + "120048.wav");
    EXPECT_EQ(outcome.FileErrors, 60);
    EXPECT_EQ(outcome.DirErrors, 1);
    EXPECT_EQ(outcome.SizeMismatches, 1);
}

// The decisions and counts are those of a real run, but the destination tree, its contents and its
// times must stay as they were.
TEST_F(WalkTest, DryRunDecidesAndLogsToStandardOutputButMakesNothing)
{
    PutFile(Src + "/CH01/20240305/120000.wav", "new", kFileTime);
    PutFile(Src + "/CH01/20240305/120001.wav", "newer", kFileTime + 10);
    PutFile(Dst + "/CH01/20240305/120001.wav", "old", kFileTime);
    PutFile(Src + "/CH01/20240305/120002.wav", "same", kFileTime);
    PutFile(Dst + "/CH01/20240305/120002.wav", "same", kFileTime);
    // The name of an unfinished copy, which a real run would remove.
    PutFile(Dst + "/CH01/20240305/.quenby-1f-2.tmp", "left by a killed run", kFileTime);
    PutFile(Src + "/CH02/20240306/120000.wav", "new channel", kFileTime);
    // Set after the files are in place, since adding files changes the folder's time.
    SetFileTime(Dst + "/CH01/20240305", kFileTime - 500);
    const std::set<std::string> before = TreeOf(Dst);

    TRunOptions options = Options(kWholeDays);
    options.DryRun = true;
    TCopyFilesThread job(Host, std::move(options));
    // Set before Start, so the host knows its job before the thread can call on it.
    Host.CopyThread = &job;
    ::testing::internal::CaptureStdout();
    job.Start();
    Host.RunUntilFinished();
    // The output is collected after the run has finished, so it is complete.
    const std::string shown = ::testing::internal::GetCapturedStdout();
    const TRunOutcome outcome = Host.Outcome;

    EXPECT_TRUE(outcome.DryRun);
    // Two new files and one newer one, counted as copies although nothing was written.
    EXPECT_EQ(outcome.FilesCopied, 3);
    EXPECT_EQ(outcome.FilesSkipped, 1);
    // Two channel folders and two day folders, among them those that already exist at the
    // destination.
    EXPECT_EQ(outcome.Directories, 4);
    for (const std::string& line : std::vector<std::string>{"NEW     120000.wav\r\n", "NEWER   120001.wav\r\n",
                                                            "Skipped 120002.wav\r\n", Dst + "/CH02/20240306/\r\n"}) {
        EXPECT_NE(shown.find(line), std::string::npos) << line << shown;
    }
    // The unfinished copy is neither removed nor mentioned.
    EXPECT_EQ(shown.find("unfinished"), std::string::npos) << shown;
    // Nothing made, copied, removed or re-dated; no log file.
    EXPECT_EQ(TreeOf(Dst), before);
    EXPECT_EQ(ReadFile(Dst + "/CH01/20240305/120001.wav"), "old");
    EXPECT_EQ(StatOf(Dst + "/CH01/20240305").st_mtim.tv_sec, kFileTime - 500);
    EXPECT_FALSE(PathExists(Log));
}

// Only a regular file named ".quenby-", a hexadecimal number, a dash, another such number and
// ".tmp" is removed. The rows that stay each break one part of that rule.
TEST_F(WalkTest, UnfinishedCopiesOfKilledRunsAreRemovedWithALineEachAndNoError)
{
    // The leftovers lie in a destination day folder that the run visits, because the source has
    // the same day.
    const std::string copies = Dst + "/CH01/20240305/";
    PutFile(Src + "/CH01/20240305/120000.wav", "recording", kFileTime);
    struct LeftoverCase {
        std::string Name;
        bool Folder;
        bool Removed;
    };
    const LeftoverCase cases[] = {
        {".quenby-1f2e-0.tmp", false, true},      {".quenby-3039-a7.tmp", false, true},
        {".quenby-.tmp", false, false},           // no process or number
        {".quenby-12-34.tmp.keep", false, false}, // not the name of one
        {".quenby-xyz-1.tmp", false, false},      // no hexadecimal number
        {".quenby-12-35.tmp", true, false},       // a folder is never a copy under way
        {"quenby-12-36.tmp", false, false},       // not hidden
    };
    for (const LeftoverCase& c : cases) {
        if (c.Folder) {
            MakeDirs(copies + c.Name);
        } else {
            PutFile(copies + c.Name, "part of a copy", kFileTime);
        }
    }
    const TRunOutcome outcome = Run(kWholeDays);
    // Removing leftovers raises no error and does not add to the copied files.
    EXPECT_EQ(outcome.FileErrors + outcome.DirErrors, 0);
    EXPECT_EQ(outcome.FilesCopied, 1);
    const std::vector<std::string> body = Body();
    for (const LeftoverCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PathExists(copies + c.Name), !c.Removed);
        // The line names the full path and must be there exactly when the file was removed.
        EXPECT_EQ(IndexOf(body, Timed("Removed unfinished copy " + copies + c.Name)) < body.size(), c.Removed);
    }
    // Matches the two rows marked as removed, so nothing outside the table was removed either.
    EXPECT_EQ(CountLines(body, Timed("Removed unfinished copy ")), 2);
}

} // namespace
} // namespace quenby
