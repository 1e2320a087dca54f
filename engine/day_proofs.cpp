// The day copy's proofs: the day's manifest kept true as copies are written again and named, and
// an up-to-date copy without a line (or any copy, in a run that repairs) read beside its source.
#include "day_copy.h"
#include "manifest_text.h"

namespace quenby {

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

void TDayCopy::StoreLines()
{
    // Lines of copies named before the destination went away are stored once it is back.
    if (FManifestEntries.empty() ||
        (FFault.Failed() && FFault.Fault != TDestinationFault::Full && FFault.Fault != TDestinationFault::ReadOnly)) {
        return;
    }
    if (const TDestError error = FManifest.Add(FManifestEntries); error.Failed()) {
        FReport.ManifestFailed(FDestinationFolder + std::string(kManifestName), error.Code);
    }
    FManifestEntries.clear();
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

} // namespace quenby
