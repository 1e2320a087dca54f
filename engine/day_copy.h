// The copy of one day folder. The job's thread lists the folder in name order, filters the names,
// decides each entry and logs and counts it in that order, so the log and the counts are those of
// one thread doing everything. Copies may overlap: they go to the copying threads and come back in
// order, at most a few per thread ahead of the entry being logged, so a stop is felt within a few
// entries and every copy finished before it is logged before the cancel note.
#pragma once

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
#include "unique_fd.h"

namespace quenby {

class TCopyFilesThread;

class TDayCopy {
public:
    // CopyThreads copying threads beside the job's (0: the job's thread copies each file itself).
    TDayCopy(TCopyFilesThread& Job, unsigned CopyThreads);
    ~TDayCopy();
    TDayCopy(const TDayCopy&) = delete;
    TDayCopy& operator=(const TDayCopy&) = delete;

    // Copies the day folder DayName of ChannelFolder (which ends in "/"). False when the run was
    // stopped during the day or its destination folder could not be made; the day then gets no
    // folder times.
    bool Run(const std::string& ChannelFolder, const std::string& DayName);

private:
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

    bool PrepareDestinationFolder();
    bool HasCopy(const TFolderEntry& Entry) const;
    void Decide(const TFolderEntry& Entry, TDecision& Decision) const;
    void Add(const TFolderEntry& Entry, const TDecision& Decision);
    void CopyItem(std::size_t Sequence, unsigned Copier);
    TPending& Slot(std::size_t Sequence) { return FRing[Sequence % FRing.size()]; }
    bool HeadDone();
    void LogHead();
    void LogFinished();
    void LogAll();
    bool CopiesPending() const { return FCopiesPending > 0; }

    TCopyFilesThread& FJob;
    const unsigned FWantedThreads;
    std::unique_ptr<TCopyWorkers> FWorkers; // started at the first copy of the run
    std::vector<TFileCopier> FCopiers;      // one per thread: the job's, then each worker's

    // The day being copied.
    std::string FDayFolder;         // source, ending in "/"
    std::string FDestinationFolder; // ending in "/"; empty until an entry passed the name rules
    std::string FFirstDestinationFile;
    TFolderListing FListing;
    TUniqueFd FDestinationDir;
    bool FDestinationReady = false; // made, or known to be missing in a dry run
    bool FDestinationIsNew = false; // made by this day copy (or to be, in a dry run): no file in it yet
    int FCopiedHere = 0;            // copies logged for this day
    bool FAbandoned = false;        // a copy was dropped because of a stop

    // Entries decided but not yet logged: FHead..FTail-1, in listing order.
    std::vector<TPending> FRing;
    std::size_t FHead = 0;
    std::size_t FTail = 0;
    int FCopiesPending = 0; // of them, copies not yet logged
    std::mutex FMutex;
    std::condition_variable FDoneChanged;
};

} // namespace quenby
