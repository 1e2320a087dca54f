// The destination on a mounted file system, local or a network share: every level below the
// destination folder the user chose is opened (and made) relative to its parent without following a
// symbolic link, so no link in the destination can send copies, folders or folder times anywhere
// else. The destination folder itself may be a link. Only its last level is ever made: a destination
// whose parent is missing (a disk that is not mounted) is no place for a backup. The folder and the
// folders above it are held under the run's lock (TTreeLock) while it is open for writing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "destination.h"
#include "file_copy.h"
#include "folder_handle.h"
#include "tree_lock.h"

namespace quenby {

class TLocalDestination : public TDestination {
public:
    TLocalDestination();

    TOpen Open(const std::string& Folder, bool MayWrite) override;
    void Close() override
    {
        FCopier.AbandonWriteBack();
        FLock.Release();
        FRoot.Close();
    }
    bool IsOpen() const override { return FRoot.IsOpen(); }
    TDestError Reopen() override;
    bool IsAtItsPath() const override;
    long long FreeBytes() const override;
    void WatchProgress(TProgressClock* Clock) override;
    TSysError OpenError() const override { return FError; }
    const std::string& Parent() const override { return FParent; }

    TDestError OpenFolder(std::string_view Relative, bool MayCreate, TFolderHandle& Folder) override;
    TDestError List(const TFolderHandle& Folder, TFolderListing& Listing) override;
    TDestError FactsOf(const TFolderHandle& Folder, const char* Name, TFileFacts& Facts,
                       bool FollowLinks) const override;
    TDestError Copy(const TFolderHandle& SourceFolder, const char* SourceName, const TFolderHandle& Folder,
                    bool Replace, bool* SourceGone, TVerifiedCopy* Verified) override;
    void StartReadBack(TVerifiedCopy& Copy) override { TFileCopier::StartReadBack(Copy); }
    TDestError FinishVerified(TVerifiedCopy& Copy, bool Flushed) override;
    TDestError ProveCopy(const TFolderHandle& SourceFolder, const char* Name, const TFolderHandle& Folder,
                         TSha256Digest& Digest, bool& Same, bool& SourceFailed) override;
    TDestError RemoveFile(const TFolderHandle& Folder, std::string_view Name) override;
    TDestError SetTimes(const TFolderHandle& Folder, const TFileFacts& Facts) override;
    TDestError ReadManifest(const TFolderHandle& Day, std::string& Text) override;
    TDestError WriteManifest(const TFolderHandle& Day, std::string_view Text) override;
    TDestError Flush() override;
    TDestError FlushCopies(const TFolderHandle& Folder, const std::vector<TVerifiedCopy*>& Copies) override;
    bool FlushesEachCopy() const override { return TFileCopier::FlushesEachCopy(); }

private:
    // The error with what it says of the destination as a whole; a call that returns is progress.
    TDestError Classified(TSysError Code) const;

    TFolderHandle FRoot;
    std::string FPath;
    bool FLocked = false;
    TTreeLock FLock;
    TSysError FError = 0;
    std::string FParent;
    bool FNetwork = false; // on a network file system, where a device error means the server went away
    TFileCopier FCopier;
    TProgressClock* FProgress = nullptr;
    std::unique_ptr<char[]> FBuffer; // for proving copies, made with the first
    std::unique_ptr<TSha256> FDigest;
};

} // namespace quenby
