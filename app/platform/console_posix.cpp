/*
 * Writes text to the two output streams through one retry loop, and answers questions about
 * standard error from its descriptor. KeepStandardStreams has to run before other files are
 * opened, or one of them could take a closed stream's number and receive its output.
 */
#include "console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quenby {

namespace {

bool WriteAll(int fd, std::string_view text, int* error)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 sets no errno, so EIO stands for it and the loop cannot spin without
        // progress.
        if (written <= 0) {
            if (error != nullptr) {
                *error = written < 0 ? errno : EIO;
            }
            return false;
        }
        // After a short write, say 3 of 10 bytes, the next call gets the remaining 7.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

void KeepStandardStreams()
{
    // The lowest free number is taken first, so each closed one is taken in turn.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // Read-only: a write to it fails as one to a closed stream does.
            ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
    }
}

bool WriteToStandardError(std::string_view text, int* error)
{
    return WriteAll(STDERR_FILENO, text, error);
}

bool WriteToStandardOutput(std::string_view text, int* error)
{
    return WriteAll(STDOUT_FILENO, text, error);
}

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

int StandardErrorColumns()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) {
        return size.ws_col;
    }
    return 0;
}

bool StandardErrorIs(std::uintmax_t device, std::uintmax_t inode)
{
    struct stat st {};
    // An inode number repeats across file systems, so the device must match too.
    return ::fstat(STDERR_FILENO, &st) == 0 && static_cast<std::uintmax_t>(st.st_dev) == device &&
           static_cast<std::uintmax_t>(st.st_ino) == inode;
}

} // namespace quenby
