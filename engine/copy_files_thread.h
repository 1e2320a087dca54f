// One backup run on its own thread: walks the source tree, copies new and newer files into the
// destination tree, carries folder times over, counts, and writes the run log. A job started with
// Start frees itself when its thread ends; the host's JobTerminated is the last moment the window
// may touch it.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "date_time.h"
#include "destination_folders.h"
#include "job_host.h"
#include "run_log.h"
#include "run_window_texts.h"

namespace quenby {

class TDayCopy;

// The counters of a run, as the progress display reads them while the run goes on.
struct TRunCounts {
    int FilesCopied = 0;
    int FilesSkipped = 0;
    int FileErrors = 0;
    int DirErrors = 0;
};

// What a finished run reports to its host (read in JobTerminated).
struct TRunOutcome {
    bool Ran = false;       // the source folder existed and the run reached its walk
    bool Cancelled = false; // the stop request was set when the walk returned
    int FilesCopied = 0;
    int FilesSkipped = 0;
    int FileErrors = 0;
    int DirErrors = 0;
    int Directories = 0;
    bool LogFailed = false; // the log file could not be opened or written
    int LogErrno = 0;
};

class TCopyFilesThread {
public:
    TCopyFilesThread(TJobHost& Host, const TRunWindowTexts& Window);
    ~TCopyFilesThread();
    TCopyFilesThread(const TCopyFilesThread&) = delete;
    TCopyFilesThread& operator=(const TCopyFilesThread&) = delete;

    // The run's parameters, set before Start and not changed afterwards.
    void SetSourcePath(std::string Path) { FSourcePath = std::move(Path); }
    void SetDestinationPath(std::string Path) { FDestinationPath = std::move(Path); }
    void SetLogFile(std::string Path) { FLogFile = std::move(Path); }
    // Copying threads beside the job's own (0: the job's thread copies each file itself).
    void SetCopyThreads(unsigned Count) { FCopyThreads = Count; }
    const std::string& SourcePath() const { return FSourcePath; }
    const std::string& DestinationPath() const { return FDestinationPath; }
    const std::string& LogFile() const { return FLogFile; }
    static unsigned DefaultCopyThreads();

    // Runs Execute on a new thread; afterwards ThreadTerminate runs on the host's main thread
    // and the object deletes itself on the worker thread. Throws std::system_error when no
    // thread can be started (the object is then still the caller's).
    void Start();

    // The run itself, on the calling thread (tests run it so).
    void Execute();

    // Any thread: stop the run at the next entry. It then ends with its summary.
    void Cancel() { FCancel = true; }
    bool CancelRequested() const { return FCancel; }
    // The stop request itself, for a signal handler to set: storing true is all Cancel does.
    std::atomic<bool>& StopFlag() { return FCancel; }

    // Main thread: show the current status text (the host calls it after StatusChanged).
    void UpdateStatus();
    std::string StatusText() const;

    TRunCounts Counts() const;
    TRunOutcome Outcome() const;

private:
    friend class TDayCopy;
    friend struct TJobProbe; // the tests' look inside (tests/support/job_probe.h)

    void ThreadProc();
    void ThreadTerminate();

    // The run log: the only way a line reaches it.
    void WriteLog(std::string_view Text, bool WithTime, bool Flush) { FLog.Write(Text, WithTime, Flush); }
    void WriteLogParts(std::initializer_list<std::string_view> Parts, bool WithTime, bool Flush)
    {
        FLog.WriteParts(Parts, WithTime, Flush);
    }

    // The walk.
    bool CopyChannels(const std::string& RootFolder);
    bool CopyChannel(const std::string& ChannelFolder);
    bool CopyDay(const std::string& ChannelFolder, const std::string& DayName);
    void RecordDirectories(std::string_view DestinationFile);
    void CopyFolderTimes(const std::string& SourceFolder, const std::string& DestinationFolder);
    void LogSizeDifference(long long SourceSize, long long DestinationSize);
    // FDestinationRoot + the source path without as many leading bytes as FSourceRoot has.
    void MirrorPath(std::string_view SourcePath, std::string& Out) const;
    // Safe from any thread of the run; the host is asked to show the latest text.
    void SetStatusText(std::string_view Prefix, std::string_view Path, std::string_view Name = {});

    TJobHost& FHost;
    const TRunWindowTexts FWindow;
    std::string FSourcePath;
    std::string FDestinationPath;
    std::string FLogFile;
    unsigned FCopyThreads;

    std::atomic<bool> FCancel{false}; // false to true only
    std::atomic<int32_t> FFilesCopied{0};
    std::atomic<int32_t> FFilesSkipped{0};
    std::atomic<int32_t> FFileErrors{0};
    std::atomic<int32_t> FDirErrors{0};
    DateTime FRunStarted = 0;
    DateTime FRunCompleted = 0;
    bool FRan = false;
    bool FCancelledAtEnd = false;

    TRunLog FLog{FCancel};
    TDestinationFolders FDirectories;
    std::string FLastRecordedFolder; // the folder RecordDirectories handled last
    std::string FSourceRoot;
    std::string FDestinationRoot;
    std::unique_ptr<TDayCopy> FDayCopy;

    mutable std::mutex FStatusMutex;
    std::string FStatusText;
    std::atomic<bool> FStatusPending{false};
};

} // namespace quenby
