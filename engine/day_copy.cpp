#include "day_copy.h"

#include <algorithm>

#include "file_system.h"
#include "folder_times.h"
#include "manifest_text.h"
#include "path_text.h"

namespace quenby {

TDayCopy::TDayCopy(const TRunOptions& Options, TDestination& Destination, TRunReport& Report, TOutages& Outages,
                   const std::atomic<bool>& Cancel)
    : FOptions(Options), FRoots(Options), FDestination(Destination), FReport(Report), FOutages(Outages),
      FCancel(Cancel), FVerifyBatch(Options.Verify || Destination.FlushesEachCopy() ? BatchFiles() : kBatchFiles)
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
            FReport.CannotRead(FDayFolder, error);
        }
        return TResult::Completed;
    }
    FReport.DayListed(NewestRecording(FListing, DayName, FOptions.Window));
    FDestinationFolder.clear();
    FDestinationDir.Close();
    FDestinationReady = false;
    FCopiedHere = 0;
    FDeferred.clear();
    FDeferredCopies = 0;
    FDeferredBytes = 0;
    FManifestEntries.clear();
    FManifest.Clear();
    FUnsafe.clear();
    FFault = {};
    FLeft = 0;

    OpenCopies();
    TResult result = TResult::Completed;
    for (std::size_t first = 0, next = 0; result == TResult::Completed && first < FListing.Count(); first = next) {
        if (FCancel) {
            result = TResult::Stopped;
            break;
        }
        PrepareBlock(first, std::min(kBlock, FListing.Count() - first), DayName);
        LookUpBlock();
        FBlockDropped = false;
        next = first + FBlockCount;
        for (std::size_t k = 0; k < FBlockCount; ++k) {
            if (FFault.Failed()) {
                // The destination failed as a whole: the day goes on from its first entry not
                // settled once the destination answers again, or the copying ends.
                if (!Recover(DayName, next)) {
                    result = TResult::DestinationFailed;
                }
                break;
            }
            if (FCancel) {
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
                FRoots.Mirror(FDayFolder + entry.Name, FFirstDestinationFile);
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
                    if (FFault.Failed()) {
                        --k; // the fault is met at the top of the loop
                        continue;
                    }
                    result = TResult::NotMade;
                    break;
                }
                // A stop felt while the folder was made has its note after the folder's lines.
                if (FCancel) {
                    result = TResult::Stopped;
                    break;
                }
            }
            TDecision decision;
            Decide(k, decision);
            if (IsCopy(decision.Outcome) && !FBlockDropped && FManifest.HasLines() && !FOptions.Verify) {
                DropLinesOfBlock(k);
            }
            Handle(first + k, entry, decision);
        }
        if (result == TResult::Completed && FFault.Failed() && next == first + FBlockCount) {
            // A fault at the block's last entry.
            if (!Recover(DayName, next)) {
                result = TResult::DestinationFailed;
            }
        }
    }
    // Every verified copy is read back and logged, and the folder gets its times after its manifest:
    // unless the destination went away, where each would wait for it again.
    const bool reachable =
        !FFault.Failed() || FFault.Fault == TDestinationFault::Full || FFault.Fault == TDestinationFault::ReadOnly;
    if (reachable) {
        FinishVerifiedCopies();
        StoreLines();
        if (const TDestError error = FManifest.Settle(); error.Failed()) {
            FReport.ManifestFailed(FDestinationFolder + std::string(kManifestName), error.Code);
        }
    }
    FDeferred.clear();
    FManifestEntries.clear();
    FManifest.Clear();
    FCopiesDir.Close();
    FCopies.Close();
    // A stop felt at any point of the day leaves it without folder times, as its channel.
    if (result == TResult::Completed && FCancel) {
        result = TResult::Stopped;
    }
    if (result != TResult::Completed) {
        FDestinationDir.Close();
        return result;
    }
    FListing.Close();
    FDestinationDir.Close();
    if (!FOptions.DryRun) {
        // The folder as it is now, opened again; none when no entry of the day passed the name rules.
        TFolderHandle destination;
        if (!FDestinationFolder.empty()) {
            FDestination.OpenFolder(FRoots.Relative(FDayFolder), false, destination);
        }
        CopyFolderTimes(FDayFolder, destination, FDestination, FReport);
    }
    return result;
}

int TDayCopy::EntriesFrom(std::size_t Position, const std::string& DayName) const
{
    int left = 0;
    for (std::size_t i = Position; i < FListing.Count(); ++i) {
        if (ClassifyDayEntry(FListing[i].View(), DayName, FOptions.Window) != TDayEntryKind::PassedOver) {
            ++left;
        }
    }
    return left;
}

bool TDayCopy::PrepareDestinationFolder(std::size_t Position, const std::string& DayName)
{
    // The folder is the same for every entry of a day: made (and opened) once, each level below
    // the destination folder without following a link.
    const TDestError error = FDestination.OpenFolder(FRoots.Relative(FDayFolder), !FOptions.DryRun, FDestinationDir);
    if (error.DestinationFailed()) {
        Fault(error, Position);
        return false;
    }
    // In a dry run a missing folder would be made now, and it holds nothing yet.
    if (error.Failed() && (!FOptions.DryRun || !IsNotFound(error.Code))) {
        FReport.CannotCreate(FDestinationFolder, error.Code, EntriesFrom(Position, DayName));
        return false;
    }
    FDestinationReady = true;
    FReport.FolderMet(ExtractFilePath(FFirstDestinationFile), FRoots.Destination);
    // A dry run changes no manifest; a plain run keeps the lines of copies it does not write.
    if (!FOptions.DryRun) {
        if (const TDestError failed = FManifest.Load(FDestination, FDestinationDir); failed.Failed()) {
            FReport.ManifestFailed(FDestinationFolder + std::string(kManifestName), failed.Code);
        }
    }
    return true;
}

void TDayCopy::Handle(std::size_t Position, const TFolderEntry& Entry, const TDecision& Decision)
{
    // Verified copies, and where each copy is flushed before its name every copy, go in batches.
    if ((FOptions.Verify || FDestination.FlushesEachCopy()) && !FOptions.DryRun) {
        HandleVerified(Position, Entry, Decision);
        return;
    }
    TSysError error = 0;
    bool sourceGone = false;
    if (IsCopy(Decision.Outcome) && !FOptions.DryRun) {
        FReport.Copying(FDayFolder, Entry.View());
        if (std::find(FUnsafe.begin(), FUnsafe.end(), Entry.View()) != FUnsafe.end()) {
            error = FUnsafeError; // its old line would outlive it
        } else {
            const TDestError copied = FDestination.Copy(FListing.Folder(), Entry.Name, FDestinationDir,
                                                        Decision.Outcome == TCopyOutcome::Newer, &sourceGone, nullptr);
            if (copied.DestinationFailed() || (copied.Failed() && !sourceGone && !DayFolderThere())) {
                // No file's failure: the entry is handled again, or counted as left.
                Fault(copied.DestinationFailed() ? copied : TDestError{copied.Code, TDestinationFault::Gone}, Position);
                return;
            }
            error = copied.Code;
        }
    }
    ReportEntry(Entry.View(), Decision, error, sourceGone, false, nullptr);
}

void TDayCopy::ReportEntry(std::string_view Name, const TDecision& Decision, TSysError Error, bool SourceGone,
                           bool Mismatch, const TSha256Digest* Digest)
{
    if (IsCopy(Decision.Outcome)) {
        if (!SourceGone) {
            if (Error == 0) {
                if (Decision.Repair) {
                    FReport.Repaired(Name, CopiedBytes(Name, Decision));
                } else {
                    FReport.Copied(Name, Decision.Outcome == TCopyOutcome::Newer, CopiedBytes(Name, Decision));
                }
                ++FCopiedHere;
                if (Digest != nullptr) {
                    FManifestEntries.emplace_back(Name, *Digest);
                }
            } else if (Mismatch) {
                FReport.VerifyFailed(FDestinationFolder, Name, FDayFolder);
            } else {
                FReport.CopyFailed(FDayFolder, Name, Error);
            }
            return;
        }
        // Gone since the listing: as if the decision had found no source file, which is skipped.
    } else if (Decision.SizesDiffer) {
        FReport.SizesDiffer(FDayFolder + std::string(Name), Decision.SourceSize, Decision.DestinationSize);
    }
    FReport.Skipped(FDayFolder, Name);
}

void TDayCopy::StartHelpers()
{
    if (FWorkers) {
        return;
    }
    // Threads the system refuses are done without.
    FWorkers = std::make_unique<TCopyWorkers>(FOptions.LookUpThreads, FOptions.LookUpThreads,
                                              [this](std::size_t, unsigned) { LookUpChunks(); });
}

} // namespace quenby
