// The status bar's text for a run that has ended, without widgets.
#include <gtest/gtest.h>

#include "outcome_status.h"

namespace quenby::app {
namespace {

TRunOutcome Outcome(int copied, int skipped, int fileErrors, int dirErrors, bool cancelled = false, bool ran = true)
{
    TRunOutcome outcome;
    outcome.Ran = ran;
    outcome.Cancelled = cancelled;
    outcome.FilesCopied = copied;
    outcome.FilesSkipped = skipped;
    outcome.FileErrors = fileErrors;
    outcome.DirErrors = dirErrors;
    return outcome;
}

TEST(OutcomeStatusTest, CountsErrorsAndPointsToTheLog)
{
    struct Case {
        TRunOutcome Outcome;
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
        // A stop says so, whatever was counted before it.
        {Outcome(12, 0, 3, 0, true), "/var/log/q.log", "Stopped"},
        {Outcome(0, 0, 0, 0, false, false), "/var/log/q.log", "No run: the source folder does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(OutcomeStatusText(c.Outcome, c.LogFile), c.Text);
    }
}

} // namespace
} // namespace quenby::app
