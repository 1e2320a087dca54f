// Whether a file is copied: existence, last-write times in two-second steps of local time, and the
// size note when the times are equal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>

#include "copy_decision.h"
#include "walk_fixture.h"

namespace quenby {
namespace {

using namespace test;

// Checks the copy decision at three levels: through a whole run, through DecideCopy with the facts
// of two paths, and through CompareFileTimes with bare nanosecond counts. The run's files lie in
// 20240306, between the window's first and last day, so no time-of-day test keeps a row from the
// decision. One table drives that run: it sets up both trees, says which sources vanish, and gives
// the log lines from which the expected contents and counts are worked out.
const TRunWindowTexts kWindow{"20240305", "20240307", "000000", "235959"};

// kFileTime is an even second, so it begins a two-second step in every time zone.
constexpr long long kEven = kFileTime;
// 1975: before the packed date-and-time begins.
constexpr long long kEarly = 157'766'400;

// A file time to be set on a test file. The nanoseconds default to zero, so {kEven} means the very
// start of a step.
struct Stamp {
    long long Seconds;
    long Nanoseconds = 0;
};

using CopyDecisionTest = WalkTest;

TEST_F(CopyDecisionTest, CopiesWhatIsMissingOrOlderAndReportsSizesOfEqualTimes)
{
    struct DecisionCase {
        std::string Name;
        std::string Source;
        Stamp SourceTime;
        // Without a value no copy exists before the run, and DestinationTime is not used.
        std::optional<std::string> Destination;
        Stamp DestinationTime;
        std::vector<std::string> Lines;     // the file's log lines, in order
        bool VanishesBeforeItsCopy = false; // deleted after the listing, as its copy begins
    };
    // Size lines give the source first: "5 FILE1_SMALLER 10" is a five-byte source against a
    // ten-byte copy. Contents that differ only in case, such as "same" and "SAME", have equal
    // sizes, so no size line is due, yet a wrong copy would show in the text.
    const DecisionCase cases[] = {
        {"120000.wav", "new", {kEven}, std::nullopt, {0}, {Timed("NEW     120000.wav")}},
        {"120001.wav", "source later", {kEven + 2}, "old", {kEven}, {Timed("NEWER   120001.wav")}},
        {"120002.wav", "source", {kEven}, "edited in the backup", {kEven + 2}, {Timed("Skipped 120002.wav")}},
        {"120003.wav",
         "small",
         {kEven},
         "ten bytes!",
         {kEven},
         {"    5 FILE1_SMALLER 10", Timed("Skipped 120003.wav")}},
        {"120004.wav", "ten bytes!", {kEven}, "small", {kEven}, {"    10 FILE1_LARGER 5", Timed("Skipped 120004.wav")}},
        {"120005.wav", "same", {kEven}, "same", {kEven}, {Timed("Skipped 120005.wav")}},
        // Within one two-second step the times are equal, however the nanoseconds fall.
        {"120006.wav", "same", {kEven + 1, 999'999'999}, "SAME", {kEven}, {Timed("Skipped 120006.wav")}},
        {"120007.wav", "same", {kEven}, "SAME", {kEven + 1, 500'000'000}, {Timed("Skipped 120007.wav")}},
        // A new step begins, however close the two are.
        {"120008.wav", "next step", {kEven + 2}, "old", {kEven + 1, 999'999'999}, {Timed("NEWER   120008.wav")}},
        // Before 1980 whole seconds are compared.
        {"120009.wav", "early later", {kEarly + 1}, "early", {kEarly}, {Timed("NEWER   120009.wav")}},
        {"120010.wav", "early", {kEarly, 100}, "EARLY", {kEarly, 900'000'000}, {Timed("Skipped 120010.wav")}},
        // Gone between the listing and the copy: as if the decision had found no source file.
        {"120011.wav", "gone", {kEven}, std::nullopt, {0}, {Timed("Skipped 120011.wav")}, true},
        {"120012.wav", "gone", {kEven + 2}, "old", {kEven}, {Timed("Skipped 120012.wav")}, true},
    };
    const std::string source = Src + "/CH01/20240306/";
    const std::string destination = Dst + "/CH01/20240306/";
    for (const DecisionCase& c : cases) {
        PutFile(source + c.Name, c.Source, c.SourceTime.Seconds, c.SourceTime.Nanoseconds);
        if (c.Destination) {
            PutFile(destination + c.Name, *c.Destination, c.DestinationTime.Seconds, c.DestinationTime.Nanoseconds);
        }
    }
    // Shows every status at once, on the job's thread, and deletes a source as its copy begins.
    class DeleteAtCopy : public TestHost {
    public:
        std::set<std::string> Paths;
        void StatusChanged(TCopyFilesThread& job) override
        {
            // The text is taken inside the call, before the job goes on, so the deletion below
            // falls between the announcement and the copy itself.
            Statuses.push_back(job.TakeStatusText());
            const std::string& text = Statuses.back();
            // "Copying: " is nine characters long, so the rest from position 9 is the source path.
            if (text.starts_with("Copying: ") && Paths.contains(text.substr(9))) {
                RemoveTree(text.substr(9));
            }
        }
    } host;
    for (const DecisionCase& c : cases) {
        if (c.VanishesBeforeItsCopy) {
            host.Paths.insert(source + c.Name);
        }
    }
    // All rows share one day folder and one run, so the totals at the end cover the whole table.
    TCopyFilesThread job(host, Options(kWindow));
    job.Execute();
    const TRunOutcome outcome = job.Outcome();
    const std::vector<std::string> body = Body();
    int copied = 0;
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The row's last line is unique because it holds the file name. Its other lines are found
        // by stepping back: with two lines and the last at index 7, the row starts at index 6.
        const auto last = std::find(body.begin(), body.end(), c.Lines.back());
        ASSERT_NE(last, body.end());
        const auto first = last - static_cast<long>(c.Lines.size() - 1);
        // Must hold before the range is built, or it would start ahead of the log's first line.
        ASSERT_GE(first - body.begin(), 0);
        EXPECT_EQ(std::vector<std::string>(first, last + 1), c.Lines);
        // No size line where none is due.
        EXPECT_FALSE(first != body.begin() && (first - 1)->starts_with("    "));
        // "NEW" is also the start of "NEWER", so one search finds both kinds of copy.
        const bool copies = c.Lines.back().find("NEW") != std::string::npos;
        copied += copies ? 1 : 0;
        // A destination file is expected if one was there before or if the source stayed. A row
        // with neither must leave nothing behind.
        if (c.Destination || !c.VanishesBeforeItsCopy) {
            // A row without an earlier copy gets here only when it is copied, so the empty
            // optional is not read.
            EXPECT_EQ(ReadFile(destination + c.Name), copies ? c.Source : *c.Destination);
        } else {
            EXPECT_FALSE(PathExists(destination + c.Name));
        }
        // The decision works in two-second steps, but the copy takes over the source's time to the
        // nanosecond.
        if (copies) {
            const struct stat copy = StatOf(destination + c.Name);
            EXPECT_EQ(copy.st_mtim.tv_sec, c.SourceTime.Seconds);
            EXPECT_EQ(copy.st_mtim.tv_nsec, c.SourceTime.Nanoseconds);
        }
    }
    EXPECT_EQ(outcome.FilesCopied, copied);
    // Four of the thirteen rows are copied, which leaves nine. The two vanished sources are among
    // the skipped and are no file errors.
    EXPECT_EQ(outcome.FilesSkipped, static_cast<int>(std::size(cases)) - copied);
    EXPECT_EQ(outcome.FileErrors, 0);
}

TEST_F(CopyDecisionTest, ExistenceDecidesFirstAndOnlyRegularFilesCount)
{
    const std::string file = Dir / "file";
    const std::string other = Dir / "other";
    const std::string folder = Dir / "folder";
    const std::string fifo = Dir / "fifo";
    const std::string missing = Dir / "missing";
    PutFile(file, "a", kEven);
    PutFile(other, "b", kEven);
    MakeDirs(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // What the day copy hands the decision: the facts of a regular file, or nothing.
    struct Facts {
        // Of returns a pointer to this member, so source and destination each need their own
        // object, and both must live until the decision is made.
        TFileFacts Stat;
        const TFileFacts* Of(const std::string& path)
        {
            // A missing path, a folder and a fifo all become null, which is why the decision
            // cannot tell them apart.
            return FactsOfPath(path, Stat) == 0 && Stat.Kind == TFileKind::File ? &Stat : nullptr;
        }
    };
    struct ExistenceCase {
        std::string Source;
        std::string Destination;
        TCopyOutcome Outcome;
    };
    // A folder at the destination counts as no copy, so the outcome is New; that the copy then
    // cannot be made is not the decision's concern.
    const ExistenceCase cases[] = {
        {missing, missing, TCopyOutcome::Neither},    {file, missing, TCopyOutcome::New},
        {missing, file, TCopyOutcome::SourceMissing}, {file, folder, TCopyOutcome::New},
        {folder, file, TCopyOutcome::SourceMissing},  {fifo, missing, TCopyOutcome::Neither},
        {file, other, TCopyOutcome::SameTime},
    };
    for (const ExistenceCase& c : cases) {
        SCOPED_TRACE(c.Source + " -> " + c.Destination);
        Facts source;
        Facts destination;
        const TDecision decision = DecideCopy(source.Of(c.Source), destination.Of(c.Destination));
        EXPECT_EQ(decision.Outcome, c.Outcome);
        EXPECT_EQ(IsCopy(decision.Outcome), c.Outcome == TCopyOutcome::New);
        // The two files that are compared both hold one byte, and without two files there are no
        // sizes to compare.
        EXPECT_FALSE(decision.SizesDiffer);
    }
}

TEST(CompareFileTimesTest, OrdersByTwoSecondStepsOfLocalTimeAndByWholeSecondsOutsideThem)
{
    struct TimeCase {
        const char* Title;
        timespec A;
        timespec B;
        // 1 when A is later than B, -1 when it is earlier, 0 when they count as equal.
        int Sign;
    };
    constexpr long long kLate = 4'386'441'600; // 2109: after the packed date-and-time ends
    // One second before kEven belongs to the step that began at kEven - 2, so it is earlier
    // although the gap is less than a step.
    const TimeCase cases[] = {
        {"same second", {kEven, 1}, {kEven, 999'999'999}, 0},
        {"same step", {kEven, 0}, {kEven + 1, 999'999'999}, 0},
        {"next step", {kEven + 2, 0}, {kEven + 1, 999'999'999}, 1},
        {"earlier step", {kEven - 1, 0}, {kEven, 0}, -1},
        {"early whole seconds", {kEarly, 0}, {kEarly + 1, 0}, -1},
        {"early same second", {kEarly, 0}, {kEarly, 900'000'000}, 0},
        {"late whole seconds", {kLate + 1, 0}, {kLate, 0}, 1},
        {"early against packed", {kEarly, 0}, {kEven, 0}, -1},
        {"late against packed", {kLate, 0}, {kEven, 0}, 1},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // Widened to 64 bits before the multiplication. Even the 2109 time gives about 4.39e18,
        // below the limit of about 9.22e18.
        const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
        const int sign = CompareFileTimes(ns(c.A), ns(c.B));
        // Reduces the result to -1, 0 or 1, since only its sign matters.
        EXPECT_EQ((sign > 0) - (sign < 0), c.Sign);
        // Swapping the arguments must turn the sign round, and equal times must stay equal.
        const int reverse = CompareFileTimes(ns(c.B), ns(c.A));
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.Sign);
    }
}

} // namespace
} // namespace quenby
