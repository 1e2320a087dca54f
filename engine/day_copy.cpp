#include "day_copy.h"

#include <algorithm>

#include "copy_files_thread.h"
#include "file_system.h"
#include "manifest_text.h"
#include "path_text.h"

namespace quenby {

namespace {

// A batch of verified copies ends at this many files or bytes, at the end of the day, or where a
// companion file's decision needs to know whether a copy was made.
constexpr std::size_t kVerifyBatch = 1024;
constexpr long long kVerifyBatchBytes = 512LL << 20;

// Each copy of a batch holds its file open until it is read back: a batch takes at most half of
// what the process may open, and leaves the rest to the run's folders, its log and its helpers.
std::size_t VerifyBatchFiles()
{
    const std::size_t limit = OpenFileLimit(2 * kVerifyBatch + 256);
    return std::clamp<std::size_t>(limit / 2, 1, kVerifyBatch);
}

} // namespace

TDayCopy::TDayCopy(TCopyFilesThread& Job, unsigned LookUpThreads)
    : FJob(Job), FLookUpThreads(LookUpThreads), FVerifyBatch(Job.FOptions.Verify ? VerifyBatchFiles() : kVerifyBatch)
{
}

TDayCopy::~TDayCopy()
{
    // The helpers go first: they may still be returning from their last item.
    FWorkers.reset();
}

TDayCopy::TResult TDayCopy::Run(const std::string& ChannelFolder, const std::string& DayName)
{
    FDayFolder.assign(ChannelFolder).append(DayName);
    AddTrailingSlash(FDayFolder);
    if (const TSysError error = FListing.Read(FDayFolder); error != 0) {
        // Gone since the channel was listed: an empty day, without folder times. One that is there
        // but cannot be read is an error: its recordings would go without a backup.
        if (!IsNotFound(error)) {
            FJob.ReportUnreadable(FDayFolder, error);
        }
        return TResult::Completed;
    }
    FDestinationFolder.clear();
    FDestinationDir.Close();
    FDestinationReady = false;
    FCopiedHere = 0;
    FDeferred.clear();
    FDeferredCopies = 0;
    FDeferredBytes = 0;
    FManifestEntries.clear();

    OpenCopies();
    TResult result = TResult::Completed;
    for (std::size_t first = 0; result == TResult::Completed && first < FListing.Count(); first += kBlock) {
        if (FJob.FCancel) {
            result = TResult::Stopped;
            break;
        }
        PrepareBlock(first, std::min(kBlock, FListing.Count() - first), DayName);
        LookUpBlock();
        for (std::size_t k = 0; k < FBlockCount; ++k) {
            if (FJob.FCancel) {
                result = TResult::Stopped;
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
            // A companion file whose copy is up to date follows only a file of its folder copied
            // before it. One without a copy, or with an older one, is always copied: a companion
            // missed once (a run ended between a recording and its companion) is never lost.
            if (kind == TDayEntryKind::Xml && FCopiedHere == 0 && HasCopy(k) && !SourceIsNewer(k)) {
                // Copies still to be read back decide too.
                FinishVerifiedCopies();
                if (FCopiedHere == 0) {
                    continue;
                }
            }
            if (!FDestinationReady) {
                if (!PrepareDestinationFolder(first + k, DayName)) {
                    result = TResult::NotMade;
                    break;
                }
                // A stop felt while the folder was made has its note after the folder's lines.
                if (FJob.FCancel) {
                    result = TResult::Stopped;
                    break;
                }
            }
            TDecision decision;
            Decide(k, decision);
            Handle(entry, decision);
        }
    }
    // Every verified copy is read back and logged, and the folder gets its times after its manifest.
    FinishVerifiedCopies();
    WriteManifest();
    FCopiesDir.Close();
    FCopies.Close();
    // A stop felt at any point of the day leaves it without folder times, as its channel.
    if (result == TResult::Completed && FJob.FCancel) {
        result = TResult::Stopped;
    }
    if (result != TResult::Completed) {
        FDestinationDir.Close();
        return result;
    }
    FListing.Close();
    FDestinationDir.Close();
    FJob.CopyFolderTimes(FDayFolder, FDestinationFolder);
    return result;
}

int TDayCopy::EntriesFrom(std::size_t Position, const std::string& DayName) const
{
    int left = 0;
    for (std::size_t i = Position; i < FListing.Count(); ++i) {
        if (ClassifyDayEntry(FListing[i].View(), DayName, FJob.FWindow) != TDayEntryKind::PassedOver) {
            ++left;
        }
    }
    return left;
}

bool TDayCopy::PrepareDestinationFolder(std::size_t Position, const std::string& DayName)
{
    // The folder is the same for every entry of a day: made (and opened) once, each level below
    // the destination folder without following a link.
    const std::string_view relative = std::string_view(FDayFolder).substr(FJob.FSourceRoot.size());
    const TSysError error = FJob.FDestination.OpenFolder(relative, !FJob.FOptions.DryRun, FDestinationDir);
    // In a dry run a missing folder would be made now, and it holds nothing yet.
    if (error != 0 && (!FJob.FOptions.DryRun || !IsNotFound(error))) {
        ++FJob.FDirErrors;
        FJob.WriteLogParts({"* Cannot create ", FDestinationFolder}, false, false);
        TRunProblem problem{TRunProblem::TKind::CannotCreate, FDestinationFolder, error};
        problem.EntriesLeft = EntriesFrom(Position, DayName);
        FJob.FEntriesLeft += problem.EntriesLeft;
        FJob.NoteProblem(std::move(problem));
        return false;
    }
    FDestinationReady = true;
    FCopier.UseDestinationFolder(FDestinationDir);
    FJob.RecordDirectories(FFirstDestinationFile);
    return true;
}

void TDayCopy::Handle(const TFolderEntry& Entry, const TDecision& Decision)
{
    if (FJob.FOptions.Verify && !FJob.FOptions.DryRun) {
        HandleVerified(Entry, Decision);
        return;
    }
    TSysError error = 0;
    bool sourceGone = false;
    if (IsCopy(Decision.Outcome) && !FJob.FOptions.DryRun) {
        FJob.SetStatusText("Copying: ", FDayFolder, Entry.View());
        error = FCopier.Copy(FListing.Folder(), Entry.Name, FDestinationDir, Entry.Name,
                             Decision.Outcome == TCopyOutcome::Newer, &sourceGone);
    }
    LogEntry(Entry.View(), Decision, error, sourceGone, false, nullptr);
}

void TDayCopy::LogEntry(std::string_view Name, const TDecision& Decision, TSysError Error, bool SourceGone,
                        bool Mismatch, const TSha256Digest* Digest)
{
    if (IsCopy(Decision.Outcome)) {
        if (!SourceGone) {
            if (Error == 0) {
                FJob.WriteLogParts({Decision.Outcome == TCopyOutcome::New ? "NEW     " : "NEWER   ", Name}, true,
                                   false);
                ++FJob.FFilesCopied;
                ++FCopiedHere;
                if (Digest != nullptr) {
                    FManifestEntries.emplace_back(Name, *Digest);
                }
            } else if (Mismatch) {
                FJob.SetStatusText("Error: ", FDayFolder, Name);
                FJob.WriteLogParts({"* Verify failed ", FDestinationFolder, Name}, true, false);
                ++FJob.FFileErrors;
                FJob.NoteProblem({TRunProblem::TKind::VerifyFailed, FDestinationFolder + std::string(Name), 0});
            } else {
                FJob.SetStatusText("Error: ", FDayFolder, Name);
                const TRunLog::TGroup group = FJob.LogGroup();
                FJob.WriteLogParts({"* Error copying ", FDayFolder, Name}, true, false);
                ++FJob.FFileErrors;
                FJob.WriteLog(SysErrorMessage(Error), true, false);
                FJob.NoteProblem({TRunProblem::TKind::CopyFailed, FDayFolder + std::string(Name), Error});
            }
            return;
        }
        // Gone since the listing: as if the decision had found no source file, which is skipped.
    } else if (Decision.SizesDiffer) {
        FJob.LogSizeDifference(FDayFolder + std::string(Name), Decision.SourceSize, Decision.DestinationSize);
    }
    FJob.SetStatusText("Skipping: ", FDayFolder, Name);
    FJob.WriteLogParts({"Skipped ", Name}, true, false);
    ++FJob.FFilesSkipped;
}

void TDayCopy::HandleVerified(const TFolderEntry& Entry, const TDecision& Decision)
{
    if (!IsCopy(Decision.Outcome) && !Deferring()) {
        LogEntry(Entry.View(), Decision, 0, false, false, nullptr);
        return;
    }
    TDeferred* entry = &FDeferred.emplace_back();
    entry->Name.assign(Entry.View());
    entry->Decision = Decision;
    if (!IsCopy(Decision.Outcome)) {
        return; // logged after the copies before it
    }
    FJob.SetStatusText("Copying: ", FDayFolder, Entry.View());
    CopyVerified(Entry, *entry);
    if (!entry->Copy && IsTooManyOpenFiles(entry->Error) && FDeferredCopies > 0) {
        // The batch's own files took what the process may open (other programs' descriptors, or a
        // limit lowered since the start): it is finished first, and the copy made once more.
        FDeferred.pop_back();
        FinishVerifiedCopies();
        if (FJob.FCancel) {
            return;
        }
        entry = &FDeferred.emplace_back();
        entry->Name.assign(Entry.View());
        entry->Decision = Decision;
        CopyVerified(Entry, *entry);
    }
    if (entry->Copy && (FDeferredCopies >= FVerifyBatch || FDeferredBytes >= kVerifyBatchBytes)) {
        FinishVerifiedCopies();
    }
}

void TDayCopy::CopyVerified(const TFolderEntry& Entry, TDeferred& Deferred)
{
    Deferred.Error =
        FCopier.Copy(FListing.Folder(), Entry.Name, FDestinationDir, Entry.Name,
                     Deferred.Decision.Outcome == TCopyOutcome::Newer, &Deferred.SourceGone, &Deferred.Verified);
    Deferred.Copy = Deferred.Verified.Pending();
    if (Deferred.Copy) {
        ++FDeferredCopies;
        FDeferredBytes += Deferred.Verified.Size();
    }
}

void TDayCopy::FinishVerifiedCopies()
{
    if (FDeferred.empty()) {
        return;
    }
    // After a stop the run ends promptly, its cancel note right after the last copy it logged:
    // copies not yet named are removed (each one's temporary file with it) and not logged, as
    // copies never made; the next run makes them. One named as the stop comes is still logged.
    bool flushed = false;
    if (FDeferredCopies > 0 && !FJob.FCancel) {
        FJob.SetStatusText("Verifying: ", FDayFolder, FDeferred.front().Name);
        // One flush for the batch; where it fails, each copy is forced to disk by itself.
        flushed = FDestinationDir.FlushFileSystem() == 0;
        if (flushed) {
            for (TDeferred& entry : FDeferred) {
                if (entry.Copy) {
                    TFileCopier::StartReadBack(entry.Verified);
                }
            }
        }
    }
    for (TDeferred& entry : FDeferred) {
        if (FJob.FCancel) {
            break;
        }
        if (entry.Copy) {
            entry.Error = FCopier.FinishVerified(entry.Verified, flushed);
        }
        LogEntry(entry.Name, entry.Decision, entry.Error, entry.SourceGone, entry.Verified.Mismatch,
                 &entry.Verified.Digest);
    }
    FDeferred.clear(); // removes the copies left unnamed
    FDeferredCopies = 0;
    FDeferredBytes = 0;
}

void TDayCopy::WriteManifest()
{
    if (FManifestEntries.empty() || !FDestinationDir.IsOpen()) {
        return;
    }
    if (const TSysError error = UpdateDayManifest(FDestinationDir, FManifestEntries); error != 0) {
        const std::string manifest = FDestinationFolder + std::string(kManifestName);
        const TRunLog::TGroup group = FJob.LogGroup();
        FJob.WriteLogParts({"* Error writing ", manifest}, true, false);
        ++FJob.FFileErrors;
        FJob.WriteLog(SysErrorMessage(error), true, false);
        FJob.NoteProblem({TRunProblem::TKind::ManifestFailed, manifest, error});
    }
    FManifestEntries.clear();
}

void TDayCopy::StartHelpers()
{
    if (FWorkers) {
        return;
    }
    // Threads the system refuses are done without.
    FWorkers = std::make_unique<TCopyWorkers>(FLookUpThreads, FLookUpThreads,
                                              [this](std::size_t, unsigned) { LookUpChunks(); });
}

void TCopyFilesThread::RecordDirectories(std::string_view DestinationFile)
{
    const std::string_view folder = ExtractFilePath(DestinationFile);
    // Entries of one day share their folder; its levels are known after the first.
    if (folder == FLastRecordedFolder) {
        return;
    }
    const std::size_t rootLength = FDestinationRoot.size();
    // A stop felt among the levels puts its note after the deepest: each of them is made already.
    const TRunLog::TGroup group = LogGroup();
    for (std::size_t i = rootLength; i < folder.size(); ++i) {
        if (folder[i] != kPathDelim) {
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

TDayCopy::TResult TCopyFilesThread::CopyDay(const std::string& ChannelFolder, const std::string& DayName)
{
    if (!FDayCopy) {
        FDayCopy = std::make_unique<TDayCopy>(*this, FOptions.LookUpThreads);
    }
    return FDayCopy->Run(ChannelFolder, DayName);
}

} // namespace quenby
