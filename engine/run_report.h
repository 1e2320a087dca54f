// The one report of a run's events. The walk and the day copy tell it what happened (a folder met,
// a copy made, a file skipped or failed, a folder that could not be made or read, the flush); it
// writes the log line, counts the event, keeps the problem for the run's outcome and updates the
// status text the window shows. No other code of the run formats a log line or counts.
//
// Log lines, counters and problems belong to the job's thread. The status text and the counters
// may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "channel_recordings.h"
#include "date_time.h"
#include "destination.h"
#include "destination_folders.h"
#include "file_copy.h"
#include "file_facts.h"
#include "run_log.h"
#include "run_options.h"

namespace quenby {

// The counters of a run, as the progress display reads them while the run goes on.
struct TRunCounts {
    int FilesCopied = 0;
    int FilesSkipped = 0;
    int FileErrors = 0;
    int DirErrors = 0;
};

// Something the run could not do, for its report on standard error (the log has it too).
struct TRunProblem {
    enum class TKind {
        CopyFailed,       // a file could not be copied
        CannotCreate,     // a destination folder could not be made
        CannotRead,       // a source folder could not be listed
        SizesDiffer,      // a copy with its source's time but another size, left alone
        FlushFailed,      // the copies could not be forced to disk
        VerifyFailed,     // a copy read back different from its source and was removed
        ManifestFailed,   // a day folder's manifest could not be written
        CopyDiffers,      // an up-to-date copy differs from its source; a run that repairs copies it again
        CopyUnproven,     // an up-to-date copy without a line could not be read beside its source
        DestinationFull,  // the destination filled up: the copying ended (EntriesLeft: recordings not copied)
        DestinationGone,  // it went away or stopped answering past the wait: the copying ended
        DestinationMoved, // its path names another folder, or none, at the run's end
        ChannelSilent,    // a channel whose newest recording is older than the run's limit (a warning)
    };
    TKind Kind = TKind::CopyFailed;
    std::string Path;
    TSysError Error = 0; // the system's error, where there is one
    long long SourceSize = 0;
    long long DestinationSize = 0;
    int EntriesLeft = 0; // CannotCreate: the entries of the day's listing left without a copy
    std::string Since{}; // ChannelSilent: the day of its newest recording ("yyyymmdd"); empty: none in the window
};

// What the report gathered, for the run's outcome.
struct TRunTally {
    TRunCounts Counts;
    int Directories = 0;
    int EntriesLeft = 0; // entries of day folders abandoned because their folder could not be made
    int SizeMismatches = 0;
    int Repaired = 0; // copies made again because they differed from their sources or lines
    bool FlushFailed = false;
    std::vector<TRunProblem> Problems; // the first kProblemsKept, in the order met
    int ProblemCount = 0;              // all of them
    bool LogFailed = false;            // the log file could not be opened or written
    TSysError LogErrno = 0;

    long long BytesCopied = 0;                // the sizes of the copies made
    std::vector<TChannelRecordings> Channels; // in the order met
    int SilentChannels = 0;
    static constexpr int kProblemsKept = 50;
};

class TRunReport {
public:
    // Lines go to Log, which the caller starts and finishes. StatusChanged is called (from the
    // thread that set it) when the status text changes after it was last taken. Each event moves
    // Progress forward, where given.
    TRunReport(TRunLog& Log, std::function<void()> StatusChanged, TProgressClock* Progress = nullptr);
    TRunReport(const TRunReport&) = delete;
    TRunReport& operator=(const TRunReport&) = delete;

    void RunStarted(const TRunOptions& Options, DateTime Started);
    // Word: the summary's first word ("Completed:", or why the copying ended early).
    void RunEnded(DateTime Started, DateTime Completed, std::string_view Word, int Waits);

    // A destination folder a run writes into (ending in "/"): each level below the root that was not
    // met before gets its line.
    void FolderMet(std::string_view Folder, std::string_view Root);
    // The file about to be copied, and what came of it.
    void Copying(std::string_view Folder, std::string_view Name);
    void Copied(std::string_view Name, bool Replaced, long long Bytes);
    // A copy made again because it differed from its source or its manifest line.
    void Repaired(std::string_view Name, long long Bytes);
    void Skipped(std::string_view Folder, std::string_view Name);
    // A copy with its source's time but another size: left as it is.
    void SizesDiffer(std::string_view SourceFile, long long SourceSize, long long DestinationSize);
    void CopyFailed(std::string_view Folder, std::string_view Name, TSysError Error);
    void Verifying(std::string_view Folder, std::string_view Name);
    void VerifyFailed(std::string_view DestinationFolder, std::string_view Name, std::string_view SourceFolder);
    void ManifestFailed(std::string_view Manifest, TSysError Error);
    // A verified run found an up-to-date copy that differs from its source (left as it is), or one
    // it could not read: neither gets a line.
    void CopyDiffers(std::string_view DestinationFolder, std::string_view Name);
    void CopyUnproven(std::string_view DestinationFolder, std::string_view Name, TSysError Error);
    // A destination folder that could not be made, and how many entries of its day it leaves.
    void CannotCreate(std::string_view Folder, TSysError Error, int EntriesLeft);
    // A source folder that exists but cannot be listed.
    void CannotRead(std::string_view Folder, TSysError Error);
    // A channel folder of the source (ending in "/"), the newest recording of each of its day
    // folders listed, and the end of its walk when every day of the window was listed: a channel
    // whose newest recording is older than the options' SilentDays, or that has none, gets its
    // line and a problem.
    void ChannelMet(std::string_view Folder);
    void DayListed(const TNewestRecording& Newest);
    void ChannelWalked();
    // What a killed run left in a destination folder.
    void LeftoverRemoved(std::string_view Folder, std::string_view Name, bool Manifest);
    void LeftoverKept(std::string_view Folder, std::string_view Name, TSysError Error);
    // A folder's times that could not be carried over: the source could not be opened, its times
    // not read, or they could not be set on the destination.
    void FolderTimesUnreadable(std::string_view SourceFolder, TSysError Error);
    void FolderTimesUnknown();
    void FolderTimesNotSet(TSysError Error);
    // The destination stopped answering: the run waits up to Seconds for it; and it came back.
    void DestinationWaiting(TSysError Error, int Seconds);
    void DestinationBack(int Seconds);
    // The copying ended because the destination failed as a whole: full (with the bytes still free,
    // or -1), or gone; Left recordings of the run's window were not copied.
    void DestinationEnded(TDestinationFault Fault, TSysError Error, long long FreeBytes, int Left);
    // An error that ended the walk early (out of memory, say): the log says what standard error says.
    void EndedEarly(std::string_view What);
    // The destination's path no longer names the folder the run wrote into.
    void DestinationMoved(std::string_view Path);
    // The copies being forced to disk, and a failure of that.
    void Flushing();
    void FlushFailed(std::string_view Root, TSysError Error);

    // Any thread.
    TRunCounts Counts() const;
    std::string StatusText() const;
    // The latest status text; one set from then on calls StatusChanged again.
    std::string TakeStatusText();

    // The job's thread, at the end of the run.
    TRunTally Tally() const;

private:
    void SetStatusText(std::string_view Prefix, std::string_view Folder, std::string_view Name = {});
    void NoteProblem(TRunProblem Problem);
    TRunLog::TGroup Group() { return TRunLog::TGroup(FLog); }

    void Progressed() const
    {
        if (FProgress != nullptr) {
            MarkProgress(*FProgress);
        }
    }

    TRunLog& FLog;
    const std::function<void()> FStatusChanged;
    TProgressClock* const FProgress;

    std::atomic<std::int32_t> FFilesCopied{0};
    std::atomic<std::int32_t> FFilesSkipped{0};
    std::atomic<std::int32_t> FFileErrors{0};
    std::atomic<std::int32_t> FDirErrors{0};
    int FEntriesLeft = 0;
    int FSizeMismatches = 0;
    int FRepaired = 0;
    long long FBytesCopied = 0;
    std::vector<TChannelRecordings> FChannels;
    std::string FChannelFolder; // the last one met
    bool FChannelWhole = false; // no day of it has been left unread
    int FSilentChannels = 0;
    int FSilentDays = 0; // the options' SilentDays
    DateTime FStarted = 0;
    std::string FWindowStart; // the first day of the window
    bool FFlushFailed = false;
    std::vector<TRunProblem> FProblems;
    int FProblemCount = 0;
    TDestinationFolders FDirectories;
    std::string FLastFolder; // the folder FolderMet handled last

    mutable std::mutex FStatusMutex;
    std::string FStatusText;
    std::atomic<bool> FStatusPending{false};
};

} // namespace quenby
