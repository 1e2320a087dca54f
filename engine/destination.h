// Everything a run does to its destination, behind one interface: open and lock it, open or make a
// folder below it without following links, list a folder, copy a file in (verified or not), set a
// folder's times, update a day's manifest, force the copies to disk, remove what a killed run left.
// TLocalDestination (local_destination.h) does it on a mounted file system.
//
// Every failure says whether the destination itself failed (gone, unreachable, full, read-only),
// so that the run stops or waits, or only the one file or folder did, so that the run logs it and
// goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_copy.h"
#include "file_facts.h"
#include "folder_handle.h"
#include "folder_listing.h"
#include "manifest_text.h"
#include "sha256.h"

namespace quenby {

enum class TDestinationFault : std::uint8_t {
    None,
    File,        // this file or folder only
    Gone,        // the destination folder is no longer there
    Unreachable, // the share or disk that holds it stopped answering
    Full,        // no space left, or the quota is used up
    ReadOnly,    // it can no longer be written
};

struct TDestError {
    TSysError Code = 0;
    TDestinationFault Fault = TDestinationFault::None;

    bool Failed() const { return Code != 0; }
    // The whole destination failed, not only the file or folder at hand.
    bool DestinationFailed() const { return Fault != TDestinationFault::None && Fault != TDestinationFault::File; }
};

class TDestination {
public:
    virtual ~TDestination() = default;

    enum class TOpen {
        Opened,
        ParentMissing, // the folder above the destination is not there (a disk not mounted)
        Failed,        // made or opened it could not be: OpenError() says why
        InUse,         // another run holds its lock, or one of a folder inside it or above it
    };
    // Opens the destination folder, making its last level when the level above exists, and takes
    // its lock for the run, which also keeps out runs into the folders inside it and above it
    // (InUse when one holds them). With MayWrite false (a dry run) nothing is made or locked, and a missing
    // destination counts as opened and empty.
    virtual TOpen Open(const std::string& Folder, bool MayWrite) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // After it failed as a whole: opens the destination folder again by its path and takes its lock
    // again (a share that came back may be mounted anew). Every folder opened below it before is to
    // be opened again.
    virtual TDestError Reopen() = 0;
    // The destination's path still names the folder the run writes into (not moved or removed).
    virtual bool IsAtItsPath() const = 0;
    // The bytes still free there, or -1 where the system does not say.
    virtual long long FreeBytes() const = 0;
    // Clock is moved forward at each call that returns and as a copy's bytes move (any thread).
    virtual void WatchProgress(TProgressClock* Clock) = 0;
    virtual TSysError OpenError() const = 0;
    // The folder above the destination, for the report of a missing one.
    virtual const std::string& Parent() const = 0;

    // Opens into Folder the folder Relative (levels separated by "/") below the destination, never
    // through a link; missing levels are made when MayCreate. With MayCreate false a missing level
    // is a "not found" error (IsNotFound). No level at all is the destination folder itself. A
    // folder opened with MayCreate is the one the next copies go into.
    virtual TDestError OpenFolder(std::string_view Relative, bool MayCreate, TFolderHandle& Folder) = 0;
    virtual TDestError List(const TFolderHandle& Folder, TFolderListing& Listing) = 0;
    // Any thread: the look-up helpers ask too.
    virtual TDestError FactsOf(const TFolderHandle& Folder, const char* Name, TFileFacts& Facts,
                               bool FollowLinks) const = 0;

    // Copies SourceName of SourceFolder into Folder under the same name (TFileCopier::Copy): with
    // Verified, a copy that succeeds is left pending in it, without its name.
    virtual TDestError Copy(const TFolderHandle& SourceFolder, const char* SourceName, const TFolderHandle& Folder,
                            bool Replace, bool* SourceGone, TVerifiedCopy* Verified) = 0;
    // After the pending copies' file system was flushed: their read-back begins.
    virtual void StartReadBack(TVerifiedCopy& Copy) = 0;
    // Reads a pending copy back and names it when it reads back the same (TFileCopier::FinishVerified).
    virtual TDestError FinishVerified(TVerifiedCopy& Copy, bool Flushed) = 0;

    // Reads the copy Name of Folder from the disk beside its source (CompareFilesIn): Same tells
    // whether they hold the same bytes, Digest is then the copy's. SourceFailed tells that an
    // error was the source's.
    virtual TDestError ProveCopy(const TFolderHandle& SourceFolder, const char* Name, const TFolderHandle& Folder,
                                 TSha256Digest& Digest, bool& Same, bool& SourceFailed) = 0;

    virtual TDestError RemoveFile(const TFolderHandle& Folder, std::string_view Name) = 0;
    virtual TDestError SetTimes(const TFolderHandle& Folder, const TFileFacts& Facts) = 0;
    // The day's manifest (day_manifest.h), read whole, and replaced whole (never half written).
    virtual TDestError ReadManifest(const TFolderHandle& Day, std::string& Text) = 0;
    virtual TDestError WriteManifest(const TFolderHandle& Day, std::string_view Text) = 0;
    // Forces every write to the file system that holds the destination onto the disk.
    virtual TDestError Flush() = 0;
    // Forces the pending copies of Folder onto the disk before they get their names: the folder's
    // file system at once, or each copy (several at a time) where that is what the system offers;
    // a copy's own failure is its FlushError.
    virtual TDestError FlushCopies(const TFolderHandle& Folder, const std::vector<TVerifiedCopy*>& Copies) = 0;
    // Each copy is flushed before its name (not the file system at the end): a run names its copies
    // in batches then, so that their flushes go together.
    virtual bool FlushesEachCopy() const = 0;
};

} // namespace quenby
