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
// How far ahead the listing is read, and how many entries one fact look-up covers.
constexpr std::size_t kReadAhead = 128;
constexpr std::size_t kPrefetchChunk = 32;
// A hand-over with this bit set looks up the facts of a chunk of entries rather than copying one.
constexpr std::size_t kPrefetchItem = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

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

TDayEntry& TCopyFilesThread::Slot(std::size_t Index) const
{
    return FSlots[Index % FSlotCount];
}

TCopyFilesThread::TReadResult TCopyFilesThread::ReadEntry(TDirListing& Listing, const std::string& DayName,
                                                          std::size_t Index)
{
    TDirEntry entry;
    if (!Listing.Next(entry)) {
        return TReadResult::kEnd;
    }
    TDayEntry& e = Slot(Index);
    // The place may still be looked at by a copying thread that came for its former entry.
    for (int facts = e.Facts.load(std::memory_order_acquire);;) {
        if (facts == TDayEntry::kFactsBusy) {
            e.Facts.wait(facts, std::memory_order_acquire);
            facts = e.Facts.load(std::memory_order_acquire);
        } else if (e.Facts.compare_exchange_weak(facts, TDayEntry::kFactsTaken, std::memory_order_acquire)) {
            break;
        }
    }
    const std::string_view name = entry.Name;
    e.Name.assign(name);
    e.Type = entry.Type;
    e.EntryState.store(TDayEntry::kPending, std::memory_order_relaxed);
    e.EntryKind = TDayEntry::kIgnored;

    // Hidden names ("." and ".." among them) leave no trace.
    if (name.front() == '.') {
        return TReadResult::kRead;
    }
    const std::string_view timeOfDay = Utf8Prefix(name, kTimeOfDayLength);
    if (IsXmlName(name)) {
        // Companion files are not subject to the length and time-of-day rules.
        e.EntryKind = TDayEntry::kXml;
    } else if (Utf8Length(timeOfDay) < kTimeOfDayLength || (DayName == FStartDate && timeOfDay < FStartTime) ||
               (DayName == FEndDate && timeOfDay > FEndTime)) {
        return TReadResult::kRead;
    } else {
        e.EntryKind = TDayEntry::kRecording;
    }
    if (!FDayPathsFormed) {
        // Every entry that passes the name rules forms the same destination folder.
        FDayPathsFormed = true;
        MirrorPath(FDayFolder + e.Name, FFirstDestinationFile);
        FDestinationFolder.assign(ExtractFilePath(FFirstDestinationFile));
    }
    if (e.EntryKind == TDayEntry::kRecording) {
        // An XML entry can only follow a copy, so the first recording is the first entry to
        // need the destination folder; it is made before the facts of any entry are looked up.
        if (FDestinationDirFd < 0 && !PrepareDestinationFolder()) {
            return TReadResult::kStopDay;
        }
        e.Facts.store(TDayEntry::kFactsFree, std::memory_order_release);
    }
    return TReadResult::kRead;
}

void TCopyFilesThread::GatherFacts(TDayEntry& Entry) const
{
    // One stat of each side at most; none where the listing or this day copy already tells.
    const char* name = Entry.Name.c_str();
    Entry.HaveDestination =
        !FDestinationFolderIsNew && RegularFileAt(FDestinationDirFd, name, Entry.DestinationFacts) != nullptr;
    Entry.HaveSource = false;
    Entry.SourceIsFile = false;
    if (!Entry.HaveDestination && Entry.Type == DT_REG) {
        Entry.SourceIsFile = true; // a new file: its copy reads the facts
    } else if (!NeverRegular(Entry.Type)) {
        Entry.HaveSource = RegularFileAt(FSourceDirFd, name, Entry.SourceFacts) != nullptr;
        Entry.SourceIsFile = Entry.HaveSource;
    }
}

void TCopyFilesThread::PrefetchFacts(std::size_t First)
{
    for (std::size_t index = First; index < First + kPrefetchChunk; ++index) {
        TDayEntry& e = Slot(index);
        int facts = TDayEntry::kFactsFree;
        if (FCancel.load(std::memory_order_relaxed) ||
            !e.Facts.compare_exchange_strong(facts, TDayEntry::kFactsBusy, std::memory_order_acquire)) {
            continue;
        }
        GatherFacts(e);
        e.Facts.store(TDayEntry::kFactsReady, std::memory_order_release);
        e.Facts.notify_all();
    }
}

void TCopyFilesThread::WorkOn(std::size_t Item, unsigned Worker)
{
    if ((Item & kPrefetchItem) != 0) {
        PrefetchFacts(Item & ~kPrefetchItem);
    } else {
        CopyEntry(Item, Worker);
    }
}

bool TCopyFilesThread::PrepareDestinationFolder()
{
    // The folder is the same for every entry of a day: checked (and made) once.
    FDestinationFolderIsNew = false;
    int fd = OpenPath(FDestinationFolder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (!ForceDirectories(FDestinationFolder)) {
            ++FDirErrors;
            WriteLogParts({"* Cannot create ", FDestinationFolder}, false, false);
            return false;
        }
        FDestinationFolderIsNew = true;
        fd = OpenPath(FDestinationFolder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    FDestinationDirFd = fd;
    RecordDirectories(FFirstDestinationFile);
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

    if (FCopyThreads > 0 && !FPool) {
        FPool = std::make_unique<TCopyPool>(FCopyThreads);
    }
    if (FCopiers.size() < FCopyThreads + 1U) {
        FCopiers.resize(FCopyThreads + 1U);
    }
    // Entries are decided up to a window ahead of the one being logged, so their copies overlap,
    // and read further ahead, so a copying thread can look up their facts meanwhile. The ring of
    // read entries is all a day folder costs in memory, however many entries it has.
    const bool pooled = FPool != nullptr;
    const std::size_t decideAhead = pooled ? kLookaheadPerThread * (FCopyThreads + 1) : 1;
    const std::size_t readAhead = pooled ? std::max(decideAhead, kReadAhead) : 1;
    if (FSlotCount != readAhead) {
        FSlots = std::make_unique<TDayEntry[]>(readAhead);
        FSlotCount = readAhead;
    }
    for (std::size_t i = 0; i < FSlotCount; ++i) {
        FSlots[i].Facts.store(TDayEntry::kFactsTaken, std::memory_order_relaxed);
    }
    FSourceDirFd = listing.Fd();
    FDestinationDirFd = -1;
    FDayPathsFormed = false;
    FFirstCopied.store(kNoneCopied);
    FCopiesAhead = 0;
    FDayPool = FPool.get();
    if (FDayPool != nullptr) {
        // Hand-overs: copies within the deciding window, and a fact look-up per chunk read.
        FDayPool->Begin(decideAhead + readAhead / kPrefetchChunk + 1,
                        [this](std::size_t item, unsigned worker) { WorkOn(item, worker); });
    }
    TUniqueFd destinationDir; // closed after the pool has let go of it
    TBatchGuard batch(FDayPool);

    std::size_t read = 0;
    std::size_t chunkStart = 0;
    std::size_t decided = 0;
    bool listingEnded = false;
    int copiedHere = 0;
    for (std::size_t i = 0;; ++i) {
        while (!listingEnded && read < i + readAhead && !FCancel) {
            const TReadResult result = ReadEntry(listing, DayName, read);
            if (destinationDir.Get() != FDestinationDirFd) {
                destinationDir.Reset(FDestinationDirFd);
            }
            if (result == TReadResult::kStopDay) {
                return false; // the rest of the day folder is abandoned, without folder times
            }
            if (result == TReadResult::kEnd) {
                listingEnded = true;
            } else {
                ++read;
            }
            if (pooled && read > chunkStart && (read - chunkStart == kPrefetchChunk || listingEnded)) {
                FDayPool->Push(chunkStart | kPrefetchItem);
                chunkStart = read;
            }
        }
        while (decided < read && decided < i + decideAhead && !FCancel) {
            if (DecideEntry(decided, decided == i, copiedHere) == TDecideResult::kWait) {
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
                if (Slot(j).EntryState.load(std::memory_order_acquire) == TDayEntry::kDone) {
                    FinalizeEntry(j, copiedHere);
                }
            }
            return false;
        }
        if (i == read) {
            break;
        }
        WaitForEntry(i);
        FinalizeEntry(i, copiedHere);
    }
    if (FDayPool != nullptr) {
        // Nothing is left to copy; look-ups still waiting are of no use any more.
        FDayPool->StopClaims();
    }
    listing.Close();
    destinationDir.Reset();
    static const std::string kNoFolder;
    CopyFolderTimes(day, FDayPathsFormed ? FDestinationFolder : kNoFolder);
    return true;
}

TCopyFilesThread::TDecideResult TCopyFilesThread::DecideEntry(std::size_t Index, bool AllBeforeCounted, int CopiedHere)
{
    TDayEntry& e = Slot(Index);
    if (e.EntryKind == TDayEntry::kIgnored) {
        e.EntryState.store(TDayEntry::kPassedOver, std::memory_order_relaxed);
        return TDecideResult::kDecided;
    }
    if (e.EntryKind == TDayEntry::kXml) {
        if (CopiedHere == 0 && FFirstCopied.load(std::memory_order_acquire) > Index) {
            // A companion file follows only a file of its folder copied before it in the listing.
            if (!AllBeforeCounted && FCopiesAhead > 0) {
                return TDecideResult::kWait; // one of those copies may still succeed
            }
            e.EntryState.store(TDayEntry::kPassedOver, std::memory_order_relaxed);
            return TDecideResult::kDecided;
        }
        GatherFacts(e); // its folder exists: a copy was made before it
    } else {
        // Looked up by a copying thread, being looked up, or to be looked up here.
        for (int facts = e.Facts.load(std::memory_order_acquire); facts != TDayEntry::kFactsReady;) {
            if (facts == TDayEntry::kFactsBusy) {
                e.Facts.wait(facts, std::memory_order_acquire);
                facts = e.Facts.load(std::memory_order_acquire);
            } else if (facts == TDayEntry::kFactsTaken ||
                       e.Facts.compare_exchange_weak(facts, TDayEntry::kFactsTaken, std::memory_order_acquire)) {
                GatherFacts(e);
                break;
            }
        }
    }

    TDecision decision;
    if (e.HaveSource || e.HaveDestination) {
        decision =
            DecideCopy(e.HaveSource ? &e.SourceFacts : nullptr, e.HaveDestination ? &e.DestinationFacts : nullptr);
    } else {
        decision.Outcome = e.SourceIsFile ? crNew : crNeither;
    }
    e.Outcome = decision.Outcome;
    e.SizesDiffer = decision.SizesDiffer;
    e.SourceSize = decision.SourceSize;
    e.DestinationSize = decision.DestinationSize;
    e.DestinationExisted = e.HaveDestination;
    e.Error = 0;
    if (decision.Outcome != crNew && decision.Outcome != crNewer) {
        e.EntryState.store(TDayEntry::kDone, std::memory_order_relaxed);
        return TDecideResult::kDecided;
    }
    ++FCopiesAhead;
    e.EntryState.store(TDayEntry::kQueued, std::memory_order_release);
    if (FDayPool != nullptr) {
        FDayPool->Push(Index);
    } else {
        CopyEntry(Index, 0);
    }
    return TDecideResult::kDecided;
}

void TCopyFilesThread::CopyEntry(std::size_t Index, unsigned Worker)
{
    TDayEntry& e = Slot(Index);
    const auto finish = [&e](int state) {
        e.EntryState.store(state, std::memory_order_release);
        e.EntryState.notify_all();
    };
    if (FCancel.load(std::memory_order_relaxed)) {
        finish(TDayEntry::kAbandoned);
        return;
    }
    SetStatusText("Copying: ", FDayFolder, e.Name);
    bool sourceGone = false;
    e.Error = FCopiers[Worker].Copy(FSourceDirFd, e.Name.c_str(), FDestinationDirFd, e.Name.c_str(), &sourceGone);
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
    TDayEntry& e = Slot(Index);
    while (e.EntryState.load(std::memory_order_acquire) == TDayEntry::kQueued) {
        // Rather than idle, the job's thread copies a waiting entry itself.
        if (FDayPool == nullptr || !FDayPool->HelpOne()) {
            e.EntryState.wait(TDayEntry::kQueued, std::memory_order_acquire);
        }
    }
}

void TCopyFilesThread::FinalizeEntry(std::size_t Index, int& CopiedHere)
{
    const TDayEntry& e = Slot(Index);
    const int state = e.EntryState.load(std::memory_order_acquire);
    if (state != TDayEntry::kDone) {
        return;
    }
    const std::string_view name = e.Name;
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
