// One backup run on its own thread: walks the source tree, copies new and newer files into the
// destination tree, carries folder times over, counts, and writes the run log. The object frees
// itself when its thread ends; the host's JobTerminated is the last moment it may be touched.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "copy_pool.h"
#include "date_time.h"
#include "day_entry.h"
#include "dir_listing.h"
#include "directory_list.h"
#include "file_copy.h"
#include "job_host.h"
#include "log_buffer.h"

namespace quenby {

// The run window as the window computed it: yyyymmdd dates, hhmmss times.
struct TRunWindowTexts {
    std::string StartDate;
    std::string EndDate;
    std::string StartTime;
    std::string EndTime;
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

// Results of the copy decision (CompareFiles).
enum TCompareResult : int {
    crNeither = 0,
    crNew = -1,
    crSourceMissing = 1,
    crUnreadable = -5,
    crDestinationNewer = 1,
    crNewer = -2,
    crSameTime = 0,
};

class TCopyFilesThread {
public:
    TCopyFilesThread(bool CreateSuspended, TJobHost& Host, const TRunWindowTexts& Window);
    ~TCopyFilesThread();
    TCopyFilesThread(const TCopyFilesThread&) = delete;
    TCopyFilesThread& operator=(const TCopyFilesThread&) = delete;

    // Runs Execute on a new thread; afterwards ThreadTerminate runs on the host's main thread
    // and the object deletes itself on the worker thread. Throws std::system_error when no
    // thread can be started (the object is then still owned by the caller).
    void Start();

    // The run itself. Public so that tests can run it on their own thread.
    void Execute();

    // Main thread: show the current status text (the host calls it after StatusChanged).
    void UpdateStatus();

    // Main thread, after Execute: tells the host that the run has ended.
    void ThreadTerminate(TCopyFilesThread* Sender);

    TRunOutcome Outcome() const;

    // The run log: the only way a line reaches it.
    void WriteLog(std::string_view Text, bool WithTime, bool Flush);
    void WriteLogParts(std::initializer_list<std::string_view> Parts, bool WithTime, bool Flush);

    // The walk.
    bool CopyChannels(const std::string& RootFolder);
    bool CopyChannel(const std::string& ChannelFolder);
    bool CopyDay(const std::string& ChannelFolder, const std::string& DayName);
    void RecordDirectories(std::string_view DestinationFile);
    int CompareFiles(const std::string& SourceFile, const std::string& DestinationFile);
    void CopyFolderTimes(const std::string& SourceFolder, const std::string& DestinationFolder);

    // Run parameters, set before Start and not changed afterwards.
    std::string FSourcePath;
    std::string FDestinationPath;
    std::string FLogFile;

    // Counters of the run (read by the window's progress display while the run goes on).
    std::atomic<int32_t> FFilesCopied{0};
    std::atomic<int32_t> FFilesSkipped{0};
    std::atomic<int32_t> FFileErrors{0};
    std::atomic<int32_t> FDirErrors{0};

    DateTime FRunStarted = 0;
    DateTime FRunCompleted = 0;

    TLogBuffer FLogLines;
    bool FLogEnabled = false;
    int FLogErrno = 0;
    TDirectoryList FDirectories;
    std::string FSourceRoot;
    std::string FDestinationRoot;
    bool FCancelLogged = false;

    std::string FStartDate;
    std::string FEndDate;
    std::string FStartTime;
    std::string FEndTime;

    // Set by the main thread (false to true only) to stop the run.
    std::atomic<bool> FCancel{false};

    // The current file's status line; the latest one is shown, earlier ones may be skipped.
    // Safe from any thread of the run.
    void SetStatusText(std::string_view Prefix, std::string_view Path, std::string_view Name = {});
    std::string StatusText() const;

    // Threads that decide and copy the entries of a day folder beside the job's own thread;
    // 0 does everything on the job's thread. Set before the run starts.
    unsigned FCopyThreads;
    static unsigned DefaultCopyThreads();

private:
    void ThreadProc();
    void WriteLogBatch();

    void LogSizeDifference(long long SourceSize, long long DestinationSize);

    // The day copy's stages: the name rules as the listing is read, deciding (on the job's
    // thread), copying (on any thread), then logging and counting in listing order (on the job's
    // thread). Entry n of a day lives in slot n modulo the window.
    enum class TDecideResult { kDecided, kWait };
    enum class TReadResult { kRead, kEnd, kStopDay };
    TReadResult ReadEntry(TDirListing& Listing, const std::string& DayName, std::size_t Index);
    bool PrepareDestinationFolder();
    void GatherFacts(TDayEntry& Entry) const;
    void PrefetchFacts(std::size_t First);
    void WorkOn(std::size_t Item, unsigned Worker);
    TDecideResult DecideEntry(std::size_t Index, bool AllBeforeCounted, int CopiedHere);
    void CopyEntry(std::size_t Index, unsigned Worker);
    void WaitForEntry(std::size_t Index);
    void FinalizeEntry(std::size_t Index, int& CopiedHere);
    TDayEntry& Slot(std::size_t Index) const;
    // The destination path of a source path: FDestinationRoot + the source path without as many
    // leading bytes as FSourceRoot has.
    void MirrorPath(std::string_view SourcePath, std::string& Out) const;

    TJobHost& FHost;
    bool FRan = false;
    bool FCancelledAtEnd = false;

    mutable std::mutex FStatusMutex;
    std::string FStatusText;
    std::atomic<bool> FStatusPending{false};
    std::string FLogBatch; // the bytes of one batch, reused

    // The day folder being copied; its buffers are reused so that a file costs no allocation.
    std::string FDayFolder;
    std::string FDestinationFolder;
    std::string FFirstDestinationFile;
    std::unique_ptr<TDayEntry[]> FSlots;
    std::size_t FSlotCount = 0;
    bool FDayPathsFormed = false; // an entry passed the name rules
    int FSourceDirFd = -1;
    int FDestinationDirFd = -1;
    bool FDestinationFolderIsNew = false;     // made by this day copy, so it holds no file yet
    std::atomic<std::size_t> FFirstCopied{0}; // lowest index of a successful copy in the day
    int FCopiesAhead = 0;                     // copies decided but not yet logged
    std::string FLastRecordedFolder;          // the folder RecordDirectories handled last

    std::unique_ptr<TCopyPool> FPool;
    TCopyPool* FDayPool = nullptr;     // the pool while it works on the current day, else null
    std::vector<TFileCopier> FCopiers; // one per thread: the job's own, then the pool's
};

} // namespace quenby
