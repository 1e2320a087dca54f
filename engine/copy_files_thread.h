// One backup run on its own thread: walks the source tree, copies new and newer files into the
// destination tree, carries folder times over, counts, and writes the run log. The job owns its
// thread: whoever made the job destroys it once the host has heard JobThreadFinished (destroying it
// earlier waits for the thread), never from the job's own thread.
//
// The run's parameters come whole (TRunOptions); what happens is told to one report (TRunReport);
// what is done to the destination goes through one seam (TDestination).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "date_time.h"
#include "day_copy.h"
#include "destination.h"
#include "destination_outage.h"
#include "file_facts.h"
#include "job_host.h"
#include "run_log.h"
#include "run_options.h"
#include "run_report.h"
#include "tree_roots.h"

namespace quenby {

// Why a run did not take place.
enum class TNoRun {
    None,                     // it did
    SourceMissing,            // the source folder does not exist
    DestinationEmpty,         // no destination folder was given: the walk would write into "/"
    DestinationParentMissing, // the folder above the destination is not there (a disk not mounted)
    DestinationMissing,       // the destination is not there, and the run may not make it
    DestinationUnusable,      // the destination cannot be made or opened as a folder
    SameFolders,              // the source and the destination are one folder
    DestinationInsideSource,  // the destination lies inside the source folder: the walk would copy its copies
    SourceInsideDestination,  // the source lies inside the destination
    LogInsideSource,          // the log would be written into the tree that is backed up
    LogInsideDestination,     // the log would be written over the backups
    DestinationInUse,         // another run holds the destination, or a folder inside it or above it
    LogInUse,                 // another run writes the same log
    // Decided by the program before it makes a job:
    StoppedBefore,    // a stop came before the run began
    LogFolderMissing, // the log file's folder cannot be made
};

// What refuses a run before anything is made for it, the log's folder included, and the path it is
// about: an empty destination, which the walk would take for the root folder of the file system; a
// destination that does not exist when the run may not make it; a source and destination that are
// one folder or lie inside one another; a log inside either. Folders are compared by identity
// (file_identity.h), never by spelling, and a folder still to be made (the destination, the log's
// folder) counts where it would be made. The program asks before it makes the log's folder, and the
// job asks (again) before it starts. A source that does not exist is left to the job. Reason None
// when nothing refuses.
struct TRefusal {
    TNoRun Reason = TNoRun::None;
    std::string Path;
};
TRefusal RefusalBeforeStart(const TRunOptions& Options);
// Its part that needs no look at any folder: an empty destination.
TRefusal RefusalOfOptions(const TRunOptions& Options);

// The folder of the file LogFile (one still to be made too) is Folder or lies below it, by
// identity: a log there would be written over what the folder holds.
bool IsLogInside(const std::string& LogFile, const std::string& Folder);

// What a finished run reports to its host (read in JobTerminated).
struct TRunOutcome {
    bool Ran = false; // the run reached its walk
    TNoRun NoRun = TNoRun::None;
    std::string NoRunPath;    // the folder or file the reason is about
    TSysError NoRunError = 0; // the system's error, where there is one
    bool DryRun = false;
    bool Cancelled = false; // the stop request was set when the walk returned
    int FilesCopied = 0;
    int FilesSkipped = 0;
    int FileErrors = 0;
    int DirErrors = 0;
    int EntriesLeft = 0; // entries of day folders abandoned because their folder could not be made
    int Directories = 0;
    int SizeMismatches = 0;
    int Repaired = 0; // copies made again because they differed from their sources or lines
    bool FlushFailed = false;
    // The destination failed as a whole and the copying ended (full, gone, ...); RecordingsLeft of
    // the window were not copied. DestinationFree: its free bytes at the end, -1 when not known.
    TDestinationFault DestinationEnded = TDestinationFault::None;
    int RecordingsLeft = 0;
    long long DestinationFree = -1;
    bool DestinationMoved = false; // its path no longer names the folder the copies went into
    int Waits = 0;                 // for a destination that stopped answering
    std::string InternalError;     // an error that ended the walk early, or empty
    bool LogFailed = false;        // the log file could not be opened or written
    TSysError LogErrno = 0;
    std::vector<TRunProblem> Problems; // the first kProblemsKept, in the order met
    int ProblemCount = 0;              // all of them
    static constexpr int kProblemsKept = TRunTally::kProblemsKept;

    long long BytesCopied = 0;                // the sizes of the copies made
    std::vector<TChannelRecordings> Channels; // the channel folders met, in name order
    int SilentChannels = 0;                   // channels judged silent (TRunOptions::SilentDays)
};

class TCopyFilesThread {
public:
    // Destination: what the run writes into; a destination on a mounted file system when none is given.
    TCopyFilesThread(TJobHost& Host, TRunOptions Options, std::unique_ptr<TDestination> Destination = nullptr);
    ~TCopyFilesThread();
    TCopyFilesThread(const TCopyFilesThread&) = delete;
    TCopyFilesThread& operator=(const TCopyFilesThread&) = delete;

    const TRunOptions& Options() const { return FOptions; }

    // Runs Execute on the job's own thread; afterwards ThreadTerminate runs on the host's main
    // thread, the thread finishes the log and calls the host's JobThreadFinished last. Throws
    // std::system_error when no thread can be started.
    void Start();

    // The run itself, on the calling thread (tests run it so).
    void Execute();

    // Any thread: stop the run at the next entry. It then ends with its summary.
    void Cancel() { FCancel = true; }
    // The stop request itself, for a signal handler to set: storing true is all Cancel does.
    std::atomic<bool>& StopFlag() { return FCancel; }

    // Main thread, after StatusChanged: the latest status text. A text set from then on calls
    // StatusChanged again.
    std::string TakeStatusText() { return FReport.TakeStatusText(); }
    // The latest status text, without asking to be told of the next one.
    std::string StatusText() const { return FReport.StatusText(); }

    TRunCounts Counts() const { return FReport.Counts(); }
    TRunOutcome Outcome() const;

    // Any thread: the seconds since the run last showed progress (an event, a call to its
    // destination that returned, bytes of a copy that moved). A run that shows none for long is
    // held by a call that does not return (a share whose server stopped answering, mounted
    // without a time limit).
    double SecondsWithoutProgress() const;

private:
    void ThreadProc();
    void ThreadTerminate();
    // What is left of the run after its end was handed over: the helpers, the log's last lines.
    void FinishOnThread();

    // The walk (channel_walk.cpp).
    bool CopyChannels(const std::string& RootFolder);
    bool CopyChannel(const std::string& ChannelFolder);
    TDayCopy::TResult CopyDay(const std::string& ChannelFolder, const std::string& DayName);
    // The recordings of a day folder, for the count of what a run that ended early left.
    int CountRecordings(const std::string& ChannelFolder, const std::string& DayName) const;
    void EndWalk();
    void CopyFolderTimes(const std::string& SourceFolder, const std::string& DestinationFolder);

    bool StartRun();
    bool RefuseRun(TNoRun Reason, const std::string& Path, TSysError Error = 0);
    void FlushDestination();

    TJobHost& FHost;
    const TRunOptions FOptions;
    const TTreeRoots FRoots;
    std::atomic<bool> FCancel{false}; // false to true only
    TProgressClock FProgress{0};
    TRunLog FLog{FCancel};
    TRunReport FReport;
    std::unique_ptr<TDestination> FDestination;
    TOutages FOutages;
    std::unique_ptr<TDayCopy> FDayCopy; // made with the first day
    int FRecordingsLeft = 0;
    long long FDestinationFree = -1;
    bool FDestinationMoved = false;

    DateTime FRunStarted = 0;
    bool FRan = false;
    bool FCancelledAtEnd = false;
    TNoRun FNoRun = TNoRun::None;
    std::string FNoRunPath;
    TSysError FNoRunError = 0;
    std::string FInternalError;

    std::thread FThread; // last: joined before anything it uses goes
};

} // namespace quenby
