// Stands in for openat(2) under LD_PRELOAD as a file system without unnamed files (sshfs, some
// network file systems) answers: O_TMPFILE is refused with EOPNOTSUPP; every other call goes on.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

int OpenAt(int dirFd, const char* path, int flags, va_list args)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        mode = static_cast<mode_t>(va_arg(args, int));
    }
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, dirFd, path, flags, mode));
}

} // namespace

extern "C" int openat(int dirFd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = OpenAt(dirFd, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int openat64(int dirFd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = OpenAt(dirFd, path, flags, args);
    va_end(args);
    return fd;
}
