#include "file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "posix_calls.h"
#include "unique_fd.h"
#include "write_back_posix.h"

namespace quenby {

namespace {

// Small enough that a slow destination shows its progress every few seconds at most.
constexpr std::size_t kKernelChunk = std::size_t{16} << 20;
constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
constexpr int kNameAttempts = 100;

bool KernelCannotCopy(int error)
{
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

// What open(O_TMPFILE) gives where the file system or the kernel has no unnamed files.
bool UnnamedFilesRefused(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// An unnamed file is given a name through its /proc path: by descriptor alone it takes a privilege.
bool ProcFdAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// The process's umask, read without changing it (umask(2) can only set it); -1 where /proc does
// not say.
int ProcessUmask()
{
    char status[4096];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const ssize_t length = ::read(fd, status, sizeof status - 1);
    ::close(fd);
    if (length <= 0) {
        return -1;
    }
    status[length] = '\0';
    const char* line = std::strstr(status, "\nUmask:\t");
    return line == nullptr ? -1 : static_cast<int>(std::strtol(line + 8, nullptr, 8));
}

// The copy decision compares last-write times in two-second steps.
constexpr time_t kTimeStep = 2;

// The file was written to after `before` was taken, or so recently that its writer may still add
// to it within the same step: the copy may not hold what a later source with an equal time holds.
bool MayStillChange(int fd, const struct stat& before)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_size != before.st_size || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        return true;
    }
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    const time_t age = clock.tv_sec - before.st_mtim.tv_sec;
    return age < kTimeStep && age > -kTimeStep;
}

} // namespace

struct TFileCopier::TState {
    TSysError Copy(int SourceDirFd, const char* SourceName, int DestinationDirFd, const char* DestinationName,
                   bool Replace, bool* SourceGone, TVerifiedCopy* Verified);
    int CopyData(int From, int To, long long ExpectedSize, long long& Copied);
    int CopyDataByReading(int From, int To, long long& Copied);
    // After a copy got its name on a network file system: its last-write time is still the one it
    // was given, set again by name where the rename lost it.
    int KeepTimes(int DirFd, const char* Name, std::int64_t LastAccessNs, std::int64_t LastWriteNs) const;
    int CopyDataHashing(int From, int To, long long ExpectedSize, long long& Copied);
    int GiveName(int Target, bool Named, char (&TempName)[40], int DirFd, const char* DestinationName);
    char* Buffer();
    TWriteBack* WriteBack();
    int OpenNamedTemporary(int DirFd, char (&Name)[40], mode_t Mode, int Access, int& Fd);
    mode_t ModeOfCopy(int Target, const struct stat& Source) const;

    std::unique_ptr<char[]> FBuffer;        // for file systems the kernel cannot copy between
    std::unique_ptr<TSha256> FDigest;       // made with the first verified copy
    TTemporaryNamer FNextName = nullptr;    // a clash with another program's name is retried
    bool FUnnamedFiles = ProcFdAvailable(); // O_TMPFILE works here, as far as is known
    bool FCarryOwner = ::geteuid() == 0;    // running as root: copies get their source's owner
    int FUmask = ProcessUmask();            // the permission bits a new file loses; -1 when unknown
    uid_t FUser = ::geteuid();              // who new files belong to
    gid_t FGroup = ::getegid();
    bool FFolderGivesGroup = false;
    bool FCheckTimes = false; // the destination folder is on a network file system
    TProgressClock* FProgress = nullptr;
    std::unique_ptr<TWriteBack> FWriteBack; // started with the first copy that is not verified
    bool FWriteBackRefused = false;         // no thread could be started: the last flush does it all

    void Moved() const
    {
        if (FProgress != nullptr) {
            MarkProgress(*FProgress);
        }
    }
};

TFileCopier::TFileCopier(TTemporaryNamer NextName) : FState(std::make_unique<TState>())
{
    FState->FNextName = NextName;
}
TFileCopier::~TFileCopier() = default;
TFileCopier::TFileCopier(TFileCopier&&) noexcept = default;
TFileCopier& TFileCopier::operator=(TFileCopier&&) noexcept = default;

TSysError TFileCopier::Copy(const TFolderHandle& SourceDir, const char* SourceName, const TFolderHandle& DestinationDir,
                            const char* DestinationName, bool Replace, bool* SourceGone, TVerifiedCopy* Verified)
{
    return FState->Copy(static_cast<int>(SourceDir.Native()), SourceName, static_cast<int>(DestinationDir.Native()),
                        DestinationName, Replace, SourceGone, Verified);
}

TWriteBack* TFileCopier::TState::WriteBack()
{
    if (!FWriteBack && !FWriteBackRefused) {
        try {
            FWriteBack = std::make_unique<TWriteBack>();
        } catch (const std::system_error&) {
            FWriteBackRefused = true;
        }
    }
    return FWriteBack.get();
}

TSysError TFileCopier::FinishWriteBack()
{
    if (!FState || !FState->FWriteBack) {
        return 0;
    }
    const TSysError error = FState->FWriteBack->Finish();
    FState->FWriteBack.reset();
    return error;
}

void TFileCopier::AbandonWriteBack()
{
    if (FState) {
        FState->FWriteBack.reset();
    }
}

void TFileCopier::WatchProgress(TProgressClock* Clock)
{
    FState->FProgress = Clock;
}

void TFileCopier::UseDestinationFolder(const TFolderHandle& Folder)
{
    struct stat facts {};
    FState->FFolderGivesGroup =
        Folder.IsOpen() && ::fstat(static_cast<int>(Folder.Native()), &facts) == 0 && (facts.st_mode & S_ISGID) != 0;
    FState->FCheckTimes = Folder.IsOpen() && Folder.OnNetworkFileSystem();
}

mode_t TFileCopier::TState::ModeOfCopy(int Target, const struct stat& Source) const
{
    // As root the copy gets its source's owner and group, as cp -a and rsync -a give it; a file
    // that was private to its owner stays private to that owner. Where the file system cannot
    // keep them, the copy is root's with the source's mode, which is no less private.
    // A copy made by root is root's, with the group of root or of a set-group-ID folder: where that
    // is already the source's owner and group, the call is spared.
    if (FCarryOwner && (Source.st_uid != FUser || Source.st_gid != FGroup || FFolderGivesGroup)) {
        [[maybe_unused]] const int ignored = ::fchown(Target, Source.st_uid, Source.st_gid);
    }
    mode_t mode = Source.st_mode & 07777;
    // A set-user-ID or set-group-ID bit is kept only where its owner or group came along:
    // otherwise a backup run by root would turn a user's program into root's.
    if ((mode & (S_ISUID | S_ISGID)) != 0) {
        struct stat copy {};
        const bool known = ::fstat(Target, &copy) == 0;
        if (!known || copy.st_uid != Source.st_uid) {
            mode &= ~S_ISUID;
        }
        if (!known || copy.st_gid != Source.st_gid) {
            mode &= ~S_ISGID;
        }
    }
    return mode;
}

int TFileCopier::TState::OpenNamedTemporary(int DirFd, char (&Name)[40], mode_t Mode, int Access, int& Fd)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        FNextName(Name);
        Fd = ::openat(DirFd, Name, Access | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, Mode);
        if (Fd >= 0) {
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

TSysError TFileCopier::TState::Copy(int SourceDirFd, const char* SourceName, int DestinationDirFd,
                                    const char* DestinationName, bool Replace, bool* SourceGone,
                                    TVerifiedCopy* Verified)
{
    if (SourceGone != nullptr) {
        *SourceGone = false;
    }
    // A verified copy is forced to disk with its batch before it is read back.
    TWriteBack* const writeBack = Verified == nullptr ? WriteBack() : nullptr;
    if (writeBack != nullptr) {
        writeBack->WaitForRoom();
    }
    // Non-blocking: a FIFO put in place since the listing must not hang the run.
    TUniqueFd source(::openat(SourceDirFd, SourceName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!source.IsOpen()) {
        if (SourceGone != nullptr) {
            *SourceGone = errno == ENOENT;
        }
        return errno;
    }
    // The times are taken before the data: a file still being written is then older here than at
    // the source, and the next run copies it again instead of taking the copy for newer.
    struct stat facts {};
    if (::fstat(source.Get(), &facts) != 0) {
        return errno;
    }
    if (!S_ISREG(facts.st_mode)) {
        return S_ISDIR(facts.st_mode) ? EISDIR : EINVAL;
    }

    // Made with the source's permission bits, so that most copies need no chmod afterwards; the
    // descriptor can write whatever they say. No one else can open an unnamed file, and a hidden
    // temporary file is no more open to others than its source.
    const mode_t created = facts.st_mode & 0777;
    // A verified copy is read back through the descriptor that wrote it.
    const int access = Verified != nullptr ? O_RDWR : O_WRONLY;
    TUniqueFd target;
    char tempName[40] = "";
    if (!Replace && FUnnamedFiles) {
        target.Reset(::openat(DestinationDirFd, ".", O_TMPFILE | access | O_CLOEXEC, created));
        if (!target.IsOpen()) {
            if (!UnnamedFilesRefused(errno)) {
                return errno;
            }
            FUnnamedFiles = false;
        }
    }
    const bool named = !target.IsOpen();
    if (named) {
        int fd = -1;
        if (const int error = OpenNamedTemporary(DestinationDirFd, tempName, created, access, fd); error != 0) {
            return error;
        }
        target.Reset(fd);
    }

    long long copied = 0;
    int error = Verified != nullptr ? CopyDataHashing(source.Get(), target.Get(), facts.st_size, copied)
                                    : CopyData(source.Get(), target.Get(), facts.st_size, copied);
    // Fewer bytes than the source had when the copy began: cut meanwhile, or a share that stopped
    // sending (sshfs can say "end of file" then). Such a copy is never named.
    if (error == 0) {
        struct stat now {};
        if (copied < facts.st_size || (::fstat(source.Get(), &now) == 0 && now.st_size < facts.st_size)) {
            error = kSourceChangedError;
        }
    }
    if (error == 0) {
        const mode_t wanted = ModeOfCopy(target.Get(), facts);
        if ((FUmask < 0 || wanted != (created & ~static_cast<mode_t>(FUmask))) && ::fchmod(target.Get(), wanted) != 0) {
            error = errno;
        }
    }
    timespec times[2] = {facts.st_atim, facts.st_mtim};
    // Such a copy is dated one step before its source, so the next run copies the source again.
    if (error == 0 && MayStillChange(source.Get(), facts)) {
        times[1].tv_sec -= kTimeStep;
    }
    if (error == 0 && ::futimens(target.Get(), times) != 0) {
        error = errno;
    }
    source.Reset();

    if (error == 0 && Verified != nullptr) {
        // Named once it has been read back.
        Verified->Discard();
        Verified->Digest = FDigest->Final();
        Verified->Mismatch = false;
        Verified->State.File = target.Release();
        Verified->State.Dir = DestinationDirFd;
        Verified->State.Named = named;
        std::memcpy(Verified->State.TemporaryName, tempName, sizeof tempName);
        Verified->State.DestinationName.assign(DestinationName);
        Verified->State.Size = copied;
        Verified->State.LastAccessNs = NsOf(times[0]);
        Verified->State.LastWriteNs = NsOf(times[1]);
        return 0;
    }
    if (named) {
        // A network file system may report a failed write only here.
        if (target.Close() != 0 && error == 0) {
            error = errno;
        }
        if (error != 0) {
            ::unlinkat(DestinationDirFd, tempName, 0);
            return error;
        }
        error = GiveName(-1, true, tempName, DestinationDirFd, DestinationName);
    } else if (error != 0) {
        return error; // the unnamed file goes with its descriptor
    } else {
        error = GiveName(target.Get(), false, tempName, DestinationDirFd, DestinationName);
    }
    if (error == 0 && FCheckTimes) {
        error = KeepTimes(DestinationDirFd, DestinationName, NsOf(times[0]), NsOf(times[1]));
    }
    if (error == 0 && writeBack != nullptr) {
        writeBack->Copied(DestinationDirFd, copied);
    }
    return error;
}

int TFileCopier::TState::KeepTimes(int DirFd, const char* Name, std::int64_t LastAccessNs,
                                   std::int64_t LastWriteNs) const
{
    // Compared in whole seconds: some file systems (sshfs) keep no finer times, and the copy
    // decision looks at two-second steps.
    const timespec wanted[2] = {TimeOfNs(LastAccessNs), TimeOfNs(LastWriteNs)};
    struct stat facts {};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::fstatat(DirFd, Name, &facts, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno;
        }
        if (facts.st_mtim.tv_sec == wanted[1].tv_sec) {
            return 0;
        }
        // smbnetfs, for one, keeps a time set by name after the copy was closed and renamed.
        if (attempt == 0 && ::utimensat(DirFd, Name, wanted, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno;
        }
    }
    return kTimesNotKeptError;
}

int TFileCopier::TState::GiveName(int Target, bool Named, char (&TempName)[40], int DirFd, const char* DestinationName)
{
    if (Named) {
        if (::renameat(DirFd, TempName, DirFd, DestinationName) != 0) {
            const int error = errno;
            ::unlinkat(DirFd, TempName, 0);
            return error;
        }
        return 0;
    }
    char procPath[40];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", Target);
    if (::linkat(AT_FDCWD, procPath, DirFd, DestinationName, AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno != EEXIST) {
        return errno;
    }
    // Something took the name since the decision: replaced, as an earlier copy is.
    for (int attempt = 0;; ++attempt) {
        if (attempt == kNameAttempts) {
            return EEXIST;
        }
        FNextName(TempName);
        if (::linkat(AT_FDCWD, procPath, DirFd, TempName, AT_SYMLINK_FOLLOW) == 0) {
            break;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    if (::renameat(DirFd, TempName, DirFd, DestinationName) != 0) {
        const int error = errno;
        ::unlinkat(DirFd, TempName, 0);
        return error;
    }
    return 0;
}

void TVerifiedCopy::Discard()
{
    if (State.File == -1) {
        return;
    }
    ::close(static_cast<int>(State.File));
    State.File = -1;
    if (State.Named) {
        ::unlinkat(static_cast<int>(State.Dir), State.TemporaryName, 0);
    }
}

bool TFileCopier::FlushesEachCopy()
{
    return false; // the run flushes its file system once (syncfs)
}

void TFileCopier::FlushBatch(const std::vector<TVerifiedCopy*>& /*Copies*/) {}

void TFileCopier::StartReadBack(TVerifiedCopy& Copy)
{
    // Pages still dirty are not dropped; those of a copy forced to disk are, and the read that
    // follows comes from the device. The kernel starts it now, while earlier copies are hashed.
    const int fd = static_cast<int>(Copy.State.File);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
}

TSysError TFileCopier::FinishVerified(TVerifiedCopy& Copy, bool Flushed)
{
    if (!Copy.Pending()) {
        return EBADF;
    }
    const int fd = static_cast<int>(Copy.State.File);
    const int dir = static_cast<int>(Copy.State.Dir);
    if (!Flushed) {
        if (::fdatasync(fd) != 0) {
            const int error = errno;
            Copy.Discard();
            return error;
        }
        StartReadBack(Copy);
    }
    TState& state = *FState;
    if (!state.FDigest) {
        state.FDigest = std::make_unique<TSha256>();
    }
    state.FDigest->Reset();
    char* const buffer = state.Buffer();
    long long offset = 0;
    for (;;) {
        const ssize_t count = ::pread(fd, buffer, kBufferSize, offset);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            Copy.Discard();
            return error;
        }
        state.FDigest->Update(buffer, static_cast<std::size_t>(count));
        offset += count;
        state.Moved();
    }
    if (offset != Copy.State.Size || state.FDigest->Final() != Copy.Digest) {
        Copy.Mismatch = true;
        Copy.Discard();
        return EIO;
    }
    if (Copy.State.Named) {
        // A network file system may report a failed write only here.
        const int closed = ::close(fd);
        const int error = closed != 0 ? errno : 0;
        Copy.State.File = -1;
        if (error != 0) {
            ::unlinkat(dir, Copy.State.TemporaryName, 0);
            return error;
        }
        const int named = state.GiveName(-1, true, Copy.State.TemporaryName, dir, Copy.State.DestinationName.c_str());
        return named == 0 && state.FCheckTimes ? state.KeepTimes(dir, Copy.State.DestinationName.c_str(),
                                                                 Copy.State.LastAccessNs, Copy.State.LastWriteNs)
                                               : named;
    }
    const int error = state.GiveName(fd, false, Copy.State.TemporaryName, dir, Copy.State.DestinationName.c_str());
    Copy.Discard();
    return error == 0 && state.FCheckTimes ? state.KeepTimes(dir, Copy.State.DestinationName.c_str(),
                                                             Copy.State.LastAccessNs, Copy.State.LastWriteNs)
                                           : error;
}

int TFileCopier::TState::CopyData(int From, int To, long long ExpectedSize, long long& Copied)
{
    // Up to the size seen with the times: what is appended later carries a later time at the
    // source and is copied by the next run.
    Copied = 0;
    while (Copied < ExpectedSize) {
        const ssize_t count = ::copy_file_range(From, nullptr, To, nullptr, kKernelChunk, 0);
        if (count > 0) {
            Copied += count;
            Moved();
            continue;
        }
        if (count == 0) {
            // Some file systems report no data where there is some; reading settles it.
            return CopyDataByReading(From, To, Copied);
        }
        if (errno == EINTR) {
            continue;
        }
        // Both ways go on from the files' current offsets.
        return KernelCannotCopy(errno) ? CopyDataByReading(From, To, Copied) : errno;
    }
    return 0;
}

char* TFileCopier::TState::Buffer()
{
    if (!FBuffer) {
        FBuffer = std::make_unique<char[]>(kBufferSize);
    }
    return FBuffer.get();
}

int TFileCopier::TState::CopyDataHashing(int From, int To, long long ExpectedSize, long long& Copied)
{
    // Through a buffer, so that the digest is of the very bytes that were written.
    if (!FDigest) {
        FDigest = std::make_unique<TSha256>();
    }
    FDigest->Reset();
    char* const buffer = Buffer();
    Copied = 0;
    while (Copied < ExpectedSize) {
        const ssize_t count = ::read(From, buffer, kBufferSize);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        FDigest->Update(buffer, static_cast<std::size_t>(count));
        if (const int error = WriteAll(To, buffer, static_cast<std::size_t>(count)); error != 0) {
            return error;
        }
        Copied += count;
        Moved();
    }
    return 0;
}

int TFileCopier::TState::CopyDataByReading(int From, int To, long long& Copied)
{
    char* const buffer = Buffer();
    for (;;) {
        const ssize_t count = ::read(From, buffer, kBufferSize);
        if (count == 0) {
            return 0;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (const int error = WriteAll(To, buffer, static_cast<std::size_t>(count)); error != 0) {
            return error;
        }
        Copied += count;
        Moved();
    }
}

} // namespace quenby
