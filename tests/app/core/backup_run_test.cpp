// The run object on real temporary trees: what it refuses to start, the settings it reads and
// saves, and the exit status when its settings cannot be saved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "backup_run.h"
#include "command_line.h"
#include "config_home.h"
#include "date_time.h"
#include "stop_signals.h"
#include "temp_dir.h"
#include "test_host.h"
#include "tree.h"

namespace quenby::app {
namespace {

using test::ConfigHome;

// The cases run in table order under one ConfigHome, so what one case makes is still there for the
// next. Each goes through TakeCommandLine and StartJob, and a refusal must show as a null job, a
// NoRun reason and exit status 2.
TEST(BackupRunTest, StartJobRefusesWhatCannotBeARunAndMakesOnlyTheLogFolderOfARealRun)
{
    const ConfigHome home;
    const std::string src = home.Dir() / "src";
    test::MakeDirs(src);
    test::WriteFile(home.Dir() / "plain", "a file, no folder");
    struct Case {
        const char* What;
        std::vector<std::string> Params;
        TNoRun Expected;
        std::string LogFolder; // made for the run, or not
        bool LogFolderMade;
    };
    // The last two cases share this two-level folder. The dry run has to come before the real run,
    // because it expects the folder to be still missing and the real run makes it.
    const std::string missingFolder = home.Dir() / "logs/deeper";
    const Case cases[] = {
        {"no destination", {src, ""}, TNoRun::DestinationEmpty, "", false},
        {"a log folder inside the source is not made there",
         {src, home.Dir() / "dst", "/Log:" + src + "/logs/run.log"},
         TNoRun::LogInsideSource,
         src + "/logs",
         false},
        {"a log folder inside a destination still to be made makes neither",
         {src, home.Dir() / "dst", "/Log:" + home.Dir() / "dst/logs/run.log"},
         TNoRun::LogInsideDestination,
         home.Dir() / "dst",
         false},
        {"a log folder under a plain file",
         {src, home.Dir() / "dst", "/Log:" + home.Dir() / "plain/sub/run.log"},
         TNoRun::LogFolderMissing,
         home.Dir() / "plain/sub",
         false},
        {"a dry run names a log in a missing folder and makes nothing",
         {src, home.Dir() / "dst", "-n", "/Log:" + missingFolder + "/run.log"},
         TNoRun::None,
         missingFolder,
         false},
        {"a run makes its log folder",
         {src, home.Dir() / "dst", "/Log:" + missingFolder + "/run.log"},
         TNoRun::None,
         missingFolder,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TBackupRun run(ParseCommandLine(c.Params));
        run.TakeCommandLine();
        test::TestHost host;
        TCopyFilesThread* job = run.StartJob(host);
        EXPECT_EQ(run.NoRun(), c.Expected);
        // A path is expected only with the two refusals for a log inside the source or the
        // destination. An empty destination, a log folder that cannot be made and a started run
        // all leave it empty.
        EXPECT_EQ(run.NoRunPath().empty(),
                  c.Expected != TNoRun::LogInsideSource && c.Expected != TNoRun::LogInsideDestination);
        EXPECT_EQ(job != nullptr, c.Expected == TNoRun::None);
        if (job != nullptr) {
            // The host needs the job before it can run it to its end, and only then does its
            // Outcome hold what JobEnded turns into the exit status.
            host.CopyThread = job;
            host.RunUntilFinished();
            DisarmStopFlag();
            run.JobEnded(host.Outcome);
            EXPECT_TRUE(host.Outcome.Ran);
            EXPECT_EQ(run.ExitStatus(), 0);
        } else {
            // No job ran and JobEnded was not called, so the 2 comes from the refused start alone.
            EXPECT_EQ(run.ExitStatus(), 2);
        }
        if (!c.LogFolder.empty()) {
            EXPECT_EQ(test::PathExists(c.LogFolder), c.LogFolderMade);
        }
    }
}

TEST(BackupRunTest, AnUnattendedRunSavesItsCommandLineForTheWindow)
{
    // The three run objects share this home. The dry run comes first, since its check needs the
    // settings file to be absent; the second saves the file that the third loads.
    const ConfigHome home;
    {
        TBackupRun dry(ParseCommandLine({"/s", "/d", "--dry-run"}));
        EXPECT_EQ(dry.LoadSettings(), std::nullopt);
        dry.TakeCommandLine();
        EXPECT_EQ(dry.SaveSettings(), std::nullopt);
        EXPECT_FALSE(test::PathExists(home.SettingsFile())); // a dry run leaves nothing behind
    }
    {
        TBackupRun run(ParseCommandLine({"/srv/audio", "/mnt/backup", "--maxage=3", "--log", "/var/log/q.log"}));
        EXPECT_EQ(run.LoadSettings(), std::nullopt);
        run.TakeCommandLine();
        // No time of day was given, so the window reaches to the last second of its end day.
        EXPECT_EQ(run.RunWindow().EndTime, "235959");
        EXPECT_EQ(run.SaveSettings(), std::nullopt);
    }
    // Made without a command line, so the paths, age and log file checked below can only have come
    // from the saved file.
    TBackupRun window;
    EXPECT_FALSE(window.Unattended());
    EXPECT_EQ(window.ExitStatus(), 0);
    EXPECT_EQ(window.LoadSettings(), std::nullopt);
    const TRunSettings& stored = window.Settings();
    EXPECT_EQ(stored.SourcePath, "/srv/audio");
    EXPECT_EQ(stored.DestinationPath, "/mnt/backup");
    EXPECT_EQ(stored.MaxAge, "3");
    EXPECT_EQ(stored.LogFile, "/var/log/q.log");
    EXPECT_FALSE(stored.UseDateTime);
    // The age of 3 comes back as a date range ending today: on the 10th of a month it would start
    // on the 7th.
    EXPECT_EQ(stored.Pickers.EndDate, static_cast<DateTime>(DatePart(Date())));
    EXPECT_EQ(stored.Pickers.StartDate, static_cast<DateTime>(DatePart(Date()) - 3));
}

TEST(BackupRunTest, SettingsThatCannotBeSavedLeaveTheFileAloneAndEndWithErrors)
{
    struct Case {
        const char* What;
        void (*Damage)(const ConfigHome& home);
        int StatusAfterRun; // as the run itself ended
        // A failed save raises only a clean status: 0 becomes 1, while 1 and 3 stay as they are.
        int Expected;
    };
    const Case cases[] = {
        {"a folder at the file's place", [](const ConfigHome& h) { test::MakeDirs(h.SettingsFile()); }, 0, 1},
        {"a FIFO at the file's place",
         [](const ConfigHome& h) {
             test::MakeDirs(h.VendorFolder());
             // A plain open of a FIFO can block until its other end is opened, so this case would
             // also show a load or save that hangs.
             ASSERT_EQ(::mkfifo(h.SettingsFile().c_str(), 0600), 0);
         },
         0, 1},
        {"a plain file where its folder belongs",
         [](const ConfigHome& h) {
             test::MakeDirs(h.ConfigFolder());
             test::WriteFile(h.VendorFolder(), "x");
         },
         0, 1},
        {"a run with errors stays at 1", [](const ConfigHome& h) { test::MakeDirs(h.SettingsFile()); }, 1, 1},
        {"a stopped run stays at 3", [](const ConfigHome& h) { test::MakeDirs(h.SettingsFile()); }, 3, 3},
    };
    // The end of a run that gives an unattended run the status.
    const auto endedWith = [](int status) {
        // Status 1 comes from one file error and 3 from a cancelled run; for 0 neither is set.
        TRunOutcome outcome;
        outcome.Ran = true;
        outcome.FileErrors = status == 1 ? 1 : 0;
        outcome.Cancelled = status == 3;
        return outcome;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh home for each case keeps one case's obstacle out of the next.
        const ConfigHome home;
        c.Damage(home);
        // What stands at the settings file's place, or at its folder's.
        const std::string place = test::PathExists(home.SettingsFile()) ? home.SettingsFile() : home.VendorFolder();
        // Taken before the run object exists, so the comparison at the end covers loading as well
        // as saving. With a plain file in the folder's place, no path below it exists, and the
        // file itself is what gets compared.
        const struct stat before = test::StatOf(place);
        TBackupRun run(ParseCommandLine({"/s", "/d"}));
        run.LoadSettings();
        run.TakeCommandLine();
        run.JobEnded(endedWith(c.StatusAfterRun));
        // Pins the status before the save, so that a change seen afterwards can only be the save's
        // doing.
        ASSERT_EQ(run.ExitStatus(), c.StatusAfterRun);
        // The failed save still returns nullopt; here it shows only in the exit status.
        EXPECT_EQ(run.SaveSettings(), std::nullopt);
        EXPECT_EQ(run.ExitStatus(), c.Expected);
        const struct stat after = test::StatOf(place);
        // The mode holds the file type as well as the permissions, and the inode would normally
        // change if something new were renamed over the obstacle.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

} // namespace
} // namespace quenby::app
