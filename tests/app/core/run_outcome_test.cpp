// Standard error's lines for the messages the window shows as they stand: what each is about,
// then the message whole.
#include <gtest/gtest.h>

#include <stdexcept>

#include "date_time_range.h"
#include "run_outcome.h"
#include "str_to_int.h"

namespace quenby::app {
namespace {

TEST(RunOutcomeTest, StandardErrorNamesWhatAWindowMessageIsAbout)
{
    struct Case {
        TNoRun Reason;
        const char* Path;
        const char* Line;
    };
    const Case cases[] = {
        {TNoRun::DestinationEmpty, "", "destination: No destination folder!"},
        {TNoRun::LogFolderMissing, "/srv/logs/q.log", "log file /srv/logs/q.log: Cannot create log file path!"},
        {TNoRun::LogFolderMissing, "", "log file: Cannot create log file path!"},
        // The rest name what they are about already.
        {TNoRun::SourceMissing, "/srv/rec", "no run: the source folder does not exist: /srv/rec"},
        {TNoRun::DestinationInUse, "/mnt/b", "another Quenby run is using /mnt/b"},
        {TNoRun::StoppedBefore, "", "stopped before the run began; no run took place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(NoRunLine(c.Reason, c.Path), c.Line);
    }
    // The window's own texts stay as they are.
    EXPECT_EQ(NoRunText(TNoRun::DestinationEmpty), "No destination folder!");
    EXPECT_EQ(NoRunText(TNoRun::LogFolderMissing, "/srv/logs/q.log"), "Cannot create log file path!");

    // An engine's refusal of an empty destination reads the same.
    TRunOutcome refused;
    refused.NoRun = TNoRun::DestinationEmpty;
    const std::vector<TProblemLine> lines = {{TSeverity::Error, "destination: No destination folder!"}};
    EXPECT_EQ(ProblemLines(refused, "/src", "/l.log"), lines);
}

TEST(RunOutcomeTest, AnErrorOfTheRunWindowIsAboutTheMaximumAge)
{
    EXPECT_EQ(StartErrorAbout(EConvertError("'abc' is not a valid integer value")), "maximum age");
    EXPECT_EQ(StartErrorAbout(EDateTimeError()), "maximum age");
    EXPECT_EQ(StartErrorAbout(std::runtime_error("cannot start the backup: no thread for it")), "");
    EXPECT_EQ(AboutLine("maximum age", "'abc' is not a valid integer value."),
              "maximum age: 'abc' is not a valid integer value.");
    EXPECT_EQ(AboutLine("", "cannot start the backup"), "cannot start the backup");
}

} // namespace
} // namespace quenby::app
