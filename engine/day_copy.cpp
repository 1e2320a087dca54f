#include "day_copy.h"

#include <algorithm>

#include "file_system.h"
#include "folder_times.h"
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

TDayCopy::TDayCopy(const TRunOptions& Options, TDestination& Destination, TRunReport& Report,
                   const std::atomic<bool>& Cancel)
    : FOptions(Options), FRoots(Options), FDestination(Destination), FReport(Report), FCancel(Cancel),
      FVerifyBatch(Options.Verify ? VerifyBatchFiles() : kVerifyBatch)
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

    OpenCopies();
    TResult result = TResult::Completed;
    for (std::size_t first = 0; result == TResult::Completed && first < FListing.Count(); first += kBlock) {
        if (FCancel) {
            result = TResult::Stopped;
            break;
        }
        PrepareBlock(first, std::min(kBlock, FListing.Count() - first), DayName);
        LookUpBlock();
        FBlockDropped = false;
        for (std::size_t k = 0; k < FBlockCount; ++k) {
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
            Handle(entry, decision);
        }
    }
    // Every verified copy is read back and logged, and the folder gets its times after its manifest.
    FinishVerifiedCopies();
    StoreLines();
    if (const TDestError error = FManifest.Settle(); error.Failed()) {
        FReport.ManifestFailed(FDestinationFolder + std::string(kManifestName), error.Code);
    }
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

void TDayCopy::Handle(const TFolderEntry& Entry, const TDecision& Decision)
{
    if (FOptions.Verify && !FOptions.DryRun) {
        HandleVerified(Entry, Decision);
        return;
    }
    TSysError error = 0;
    bool sourceGone = false;
    if (IsCopy(Decision.Outcome) && !FOptions.DryRun) {
        FReport.Copying(FDayFolder, Entry.View());
        if (std::find(FUnsafe.begin(), FUnsafe.end(), Entry.View()) != FUnsafe.end()) {
            error = FUnsafeError; // its old line would outlive it
        } else {
            error = FDestination
                        .Copy(FListing.Folder(), Entry.Name, FDestinationDir, Decision.Outcome == TCopyOutcome::Newer,
                              &sourceGone, nullptr)
                        .Code;
        }
    }
    ReportEntry(Entry.View(), Decision, error, sourceGone, false, nullptr);
}

void TDayCopy::DropLinesOfBlock(std::size_t Index)
{
    FBlockDropped = true;
    std::vector<std::string> names;
    for (std::size_t k = Index; k < FBlockCount; ++k) {
        if (FBlock[k].Kind == TDayEntryKind::PassedOver) {
            continue;
        }
        TDecision decision;
        Decide(k, decision);
        const std::string_view name = FListing[FBlockFirst + k].View();
        if (IsCopy(decision.Outcome) && FManifest.Lists(name)) {
            names.emplace_back(name);
        }
    }
    bool safe = true;
    if (const TDestError error = FManifest.Drop(names, safe); error.Failed()) {
        FReport.ManifestFailed(FDestinationFolder + std::string(kManifestName), error.Code);
        FUnsafeError = error.Code;
    }
    if (!safe) {
        FUnsafe.insert(FUnsafe.end(), names.begin(), names.end());
    }
}

void TDayCopy::StoreLines()
{
    if (FManifestEntries.empty()) {
        return;
    }
    if (const TDestError error = FManifest.Add(FManifestEntries); error.Failed()) {
        FReport.ManifestFailed(FDestinationFolder + std::string(kManifestName), error.Code);
    }
    FManifestEntries.clear();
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

void TDayCopy::ProveCopy(const TFolderEntry& Entry, TDecision& Decision)
{
    if (Decision.Outcome != TCopyOutcome::SameTime || Decision.SizesDiffer) {
        return;
    }
    // A copy with its line is not read again, but by a run that repairs.
    TSha256Digest listed{};
    const bool hasLine = FOptions.Repair ? FManifest.LineOf(Entry.View(), listed) : FManifest.Lists(Entry.View());
    if (hasLine && !FOptions.Repair) {
        return;
    }
    FReport.Verifying(FDayFolder, Entry.View());
    TSha256Digest digest{};
    bool same = false;
    bool sourceFailed = false;
    const TDestError error =
        FDestination.ProveCopy(FListing.Folder(), Entry.Name, FDestinationDir, digest, same, sourceFailed);
    if (error.Failed()) {
        // A source gone meanwhile is passed over as by the decision; an unreadable copy gets no line.
        if (!sourceFailed) {
            FReport.CopyUnproven(FDestinationFolder, Entry.View(), error.Code);
        }
        return;
    }
    if (same && !hasLine) {
        FManifestEntries.emplace_back(Entry.View(), digest);
        return;
    }
    if (same && digest == listed) {
        return;
    }
    if (!FOptions.Repair) {
        FReport.CopyDiffers(FDestinationFolder, Entry.View());
        return;
    }
    // Bit rot, or a line that lies: the copy is made again from its source, and proven.
    Decision.Outcome = TCopyOutcome::Newer;
    Decision.Repair = true;
}

void TDayCopy::HandleVerified(const TFolderEntry& Entry, const TDecision& Decision)
{
    TDecision decision = Decision;
    ProveCopy(Entry, decision);
    if (!IsCopy(decision.Outcome) && !Deferring()) {
        ReportEntry(Entry.View(), decision, 0, false, false, nullptr);
        return;
    }
    TDeferred* entry = &FDeferred.emplace_back();
    entry->Name.assign(Entry.View());
    entry->Decision = decision;
    if (!IsCopy(decision.Outcome)) {
        return; // logged after the copies before it
    }
    FReport.Copying(FDayFolder, Entry.View());
    CopyVerified(Entry, *entry);
    if (!entry->Copy && IsTooManyOpenFiles(entry->Error) && FDeferredCopies > 0) {
        // The batch's own files took what the process may open (other programs' descriptors, or a
        // limit lowered since the start): it is finished first, and the copy made once more.
        FDeferred.pop_back();
        FinishVerifiedCopies();
        if (FCancel) {
            return;
        }
        entry = &FDeferred.emplace_back();
        entry->Name.assign(Entry.View());
        entry->Decision = decision;
        CopyVerified(Entry, *entry);
    }
    if (entry->Copy && (FDeferredCopies >= FVerifyBatch || FDeferredBytes >= kVerifyBatchBytes)) {
        FinishVerifiedCopies();
    }
}

void TDayCopy::CopyVerified(const TFolderEntry& Entry, TDeferred& Deferred)
{
    Deferred.Error =
        FDestination
            .Copy(FListing.Folder(), Entry.Name, FDestinationDir, Deferred.Decision.Outcome == TCopyOutcome::Newer,
                  &Deferred.SourceGone, &Deferred.Verified)
            .Code;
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
    if (FDeferredCopies > 0 && !FCancel) {
        FReport.Verifying(FDayFolder, FDeferred.front().Name);
        // One flush for the batch; where it fails, each copy is forced to disk by itself.
        flushed = !FDestination.FlushFolder(FDestinationDir).Failed();
        if (flushed) {
            for (TDeferred& entry : FDeferred) {
                if (entry.Copy) {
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
    if (dropped.Failed()) {
        FReport.ManifestFailed(FDestinationFolder + std::string(kManifestName), dropped.Code);
    }
    for (TDeferred& entry : FDeferred) {
        if (FCancel) {
            break;
        }
        if (entry.Copy && !safe && FManifest.Lists(entry.Name)) {
            entry.Verified.Discard();
            entry.Copy = false;
            entry.Error = dropped.Code; // its old line would outlive it
        }
        if (entry.Copy) {
            entry.Error = FDestination.FinishVerified(entry.Verified, flushed).Code;
        }
        ReportEntry(entry.Name, entry.Decision, entry.Error, entry.SourceGone, entry.Verified.Mismatch,
                    &entry.Verified.Digest);
    }
    FDeferred.clear(); // removes the copies left unnamed
    FDeferredCopies = 0;
    FDeferredBytes = 0;
    StoreLines();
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
