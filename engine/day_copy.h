// The copy of one day folder. The job's thread lists the folder in name order, filters the names,
// decides each entry, copies it into the destination and tells the run's report of it, in that
// order. It is given the run's options, the destination, the report and the stop request, and
// nothing else of the job.
//
// The file facts of the entries (a stat of each side) are looked up in blocks before a block is
// decided; a helper thread (copy_workers.h) may gather them with the job's thread. Copies are made
// by the job's thread alone: copying threads measured no faster, on a local disk or a network one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "copy_decision.h"
#include "copy_workers.h"
#include "day_manifest.h"
#include "destination.h"
#include "destination_outage.h"
#include "file_copy.h"
#include "file_facts.h"
#include "folder_handle.h"
#include "folder_listing.h"
#include "manifest_text.h"
#include "name_order.h"
#include "name_rules.h"
#include "run_options.h"
#include "run_report.h"
#include "tree_roots.h"

namespace quenby {

class TDayCopy {
public:
    // Options.LookUpThreads helpers for the look-ups. Outages decides what a failure of the whole
    // destination does. Cancel is the run's stop request.
    TDayCopy(const TRunOptions& Options, TDestination& Destination, TRunReport& Report, TOutages& Outages,
             const std::atomic<bool>& Cancel);
    ~TDayCopy();
    TDayCopy(const TDayCopy&) = delete;
    TDayCopy& operator=(const TDayCopy&) = delete;

    enum class TResult {
        Completed,         // every entry handled; the day got its folder times
        Stopped,           // the run was stopped during the day: no folder times, here or above
        NotMade,           // its destination folder could not be made: no folder times for the day
        DestinationFailed, // the destination failed as a whole and did not come back: the copying ends
    };
    // Copies the day folder DayName of ChannelFolder (which ends in "/").
    TResult Run(const std::string& ChannelFolder, const std::string& DayName);
    // After DestinationFailed: the day's recordings that were not copied.
    int RecordingsLeft() const { return FLeft; }

private:
    // What the destination's listing says is at an entry's name.
    enum class TCopyAt : std::uint8_t { Nothing, File, Unknown };

    // An entry of the block being decided, with the facts looked up for it.
    struct TLookUp {
        TDayEntryKind Kind = TDayEntryKind::PassedOver;
        TCopyAt CopyAt = TCopyAt::Nothing;
        std::size_t CopyIndex = 0; // the copy's place in its folder's listing, when it was listed
        bool NeedsLookUp = false;
        bool HaveSource = false;      // a regular file at the source (links followed)
        bool HaveDestination = false; // a regular file at the destination
        TFileFacts Source;
        TFileFacts Destination;
    };

    // Entries decided after one round of look-ups.
    static constexpr std::size_t kBlock = 256;
    // A batch of copies waiting for their names ends at this many files or bytes, at the end of
    // the day, or where a companion file's decision needs to know whether a copy was made.
    static constexpr std::size_t kBatchFiles = 1024;
    static constexpr long long kBatchBytes = 512LL << 20;
    // The most files a batch may hold open in this process.
    static std::size_t BatchFiles();

    // Look-ups (day_lookups.cpp). Index is an entry's place in the block.
    void OpenCopies();
    void RemoveLeftovers();
    TCopyAt CopyAtName(const TFolderEntry& Entry);
    void PrepareBlock(std::size_t First, std::size_t Count, const std::string& DayName);
    void LookUpBlock();
    void LookUpChunks();
    void LookUp(std::size_t Index);
    bool HasCopy(std::size_t Index) const;
    bool SourceIsNewer(std::size_t Index) const;
    void Decide(std::size_t Index, TDecision& Decision) const;

    // Making the folder, copying, logging (day_copy.cpp; batches in day_batches.cpp, the manifest and
    // proofs in day_proofs.cpp, what follows a failure of the destination in day_recovery.cpp).
    bool PrepareDestinationFolder(std::size_t Position, const std::string& DayName);
    int EntriesFrom(std::size_t Position, const std::string& DayName) const;
    int RecordingsFrom(std::size_t Position, const std::string& DayName) const;
    void Handle(std::size_t Position, const TFolderEntry& Entry, const TDecision& Decision);
    // A failure of the whole destination at the entry Position: the day goes on from there.
    void Fault(const TDestError& Error, std::size_t Position);
    // After Fault: waits for the destination as Outages decides; true when the day goes on from At
    // (its first entry not settled), with its folders opened again.
    bool Recover(const std::string& DayName, std::size_t& At);
    TDestError ReopenFolders();
    // The day's destination folder is still to be found where it was made.
    bool DayFolderThere();
    void ReportEntry(std::string_view Name, const TDecision& Decision, TSysError Error, bool SourceGone, bool Mismatch,
                     const TSha256Digest* Digest);
    // The size of a copy just made (day_copy_bytes.cpp).
    long long CopiedBytes(std::string_view Name, const TDecision& Decision) const;
    // Verified runs (day_copy.cpp): the batch of copies waiting to be read back, the manifest.
    bool Deferring() const { return !FDeferred.empty(); }
    void HandleVerified(std::size_t Position, const TFolderEntry& Entry, const TDecision& Decision);
    // Reads the batch back, names and logs it in order; after a stop, the copies not yet named are
    // removed unlogged instead.
    void FinishVerifiedCopies();
    // The lines of the copies named since the last call go into the day's manifest.
    void StoreLines();
    // A plain run: before the first copy of the block from Index on, the lines of the block's
    // copies go (a copy written again must not keep its old line).
    void DropLinesOfBlock(std::size_t Index);
    // A verified run: an up-to-date copy is read beside its source when it has no line (or in a
    // run that repairs); Decision becomes a repair when they differ.
    void ProveCopy(const TFolderEntry& Entry, TDecision& Decision);
    void StartHelpers();

    const TRunOptions& FOptions;
    const TTreeRoots FRoots;
    TDestination& FDestination;
    TRunReport& FReport;
    TOutages& FOutages;
    const std::atomic<bool>& FCancel;
    std::unique_ptr<TCopyWorkers> FWorkers; // started when first needed

    // The day being copied.
    std::string FDayFolder;         // source, ending in "/"
    std::string FDestinationFolder; // ending in "/"; empty until an entry passed the name rules
    std::string FFirstDestinationFile;
    TFolderListing FListing{NameOrderLess};
    TFolderHandle FCopiesDir;              // the destination folder as it was found, for look-ups; closed when missing
    TFolderListing FCopies{NameOrderLess}; // its listing
    bool FCopiesListed = false;
    std::size_t FCopyCursor = 0;
    TFolderHandle FDestinationDir;
    bool FDestinationReady = false; // made, or known to be missing in a dry run
    TDestError FFault;              // the destination failed as a whole at entry FFaultAt
    std::size_t FFaultAt = 0;
    int FLeft = 0;
    int FCopiedHere = 0; // copies logged for this day

    // A verified run reads its copies back in batches, which is much cheaper than one flush per
    // file; the entries from the batch's first copy on wait here, in order, for their log lines.
    struct TDeferred {
        std::size_t Position = 0; // in the day's listing
        std::string Name;
        TDecision Decision;
        bool Copy = false; // a verified copy waiting to be read back; otherwise settled
        TSysError Error = 0;
        bool SourceGone = false;
        TVerifiedCopy Verified;
    };
    std::deque<TDeferred> FDeferred;
    // False when the destination failed as a whole (the entry is then not deferred).
    bool CopyVerified(const TFolderEntry& Entry, TDeferred& Deferred);
    std::size_t FVerifyBatch = 0; // copies a batch holds open at most: bounded by what the process may open
    std::size_t FDeferredCopies = 0;
    long long FDeferredBytes = 0;
    TManifestEntries FManifestEntries; // the verified copies named since the last StoreLines
    TDayManifest FManifest;
    bool FBlockDropped = false;       // DropLinesOfBlock ran for the block
    std::vector<std::string> FUnsafe; // names whose old lines could not be taken away
    TSysError FUnsafeError = 0;

    // The block being decided: entries FBlockFirst.. of the listing. Look-up chunks are claimed and
    // counted under FMutex.
    std::vector<TLookUp> FBlock;
    std::size_t FBlockFirst = 0;
    std::size_t FBlockCount = 0;
    std::size_t FNextChunk = 0;
    std::size_t FChunksDone = 0;
    std::size_t FChunks = 0;
    std::mutex FMutex;
    std::condition_variable FChunksChanged;
};

} // namespace quenby
