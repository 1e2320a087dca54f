// Under LD_PRELOAD, makes a copy read back different from what was written: after the program
// drops a file's cached pages (posix_fadvise with POSIX_FADV_DONTNEED, the step before a copy is
// read back from the disk), the next read at that file's start gets one byte changed, as a disk
// that damages data silently would give it. Every other call goes to the system as it is.
// The fortified headers would define pread inline, and this file defines it.
#undef _FORTIFY_SOURCE
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// The descriptors whose pages were dropped and not yet read from their start.
constexpr int kFds = 4096;
std::atomic<bool> gDropped[kFds];

int Advise(int fd, off_t offset, off_t length, int advice)
{
    if (advice == POSIX_FADV_DONTNEED && fd >= 0 && fd < kFds) {
        gDropped[fd] = true;
    }
    // posix_fadvise returns the error instead of setting errno.
    const long result = ::syscall(SYS_fadvise64, fd, offset, length, advice);
    return result == 0 ? 0 : errno;
}

ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset)
{
    const auto result = static_cast<ssize_t>(::syscall(SYS_pread64, fd, buffer, count, offset));
    if (fd >= 0 && fd < kFds && offset == 0 && result > 0 && gDropped[fd].exchange(false)) {
        static_cast<unsigned char*>(buffer)[0] ^= 0x01;
    }
    return result;
}

} // namespace

extern "C" int posix_fadvise(int fd, off_t offset, off_t length, int advice)
{
    return Advise(fd, offset, length, advice);
}

extern "C" int posix_fadvise64(int fd, off_t offset, off_t length, int advice)
{
    return Advise(fd, offset, length, advice);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    return ReadAt(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return ReadAt(fd, buffer, count, offset);
}
