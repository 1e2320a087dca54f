// Stands in for syncfs(2) in scenarios (LD_PRELOAD): counts the calls in the file that
// QUENBY_TEST_SYNCFS_CALLS names, and fails them with EIO when QUENBY_TEST_SYNCFS_FAIL is set, as a
// disk that cannot write its data back does.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" int syncfs(int fd)
{
    if (const char* calls = std::getenv("QUENBY_TEST_SYNCFS_CALLS"); calls != nullptr) {
        const int file = ::open(calls, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(file, "syncfs\n", 7);
            ::close(file);
        }
    }
    if (std::getenv("QUENBY_TEST_SYNCFS_FAIL") != nullptr) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_syncfs, fd));
}
