// The day copy's look-ups: what the destination holds at each name (from its listing, read once
// per day), and the file facts of a block of entries, gathered by the job's thread and a helper
// together before the block is decided.
#include <algorithm>
#include <cstdint>

#include "day_copy.h"
#include "leftover_names.h"
#include "name_order.h"

namespace quenby {

namespace {

constexpr std::size_t kChunk = 32;      // entries a thread takes at a time
constexpr std::size_t kAloneBelow = 48; // fewer look-ups than this are not worth a helper

// A regular file (links followed) at the entry's name, with its facts: those of the listing where
// it gave them with the name, else looked up.
bool RegularFileAt(const TFolderHandle& folder, const TFolderEntry& entry, TFileFacts& facts)
{
    if (entry.Kind == TFileKind::File && entry.Facts != nullptr) {
        facts = *entry.Facts;
        return true;
    }
    return folder.IsOpen() && folder.FactsOf(entry.Name, facts, true) == 0 && facts.Kind == TFileKind::File;
}

// The same for a copy in the destination.
bool RegularCopyAt(const TDestination& destination, const TFolderHandle& folder, const TFolderEntry& entry,
                   TFileFacts& facts)
{
    if (entry.Kind == TFileKind::File && entry.Facts != nullptr) {
        facts = *entry.Facts;
        return true;
    }
    return folder.IsOpen() && !destination.FactsOf(folder, entry.Name, facts, true).Failed() &&
           facts.Kind == TFileKind::File;
}

// A regular file of the destination, links not followed. Some file systems (network ones among
// them) do not say in the listing what an entry is.
bool IsFileEntry(const TDestination& destination, const TFolderHandle& folder, const TFolderEntry& entry)
{
    if (entry.Kind != TFileKind::Unknown) {
        return entry.Kind == TFileKind::File;
    }
    TFileFacts facts;
    return !destination.FactsOf(folder, entry.Name, facts, false).Failed() && facts.Kind == TFileKind::File;
}

// Entry kinds the listing names for sure that are no regular file.
bool NeverRegular(TFileKind kind)
{
    return kind == TFileKind::Folder || kind == TFileKind::Other;
}

} // namespace

void TDayCopy::OpenCopies()
{
    // The day's destination folder as it is now, never through a link. A folder that is not there
    // holds no copy; one that cannot be listed leaves every name to a look-up.
    FDestination.OpenFolder(FRoots.Relative(FDayFolder), false, FCopiesDir);
    FCopiesListed = FCopiesDir.IsOpen() && !FDestination.List(FCopiesDir, FCopies).Failed();
    FCopyCursor = 0;
    if (FCopiesListed && !FOptions.DryRun) {
        RemoveLeftovers();
    }
}

void TDayCopy::RemoveLeftovers()
{
    // A copy under way has a hidden name until it is complete; a run killed meanwhile leaves it.
    // This run holds the destination's lock, so no other run can own one.
    for (std::size_t i = 0; i < FCopies.Count(); ++i) {
        const TFolderEntry entry = FCopies[i];
        if (!IsLeftoverName(entry.View()) || !IsFileEntry(FDestination, FCopiesDir, entry)) {
            continue;
        }
        std::string folder;
        FRoots.Mirror(FDayFolder, folder);
        if (const TDestError error = FDestination.RemoveFile(FCopiesDir, entry.View()); !error.Failed()) {
            FReport.LeftoverRemoved(folder, entry.View(), IsManifestLeftover(entry.View()));
        } else {
            FReport.LeftoverKept(folder, entry.View(), error.Code);
        }
    }
}

TDayCopy::TCopyAt TDayCopy::CopyAtName(const TFolderEntry& Entry)
{
    if (!FCopiesDir.IsOpen()) {
        return TCopyAt::Nothing;
    }
    if (!FCopiesListed) {
        return TCopyAt::Unknown;
    }
    // Both listings are in name order: one pass over each.
    const std::string_view name = Entry.View();
    while (FCopyCursor < FCopies.Count() && NameOrderLess(FCopies[FCopyCursor].View(), name)) {
        ++FCopyCursor;
    }
    if (FCopyCursor == FCopies.Count() || FCopies[FCopyCursor].View() != name) {
        return TCopyAt::Nothing;
    }
    const TFileKind kind = FCopies[FCopyCursor].Kind;
    if (kind == TFileKind::File) {
        return TCopyAt::File;
    }
    return kind == TFileKind::Link || kind == TFileKind::Unknown ? TCopyAt::Unknown : TCopyAt::Nothing;
}

void TDayCopy::PrepareBlock(std::size_t First, std::size_t Count, const std::string& DayName)
{
    FBlockFirst = First;
    FBlockCount = Count;
    if (FBlock.size() < Count) {
        FBlock.resize(Count);
    }
    for (std::size_t k = 0; k < Count; ++k) {
        const TFolderEntry entry = FListing[First + k];
        TLookUp& look = FBlock[k];
        look = TLookUp{};
        look.Kind = ClassifyDayEntry(entry.View(), DayName, FOptions.Window);
        if (look.Kind == TDayEntryKind::PassedOver) {
            continue;
        }
        look.CopyAt = CopyAtName(entry);
        look.CopyIndex = FCopyCursor;
        // An entry needs the facts of its copy, and its own unless it is new.
        look.NeedsLookUp = look.CopyAt != TCopyAt::Nothing || entry.Kind != TFileKind::File;
    }
}

void TDayCopy::LookUpBlock()
{
    const auto needed = static_cast<std::size_t>(
        std::count_if(FBlock.begin(), FBlock.begin() + static_cast<std::ptrdiff_t>(FBlockCount),
                      [](const TLookUp& look) { return look.NeedsLookUp; }));
    if (needed == 0) {
        return;
    }
    if (FOptions.LookUpThreads > 0 && needed >= kAloneBelow) {
        StartHelpers();
    }
    const unsigned helpers = FWorkers ? std::min(FWorkers->Count(), FOptions.LookUpThreads) : 0U;
    if (helpers == 0 || needed < kAloneBelow) {
        for (std::size_t k = 0; k < FBlockCount; ++k) {
            if (FBlock[k].NeedsLookUp) {
                LookUp(k);
            }
        }
        return;
    }
    {
        std::lock_guard lock(FMutex);
        FNextChunk = 0;
        FChunksDone = 0;
        FChunks = (FBlockCount + kChunk - 1) / kChunk;
    }
    for (unsigned helper = 0; helper < helpers; ++helper) {
        FWorkers->Submit(helper);
    }
    LookUpChunks();
    std::unique_lock lock(FMutex);
    FChunksChanged.wait(lock, [this] { return FChunksDone == FChunks; });
}

void TDayCopy::LookUpChunks()
{
    // Any thread: takes chunks of the current block until none is left. A helper that comes late
    // finds none and returns; the block changes only once every chunk taken is done.
    for (;;) {
        std::size_t chunk = 0;
        {
            std::lock_guard lock(FMutex);
            if (FNextChunk >= FChunks) {
                return;
            }
            chunk = FNextChunk++;
        }
        const std::size_t end = std::min(FBlockCount, (chunk + 1) * kChunk);
        for (std::size_t k = chunk * kChunk; k < end; ++k) {
            if (FBlock[k].NeedsLookUp) {
                LookUp(k);
            }
        }
        bool last = false;
        {
            std::lock_guard lock(FMutex);
            last = ++FChunksDone == FChunks;
        }
        if (last) {
            FChunksChanged.notify_all();
        }
    }
}

void TDayCopy::LookUp(std::size_t Index)
{
    const TFolderEntry entry = FListing[FBlockFirst + Index];
    TLookUp& look = FBlock[Index];
    if (look.CopyAt != TCopyAt::Nothing) {
        // The copy as its folder's listing has it; a folder that could not be listed has only names.
        const TFolderEntry copy = FCopiesListed ? FCopies[look.CopyIndex] : TFolderEntry{entry.Name, entry.Length};
        look.HaveDestination = RegularCopyAt(FDestination, FCopiesDir, copy, look.Destination);
    }
    if ((look.HaveDestination || entry.Kind != TFileKind::File) && !NeverRegular(entry.Kind)) {
        look.HaveSource = RegularFileAt(FListing.Folder(), entry, look.Source);
    }
}

bool TDayCopy::HasCopy(std::size_t Index) const
{
    const TLookUp& look = FBlock[Index];
    return look.CopyAt == TCopyAt::File || (look.CopyAt == TCopyAt::Unknown && look.HaveDestination);
}

bool TDayCopy::SourceIsNewer(std::size_t Index) const
{
    const TLookUp& look = FBlock[Index];
    return look.HaveSource && look.HaveDestination &&
           CompareFileTimes(look.Source.LastWriteNs, look.Destination.LastWriteNs) > 0;
}

void TDayCopy::Decide(std::size_t Index, TDecision& Decision) const
{
    const TFolderEntry entry = FListing[FBlockFirst + Index];
    const TLookUp& look = FBlock[Index];
    if (!look.HaveDestination && entry.Kind == TFileKind::File) {
        Decision.Outcome = TCopyOutcome::New; // its copy reads the source's facts
        return;
    }
    Decision = DecideCopy(look.HaveSource ? &look.Source : nullptr, look.HaveDestination ? &look.Destination : nullptr);
}

} // namespace quenby
