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

TSysError TFileReader::Open(const TFolderHandle& Folder, const char* Name)
{
    Close();
    const int folder = static_cast<int>(Folder.Native());
    // What is at the name is looked at first: a FIFO or a device is never opened.
    struct stat facts {};
    if (::fstatat(folder, Name, &facts, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISLNK(facts.st_mode)) {
        return ELOOP;
    }
    if (!S_ISREG(facts.st_mode)) {
        return EINVAL;
    }
    // O_NOFOLLOW and O_NONBLOCK again, for a name changed since it was looked at.
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folder, Name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        fd = ::openat(folder, Name, flags); // O_NOATIME is for the file's owner only
    }
    return Adopt(fd);
}

TSysError TFileReader::OpenFollowingLinks(const TFolderHandle& Folder, const char* Name)
{
    Close();
    // Non-blocking: a FIFO put in place since the listing must not hang the run.
    return Adopt(::openat(static_cast<int>(Folder.Native()), Name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

TSysError TFileReader::Adopt(int Fd)
{
    if (Fd < 0) {
        return errno;
    }
    TUniqueFd file(Fd);
    struct stat facts {};
    if (::fstat(file.Get(), &facts) != 0) {
        return errno;
    }
    if (!S_ISREG(facts.st_mode)) {
        return EINVAL;
    }
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    FNative = file.Release();
    return 0;
}

long long TFileReader::Size() const
{
    struct stat facts {};
    return ::fstat(static_cast<int>(FNative), &facts) == 0 ? static_cast<long long>(facts.st_size) : -1;
}

void TFileReader::DropCachedPages() const
{
    // Pages still dirty stay; clean ones go.
    ::posix_fadvise(static_cast<int>(FNative), 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(static_cast<int>(FNative), 0, 0, POSIX_FADV_SEQUENTIAL);
}

TSysError TFileReader::Read(char* Buffer, std::size_t Size, std::size_t& Got)
{
    Got = 0;
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(FNative), Buffer, Size);
        if (count >= 0) {
            Got = static_cast<std::size_t>(count);
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

void TFileReader::Close()
{
    if (FNative >= 0) {
        ::close(static_cast<int>(FNative));
        FNative = -1;
    }
}

bool IsNotAFile(TSysError Error)
{
    return Error == EINVAL;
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
