// The status bar's text for a run that has ended, without widgets.
#include <gtest/gtest.h>

#include <cerrno>

#include "outcome_status.h"

namespace quenby::app {
namespace {

// The defaults describe a run that went to its end and left nothing behind. The arguments go by
// position, so a row that needs entriesLeft has to spell out cancelled and ran first, as in
// Outcome(0, 0, 0, 1, false, true, 596).
TRunOutcome Outcome(int copied, int skipped, int fileErrors, int dirErrors, bool cancelled = false, bool ran = true,
                    int entriesLeft = 0)
{
    TRunOutcome outcome;
    outcome.EntriesLeft = entriesLeft;
    outcome.Ran = ran;
    outcome.Cancelled = cancelled;
    outcome.FilesCopied = copied;
    outcome.FilesSkipped = skipped;
    outcome.FileErrors = fileErrors;
    outcome.DirErrors = dirErrors;
    return outcome;
}

// The text has one of four forms: no run, stopped, completed with errors, or completed. The counts
// of copied and skipped files appear for a stop and for a run without errors, while a completed
// run with errors gives the number of errors and, if known, the files left. For Outcome(12, 0, 3,
// 1, true) the errors are 3 + 1 = 4.
TEST(OutcomeStatusTest, CountsErrorsAndPointsToTheLog)
{
    struct Case {
        TRunOutcome Outcome;
        // An empty name drops the "see ..." part. A completed run without errors does not mention
        // the log even when there is one.
        const char* LogFile;
        const char* Text;
    };
    const Case cases[] = {
        {Outcome(970, 3, 0, 0), "/var/log/q.log", "Completed: 970 copied, 3 skipped, 0 errors"},
        {Outcome(0, 0, 0, 0), "", "Completed: 0 copied, 0 skipped, 0 errors"},
        // File and folder errors add up.
        {Outcome(5, 1, 1, 1), "/var/log/q.log", "Completed with 2 errors: see /var/log/q.log"},
        {Outcome(5, 1, 0, 1), "/var/log/q.log", "Completed with 1 error: see /var/log/q.log"},
        // Without a log there is nothing to see.
        {Outcome(5, 1, 2, 0), "", "Completed with 2 errors"},
        // A stop says so, with what was done before it.
        {Outcome(120, 3, 0, 0, true), "/var/log/q.log", "Stopped: 120 copied, 3 skipped, 0 errors, see /var/log/q.log"},
        {Outcome(12, 0, 3, 1, true), "", "Stopped: 12 copied, 0 skipped, 4 errors"},
        {Outcome(0, 0, 0, 1, true, true, 596), "/var/log/q.log",
         "Stopped: 0 copied, 0 skipped, 1 error, see /var/log/q.log"},
        {Outcome(0, 0, 0, 0, false, false), "/var/log/q.log", "No run: the source folder does not exist"},
        // A day folder that could not be made: one folder error, and the files (recordings and XML
        // companions) it left behind.
        {Outcome(0, 0, 0, 1, false, true, 596), "/var/log/q.log",
         "Completed with 1 error: 596 files not copied, see /var/log/q.log"},
        {Outcome(3, 0, 1, 2, false, true, 1), "", "Completed with 3 errors: 1 file not copied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(OutcomeStatusText(c.Outcome, c.LogFile), c.Text);
    }
}

// A run that did not take place: the reason its message box gives, as a status line.
TEST(OutcomeStatusTest, NoRunNamesTheReasonOfItsMessage)
{
    // Starts from an outcome with ran false and zero counts, so that the reason and its path
    // decide the text. The error number matters for DestinationUnusable, where ENOTDIR becomes
    // "Not a directory"; the other reasons leave it 0.
    const auto refused = [](TNoRun reason, const char* path, int error = 0) {
        TRunOutcome outcome = Outcome(0, 0, 0, 0, false, false);
        outcome.NoRun = reason;
        outcome.NoRunPath = path;
        outcome.NoRunError = error;
        return outcome;
    };
    struct Case {
        TRunOutcome Outcome;
        const char* Text;
    };
    const Case cases[] = {
        {refused(TNoRun::SourceMissing, "/srv/rec"), "No run: the source folder does not exist: /srv/rec"},
        {refused(TNoRun::DestinationEmpty, ""), "No run: no destination folder"},
        {refused(TNoRun::DestinationParentMissing, "/mnt/usb/"),
         "No run: the folder that should hold the destination does not exist: /mnt/usb/ (is its disk mounted?)"},
        {refused(TNoRun::DestinationMissing, "/mnt/usb/audio"),
         "No run: the destination folder does not exist: /mnt/usb/audio (is its disk mounted?)"},
        {refused(TNoRun::DestinationUnusable, "/mnt/file", ENOTDIR),
         "No run: cannot make or open the destination folder /mnt/file: Not a directory"},
        {refused(TNoRun::LogInsideSource, "/srv/rec/q.log"),
         "No run: the log file is inside the source folder: /srv/rec/q.log"},
        {refused(TNoRun::LogInsideDestination, "/mnt/backup/001/20270101/000028_4.wav"),
         "No run: the log file is inside the destination folder: /mnt/backup/001/20270101/000028_4.wav"},
        {refused(TNoRun::SameFolders, "/srv/rec"),
         "No run: the source and the destination are the same folder: /srv/rec"},
        {refused(TNoRun::DestinationInsideSource, "/srv/rec/backup"),
         "No run: the destination is inside the source folder: /srv/rec/backup"},
        {refused(TNoRun::SourceInsideDestination, "/mnt/backup/in"),
         "No run: the source is inside the destination folder: /mnt/backup/in"},
        {refused(TNoRun::DestinationInUse, "/mnt/backup"), "No run: another Quenby run is using /mnt/backup"},
        {refused(TNoRun::LogInUse, "/var/log/q.log"), "No run: another Quenby run is using /var/log/q.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // A log file is passed for every row, yet no expected text ends with "see ...": a run that
        // did not take place has nothing in the log to point to.
        EXPECT_EQ(OutcomeStatusText(c.Outcome, "/var/log/q.log"), c.Text);
    }
}

// The window's own reasons for no run, from the texts of their message boxes.
TEST(OutcomeStatusTest, NoRunStatusFromAMessage)
{
    struct Case {
        const char* Message;
        const char* Text;
    };
    const Case cases[] = {
        {"No destination folder!", "No run: no destination folder"},
        {"Cannot create log file path!", "No run: cannot create log file path"},
        {"'' is not a valid integer value", "No run: '' is not a valid integer value"},
        {"no run: the log file is inside the source folder: /srv/a.",
         "No run: the log file is inside the source folder: /srv/a."},
        {"another Quenby run is using /mnt/b!", "No run: another Quenby run is using /mnt/b"},
        {"", "No run: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(NoRunStatusText(c.Message), c.Text);
    }
}

} // namespace
} // namespace quenby::app
