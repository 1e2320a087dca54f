#include "day_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

#include "copy_files_thread.h"
#include "file_system.h"
#include "name_rules.h"
#include "path_text.h"

namespace quenby {

namespace {

// How many entries each copying thread may have decided ahead of the entry being logged: enough to
// keep it busy, few enough that a stop is soon felt.
constexpr std::size_t kAheadPerThread = 4;

} // namespace

TDayCopy::TDayCopy(TCopyFilesThread& Job, unsigned CopyThreads, unsigned LookUpThreads)
    : FJob(Job), FCopyThreads(CopyThreads), FLookUpThreads(LookUpThreads), FCopiers(1),
      FRing(CopyThreads == 0 ? 1 : kAheadPerThread * CopyThreads)
{
}

TDayCopy::~TDayCopy()
{
    // The workers go first: they may still be returning from their last item.
    FWorkers.reset();
}

bool TDayCopy::Run(const std::string& ChannelFolder, const std::string& DayName)
{
    FDayFolder.assign(ChannelFolder).append(DayName);
    AddTrailingSlash(FDayFolder);
    if (const int error = FListing.Read(FDayFolder); error != 0) {
        // Gone since the channel was listed: an empty day, without folder times. One that is there
        // but cannot be read is an error: its recordings would go without a backup.
        if (error != ENOENT && error != ENOTDIR) {
            FJob.ReportUnreadable(FDayFolder, error);
        }
        return true;
    }
    FDestinationFolder.clear();
    FDestinationDir.Reset();
    FDestinationReady = false;
    FCopiedHere = 0;
    FAbandoned = false;
    FHead = FTail = 0;
    FCopiesPending = 0;

    OpenCopies();
    // Copies that finish after a stop are still logged; the cancel note follows the last of them.
    FJob.FLog.HoldCancelNote();
    bool completed = true;
    for (std::size_t first = 0; completed && first < FListing.Count(); first += kBlock) {
        if (FJob.FCancel) {
            completed = false;
            break;
        }
        PrepareBlock(first, std::min(kBlock, FListing.Count() - first), DayName);
        LookUpBlock();
        for (std::size_t k = 0; k < FBlockCount; ++k) {
            if (FJob.FCancel) {
                completed = false;
                break;
            }
            const TDayEntryKind kind = FBlock[k].Kind;
            if (kind == TDayEntryKind::PassedOver) {
                continue;
            }
            const TFolderEntry entry = FListing[first + k];
            if (FDestinationFolder.empty()) {
                // Every entry of the day has the same destination folder.
                FJob.MirrorPath(FDayFolder + entry.Name, FFirstDestinationFile);
                FDestinationFolder.assign(ExtractFilePath(FFirstDestinationFile));
            }
            if (FJob.FCancel) {
                completed = false;
                break;
            }
            if (kind == TDayEntryKind::Xml && FCopiedHere == 0 && HasCopy(k)) {
                // A companion file that has a copy follows only a file of its folder copied before
                // it: wait for the copies still under way to tell. One without a copy is always
                // copied, so that a companion missed once (a run killed in between, written after
                // its recording was copied) is not lost for good.
                while (FCopiedHere == 0 && CopiesPending()) {
                    LogHead();
                }
                if (FCopiedHere == 0) {
                    continue;
                }
            }
            if (!FDestinationReady && !PrepareDestinationFolder()) {
                completed = false;
                break;
            }
            TDecision decision;
            Decide(k, decision);
            Add(entry, decision);
            LogFinished();
        }
    }
    LogAll();
    FJob.FLog.ReleaseCancelNote();
    FCopiesDir.Reset();
    FCopies.Close();
    if (!completed || FAbandoned) {
        FDestinationDir.Reset();
        return false;
    }
    FListing.Close();
    FDestinationDir.Reset();
    static const std::string kNoFolder;
    FJob.CopyFolderTimes(FDayFolder, FDestinationFolder.empty() ? kNoFolder : FDestinationFolder);
    return true;
}

bool TDayCopy::PrepareDestinationFolder()
{
    // The folder is the same for every entry of a day: made (and opened) once, each level below
    // the destination folder without following a link.
    const std::string_view relative = std::string_view(FDayFolder).substr(FJob.FSourceRoot.size());
    bool created = false;
    FDestinationDir.Reset(FJob.FDestination.OpenFolder(relative, !FJob.FDryRun, &created));
    FDestinationIsNew = created;
    if (!FDestinationDir.IsOpen()) {
        const int error = errno;
        if (!FJob.FDryRun || error != ENOENT) {
            ++FJob.FDirErrors;
            FJob.WriteLogParts({"* Cannot create ", FDestinationFolder}, false, false);
            FJob.NoteProblem({TRunProblem::TKind::CannotCreate, FDestinationFolder, error});
            return false;
        }
        FDestinationIsNew = true; // a dry run: it would be made now, so it holds nothing yet
    }
    FDestinationReady = true;
    struct stat folder {};
    const bool givesGroup =
        FDestinationDir.IsOpen() && ::fstat(FDestinationDir.Get(), &folder) == 0 && (folder.st_mode & S_ISGID) != 0;
    for (TFileCopier& copier : FCopiers) {
        copier.SetFolderGivesGroup(givesGroup);
    }
    FJob.RecordDirectories(FFirstDestinationFile);
    return true;
}

void TDayCopy::Add(const TFolderEntry& Entry, const TDecision& Decision)
{
    if (FTail - FHead == FRing.size()) {
        LogHead(); // the ring is full: the oldest entry is logged first
    }
    const std::size_t sequence = FTail++;
    TPending& pending = Slot(sequence);
    pending.Name.assign(Entry.View());
    pending.Decision = Decision;
    pending.Copying = IsCopy(Decision.Outcome);
    pending.Done = !pending.Copying;
    pending.Abandoned = false;
    pending.SourceGone = false;
    pending.Error = 0;
    pending.Exception = nullptr;
    if (!pending.Copying) {
        return;
    }
    ++FCopiesPending;
    if (FCopyThreads > 0) {
        StartHelpers();
    }
    if (FCopyThreads > 0 && FWorkers->Count() > 0) {
        FWorkers->Submit(sequence);
    } else {
        CopyItem(sequence, 0);
    }
}

void TDayCopy::StartHelpers()
{
    if (FWorkers) {
        return;
    }
    // One set of threads for both kinds of work; threads the system refuses are done without.
    const unsigned wanted = std::max(FCopyThreads, FLookUpThreads);
    FWorkers = std::make_unique<TCopyWorkers>(wanted, FRing.size() + wanted,
                                              [this](std::size_t item, unsigned worker) { Work(item, worker); });
    FCopiers.resize(FWorkers->Count() + 1U);
    for (TFileCopier& copier : FCopiers) {
        copier.SetFolderGivesGroup(FCopiers.front().FolderGivesGroup());
    }
}

void TDayCopy::Work(std::size_t Item, unsigned Worker)
{
    if (Item == kLookUpItem) {
        LookUpChunks();
    } else {
        CopyItem(Item, Worker);
    }
}

void TDayCopy::CopyItem(std::size_t Sequence, unsigned Copier)
{
    TPending& pending = Slot(Sequence);
    // Not started once the run is stopped; a copy under way is finished.
    const bool abandon = FJob.FCancel.load(std::memory_order_relaxed);
    if (!abandon && !FJob.FDryRun) {
        try {
            FJob.SetStatusText("Copying: ", FDayFolder, pending.Name);
            pending.Error =
                FCopiers[Copier].Copy(FListing.Fd(), pending.Name.c_str(), FDestinationDir.Get(), pending.Name.c_str(),
                                      pending.Decision.Outcome == TCopyOutcome::Newer, &pending.SourceGone);
        } catch (...) {
            if (Copier == 0) {
                throw; // the job's own thread: the walk ends as on any error of its own
            }
            // A copying thread hands it to the job's thread, which meets it in listing order.
            pending.Exception = std::current_exception();
        }
    }
    {
        std::lock_guard lock(FMutex);
        pending.Abandoned = abandon;
        pending.Done = true;
    }
    FDoneChanged.notify_all();
}

bool TDayCopy::HeadDone()
{
    TPending& head = Slot(FHead);
    if (!head.Copying) {
        return true;
    }
    std::lock_guard lock(FMutex);
    return head.Done;
}

void TDayCopy::LogHead()
{
    TPending& e = Slot(FHead);
    if (e.Copying) {
        std::unique_lock lock(FMutex);
        FDoneChanged.wait(lock, [&e] { return e.Done; });
    }
    ++FHead;
    if (e.Copying) {
        --FCopiesPending;
        if (e.Exception) {
            std::rethrow_exception(std::exchange(e.Exception, nullptr));
        }
        if (e.Abandoned) {
            FAbandoned = true; // never started: no trace, as if the walk had stopped before it
            return;
        }
        if (!e.SourceGone) {
            if (e.Error == 0) {
                FJob.WriteLogParts({e.Decision.Outcome == TCopyOutcome::New ? "NEW     " : "NEWER   ", e.Name}, true,
                                   false);
                ++FJob.FFilesCopied;
                ++FCopiedHere;
            } else {
                FJob.SetStatusText("Error: ", FDayFolder, e.Name);
                FJob.WriteLogParts({"* Error copying ", FDayFolder, e.Name}, true, false);
                ++FJob.FFileErrors;
                FJob.WriteLog(SysErrorMessage(e.Error), true, false);
                FJob.NoteProblem({TRunProblem::TKind::CopyFailed, FDayFolder + e.Name, e.Error});
            }
            return;
        }
        // Gone since the listing: as if the decision had found no source file.
        e.Decision.Outcome =
            e.Decision.Outcome == TCopyOutcome::Newer ? TCopyOutcome::SourceMissing : TCopyOutcome::Neither;
    }
    if (e.Decision.SizesDiffer) {
        FJob.LogSizeDifference(FDayFolder + e.Name, e.Decision.SourceSize, e.Decision.DestinationSize);
    }
    FJob.SetStatusText("Skipping: ", FDayFolder, e.Name);
    FJob.WriteLogParts({"Skipped ", e.Name}, true, false);
    ++FJob.FFilesSkipped;
}

void TDayCopy::LogFinished()
{
    while (FHead < FTail && HeadDone()) {
        LogHead();
    }
}

void TDayCopy::LogAll()
{
    while (FHead < FTail) {
        LogHead();
    }
}

void TCopyFilesThread::RecordDirectories(std::string_view DestinationFile)
{
    const std::string_view folder = ExtractFilePath(DestinationFile);
    // Entries of one day share their folder; its levels are known after the first.
    if (folder == FLastRecordedFolder) {
        return;
    }
    const std::size_t rootLength = FDestinationRoot.size();
    for (std::size_t i = rootLength; i < folder.size(); ++i) {
        if (folder[i] != '/') {
            continue;
        }
        // A doubled separator right after the root is no folder of its own.
        if (i == rootLength && folder.starts_with(FDestinationRoot)) {
            continue;
        }
        const std::string_view level = folder.substr(0, i + 1);
        if (FDirectories.Add(level)) {
            WriteLogParts({level}, true, false);
        }
    }
    FLastRecordedFolder.assign(folder);
}

bool TCopyFilesThread::CopyDay(const std::string& ChannelFolder, const std::string& DayName)
{
    if (!FDayCopy) {
        FDayCopy = std::make_unique<TDayCopy>(*this, FCopyThreads, FLookUpThreads);
    }
    return FDayCopy->Run(ChannelFolder, DayName);
}

} // namespace quenby
