// The copy of one day folder. The job's thread lists the folder in name order, filters the names,
// decides each entry and logs and counts it in that order, so the log and the counts are those of
// one thread doing everything.
//
// Two kinds of work may go to helper threads, each bounded and handed back in order:
// - look-ups: the entries are taken in blocks; the file facts of a block (a stat of each side) are
//   gathered by the job's thread and a helper together before the block is decided;
// - copies, when copying threads are asked for: they come back in order, at most a few per thread
//   ahead of the entry being logged, so a stop is felt within a few entries and every copy finished
//   before it is logged before the cancel note.
// Both go through one queue (copy_workers.h); completion is marked under this object's mutex.
#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "copy_decision.h"
#include "copy_workers.h"
#include "file_copy.h"
#include "folder_listing.h"
#include "name_rules.h"
#include "unique_fd.h"

namespace quenby {

class TCopyFilesThread;

class TDayCopy {
public:
    // CopyThreads copying threads beside the job's (0: the job's thread copies each file itself);
    // LookUpThreads helpers for the look-ups.
    TDayCopy(TCopyFilesThread& Job, unsigned CopyThreads, unsigned LookUpThreads);
    ~TDayCopy();
    TDayCopy(const TDayCopy&) = delete;
    TDayCopy& operator=(const TDayCopy&) = delete;

    // Copies the day folder DayName of ChannelFolder (which ends in "/"). False when the run was
    // stopped during the day or its destination folder could not be made; the day then gets no
    // folder times.
    bool Run(const std::string& ChannelFolder, const std::string& DayName);

private:
    // What the destination's listing says is at an entry's name.
    enum class TCopyAt : std::uint8_t { Nothing, File, Unknown };

    // An entry of the block being decided, with the facts looked up for it.
    struct TLookUp {
        TDayEntryKind Kind = TDayEntryKind::PassedOver;
        TCopyAt CopyAt = TCopyAt::Nothing;
        bool NeedsLookUp = false;
        bool HaveSource = false;      // a regular file at the source (links followed)
        bool HaveDestination = false; // a regular file at the destination
        struct stat Source {};
        struct stat Destination {};
    };

    // An entry on its way from its decision to its log line.
    struct TPending {
        std::string Name; // its storage is reused by later entries
        TDecision Decision;
        bool Copying = false; // handed to a copier; the fields below are the copier's until Done
        bool Done = false;    // guarded by FMutex while Copying
        bool Abandoned = false;
        bool SourceGone = false;
        int Error = 0;
        std::exception_ptr Exception; // an error of the copying thread that ends the walk
    };

    // The work item that sends a helper to the look-ups; every other item is a copy's sequence.
    static constexpr std::size_t kLookUpItem = SIZE_MAX;
    // Entries decided after one round of look-ups.
    static constexpr std::size_t kBlock = 256;

    // Look-ups (day_lookups.cpp). Index is an entry's place in the block.
    void OpenCopies();
    TCopyAt CopyAtName(const TFolderEntry& Entry);
    void PrepareBlock(std::size_t First, std::size_t Count, const std::string& DayName);
    void LookUpBlock();
    void LookUpChunks();
    void LookUp(std::size_t Index);
    bool HasCopy(std::size_t Index) const;
    void Decide(std::size_t Index, TDecision& Decision) const;

    // Making the folder, copying, logging (day_copy.cpp).
    bool PrepareDestinationFolder();
    void Add(const TFolderEntry& Entry, const TDecision& Decision);
    void StartHelpers();
    void Work(std::size_t Item, unsigned Worker);
    void CopyItem(std::size_t Sequence, unsigned Copier);
    TPending& Slot(std::size_t Sequence) { return FRing[Sequence % FRing.size()]; }
    bool HeadDone();
    void LogHead();
    void LogFinished();
    void LogAll();
    bool CopiesPending() const { return FCopiesPending > 0; }

    TCopyFilesThread& FJob;
    const unsigned FCopyThreads;
    const unsigned FLookUpThreads;
    std::unique_ptr<TCopyWorkers> FWorkers; // started when first needed
    std::vector<TFileCopier> FCopiers;      // one per thread: the job's, then each helper's

    // The day being copied.
    std::string FDayFolder;         // source, ending in "/"
    std::string FDestinationFolder; // ending in "/"; empty until an entry passed the name rules
    std::string FFirstDestinationFile;
    TFolderListing FListing;
    TUniqueFd FCopiesDir;   // the destination folder as it was found, for look-ups; -1 when missing
    TFolderListing FCopies; // its listing
    bool FCopiesListed = false;
    std::size_t FCopyCursor = 0;
    TUniqueFd FDestinationDir;
    bool FDestinationReady = false; // made, or known to be missing in a dry run
    bool FDestinationIsNew = false; // made by this day copy (or to be, in a dry run): no file in it yet
    int FCopiedHere = 0;            // copies logged for this day
    bool FAbandoned = false;        // a copy was dropped because of a stop

    // The block being decided: entries FBlockFirst.. of the listing. Look-up chunks are claimed and
    // counted under FMutex.
    std::vector<TLookUp> FBlock;
    std::size_t FBlockFirst = 0;
    std::size_t FBlockCount = 0;
    std::size_t FNextChunk = 0;
    std::size_t FChunksDone = 0;
    std::size_t FChunks = 0;

    // Entries decided but not yet logged: FHead..FTail-1, in listing order.
    std::vector<TPending> FRing;
    std::size_t FHead = 0;
    std::size_t FTail = 0;
    int FCopiesPending = 0; // of them, copies not yet logged
    std::mutex FMutex;
    std::condition_variable FDoneChanged;
};

} // namespace quenby
