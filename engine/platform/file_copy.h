// Copies one file so that no half-written file ever carries a destination name. A new copy is
// written into an unnamed file (O_TMPFILE) and linked under its name only when complete; a copy
// that replaces an earlier one, or goes where the file system refuses unnamed files, is written
// into a hidden ".quenby-<pid>-<n>.tmp" file and renamed over the name. Either way the copy gets
// the source's mode bits and last-access and last-write times first, and as root its owner and
// group; a set-user-ID or set-group-ID bit is kept only along with its owner or group. On any failure the partial
// copy is removed and whatever was at the destination name stays as it was. No fsync per file: the
// run flushes its file system once at the end.
// A source that changed while it was copied, or was last written less than two seconds before,
// gives a copy dated two seconds before the source: a recording still being written could
// otherwise grow within the same two-second step of the copy decision and never be copied whole.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>

namespace quenby {

class TFileCopier {
public:
    TFileCopier();

    // Copies SourceName (relative to the folder SourceDirFd) to DestinationName in the folder
    // DestinationDirFd. Replace says that a file was there at the decision; one found there anyway
    // is replaced too. Returns 0, or the errno of the failure; SourceGone tells that the failure
    // was a source no longer there.
    int Copy(int SourceDirFd, const char* SourceName, int DestinationDirFd, const char* DestinationName, bool Replace,
             bool* SourceGone = nullptr);

    // The destination folder gives new files its own group (it is set-group-ID).
    void SetFolderGivesGroup(bool GivesGroup) { FFolderGivesGroup = GivesGroup; }
    bool FolderGivesGroup() const { return FFolderGivesGroup; }

private:
    int CopyData(int From, int To, long long ExpectedSize);
    int CopyDataByReading(int From, int To);
    int OpenNamedTemporary(int DirFd, char (&Name)[40], mode_t Mode, int& Fd);
    mode_t ModeOfCopy(int Target, const struct stat& Source) const;

    std::unique_ptr<char[]> FBuffer; // for file systems the kernel cannot copy between
    unsigned FProcess = 0;           // part of the temporary names
    bool FUnnamedFiles = true;       // O_TMPFILE works here, as far as is known
    bool FCarryOwner = false;        // running as root: copies get their source's owner
    int FUmask = -1;                 // the permission bits a new file loses; -1 when unknown
    uid_t FUser = 0;                 // who new files belong to
    gid_t FGroup = 0;
    bool FFolderGivesGroup = false;
};

} // namespace quenby
