#include "outcome_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "posix_calls.h"
#include "user_files.h"

namespace quenby {

std::string ReplacementPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name) + "." + path.substr(name) + "." + std::to_string(::getpid()) + ".tmp";
}

TSysError ReplaceFileWhole(const std::string& path, const std::string& temporary, const std::string_view* parts,
                           std::size_t count)
{
    // Not blocking on a FIFO, and not writing through a link, where the temporary file should be.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return errno;
    }
    struct stat own {};
    struct stat old {};
    TSysError error = ::fstat(fd, &own) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(own.st_mode)) {
        error = EINVAL;
    }
    // Whoever could read the file it replaces can read the new one.
    if (error == 0 && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fd, old.st_mode & 0777) != 0) {
        error = errno;
    }
    for (std::size_t i = 0; error == 0 && i < count; ++i) {
        error = WriteAll(fd, parts[i].data(), parts[i].size());
    }
    // The new file is on the disk before its name is: a power cut leaves the old one or the new one.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0 && S_ISREG(own.st_mode)) {
        ::unlink(temporary.c_str());
    }
    return error;
}

std::optional<std::string> ReadWholeSmallFile(const std::string& path, std::size_t maxSize)
{
    TSmallFile file = ReadSmallFile(path, maxSize);
    if (file.Result != TSmallFile::TResult::Read) {
        return std::nullopt;
    }
    return std::move(file.Text);
}

std::optional<long long> FreeBytesAt(const std::string& path)
{
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) {
        return std::nullopt;
    }
    return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
}

} // namespace quenby
