// The day copy's look-ups: what the destination holds at each name (from its listing, read once
// per day), and the file facts of a block of entries, gathered by the job's thread and a helper
// together before the block is decided.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "copy_files_thread.h"
#include "day_copy.h"
#include "name_order.h"

namespace quenby {

namespace {

constexpr std::size_t kChunk = 32;      // entries a thread takes at a time
constexpr std::size_t kAloneBelow = 48; // fewer look-ups than this are not worth a helper

// The facts of a regular file (links followed), or null when there is none at that name.
const struct stat* RegularFileAt(int dirFd, const char* name, struct stat& facts)
{
    if (dirFd < 0 || ::fstatat(dirFd, name, &facts, 0) != 0 || !S_ISREG(facts.st_mode)) {
        return nullptr;
    }
    return &facts;
}

// Entry types the listing names for sure that are no regular file.
bool NeverRegular(unsigned char type)
{
    return type == DT_DIR || type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK;
}

} // namespace

void TDayCopy::OpenCopies()
{
    // The day's destination folder as it is now, never through a link. A folder that is not there
    // holds no copy; one that cannot be listed leaves every name to a look-up.
    const std::string_view relative = std::string_view(FDayFolder).substr(FJob.FSourceRoot.size());
    FCopiesDir.Reset(FJob.FDestination.OpenFolder(relative, false));
    FCopiesListed = FCopiesDir.IsOpen() && FCopies.Read(FCopiesDir.Get()) == 0;
    FCopyCursor = 0;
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
    const unsigned char type = FCopies[FCopyCursor].Type;
    if (type == DT_REG) {
        return TCopyAt::File;
    }
    return type == DT_LNK || type == DT_UNKNOWN ? TCopyAt::Unknown : TCopyAt::Nothing;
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
        look.Kind = ClassifyDayEntry(entry.View(), DayName, FJob.FWindow);
        if (look.Kind == TDayEntryKind::PassedOver) {
            continue;
        }
        look.CopyAt = CopyAtName(entry);
        // A recording needs the facts of its copy, and its own unless it is new; a companion only
        // needs to know whether it has a copy.
        look.NeedsLookUp = look.Kind == TDayEntryKind::Recording
                               ? look.CopyAt != TCopyAt::Nothing || entry.Type != DT_REG
                               : look.CopyAt == TCopyAt::Unknown;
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
    if (FLookUpThreads > 0 && needed >= kAloneBelow) {
        StartHelpers();
    }
    const unsigned helpers = FWorkers ? std::min(FWorkers->Count(), FLookUpThreads) : 0U;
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
        FWorkers->Submit(kLookUpItem);
    }
    LookUpChunks();
    std::unique_lock lock(FMutex);
    FDoneChanged.wait(lock, [this] { return FChunksDone == FChunks; });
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
            FDoneChanged.notify_all();
        }
    }
}

void TDayCopy::LookUp(std::size_t Index)
{
    const TFolderEntry entry = FListing[FBlockFirst + Index];
    TLookUp& look = FBlock[Index];
    if (look.CopyAt != TCopyAt::Nothing) {
        look.HaveDestination = RegularFileAt(FCopiesDir.Get(), entry.Name, look.Destination) != nullptr;
    }
    if (look.Kind == TDayEntryKind::Recording && (look.HaveDestination || entry.Type != DT_REG) &&
        !NeverRegular(entry.Type)) {
        look.HaveSource = RegularFileAt(FListing.Fd(), entry.Name, look.Source) != nullptr;
    }
}

bool TDayCopy::HasCopy(std::size_t Index) const
{
    const TLookUp& look = FBlock[Index];
    return look.CopyAt == TCopyAt::File || (look.CopyAt == TCopyAt::Unknown && look.HaveDestination);
}

void TDayCopy::Decide(std::size_t Index, TDecision& Decision) const
{
    const TFolderEntry entry = FListing[FBlockFirst + Index];
    const TLookUp& look = FBlock[Index];
    struct stat destination {};
    struct stat source {};
    const struct stat* destinationFacts = nullptr;
    const struct stat* sourceFacts = nullptr;
    if (look.Kind == TDayEntryKind::Recording) {
        destinationFacts = look.HaveDestination ? &look.Destination : nullptr;
        sourceFacts = look.HaveSource ? &look.Source : nullptr;
    } else if (look.CopyAt != TCopyAt::Nothing && !FDestinationIsNew) {
        // A companion reaches the decision rarely: its facts are looked up here and now.
        destinationFacts = RegularFileAt(FDestinationDir.Get(), entry.Name, destination);
    }
    if (destinationFacts == nullptr && entry.Type == DT_REG) {
        Decision.Outcome = TCopyOutcome::New; // its copy reads the source's facts
        return;
    }
    if (look.Kind != TDayEntryKind::Recording && !NeverRegular(entry.Type)) {
        sourceFacts = RegularFileAt(FListing.Fd(), entry.Name, source);
    }
    Decision = DecideCopy(sourceFacts, destinationFacts);
}

} // namespace quenby
