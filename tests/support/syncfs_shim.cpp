// Stands in for syncfs(2), under LD_PRELOAD or linked into a test program. Scenarios count the
// calls in the file that QUENBY_TEST_SYNCFS_CALLS names, and fail them with EIO
// (QUENBY_TEST_SYNCFS_FAIL), as a disk that cannot write its data back does. The benchmark skips
// them (QUENBY_TEST_SYNCFS_SKIP) to time the copying apart from the flush. A test holds the flush
// (QUENBY_TEST_SYNCFS_HOLD) until the file that variable names exists, to look at the program
// while it waits for the disk; a held call that goes on adds "let go" to the count's file.
// QUENBY_TEST_SYNCFS_FIRST_ONLY fails or holds only the process's first call: the flush the copier
// makes while it copies, where the run copies more than a few MiB, and not the run's last one.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void Count(const char* line)
{
    if (const char* calls = std::getenv("QUENBY_TEST_SYNCFS_CALLS"); calls != nullptr) {
        const int file = ::open(calls, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(file, line, std::strlen(line));
            ::close(file);
        }
    }
}

std::atomic<int> callsSoFar{0};

} // namespace

extern "C" int syncfs(int fd)
{
    Count("syncfs\n");
    const bool first = callsSoFar.fetch_add(1) == 0;
    const bool applies = first || std::getenv("QUENBY_TEST_SYNCFS_FIRST_ONLY") == nullptr;
    if (const char* hold = std::getenv("QUENBY_TEST_SYNCFS_HOLD"); hold != nullptr && applies) {
        // A test that never lets go does not hang the program for ever.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (::access(hold, F_OK) != 0 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Count("let go\n");
    }
    if (std::getenv("QUENBY_TEST_SYNCFS_FAIL") != nullptr && applies) {
        errno = EIO;
        return -1;
    }
    if (std::getenv("QUENBY_TEST_SYNCFS_SKIP") != nullptr) {
        return 0;
    }
    return static_cast<int>(::syscall(SYS_syncfs, fd));
}
