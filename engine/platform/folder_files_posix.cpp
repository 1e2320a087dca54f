#include "folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
