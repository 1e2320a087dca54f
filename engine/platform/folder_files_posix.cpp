#include "folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "posix_calls.h"
#include "unique_fd.h"

namespace quenby {

TSysError ReadFileIn(const TFolderHandle& Folder, const char* Name, std::string& Text)
{
    const int dirFd = static_cast<int>(Folder.Native());
    Text.clear();
    // Non-blocking: a FIFO at the name must not hang the run.
    TUniqueFd file(::openat(dirFd, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        return errno;
    }
    struct stat facts {};
    if (::fstat(file.Get(), &facts) != 0) {
        return errno;
    }
    if (!S_ISREG(facts.st_mode)) {
        return EINVAL;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count == 0) {
            return 0;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        Text.append(buffer, static_cast<std::size_t>(count));
    }
}

TSysError HashFileIn(const TFolderHandle& Folder, const char* Name, char* Buffer, std::size_t BufferSize,
                     TSha256& Digest, TSha256Digest& Result, long long& Bytes)
{
    const int folder = static_cast<int>(Folder.Native());
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folder, Name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        fd = ::openat(folder, Name, flags); // O_NOATIME is for the file's owner only
    }
    TUniqueFd file(fd);
    if (!file.IsOpen()) {
        return errno;
    }
    struct stat facts {};
    if (::fstat(file.Get(), &facts) != 0) {
        return errno;
    }
    if (!S_ISREG(facts.st_mode)) {
        return EINVAL;
    }
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Digest.Reset();
    for (;;) {
        const ssize_t count = ::read(file.Get(), Buffer, BufferSize);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        Digest.Update(Buffer, static_cast<std::size_t>(count));
        Bytes += count;
    }
    Result = Digest.Final();
    return 0;
}

namespace {

// Fills Buffer from fd as far as it goes; the number of bytes, or -1 with errno.
ssize_t ReadFull(int fd, char* Buffer, std::size_t Size)
{
    std::size_t got = 0;
    while (got < Size) {
        const ssize_t count = ::read(fd, Buffer + got, Size - got);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        got += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(got);
}

// A regular file of Folder opened for reading without blocking on a FIFO; -1 with errno.
int OpenRegular(int Folder, const char* Name, int Extra)
{
    TUniqueFd file(::openat(Folder, Name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | Extra));
    if (!file.IsOpen()) {
        return -1;
    }
    struct stat facts {};
    if (::fstat(file.Get(), &facts) != 0) {
        return -1;
    }
    if (!S_ISREG(facts.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    return file.Release();
}

} // namespace

TSysError CompareFilesIn(const TFolderHandle& SourceFolder, const char* SourceName, const TFolderHandle& CopyFolder,
                         const char* CopyName, char* Buffer, std::size_t BufferSize, TSha256& Digest,
                         TSha256Digest& Result, bool& Same, bool& SourceFailed)
{
    Same = false;
    SourceFailed = true;
    TUniqueFd source(OpenRegular(static_cast<int>(SourceFolder.Native()), SourceName, 0));
    if (!source.IsOpen()) {
        return errno;
    }
    SourceFailed = false;
    TUniqueFd copy(OpenRegular(static_cast<int>(CopyFolder.Native()), CopyName, O_NOFOLLOW));
    if (!copy.IsOpen()) {
        return errno;
    }
    struct stat sourceFacts {};
    struct stat copyFacts {};
    if (::fstat(source.Get(), &sourceFacts) != 0 || ::fstat(copy.Get(), &copyFacts) != 0) {
        return errno;
    }
    if (sourceFacts.st_size != copyFacts.st_size) {
        return 0;
    }
    // Pages still dirty stay; clean ones go, and the copy is read as the disk holds it.
    ::posix_fadvise(copy.Get(), 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(copy.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(source.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::size_t half = BufferSize / 2;
    char* const fromSource = Buffer;
    char* const fromCopy = Buffer + half;
    Digest.Reset();
    for (;;) {
        const ssize_t got = ReadFull(source.Get(), fromSource, half);
        if (got < 0) {
            SourceFailed = true;
            return errno;
        }
        const ssize_t gotCopy = ReadFull(copy.Get(), fromCopy, half);
        if (gotCopy < 0) {
            return errno;
        }
        if (got != gotCopy || std::memcmp(fromSource, fromCopy, static_cast<std::size_t>(got)) != 0) {
            return 0;
        }
        if (got == 0) {
            break;
        }
        Digest.Update(fromCopy, static_cast<std::size_t>(got));
    }
    Result = Digest.Final();
    Same = true;
    return 0;
}

TSysError ReplaceFileIn(const TFolderHandle& Folder, const char* Name, const char* TemporaryName, std::string_view Data)
{
    const int dirFd = static_cast<int>(Folder.Native());
    TUniqueFd file(
        ::openat(dirFd, TemporaryName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
    if (!file.IsOpen()) {
        return errno;
    }
    int error = WriteAll(file.Get(), Data.data(), Data.size());
    // A network file system may report a failed write only here.
    if (file.Close() != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::renameat(dirFd, TemporaryName, dirFd, Name) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(dirFd, TemporaryName, 0);
    }
    return error;
}

} // namespace quenby
