// One backup run on its own thread: walks the source tree, copies new and newer files into the
// destination tree, carries folder times over, counts, and writes the run log. The job owns its
// thread: whoever made the job destroys it once the host has heard JobThreadFinished (destroying it
// earlier waits for the thread), never from the job's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "date_time.h"
#include "day_copy.h"
#include "destination_folders.h"
#include "destination_tree.h"
#include "file_facts.h"
#include "folder_handle.h"
#include "job_host.h"
#include "run_log.h"
#include "run_options.h"
#include "run_window_texts.h"

namespace quenby {

// The counters of a run, as the progress display reads them while the run goes on.
struct TRunCounts {
    int FilesCopied = 0;
    int FilesSkipped = 0;
    int FileErrors = 0;
    int DirErrors = 0;
};

// Why a run did not take place.
enum class TNoRun {
    None,                     // it did
    SourceMissing,            // the source folder does not exist
    DestinationEmpty,         // no destination folder was given: the walk would write into "/"
    DestinationParentMissing, // the folder above the destination is not there (a disk not mounted)
    DestinationUnusable,      // the destination cannot be made or opened as a folder
    LogInsideSource,          // the log would be written into the tree that is backed up
    DestinationInUse,         // another run holds the destination
    LogInUse,                 // another run writes the same log
    // Decided by the program before it makes a job:
    StoppedBefore,    // a stop came before the run began
    LogFolderMissing, // the log file's folder cannot be made
};

// What refuses a run before anything is made for it, the log's folder included: an empty
// destination, which the walk would take for the root folder of the file system. The program asks
// before it makes that folder, and the job asks again before it starts. None when nothing does.
TNoRun RefusalBeforeStart(const TRunOptions& Options);

// Something the run could not do, for its report on standard error (the log has it too).
struct TRunProblem {
    enum class TKind {
        CopyFailed,     // a file could not be copied
        CannotCreate,   // a destination folder could not be made
        CannotRead,     // a source folder could not be listed
        SizesDiffer,    // a copy with its source's time but another size, left alone
        FlushFailed,    // the copies could not be forced to disk
        VerifyFailed,   // a copy read back different from its source and was removed
        ManifestFailed, // a day folder's manifest could not be written
    };
    TKind Kind = TKind::CopyFailed;
    std::string Path;
    TSysError Error = 0; // the system's error, where there is one
    long long SourceSize = 0;
    long long DestinationSize = 0;
    int EntriesLeft = 0; // CannotCreate: the entries of the day's listing left without a copy
};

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
    bool FlushFailed = false;
    std::string InternalError; // an error that ended the walk early, or empty
    bool LogFailed = false;    // the log file could not be opened or written
    TSysError LogErrno = 0;
    std::vector<TRunProblem> Problems; // the first kProblemsKept, in the order met
    int ProblemCount = 0;              // all of them
    static constexpr int kProblemsKept = 50;
};

class TCopyFilesThread {
public:
    TCopyFilesThread(TJobHost& Host, TRunOptions Options);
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
    std::string TakeStatusText();
    // The latest status text, without asking to be told of the next one.
    std::string StatusText() const;

    TRunCounts Counts() const;
    TRunOutcome Outcome() const;

private:
    friend class TDayCopy;

    void ThreadProc();
    void ThreadTerminate();
    // What is left of the run after its end was handed over: the helpers, the log's last lines.
    void FinishOnThread();

    // The run log: the only way a line reaches it.
    void WriteLog(std::string_view Text, bool WithTime, bool Flush) { FLog.Write(Text, WithTime, Flush); }
    void WriteLogParts(std::initializer_list<std::string_view> Parts, bool WithTime, bool Flush)
    {
        FLog.WriteParts(Parts, WithTime, Flush);
    }
    // Lines that belong together until the group ends (TRunLog::TGroup).
    TRunLog::TGroup LogGroup() { return TRunLog::TGroup(FLog); }

    // The walk.
    bool CopyChannels(const std::string& RootFolder);
    bool CopyChannel(const std::string& ChannelFolder);
    TDayCopy::TResult CopyDay(const std::string& ChannelFolder, const std::string& DayName);
    void RecordDirectories(std::string_view DestinationFile);
    void CopyFolderTimes(const std::string& SourceFolder, const std::string& DestinationFolder);
    void LogSizeDifference(const std::string& SourceFile, long long SourceSize, long long DestinationSize);
    void NoteProblem(TRunProblem Problem);
    // Logs "* Cannot read " and the system's text for a folder that exists but cannot be listed.
    void ReportUnreadable(const std::string& Folder, TSysError Error);
    bool StartRun();
    bool RefuseRun(TNoRun Reason, const std::string& Path, TSysError Error = 0);
    bool LogInsideSource() const;
    void FlushDestination();
    // A destination folder (a channel's or a day's), never through a link; not open when it cannot be.
    void OpenDestinationFolder(const std::string& Folder, TFolderHandle& Handle) const;
    // FDestinationRoot + the source path without as many leading bytes as FSourceRoot has.
    void MirrorPath(std::string_view SourcePath, std::string& Out) const;
    // Safe from any thread of the run; the host is asked to show the latest text.
    void SetStatusText(std::string_view Prefix, std::string_view Path, std::string_view Name = {});

    TJobHost& FHost;
    const TRunOptions FOptions;
    const TRunWindowTexts& FWindow = FOptions.Window;

    std::atomic<bool> FCancel{false}; // false to true only
    std::atomic<int32_t> FFilesCopied{0};
    std::atomic<int32_t> FFilesSkipped{0};
    std::atomic<int32_t> FFileErrors{0};
    std::atomic<int32_t> FDirErrors{0};
    DateTime FRunStarted = 0;
    DateTime FRunCompleted = 0;
    bool FRan = false;
    bool FCancelledAtEnd = false;
    TNoRun FNoRun = TNoRun::None;
    std::string FNoRunPath;
    TSysError FNoRunError = 0;
    int FSizeMismatches = 0;
    bool FFlushFailed = false;
    std::string FInternalError;
    std::vector<TRunProblem> FProblems;
    int FProblemCount = 0;
    int FEntriesLeft = 0;

    TRunLog FLog{FCancel};
    TDestinationFolders FDirectories;
    std::string FLastRecordedFolder; // the folder RecordDirectories handled last
    std::string FSourceRoot;
    std::string FDestinationRoot;
    TDestinationTree FDestination;
    std::unique_ptr<TDayCopy> FDayCopy;

    mutable std::mutex FStatusMutex;
    std::string FStatusText;
    std::atomic<bool> FStatusPending{false};

    std::thread FThread; // last: joined before anything it uses goes
};

} // namespace quenby
