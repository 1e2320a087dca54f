// One day folder: the name and time-of-day filters, the destination folder, the copy decision and
// the copy of each entry, and the destination folders a run has met.
//
// The listing is read first. Threads of the pool then decide and copy its entries in listing order
// while the job's thread logs and counts each entry in that same order, so the log and the counts
// are those of one thread doing it all; only the copying overlaps.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

#include "copy_decision.h"
#include "copy_files_thread.h"
#include "copy_pool.h"
#include "dir_listing.h"
#include "file_system.h"
#include "str_to_int.h"
#include "unique_fd.h"
#include "utf8_text.h"

namespace quenby {

namespace {

constexpr std::size_t kTimeOfDayLength = 6;
constexpr std::size_t kNoneCopied = std::numeric_limits<std::size_t>::max();
// How far the pool may run ahead of the entry being logged, per thread: enough to keep every
// thread busy, few enough that a stop is soon felt.
constexpr std::size_t kLookaheadPerThread = 8;

// A name with a dot somewhere that ends in "xml", in any case.
bool IsXmlName(std::string_view name)
{
    if (name.size() < 3 || name.find('.') == std::string_view::npos) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - 3);
    return (tail[0] | 0x20) == 'x' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 'l';
}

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

// Ends the pool's work on a day before the buffers and descriptors it uses go away.
class TBatchGuard {
public:
    explicit TBatchGuard(TCopyPool* pool) : FPool(pool) {}
    ~TBatchGuard()
    {
        if (FPool != nullptr) {
            FPool->StopClaims();
            FPool->End();
        }
    }
    TBatchGuard(const TBatchGuard&) = delete;
    TBatchGuard& operator=(const TBatchGuard&) = delete;

private:
    TCopyPool* FPool;
};

} // namespace

unsigned TCopyFilesThread::DefaultCopyThreads()
{
    // Copying is mostly the kernel's work on one file after another: a thread per core keeps
    // them busy. More than a few only queue up on the same folder.
    if (const char* setting = std::getenv("QUENBY_COPY_THREADS"); setting != nullptr && *setting != '\0') {
        return static_cast<unsigned>(std::clamp(StrToIntDef(setting, 0), 0, 64));
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(cores, 4U);
}

std::string_view TCopyFilesThread::EntryName(const TDayEntry& Entry) const
{
    return {FDayNames.data() + Entry.NameOffset, Entry.NameLength};
}

void TCopyFilesThread::ListDay(TDirListing& Listing, const std::string& DayName)
{
    FDayNames.clear();
    FDayEntryCount = 0;
    TDirEntry entry;
    while (Listing.Next(entry)) {
        if (FDayEntryCount == FDayEntryCapacity) {
            const std::size_t capacity = std::max<std::size_t>(256, FDayEntryCapacity * 2);
            auto grown = std::make_unique<TDayEntry[]>(capacity);
            for (std::size_t i = 0; i < FDayEntryCount; ++i) {
                grown[i].NameOffset = FDayEntries[i].NameOffset;
                grown[i].NameLength = FDayEntries[i].NameLength;
                grown[i].Type = FDayEntries[i].Type;
                grown[i].EntryKind = FDayEntries[i].EntryKind;
            }
            FDayEntries = std::move(grown);
            FDayEntryCapacity = capacity;
        }
        TDayEntry& e = FDayEntries[FDayEntryCount++];
        const std::string_view name = entry.Name;
        e.NameOffset = static_cast<std::uint32_t>(FDayNames.size());
        e.NameLength = static_cast<std::uint32_t>(name.size());
        e.Type = entry.Type;
        e.EntryState.store(TDayEntry::kPending, std::memory_order_relaxed);
        FDayNames.append(name).push_back('\0');

        // Hidden names ("." and ".." among them) leave no trace.
        e.EntryKind = TDayEntry::kIgnored;
        if (name.front() == '.') {
            continue;
        }
        const std::string_view timeOfDay = Utf8Prefix(name, kTimeOfDayLength);
        if (IsXmlName(name)) {
            // Companion files are not subject to the length and time-of-day rules.
            e.EntryKind = TDayEntry::kXml;
            continue;
        }
        if (Utf8Length(timeOfDay) < kTimeOfDayLength) {
            continue;
        }
        if (DayName == FStartDate && timeOfDay < FStartTime) {
            continue;
        }
        if (DayName == FEndDate && timeOfDay > FEndTime) {
            continue;
        }
        e.EntryKind = TDayEntry::kRecording;
    }
}

bool TCopyFilesThread::PrepareDestinationFolder()
{
    // The folder is the same for every entry of a day: checked (and made) once.
    FDestinationFolderIsNew = false;
    int fd = ::open(FDestinationFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (!ForceDirectories(FDestinationFolder)) {
            ++FDirErrors;
            WriteLogParts({"* Cannot create ", FDestinationFolder}, false, false);
            return false;
        }
        FDestinationFolderIsNew = true;
        fd = ::open(FDestinationFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    FDestinationDirFd = fd;
    return true;
}

bool TCopyFilesThread::CopyDay(const std::string& ChannelFolder, const std::string& DayName)
{
    std::string& day = FDayFolder;
    day.assign(ChannelFolder).append(DayName);
    if (day.empty() || day.back() != '/') {
        day.push_back('/');
    }
    TDirListing listing(day);
    if (!listing.IsOpen()) {
        // Gone or unreadable since the channel was listed: an empty day, without folder times.
        return true;
    }
    ListDay(listing, DayName);

    // Every entry that passes the name rules forms the same destination folder.
    bool pathsFormed = false;
    std::size_t firstRecording = FDayEntryCount;
    for (std::size_t i = 0; i < FDayEntryCount; ++i) {
        const TDayEntry& e = FDayEntries[i];
        if (e.EntryKind != TDayEntry::kIgnored && !pathsFormed) {
            pathsFormed = true;
            MirrorPath(day + std::string(EntryName(e)), FFirstDestinationFile);
            FDestinationFolder.assign(ExtractFilePath(FFirstDestinationFile));
        }
        if (e.EntryKind == TDayEntry::kRecording) {
            firstRecording = i;
            break;
        }
    }

    // An XML entry can only follow a copy, so the first recording is the first to need the folder.
    TUniqueFd destinationDir;
    FSourceDirFd = listing.Fd();
    FDestinationDirFd = -1;
    FFirstCopied.store(kNoneCopied);
    if (firstRecording < FDayEntryCount) {
        if (FCancel) {
            return false;
        }
        if (!PrepareDestinationFolder()) {
            return false;
        }
        destinationDir.Reset(FDestinationDirFd);
        RecordDirectories(FFirstDestinationFile);
    }

    if (FCopyThreads > 0 && !FPool) {
        FPool = std::make_unique<TCopyPool>(FCopyThreads);
    }
    if (FCopiers.size() < FCopyThreads + 1U) {
        FCopiers.resize(FCopyThreads + 1U);
    }
    FDayPool = firstRecording < FDayEntryCount ? FPool.get() : nullptr;
    if (FDayPool != nullptr) {
        FDayPool->Begin(FDayEntryCount, [this](std::size_t index, unsigned worker) { CopyEntry(index, worker); });
    }
    TBatchGuard batch(FDayPool);

    // Entries are decided up to a few ahead of the one being logged; their copies overlap.
    const std::size_t window = FDayPool != nullptr ? kLookaheadPerThread * (FCopyThreads + 1) : 1;
    std::size_t decided = 0;
    int copiedHere = 0;
    FCopiesAhead = 0;
    for (std::size_t i = 0; i < FDayEntryCount; ++i) {
        while (decided < FDayEntryCount && decided < i + window && !FCancel) {
            if (!DecideEntry(decided, decided == i, copiedHere)) {
                break; // an XML entry waits until the copies before it are counted
            }
            ++decided;
        }
        if (FCancel) {
            // What was copied before the stop was done to the destination: say so.
            if (FDayPool != nullptr) {
                FDayPool->StopClaims();
            }
            for (std::size_t j = i; j < decided; ++j) {
                if (FDayEntries[j].EntryState.load(std::memory_order_acquire) == TDayEntry::kDone) {
                    FinalizeEntry(j, copiedHere);
                }
            }
            return false;
        }
        WaitForEntry(i);
        FinalizeEntry(i, copiedHere);
    }
    if (FDayPool != nullptr) {
        FDayPool->End();
    }
    listing.Close();
    destinationDir.Reset();
    static const std::string kNoFolder;
    CopyFolderTimes(day, pathsFormed ? FDestinationFolder : kNoFolder);
    return true;
}

bool TCopyFilesThread::DecideEntry(std::size_t Index, bool AllBeforeCounted, int CopiedHere)
{
    TDayEntry& e = FDayEntries[Index];
    if (e.EntryKind == TDayEntry::kIgnored) {
        e.EntryState.store(TDayEntry::kPassedOver, std::memory_order_relaxed);
        return true;
    }
    if (e.EntryKind == TDayEntry::kXml && CopiedHere == 0 && FFirstCopied.load(std::memory_order_acquire) > Index) {
        // A companion file follows only a file of its folder copied before it in the listing.
        if (!AllBeforeCounted && FCopiesAhead > 0) {
            return false; // one of those copies may still succeed
        }
        e.EntryState.store(TDayEntry::kPassedOver, std::memory_order_relaxed);
        return true;
    }
    const char* name = FDayNames.data() + e.NameOffset;

    // One stat of each side at most; none where the listing or this day copy already tells.
    struct stat destinationFacts {};
    const struct stat* destination =
        FDestinationFolderIsNew ? nullptr : RegularFileAt(FDestinationDirFd, name, destinationFacts);
    struct stat sourceFacts {};
    const struct stat* source = nullptr;
    bool sourceIsFile = false;
    if (destination == nullptr && e.Type == DT_REG) {
        sourceIsFile = true; // a new file: its copy reads the facts
    } else if (!NeverRegular(e.Type)) {
        source = RegularFileAt(FSourceDirFd, name, sourceFacts);
        sourceIsFile = source != nullptr;
    }
    TDecision decision;
    if (source != nullptr || destination != nullptr) {
        decision = DecideCopy(source, destination);
    } else {
        decision.Outcome = sourceIsFile ? crNew : crNeither;
    }
    e.Outcome = decision.Outcome;
    e.SizesDiffer = decision.SizesDiffer;
    e.SourceSize = decision.SourceSize;
    e.DestinationSize = decision.DestinationSize;
    e.DestinationExisted = destination != nullptr;
    e.Error = 0;
    if (decision.Outcome != crNew && decision.Outcome != crNewer) {
        e.EntryState.store(TDayEntry::kDone, std::memory_order_relaxed);
        return true;
    }
    ++FCopiesAhead;
    e.EntryState.store(TDayEntry::kQueued, std::memory_order_release);
    if (FDayPool != nullptr) {
        FDayPool->Push(Index);
    } else {
        CopyEntry(Index, 0);
    }
    return true;
}

void TCopyFilesThread::CopyEntry(std::size_t Index, unsigned Worker)
{
    TDayEntry& e = FDayEntries[Index];
    const auto finish = [&e](int state) {
        e.EntryState.store(state, std::memory_order_release);
        e.EntryState.notify_all();
    };
    if (FCancel.load(std::memory_order_relaxed)) {
        finish(TDayEntry::kAbandoned);
        return;
    }
    const char* name = FDayNames.data() + e.NameOffset;
    SetStatusText("Copying: ", FDayFolder, EntryName(e));
    bool sourceGone = false;
    e.Error = FDestinationDirFd < 0 ? ENOENT
                                    : FCopiers[Worker].Copy(FSourceDirFd, name, FDestinationDirFd, name, &sourceGone);
    if (sourceGone) {
        // Vanished since the listing: no file to decide on, as if it had never been there.
        e.Outcome = e.DestinationExisted ? crSourceMissing : crNeither;
        e.Error = 0;
    } else if (e.Error == 0) {
        std::size_t lowest = FFirstCopied.load(std::memory_order_relaxed);
        while (Index < lowest && !FFirstCopied.compare_exchange_weak(lowest, Index, std::memory_order_release)) {
        }
    }
    finish(TDayEntry::kDone);
}

void TCopyFilesThread::WaitForEntry(std::size_t Index)
{
    TDayEntry& e = FDayEntries[Index];
    while (e.EntryState.load(std::memory_order_acquire) == TDayEntry::kQueued) {
        // Rather than idle, the job's thread copies a waiting entry itself.
        if (FDayPool == nullptr || !FDayPool->HelpOne()) {
            e.EntryState.wait(TDayEntry::kQueued, std::memory_order_acquire);
        }
    }
}

void TCopyFilesThread::FinalizeEntry(std::size_t Index, int& CopiedHere)
{
    const TDayEntry& e = FDayEntries[Index];
    const int state = e.EntryState.load(std::memory_order_acquire);
    if (state != TDayEntry::kDone) {
        return;
    }
    const std::string_view name = EntryName(e);
    if (e.Outcome == crNew || e.Outcome == crNewer) {
        --FCopiesAhead;
        if (e.Error == 0) {
            WriteLogParts({e.Outcome == crNew ? "NEW     " : "NEWER   ", name}, true, false);
            ++FFilesCopied;
            ++CopiedHere;
        } else {
            SetStatusText("Error: ", FDayFolder, name);
            WriteLogParts({"* Error copying ", FDayFolder, name}, true, false);
            ++FFileErrors;
            WriteLog(SysErrorMessage(e.Error), true, false);
        }
        return;
    }
    if (e.SizesDiffer) {
        LogSizeDifference(e.SourceSize, e.DestinationSize);
    }
    SetStatusText("Skipping: ", FDayFolder, name);
    WriteLogParts({"Skipped ", name}, true, false);
    ++FFilesSkipped;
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
            WriteLog(level, true, false);
        }
    }
    FLastRecordedFolder.assign(folder);
}

} // namespace quenby
