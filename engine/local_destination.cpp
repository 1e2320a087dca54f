#include "local_destination.h"

#include <algorithm>

#include "day_manifest.h"
#include "file_system.h"
#include "folder_files.h"
#include "leftover_names.h"
#include "name_order.h"
#include "path_text.h"

namespace quenby {

namespace {

// A copy that failed where fewer bytes than its size and this are free did not fit.
constexpr long long kRoomToSpare = 1LL << 20;

// Each of the two files is read in pieces of half of this.
constexpr std::size_t kProofBuffer = std::size_t{2} << 20;

// The folder that holds path, with its trailing "/" ("" for a name in the current folder).
std::string ParentOf(std::string_view path)
{
    // Every separator of the system counts: Windows takes "/" as one too.
    return std::string(ExtractFilePath(WithoutTrailingSlashes(path)));
}

} // namespace

TLocalDestination::TLocalDestination() : FCopier(NextTemporaryName) {}

TDestination::TOpen TLocalDestination::Open(const std::string& Folder, bool MayWrite)
{
    FPath = Folder;
    FLocked = false;
    FError = FRoot.Open(Folder);
    if (IsNotFound(FError)) {
        FParent = ParentOf(Folder);
        if (!FParent.empty() && !DirectoryExists(FParent)) {
            return TOpen::ParentMissing;
        }
        if (!MayWrite) {
            FError = 0;
            return TOpen::Opened; // a dry run: it would be made, and it would hold nothing yet
        }
        if (const TSysError error = MakeFolder(Folder); error != 0 && !TFolderHandle::IsAlreadyThere(error)) {
            FError = error;
            return TOpen::Failed;
        }
        FError = FRoot.Open(Folder);
    }
    if (FError != 0) {
        return TOpen::Failed;
    }
    FNetwork = FRoot.OnNetworkFileSystem();
    // One run at a time per destination, and none into a folder inside it or one it lies in.
    if (MayWrite && IsInUse(FLock.Take(FRoot))) {
        FRoot.Close();
        return TOpen::InUse;
    }
    FLocked = MayWrite;
    return TOpen::Opened;
}

TDestError TLocalDestination::Reopen()
{
    TFolderHandle root;
    if (const TSysError error = root.Open(FPath); error != 0) {
        return {error, IsNotFound(error) ? TDestinationFault::Gone : Classified(error).Fault};
    }
    // A share's client may open a folder from what it remembers: only an answer of the server's
    // says that it is back (the file system's figures, where it gives them, and the listing).
    long long free = 0;
    if (const TSysError error = root.FreeBytes(free); error != 0 && !TFolderHandle::IsUnknownFreeSpace(error)) {
        return {error, TDestinationFault::Unreachable};
    }
    TFolderListing listing(NameOrderLess);
    if (const TSysError error = listing.Read(root); error != 0) {
        return {error, TDestinationFault::Unreachable};
    }
    // The old handle's locks would refuse the new ones: they go first. A run that took the folder
    // meanwhile keeps it, and this one does not go on.
    FLock.Release();
    FRoot = std::move(root);
    if (FLocked) {
        if (const TSysError error = FLock.Take(FRoot); error != 0) {
            return {error, IsInUse(error) ? TDestinationFault::Gone : Classified(error).Fault};
        }
    }
    FNetwork = FRoot.OnNetworkFileSystem();
    return {};
}

bool TLocalDestination::IsAtItsPath() const
{
    return FRoot.IsOpen() && FRoot.IsAt(FPath);
}

long long TLocalDestination::FreeBytes() const
{
    long long bytes = -1;
    return FRoot.IsOpen() && FRoot.FreeBytes(bytes) == 0 ? bytes : -1;
}

void TLocalDestination::WatchProgress(TProgressClock* Clock)
{
    FProgress = Clock;
    FCopier.WatchProgress(Clock);
}

TDestError TLocalDestination::Classified(TSysError Code) const
{
    if (FProgress != nullptr) {
        MarkProgress(*FProgress);
    }
    if (Code == 0) {
        return {};
    }
    TDestinationFault fault = TDestinationFault::File;
    if (IsNoSpace(Code)) {
        fault = TDestinationFault::Full;
    } else if (IsReadOnlyFileSystem(Code)) {
        fault = TDestinationFault::ReadOnly;
    } else if (IsDisconnected(Code) || (FNetwork && IsDeviceError(Code))) {
        fault = TDestinationFault::Unreachable;
    } else if (IsNotFound(Code) && FRoot.IsOpen() && !FRoot.IsAt(FPath)) {
        // Not a file that is missing: the destination itself was removed or moved away.
        fault = TDestinationFault::Gone;
    }
    return {Code, fault};
}

TDestError TLocalDestination::OpenFolder(std::string_view Relative, bool MayCreate, TFolderHandle& Folder)
{
    Folder.Close();
    if (!FRoot.IsOpen()) {
        return Classified(NotFoundError());
    }
    const TFolderHandle* parent = &FRoot;
    std::string level;
    bool any = false;
    for (std::size_t pos = Relative.find_first_not_of(kPathDelim); pos != std::string_view::npos;
         pos = Relative.find_first_not_of(kPathDelim, pos)) {
        const std::size_t end = std::min(Relative.find(kPathDelim, pos), Relative.size());
        level.assign(Relative.substr(pos, end - pos));
        pos = end;
        TFolderHandle next;
        TSysError error = next.OpenIn(*parent, level);
        if (IsNotFound(error) && MayCreate) {
            // Made, then opened without following a link: whatever took its place meanwhile is
            // refused, never entered.
            if (const TSysError making = parent->MakeFolder(level);
                making != 0 && !TFolderHandle::IsAlreadyThere(making)) {
                return Classified(making);
            }
            error = next.OpenIn(*parent, level);
        }
        if (error != 0) {
            return Classified(error);
        }
        Folder = std::move(next);
        parent = &Folder;
        any = true;
    }
    // No level: the destination folder itself.
    if (const TDestError error = Classified(any ? 0 : FRoot.Duplicate(Folder)); error.Failed()) {
        return error;
    }
    if (MayCreate) {
        // What the folder gives new files (a set-group-ID folder gives its group) is read once.
        FCopier.UseDestinationFolder(Folder);
    }
    return {};
}

TDestError TLocalDestination::List(const TFolderHandle& Folder, TFolderListing& Listing)
{
    return Classified(Listing.Read(Folder));
}

TDestError TLocalDestination::FactsOf(const TFolderHandle& Folder, const char* Name, TFileFacts& Facts,
                                      bool FollowLinks) const
{
    return Classified(Folder.FactsOf(Name, Facts, FollowLinks));
}

TDestError TLocalDestination::Copy(const TFolderHandle& SourceFolder, const char* SourceName,
                                   const TFolderHandle& Folder, bool Replace, bool* SourceGone, TVerifiedCopy* Verified)
{
    const TSysError error = FCopier.Copy(SourceFolder, SourceName, Folder, SourceName, Replace, SourceGone, Verified);
    // A source that went is no fault of the destination.
    if (error != 0 && SourceGone != nullptr && *SourceGone) {
        return {error, TDestinationFault::File};
    }
    TDestError classified = Classified(error);
    // sshfs says "input/output error" for a full share too: a share that still answers and has no
    // room for the file is full, not gone.
    if (classified.Fault == TDestinationFault::Unreachable && IsDeviceError(error)) {
        TFileFacts source;
        const long long free = FreeBytes();
        if (free >= 0 && SourceFolder.FactsOf(SourceName, source, true) == 0 && free < source.Size + kRoomToSpare) {
            classified.Fault = TDestinationFault::Full;
        }
    }
    return classified;
}

TDestError TLocalDestination::FinishVerified(TVerifiedCopy& Copy, bool Flushed)
{
    const TSysError error = FCopier.FinishVerified(Copy, Flushed);
    if (Copy.Mismatch) {
        return {error, TDestinationFault::File};
    }
    return Classified(error);
}

TDestError TLocalDestination::RemoveFile(const TFolderHandle& Folder, std::string_view Name)
{
    return Classified(Folder.RemoveFile(Name));
}

TDestError TLocalDestination::SetTimes(const TFolderHandle& Folder, const TFileFacts& Facts)
{
    return Classified(Folder.SetTimes(Facts));
}

TDestError TLocalDestination::ProveCopy(const TFolderHandle& SourceFolder, const char* Name,
                                        const TFolderHandle& Folder, TSha256Digest& Digest, bool& Same,
                                        bool& SourceFailed)
{
    if (!FBuffer) {
        FBuffer = std::make_unique<char[]>(kProofBuffer);
        FDigest = std::make_unique<TSha256>();
    }
    const TSysError error = CompareFilesIn(SourceFolder, Name, Folder, Name, FBuffer.get(), kProofBuffer, *FDigest,
                                           Digest, Same, SourceFailed);
    return SourceFailed ? TDestError{error, error == 0 ? TDestinationFault::None : TDestinationFault::File}
                        : Classified(error);
}

TDestError TLocalDestination::ReadManifest(const TFolderHandle& Day, std::string& Text)
{
    return Classified(ReadFileIn(Day, kManifestName.data(), Text));
}

TDestError TLocalDestination::WriteManifest(const TFolderHandle& Day, std::string_view Text)
{
    return Classified(ReplaceFileIn(Day, kManifestName.data(), kManifestTemporaryName, Text));
}

TDestError TLocalDestination::Flush()
{
    if (!FRoot.IsOpen()) {
        return {};
    }
    const TSysError error = FRoot.FlushFileSystem();
    // The copier's own flushes meanwhile may have met an error this one no longer sees.
    const TSysError earlier = FCopier.FinishWriteBack();
    return Classified(error != 0 ? error : earlier);
}

TDestError TLocalDestination::FlushCopies(const TFolderHandle& Folder, const std::vector<TVerifiedCopy*>& Copies)
{
    const TSysError error = Folder.FlushFileSystem();
    TFileCopier::FlushBatch(Copies);
    return Classified(error);
}

} // namespace quenby
