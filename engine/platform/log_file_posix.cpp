#include "log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix_calls.h"

namespace quenby {

namespace {

// Without blocking: a FIFO nobody reads must not hold the run for ever. Never through a link.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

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
    FPath.clear();
}

bool TLogFile::IsOpen() const
{
    return FStandardOutput || FNative >= 0;
}

TSysError TLogFile::Open(const std::string& Path)
{
    Close();
    FPath = Path;
    int fd = OpenPath(FPath, kOpenFlags, 0666);
    if (fd < 0 && errno == ELOOP) {
        // A link at the log's path is replaced by the log, as an earlier log is: the file it
        // points to is left alone.
        UnlinkPath(FPath);
        fd = OpenPath(FPath, kOpenFlags, 0666);
    }
    if (fd < 0) {
        return errno;
    }
    FNative = fd;
    struct stat facts {};
    FRegularFile = ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
    return 0;
}

void TLogFile::OpenStandardOutput()
{
    Close();
    FStandardOutput = true;
}

TSysError TLogFile::Lock()
{
    if (FStandardOutput) {
        return 0;
    }
    return ::flock(static_cast<int>(FNative), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

TSysError TLogFile::Empty()
{
    if (FStandardOutput || !FRegularFile) {
        return 0;
    }
    return ::ftruncate(static_cast<int>(FNative), 0) == 0 ? 0 : errno;
}

TSysError TLogFile::Append(std::string_view Data)
{
    if (FStandardOutput) {
        return WriteAll(STDOUT_FILENO, Data.data(), Data.size());
    }
    const int fd = OpenPath(FPath, kOpenFlags | O_APPEND, 0666);
    if (fd < 0) {
        return errno;
    }
    if (!FRegularFile) {
        // A FIFO that is read is written to as usual, waiting for its reader.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    int error = WriteAll(fd, Data.data(), Data.size());
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

} // namespace quenby
