// The job from start to end: source check, log file afresh, header, summary, thread lifecycle.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "copy_files_thread.h"
#include "date_time.h"
#include "temp_dir.h"
#include "test_host.h"
#include "tree.h"

namespace quenby {
namespace {

using test::FixedClock;
using test::ReadFile;
using test::TempDir;
using test::TestHost;
using test::WriteFile;

// The two dates come first, then the two times: from 26 February 2024 at 000000 to 7 March 2024 at
// 235959, as the header test shows.
const TRunWindowTexts kWindow{"20240226", "20240307", "000000", "235959"};

// Runs the job without the program around it: either on its own thread through RunJob, with Host
// in the window's place, or by calling Execute directly. Tests that call Execute read the outcome
// from the job; RunJob returns the one the host holds, as the job itself is gone by then.
class BackupJobTest : public ::testing::Test {
protected:
    // Runs one job on its own thread, the way the window does, and waits until it has gone.
    TRunOutcome RunJob(const std::string& source, const std::string& destination, const std::string& log,
                       bool cancelFirst = false)
    {
        // The job lives on this function's stack, so the wait below must not return before the
        // thread has finished with it.
        TCopyFilesThread job(Host, Options(source, destination, log));
        // Set before the start, so the host already knows its job when the thread begins to
        // report. Tests expect the pointer to be null again after the run.
        Host.CopyThread = &job;
        if (cancelFirst) {
            // Stopped before the thread exists, so the stop is in place at the job's first step
            // and the result does not depend on timing.
            job.Cancel();
        }
        job.Start();
        Host.RunUntilFinished();
        return Host.Outcome;
    }

    // Leaves everything but the paths and the window at its default. Without a third argument the
    // log path is empty and the job writes no log.
    static TRunOptions Options(const std::string& source, const std::string& destination, const std::string& log = {})
    {
        TRunOptions options;
        options.SourcePath = source;
        options.DestinationPath = destination;
        options.LogFile = log;
        options.Window = kWindow;
        return options;
    }

    TempDir Dir;
    TestHost Host;
};

TEST_F(BackupJobTest, MissingSourceTouchesNothingAndStillEnds)
{
    const std::string log = Dir / "run.log";
    WriteFile(log, "earlier run\r\n");
    const TRunOutcome outcome = RunJob(Dir / "no-such-folder", Dir / "dest", log);
    // A missing source means that no run took place, so the earlier log keeps its text and the
    // destination is not made.
    EXPECT_FALSE(outcome.Ran);
    EXPECT_EQ(ReadFile(log), "earlier run\r\n");
    EXPECT_FALSE(test::PathExists(Dir / "dest"));
    EXPECT_EQ(Host.CopyThread, nullptr);
    // The end is reported even though nothing ran: once, and on the main thread. Without it a
    // window would go on waiting for a job that has already ended.
    EXPECT_EQ(Host.TerminateCalls, 1);
    EXPECT_TRUE(Host.TerminatedOnMainThread);
}

TEST_F(BackupJobTest, HeaderAndSummaryAreExact)
{
    test::MakeDirs(Dir / "src");
    const DateTime started = EncodeDate(2024, 3, 7) + EncodeTime(18, 5, 9);
    // A run of 25 hours 3 minutes shows only the hours beyond the whole day.
    const DateTime completed = started + 1 + EncodeTime(1, 3, 0);
    // The clock gives the start first and the completion second. 18:05:09 on the 7th plus 25 hours
    // and 3 minutes is 19:08:09 on the 8th, and the elapsed time drops the whole day and shows
    // 01:03:00.
    FixedClock clock({started, completed});
    const std::string log = Dir / "run.log";
    WriteFile(log, "an earlier run that must disappear\r\n");

    const TRunOutcome outcome = RunJob(Dir / "src/", Dir / "dest", log);

    // The whole log is compared, so a changed space, blank line or line end fails here. The source
    // keeps the closing slash it was given with. With no files in the source the part between the
    // two rules holds only blank lines, and all counts are zero.
    const std::string expected = "Source:      " + Dir / "src/" + "\r\n" + "Destination: " + Dir / "dest" +
                                 "\r\n"
                                 "Start Date:  20240226\r\n"
                                 "Start Time:  000000\r\n"
                                 "End Date:    20240307\r\n"
                                 "End Time:    235959\r\n"
                                 "Log File:    " +
                                 log +
                                 "\r\n"
                                 "\r\n"
                                 "Started:     03/07/24 18:05:09 \r\n"
                                 "\r\n"
                                 "-----------------------------------------------------------\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "-----------------------------------------------------------\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "Completed:     03/08/24 19:08:09 \r\n"
                                 "Directories:   0\r\n"
                                 "Files Copied:  0\r\n"
                                 "Files Skipped: 0\r\n"
                                 "Dir. Errors:   0\r\n"
                                 "File Errors:   0\r\n"
                                 "Elapsed time:  01:03:00\r\n";
    EXPECT_EQ(ReadFile(log), expected);
    EXPECT_TRUE(outcome.Ran);
    EXPECT_FALSE(outcome.Cancelled);
    EXPECT_FALSE(outcome.LogFailed);
    EXPECT_EQ(Host.CopyThread, nullptr);
}

TEST_F(BackupJobTest, EmptyLogPathWritesAndDeletesNothing)
{
    test::MakeDirs(Dir / "src");
    const std::string before = ReadFile(Dir.Path());
    const TRunOutcome outcome = RunJob(Dir / "src", Dir / "dest", "");
    EXPECT_TRUE(outcome.Ran);
    EXPECT_FALSE(outcome.LogFailed);
    // Nothing but the source folder and the (empty) destination exists afterwards.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
        ++entries;
    }
    // The source and the destination. A log, or any other file the job left beside them, would
    // make a third entry.
    EXPECT_EQ(entries, 2);
    EXPECT_TRUE(std::filesystem::is_empty(Dir / "dest"));
}

TEST_F(BackupJobTest, UnopenableLogStopsLoggingAndTheRunEnds)
{
    test::MakeDirs(Dir / "src");
    const TRunOutcome outcome = RunJob(Dir / "src", Dir / "dest", Dir / "missing-folder/run.log");
    EXPECT_TRUE(outcome.Ran);
    // The copying goes on without its log, and the outcome keeps the system's error number for the
    // report. ENOENT comes from the folder that is not there: the job itself does not make a
    // folder for the log, although the program as a whole does so before it starts one.
    EXPECT_TRUE(outcome.LogFailed);
    EXPECT_EQ(outcome.LogErrno, ENOENT);
    EXPECT_FALSE(test::PathExists(Dir / "missing-folder"));
    EXPECT_EQ(Host.CopyThread, nullptr);
}

TEST_F(BackupJobTest, LogPathThatIsAFolderIsLeftAloneAndReported)
{
    test::MakeDirs(Dir / "src");
    test::MakeDirs(Dir / "logdir");
    const TRunOutcome outcome = RunJob(Dir / "src", Dir / "dest", Dir / "logdir");
    // Starting the log afresh must not remove or replace a folder that happens to have the log's
    // name, so the folder stays and the log counts as failed.
    EXPECT_TRUE(outcome.LogFailed);
    EXPECT_TRUE(std::filesystem::is_directory(Dir / "logdir"));
}

TEST_F(BackupJobTest, StopBeforeTheWalkStillWritesTheWholeSummaryWithOneCancelNote)
{
    test::MakeDirs(Dir / "src");
    const std::string log = Dir / "run.log";
    const TRunOutcome outcome = RunJob(Dir / "src", Dir / "dest", log, true);
    EXPECT_TRUE(outcome.Cancelled);
    const std::string text = ReadFile(log);
    // The note follows the very first line added after the stop: here the first header line.
    EXPECT_EQ(text.rfind("Source:      " + Dir / "src" + "\r\n***Backup cancelled***\r\nDestination: ", 0), 0U) << text;
    // Many lines are added after the stop, but the note appears just once: its first and last
    // positions are the same.
    EXPECT_EQ(text.find("***Backup cancelled***"), text.rfind("***Backup cancelled***"));
    EXPECT_NE(text.find("Elapsed time:  "), std::string::npos);
}

TEST_F(BackupJobTest, TwoRunsOneAfterTheOtherStartAfresh)
{
    test::MakeDirs(Dir / "src");
    const std::string log = Dir / "run.log";
    // The stopped run leaves a cancel note in the log. The second run uses the same host and the
    // same file, so the checks show that neither the old text nor the stop carries over.
    RunJob(Dir / "src", Dir / "dest", log, true);
    RunJob(Dir / "src", Dir / "dest", log);
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.find("***Backup cancelled***"), std::string::npos);
    EXPECT_EQ(text.find("Source:"), text.rfind("Source:"));
    // One call for each of the two jobs, the stopped one included.
    EXPECT_EQ(Host.TerminateCalls, 2);
}

TEST_F(BackupJobTest, ExecuteOnTheCallersThreadFormsTheRootsOnce)
{
    test::PutFile(Dir / "src/ch1/20240306/120000.wav", "audio", 1'709'287'200);
    struct RootCase {
        std::string Source;
        std::string Destination;
    };
    // The same folders without and with a closing slash. Both must give the same tree, and neither
    // may produce a doubled slash in the destination's paths.
    const RootCase cases[] = {
        {Dir / "src", Dir / "backup"},
        {Dir / "src/", Dir / "backup/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source + " -> " + c.Destination);
        // Otherwise the second case would find the first one's copy in place, and the check of its
        // content would prove nothing about the second spelling.
        std::filesystem::remove_all(Dir / "backup");
        TCopyFilesThread job(Host, Options(c.Source, c.Destination, Dir / "run.log"));
        // Called directly, the job runs on this thread and is complete on return, so there is no
        // start and no waiting.
        job.Execute();
        // The copy and its folders sit where the source's do, each folder named once, with one "/".
        EXPECT_EQ(ReadFile(Dir / "backup/ch1/20240306/120000.wav"), "audio");
        const std::string log = ReadFile(Dir / "run.log");
        EXPECT_NE(log.find("Source:      " + c.Source + "\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Start Date:  20240226\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("End Time:    235959\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(" " + (Dir / "backup/ch1/") + "\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(" " + (Dir / "backup/ch1/20240306/") + "\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("backup//"), std::string::npos) << log;
        // The channel and the day. The root itself is not counted.
        EXPECT_EQ(job.Outcome().Directories, 2);
    }
}

TEST_F(BackupJobTest, RunThatCannotTakePlaceSaysWhyAndTouchesNothing)
{
    test::MakeDirs(Dir / "src/ch1");
    test::WriteFile(Dir / "a-file", "in the way");
    test::WriteFile(Dir / "src/ch1/old.log", "an earlier log");
    test::WriteFile(Dir / "run.log", "an earlier log");
    test::MakeDirs(Dir / "taken");
    // A second name for the source. The cases that go through it show that folders are compared by
    // where they lead and not by their spelling.
    ASSERT_EQ(::symlink((Dir / "src").c_str(), (Dir / "alias").c_str()), 0);
    struct NoRunCase {
        const char* Title;
        std::string Source;
        std::string Destination;
        std::string Log;
        TNoRun Reason;
        std::string Path;
    };
    // The path reported is the one given, not its resolved form: "taken/../src/run.log" comes back
    // as it is. The missing parent is the exception: for "media/disk/audio" the report names
    // "media/disk/", the folder that should have been there.
    const NoRunCase cases[] = {
        {"source missing", Dir / "no-source", Dir / "dst", Dir / "run.log", TNoRun::SourceMissing, Dir / "no-source"},
        {"no destination", Dir / "src", "", Dir / "run.log", TNoRun::DestinationEmpty, ""},
        {"destination's parent missing (a disk not mounted)", Dir / "src", Dir / "media/disk/audio", Dir / "run.log",
         TNoRun::DestinationParentMissing, Dir / "media/disk/"},
        {"destination is a file", Dir / "src", Dir / "a-file", Dir / "run.log", TNoRun::DestinationUnusable,
         Dir / "a-file"},
        {"log inside the source", Dir / "src", Dir / "dst", Dir / "src/ch1/old.log", TNoRun::LogInsideSource,
         Dir / "src/ch1/old.log"},
        {"log inside the source, spelt another way", Dir / "src", Dir / "dst", Dir / "taken/../src/run.log",
         TNoRun::LogInsideSource, Dir / "taken/../src/run.log"},
        {"log in a folder to be made inside the source", Dir / "src", Dir / "dst", Dir / "alias/logs/run.log",
         TNoRun::LogInsideSource, Dir / "alias/logs/run.log"},
        {"log inside the destination", Dir / "src", Dir / "taken", Dir / "taken/run.log", TNoRun::LogInsideDestination,
         Dir / "taken/run.log"},
        {"log inside the destination still to be made", Dir / "src", Dir / "dst", Dir / "dst/logs/run.log",
         TNoRun::LogInsideDestination, Dir / "dst/logs/run.log"},
        {"source and destination the same", Dir / "src", Dir / "alias/", Dir / "run.log", TNoRun::SameFolders,
         Dir / "alias/"},
        {"destination inside the source", Dir / "src", Dir / "src/ch1", Dir / "run.log",
         TNoRun::DestinationInsideSource, Dir / "src/ch1"},
        {"destination to be made inside the source", Dir / "src", Dir / "alias/backup", Dir / "run.log",
         TNoRun::DestinationInsideSource, Dir / "alias/backup"},
        {"source inside the destination", Dir / "src/ch1", Dir / "alias", Dir / "run.log",
         TNoRun::SourceInsideDestination, Dir / "src/ch1"},
        {"destination in use", Dir / "src", Dir / "taken", Dir / "run.log", TNoRun::DestinationInUse, Dir / "taken"},
    };
    // Another run holds the destination "taken".
    const int held = ::open((Dir / "taken").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Such a lock belongs to this one opening of the folder, so the job's own attempt meets it
    // although both are in the same process. It is held for the whole loop. The case with a log
    // inside "taken" still expects the log as its reason, so that check comes before the lock is
    // tried.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (const NoRunCase& c : cases) {
        SCOPED_TRACE(c.Title);
        TCopyFilesThread job(Host, Options(c.Source, c.Destination, c.Log));
        job.Execute();
        const TRunOutcome outcome = job.Outcome();
        EXPECT_FALSE(outcome.Ran);
        EXPECT_EQ(outcome.NoRun, c.Reason);
        EXPECT_EQ(outcome.NoRunPath, c.Path);
        // After each refusal the old logs must be untouched and no folder may have been made,
        // neither the destination nor a part of the way to it.
        EXPECT_EQ(ReadFile(Dir / "run.log"), "an earlier log");
        EXPECT_EQ(ReadFile(Dir / "src/ch1/old.log"), "an earlier log");
        EXPECT_FALSE(test::PathExists(Dir / "media"));
        EXPECT_FALSE(test::PathExists(Dir / "dst"));
        EXPECT_FALSE(test::PathExists(Dir / "src/backup"));
        EXPECT_FALSE(test::PathExists(Dir / "taken/run.log"));
        // The program asks the same before it makes the log's folder; what only the job finds out
        // is left to it.
        const bool jobsOwn = c.Reason == TNoRun::SourceMissing || c.Reason == TNoRun::DestinationParentMissing ||
                             c.Reason == TNoRun::DestinationUnusable || c.Reason == TNoRun::DestinationInUse;
        const TRefusal refused = RefusalBeforeStart(Options(c.Source, c.Destination, c.Log));
        // Four reasons come from the job alone: source missing, parent missing, destination
        // unusable and destination in use. For these the early question must answer that nothing
        // stands in the way; for the others it must agree with the job in both reason and path.
        EXPECT_EQ(refused.Reason, jobsOwn ? TNoRun::None : c.Reason);
        EXPECT_EQ(refused.Path, jobsOwn ? std::string() : c.Path);
    }
    ::close(held);

    // A log that another run writes: no run, and its lines are left alone.
    const int log = ::open((Dir / "run.log").c_str(), O_RDONLY | O_CLOEXEC);
    // The same kind of lock, now on the log file. An exclusive one can be taken on a file opened
    // just for reading, so the text is not touched here.
    ASSERT_EQ(::flock(log, LOCK_EX), 0);
    const TRunOutcome outcome = RunJob(Dir / "src", Dir / "dst", Dir / "run.log");
    ::close(log);
    // The lock was still held while the job ran; the file is closed afterwards, which releases it
    // for the next run.
    EXPECT_EQ(outcome.NoRun, TNoRun::LogInUse);
    EXPECT_EQ(ReadFile(Dir / "run.log"), "an earlier log");

    // Only the last level of the destination is made.
    EXPECT_TRUE(RunJob(Dir / "src", Dir / "dst", Dir / "run.log").Ran);
    EXPECT_TRUE(std::filesystem::is_directory(Dir / "dst"));
    // With the lock gone the same folders and log are accepted, and the log now begins with the
    // new header, so the earlier text has been replaced.
    EXPECT_EQ(ReadFile(Dir / "run.log").rfind("Source:", 0), 0U);
}

// Plays a window that fails while the run goes on.
class FailingHost : public TestHost {
public:
    // Throws inside the job's own call to its host, in the middle of the walk. The job has to
    // catch this itself: on its own thread an exception that escaped would end the program.
    void StatusChanged(TCopyFilesThread&) override { throw std::runtime_error("the window went away"); }
};

TEST_F(BackupJobTest, ErrorInTheWalkEndsItWithTheSummaryAndIsReported)
{
    for (int i = 0; i < 3; ++i) {
        test::PutFile(Dir / ("src/ch1/20240306/12000" + std::to_string(i) + ".wav"), "audio", 1'709'287'200);
    }
    // Takes the place of the fixture's Host for this test, since the failure has to come from the
    // host the job was built with.
    FailingHost host;
    TCopyFilesThread job(host, Options(Dir / "src", Dir / "dst", Dir / "run.log"));
    job.Execute();
    const TRunOutcome outcome = job.Outcome();
    // A run that broke off still counts as one that took place. The exception's text goes into the
    // outcome, and the summary is written as usual.
    EXPECT_TRUE(outcome.Ran);
    EXPECT_EQ(outcome.InternalError, "the window went away");
    // The exception comes before the first copy is made, so the count, the log lines and the
    // destination must all agree on zero of the three files.
    EXPECT_EQ(outcome.FilesCopied, 0);
    const std::string log = ReadFile(Dir / "run.log");
    EXPECT_EQ(log.find("NEW     "), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nFiles Copied:  0\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nElapsed time:  "), std::string::npos) << log;
    // Nothing was copied that the log and the counts do not tell of.
    EXPECT_FALSE(std::filesystem::exists(Dir / "dst/ch1/20240306/120000.wav"));
}

TEST_F(BackupJobTest, StatusTextReachesTheWindowWithoutTheWorkerWaiting)
{
    for (const char* name : {"120000.wav", "120001.wav", "120002.wav"}) {
        test::PutFile(Dir / (std::string("src/ch1/20240306/") + name), name, 1'709'287'200);
    }
    // One of the three is already in the destination with the same text and time, so the run meets
    // both new files and one that is there.
    test::PutFile(Dir / "dst/ch1/20240306/120002.wav", "120002.wav", 1'709'287'200);
    TCopyFilesThread job(Host, Options(Dir / "src", Dir / "dst"));
    job.Execute();
    // Several changes before the window looks: one hand-over, and it shows the latest text.
    Host.Drain();
    // The job ran on this thread, and the host had no chance to look in between, so all changes of
    // the text piled up until Drain. One entry shows that a hand-over still waiting is not joined
    // by a second, and that the text is read when the window looks, not when it changed.
    ASSERT_EQ(Host.Statuses.size(), 1U);
    EXPECT_EQ(Host.Statuses[0], "Writing the copies to disk...");
}

// Forcing the copies to disk can take seconds; the status says so rather than naming the last copy.
TEST_F(BackupJobTest, TheStatusSaysWhenTheCopiesAreWrittenToDisk)
{
    test::MakeDirs(Dir / "src/ch1/20240307");
    WriteFile(Dir / "src/ch1/20240307/120000_a.wav", "a");
    // The dry run goes first. It copies nothing, so the real run after it still finds a file to
    // copy and has something to force to disk.
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        TRunOptions options = Options(Dir / "src", Dir / "dst");
        options.DryRun = dryRun;
        // The options are moved into the job, which is why they are built anew in each round.
        TCopyFilesThread job(Host, std::move(options));
        job.Execute();
        if (dryRun) {
            // Nothing was written, so nothing is forced to disk.
            EXPECT_NE(job.StatusText(), "Writing the copies to disk...");
        } else {
            // Execute has already returned, and the text set last is still there, so this step
            // comes after the copying and no file name replaces it.
            EXPECT_EQ(job.StatusText(), "Writing the copies to disk...");
        }
    }
}

} // namespace
} // namespace quenby
