#include "user_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "file_facts.h"
#include "posix_calls.h"

namespace quenby {

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string KindText(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return "not a regular file";
}

std::string SizeLimitText(std::size_t maxSize)
{
    constexpr std::size_t kMiB = std::size_t{1024} * 1024;
    if (maxSize % kMiB == 0) {
        return "larger than " + std::to_string(maxSize / kMiB) + " MiB";
    }
    return "larger than " + std::to_string(maxSize) + " bytes";
}

} // namespace

THomeFolder UserHomeFolder()
{
    THomeFolder home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
        home.Path = variable;
        home.Named = "HOME=" + home.Path;
    } else {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            home.Path = found->pw_dir;
            home.Named = home.Path + " of the user database";
        }
    }
    if (home.Path.empty()) {
        home.Named = "HOME is not set and the user database names none";
        home.Unfit = "none";
        return home;
    }
    // A folder of nobody's (a service's HOME=/, a user whose home is /nonexistent), another user's
    // (sudo keeps the caller's HOME) or one open to all (/tmp) must not get our files.
    struct stat facts {};
    struct stat root {};
    if (::stat(home.Path.c_str(), &facts) != 0) {
        home.Unfit = errno == ENOENT ? "it does not exist" : SysErrorMessage(errno);
    } else if (!S_ISDIR(facts.st_mode)) {
        home.Unfit = "it is not a folder";
    } else if (::stat("/", &root) == 0 && facts.st_dev == root.st_dev && facts.st_ino == root.st_ino) {
        home.Unfit = "it is the root folder";
    } else if (facts.st_uid != ::geteuid()) {
        home.Unfit = "it belongs to another user";
    } else if ((facts.st_mode & S_IWOTH) != 0) {
        home.Unfit = "others may write in it";
    }
    return home;
}

bool MakePrivateFolders(const std::string& folder)
{
    if (folder.empty() || IsFolder(folder)) {
        return !folder.empty();
    }
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakePrivateFolders(folder.substr(0, slash))) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && IsFolder(folder));
}

TSmallFile ReadSmallFile(const std::string& path, std::size_t maxSize)
{
    TSmallFile file;
    // Non-blocking: a FIFO at the place must not hold the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return file;
        }
        file.Result = TSmallFile::TResult::Unreadable;
        file.Reason = SysErrorMessage(error);
        return file;
    }
    file.Result = TSmallFile::TResult::Unreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file.Reason = SysErrorMessage(errno);
    } else if (!S_ISREG(st.st_mode)) {
        file.Reason = KindText(st.st_mode);
    } else if (static_cast<unsigned long long>(st.st_size) > maxSize) {
        file.Reason = SizeLimitText(maxSize);
    } else {
        // One read for the size fstat gave, and one more to see the end (the file may have grown).
        file.Text.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t got = 0;
        while (true) {
            if (got == file.Text.size()) {
                if (file.Text.size() > maxSize) {
                    file.Reason = SizeLimitText(maxSize);
                    break;
                }
                file.Text.resize(std::min(maxSize + 1, file.Text.size() * 2));
            }
            const ssize_t n = ::read(fd, file.Text.data() + got, file.Text.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                file.Reason = SysErrorMessage(errno);
                break;
            }
            if (n == 0) {
                file.Text.resize(got);
                file.Result = TSmallFile::TResult::Read;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (file.Result != TSmallFile::TResult::Read) {
        file.Text.clear();
    }
    return file;
}

bool ReplacePrivateFile(const std::string& path, std::string_view text)
{
    const std::size_t slash = path.find_last_of('/');
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text.data(), text.size()) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

} // namespace quenby
