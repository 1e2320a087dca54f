// Copies one file so that no half-written file ever carries a destination name. The copy is
// written under no name or a hidden one, gets the source's times and permissions, and is given its
// name only when complete: a new copy is linked under its name, a copy that replaces an earlier one
// is renamed over it. On any failure the partial copy is removed and whatever was at the
// destination name stays as it was. No flush per file: the run flushes its file system once at the
// end (TFolderHandle::FlushFileSystem), and that flush decides whether the copies are on disk. On
// POSIX the copier also keeps what its copies that are not verified hold unwritten in the page
// cache under a few MiB meanwhile (write_back_posix.h), so that the last flush finds little left
// and a program forcing its own writes beside the run does not wait behind a whole run's data.
//
// On POSIX (file_copy_posix.cpp) a new copy is an unnamed file (O_TMPFILE) where the file system
// has them, and otherwise, like every replacement, a hidden file of the destination folder named
// by the caller's TTemporaryNamer; the copy gets the source's mode bits and, as root, its
// owner and group; a set-user-ID or set-group-ID bit is kept only along with its owner or group.
//
// A source that changed while it was copied, or was last written less than two seconds before,
// gives a copy dated two seconds before the source: a recording still being written could
// otherwise grow within the same two-second step of the copy decision and never be copied whole.
// A copy that holds fewer bytes than its source had when the copy began (a source cut meanwhile,
// a share that stopped sending) is never named: kSourceChangedError, and the earlier copy stays.
//
// Where the destination is a network file system, a copy's times are read back once it has its
// name (some keep a time set on an open file only until the rename) and set again by name; a time
// that still did not stick is kTimesNotKeptError, the copy kept.
//
// A verified copy passes the source's bytes through SHA-256 on their way and is left without its
// name; once the copies of a batch are forced to disk together (TFolderHandle::FlushFileSystem),
// each one's cached pages are dropped and it is read back from the disk, and only one that reads
// back the same gets its name. One that differs is removed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_facts.h"
#include "folder_handle.h"
#include "sha256.h"

namespace quenby {

// The moment of a run's last sign of progress, in nanoseconds of the steady clock: the copier moves
// it forward as the bytes of a copy move, so that a copy of a large file is never taken for a hang.
using TProgressClock = std::atomic<std::int64_t>;
// Moves Clock to now (any thread).
void MarkProgress(TProgressClock& Clock);

// Room for a temporary name with its NUL.
inline constexpr std::size_t kTemporaryNameSize = 40;
// Fills Name with the hidden name of the next copy under way: the caller's rule, so that the caller
// also knows what a killed run may have left in a destination folder.
using TTemporaryNamer = void (*)(char (&Name)[kTemporaryNameSize]);

// What the copier keeps of a copy between its data and its name: the copier's own, never the
// caller's to change.
struct TPendingCopy {
    std::intptr_t File = -1; // the system's handle of the copy
    std::intptr_t Dir = -1;  // of its folder (on POSIX), which stays open until the copy is finished
    bool Named = false;      // a hidden temporary file, not an unnamed one
    char TemporaryName[kTemporaryNameSize] = "";
    std::string DestinationName;
    long long Size = 0;
    std::int64_t LastAccessNs = 0; // the times it was given, checked after its naming where asked
    std::int64_t LastWriteNs = 0;
};

// A verified copy between its data and its name. It owns its file: one dropped unfinished is
// removed, and an earlier copy at the name stays as it was.
class TVerifiedCopy {
public:
    TVerifiedCopy() = default;
    ~TVerifiedCopy() { Discard(); }
    TVerifiedCopy(const TVerifiedCopy&) = delete;
    TVerifiedCopy& operator=(const TVerifiedCopy&) = delete;

    bool Pending() const { return State.File != -1; }
    long long Size() const { return State.Size; }
    void Discard();

    // Set by the caller before Copy: false for a copy that only waits for its batch's flush and
    // then its name (no digest, no read-back).
    bool ReadBack = true;
    TSha256Digest Digest{};   // of the bytes read from the source
    bool Mismatch = false;    // it read back different
    TSysError FlushError = 0; // of its batch's flush (FlushBatch), where it failed
    TPendingCopy State;
};

class TFileCopier {
public:
    explicit TFileCopier(TTemporaryNamer NextName);
    ~TFileCopier();
    TFileCopier(TFileCopier&&) noexcept;
    TFileCopier& operator=(TFileCopier&&) noexcept;
    TFileCopier(const TFileCopier&) = delete;
    TFileCopier& operator=(const TFileCopier&) = delete;

    // Copies SourceName of the folder SourceDir to DestinationName of DestinationDir (single
    // entries, NUL-terminated). Replace says that a file was there at the decision; one found there
    // anyway is replaced too. Returns 0, or the error of the failure; SourceGone tells that the
    // failure was a source no longer there. The steps, in order: open the source and take its
    // facts, write the data into the unnamed or hidden file, give it the source's permissions and
    // times, then name it; a check of the written data belongs right before the naming.
    // With Verified, a copy that succeeds is left in it, pending, without its name.
    TSysError Copy(const TFolderHandle& SourceDir, const char* SourceName, const TFolderHandle& DestinationDir,
                   const char* DestinationName, bool Replace, bool* SourceGone = nullptr,
                   TVerifiedCopy* Verified = nullptr);

    // After the pending copies' file system was flushed: drops a copy's cached pages and asks for
    // them from the disk ahead of the read.
    static void StartReadBack(TVerifiedCopy& Copy);

    // Whether a copy's own flush comes before its name (Windows: no user may flush a whole file
    // system), so that a run's copies are best named in batches whose files are flushed together.
    static bool FlushesEachCopy();
    // Forces the pending copies' data to the disk, several at a time; each one's failure is its
    // FlushError. Nothing to do where the file system is flushed whole (FlushFileSystem).
    static void FlushBatch(const std::vector<TVerifiedCopy*>& Copies);
    // Reads a pending copy back (forced to disk first unless Flushed) and gives it its name when it
    // reads back the same (one without ReadBack is only named). Returns 0, or the error; an I/O
    // error with Mismatch for one that differs.
    TSysError FinishVerified(TVerifiedCopy& Copy, bool Flushed);

    // The copies of the next calls go into Folder: what it gives new files (a set-group-ID folder
    // gives its group) is read once here.
    void UseDestinationFolder(const TFolderHandle& Folder);

    // After the run's last flush: the first error of the copier's own flushes meanwhile (0 for
    // none, and always on Windows), for the caller to report with its flush's. A flush of the
    // copier's still under way is waited for a few seconds at most.
    TSysError FinishWriteBack();
    // Ends the copier's own flushing without waiting for a flush under way (a destination that
    // went away); the destructor does it too.
    void AbandonWriteBack();

    // The clock moved forward as data moves; none by default.
    void WatchProgress(TProgressClock* Clock);

private:
#ifdef _WIN32
    TSysError NameFlushed(TVerifiedCopy& Copy);
#endif
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace quenby
