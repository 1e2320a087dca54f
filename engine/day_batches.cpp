// The day copy's batches: verified copies, and every copy where each is flushed before its name,
// wait unnamed in order; a batch is forced to the disk together, read back where verified, named
// and told to the report in order.
#include <algorithm>

#include "day_copy.h"
#include "file_system.h"
#include "manifest_text.h"

namespace quenby {

std::size_t TDayCopy::BatchFiles()
{
    // Each copy of a batch holds its file open until it is named: a batch takes at most half of
    // what the process may open, and leaves the rest to the run's folders, its log and its helpers.
    const std::size_t limit = OpenFileLimit(2 * kBatchFiles + 256);
    return std::clamp<std::size_t>(limit / 2, 1, kBatchFiles);
}

void TDayCopy::HandleVerified(std::size_t Position, const TFolderEntry& Entry, const TDecision& Decision)
{
    TDecision decision = Decision;
    if (FOptions.Verify) {
        ProveCopy(Entry, decision);
    }
    if (!IsCopy(decision.Outcome) && !Deferring()) {
        ReportEntry(Entry.View(), decision, 0, false, false, nullptr);
        return;
    }
    TDeferred* entry = &FDeferred.emplace_back();
    entry->Position = Position;
    entry->Name.assign(Entry.View());
    entry->Decision = decision;
    if (!IsCopy(decision.Outcome)) {
        return; // logged after the copies before it
    }
    FReport.Copying(FDayFolder, Entry.View());
    if (!CopyVerified(Entry, *entry)) {
        return;
    }
    if (!entry->Copy && IsTooManyOpenFiles(entry->Error) && FDeferredCopies > 0) {
        // The batch's own files took what the process may open (other programs' descriptors, or a
        // limit lowered since the start): it is finished first, and the copy made once more.
        FDeferred.pop_back();
        FinishVerifiedCopies();
        if (FCancel || FFault.Failed()) {
            return;
        }
        entry = &FDeferred.emplace_back();
        entry->Position = Position;
        entry->Name.assign(Entry.View());
        entry->Decision = decision;
        if (!CopyVerified(Entry, *entry)) {
            return;
        }
    }
    if (entry->Copy && (FDeferredCopies >= FVerifyBatch || FDeferredBytes >= kBatchBytes)) {
        FinishVerifiedCopies();
    }
}

bool TDayCopy::CopyVerified(const TFolderEntry& Entry, TDeferred& Deferred)
{
    Deferred.Verified.ReadBack = FOptions.Verify;
    const TDestError copied =
        FDestination.Copy(FListing.Folder(), Entry.Name, FDestinationDir,
                          Deferred.Decision.Outcome == TCopyOutcome::Newer, &Deferred.SourceGone, &Deferred.Verified);
    if (copied.DestinationFailed() || (copied.Failed() && !Deferred.SourceGone && !DayFolderThere())) {
        Fault(copied.DestinationFailed() ? copied : TDestError{copied.Code, TDestinationFault::Gone},
              Deferred.Position);
        FDeferred.pop_back(); // handled again, or counted as left
        return false;
    }
    Deferred.Error = copied.Code;
    Deferred.Copy = Deferred.Verified.Pending();
    if (Deferred.Copy) {
        ++FDeferredCopies;
        FDeferredBytes += Deferred.Verified.Size();
    }
    return true;
}

void TDayCopy::FinishVerifiedCopies()
{
    // A destination that went away keeps the batch for Recover, which makes it again.
    if (FDeferred.empty() ||
        (FFault.Failed() && FFault.Fault != TDestinationFault::Full && FFault.Fault != TDestinationFault::ReadOnly)) {
        return;
    }
    const auto gone = [](const TDestError& error) {
        return error.Fault == TDestinationFault::Unreachable || error.Fault == TDestinationFault::Gone;
    };
    // After a stop the run ends promptly, its cancel note right after the last copy it logged:
    // copies not yet named are removed (each one's temporary file with it) and not logged, as
    // copies never made; the next run makes them. One named as the stop comes is still logged.
    bool flushed = false;
    if (FDeferredCopies > 0 && !FCancel) {
        FReport.Verifying(FDayFolder, FDeferred.front().Name);
        // One flush for the batch; where it fails, each copy is forced to disk by itself.
        std::vector<TVerifiedCopy*> pending;
        for (TDeferred& entry : FDeferred) {
            if (entry.Copy) {
                pending.push_back(&entry.Verified);
            }
        }
        const TDestError flush = FDestination.FlushCopies(FDestinationDir, pending);
        if (gone(flush)) {
            Fault(flush, FDeferred.front().Position);
            return;
        }
        flushed = !flush.Failed();
        if (flushed) {
            for (TDeferred& entry : FDeferred) {
                if (entry.Copy && entry.Verified.ReadBack) {
                    FDestination.StartReadBack(entry.Verified);
                }
            }
        }
    }
    // A name written again loses its old line first: a stop or a kill from here on leaves a copy
    // without a line, never a line that lies about its copy.
    std::vector<std::string> replaced;
    for (const TDeferred& entry : FDeferred) {
        if (entry.Copy && FManifest.Lists(entry.Name)) {
            replaced.push_back(entry.Name);
        }
    }
    bool safe = true;
    const TDestError dropped = FManifest.Drop(replaced, safe);
    if (gone(dropped)) {
        Fault(dropped, FDeferred.front().Position);
        return;
    }
    if (dropped.Failed()) {
        FReport.ManifestFailed(FDestinationFolder + std::string(kManifestName), dropped.Code);
    }
    std::size_t done = 0;
    for (; done < FDeferred.size() && !FCancel; ++done) {
        TDeferred& entry = FDeferred[done];
        if (entry.Copy && !safe && FManifest.Lists(entry.Name)) {
            entry.Verified.Discard();
            entry.Copy = false;
            entry.Error = dropped.Code; // its old line would outlive it
        }
        if (entry.Copy) {
            const TDestError finished = FDestination.FinishVerified(entry.Verified, flushed);
            if (finished.DestinationFailed()) {
                Fault(finished, entry.Position); // made again from here, or counted as left
                break;
            }
            entry.Error = finished.Code;
        }
        ReportEntry(entry.Name, entry.Decision, entry.Error, entry.SourceGone, entry.Verified.Mismatch,
                    FOptions.Verify ? &entry.Verified.Digest : nullptr);
    }
    if (FFault.Failed()) {
        for (; done > 0; --done) {
            FDeferred.pop_front();
        }
    } else {
        FDeferred.clear(); // removes the copies left unnamed
    }
    FDeferredCopies = 0;
    FDeferredBytes = 0;
    for (const TDeferred& entry : FDeferred) {
        FDeferredCopies += entry.Copy ? 1 : 0;
    }
    StoreLines();
}

} // namespace quenby
