#include "log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix_calls.h"
#include "unique_fd.h"

namespace quenby {

namespace {

// Never through a link; a FIFO nobody reads must not hold the run for ever.
constexpr int kWriteFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Another run that makes the log at the same moment wins after a few rounds at most.
constexpr int kAttempts = 8;

bool IsDevice(const struct stat& facts)
{
    return S_ISFIFO(facts.st_mode) || S_ISCHR(facts.st_mode);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the log's name from what has it (at), unless it is another run's log, which keeps its name
// while that run holds its lock (then left locked in earlier), a folder, a socket or a block device.
TSysError FreeName(const std::string& path, const struct stat& at, TUniqueFd& earlier)
{
    if (S_ISDIR(at.st_mode)) {
        return EISDIR;
    }
    if (S_ISREG(at.st_mode)) {
        earlier.Reset(OpenPath(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (earlier.IsOpen() && ::flock(earlier.Get(), LOCK_EX | LOCK_NB) != 0 &&
            (errno == EWOULDBLOCK || errno == EAGAIN)) {
            return errno;
        }
    } else if (!S_ISLNK(at.st_mode)) {
        return ENXIO;
    }
    // Its bytes are never written: a hard link may share them with a recording.
    return UnlinkPath(path) == 0 || errno == ENOENT ? 0 : errno;
}

} // namespace

TLogFile::~TLogFile()
{
    Close();
}

void TLogFile::Close()
{
    if (FNative >= 0) {
        ::close(static_cast<int>(FNative));
    }
    FNative = -1;
    FStandardOutput = false;
    FRegularFile = false;
    FThroughLink = false;
    FPath.clear();
}

bool TLogFile::IsOpen() const
{
    return FStandardOutput || FNative >= 0;
}

TSysError TLogFile::Open(const std::string& Path)
{
    Close();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        struct stat at {};
        struct stat target {};
        const bool there = StatPath(Path, at, false) == 0;
        if (!there && errno != ENOENT) {
            return errno;
        }
        const bool link = there && S_ISLNK(at.st_mode);
        TUniqueFd fd;
        if (there && (IsDevice(at) || (link && StatPath(Path, target) == 0 && IsDevice(target)))) {
            fd.Reset(OpenPath(Path, kWriteFlags | (link ? 0 : O_NOFOLLOW)));
            if (!fd.IsOpen() || ::fstat(fd.Get(), &target) != 0) {
                return errno;
            }
            if (!IsDevice(target)) {
                continue; // something else took its place meanwhile
            }
        } else {
            TUniqueFd earlier; // locked until the new log is
            if (const TSysError error = there ? FreeName(Path, at, earlier) : 0; error != 0) {
                return error;
            }
            fd.Reset(OpenPath(Path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
            if (!fd.IsOpen() && errno == EEXIST) {
                continue; // another run made it first
            }
            if (!fd.IsOpen() || ::fstat(fd.Get(), &target) != 0) {
                return errno;
            }
        }
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            return errno;
        }
        // Taken away before its lock was held: another run is making the same log.
        if (!IsDevice(target) && (StatPath(Path, at, false) != 0 || !SameFile(at, target))) {
            return EWOULDBLOCK;
        }
        FRegularFile = !IsDevice(target);
        FThroughLink = link && !FRegularFile;
        FVolume = target.st_dev;
        FFile = target.st_ino;
        FNative = fd.Release();
        FPath = Path;
        return 0;
    }
    return EWOULDBLOCK;
}

void TLogFile::OpenStandardOutput()
{
    Close();
    FStandardOutput = true;
}

TSysError TLogFile::Append(std::string_view Data)
{
    if (FStandardOutput) {
        return WriteAll(STDOUT_FILENO, Data.data(), Data.size());
    }
    TUniqueFd fd(OpenPath(FPath, kWriteFlags | O_APPEND | (FThroughLink ? 0 : O_NOFOLLOW)));
    struct stat facts {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &facts) != 0) {
        return errno;
    }
    if (facts.st_dev != FVolume || facts.st_ino != FFile) {
        return EEXIST;
    }
    if (!FRegularFile) {
        // A FIFO that is read is written to as usual, waiting for its reader.
        ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    }
    const int error = WriteAll(fd.Get(), Data.data(), Data.size());
    const int closed = fd.Close() == 0 ? 0 : errno;
    return error != 0 ? error : closed;
}

} // namespace quenby
