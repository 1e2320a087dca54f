/*
 * Carries out the path calls on POSIX, including paths longer than the system takes in one call.
 * Each path call builds a TPathAt, which opens the leading folders of a long path piece by piece,
 * and then hands its folder descriptor and remaining name to an *at function. The tests and
 * changes on files and folders are built on these calls and report failure through errno, so it
 * has to be read before another call changes it. The rest sorts error codes into kinds, converts
 * times and facts, and asks about the process.
 */
#include "file_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "path_text.h"
#include "posix_calls.h"
#include "unique_fd.h"

namespace quenby {

namespace {

// A path as a folder and a name in it for the *at calls: the current folder and the path itself
// when the path fits the system's limit; else the longest leading folders that fit, opened one
// piece after another, and the rest.
class TPathAt {
public:
    // A short path is not copied: FName points into the caller's string, which must outlive this
    // object.
    explicit TPathAt(const std::string& path) : FName(path.c_str())
    {
        // PATH_MAX counts the closing null, so a path of exactly that many bytes is already too
        // long.
        if (path.size() < PATH_MAX) {
            return;
        }
        FRest = path;
        std::string_view rest = FRest;
        int dir = AT_FDCWD;
        while (rest.size() >= PATH_MAX) {
            // The slash is looked for no further than index PATH_MAX - 1, so the head before it
            // has at most PATH_MAX - 1 bytes and fits with its null.
            const std::size_t cut = rest.find_last_of('/', PATH_MAX - 1);
            if (cut == std::string_view::npos || cut == 0) {
                // Only a name longer than any folder entry can be gets here.
                Fail(ENAMETOOLONG);
                return;
            }
            const std::string head(rest.substr(0, cut));
            const int next = ::openat(dir, head.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (next < 0) {
                Fail(errno);
                return;
            }
            // Reset comes after openat, which still needed the previous folder as its starting
            // point. FDir owns the newest one, and dir only borrows its number.
            FDir.Reset(next);
            dir = next;
            // "a//b" is "a/b": a leading "/" would make the rest absolute.
            rest.remove_prefix(cut + 1);
            while (!rest.empty() && rest.front() == '/') {
                rest.remove_prefix(1);
            }
        }
        // Nothing is left when the path ended in slashes right after the cut; "." then names the
        // folder just opened.
        FRest.assign(rest.empty() ? std::string_view(".") : rest);
        // Taken only after the assignment, which may change or move the text FName points to.
        FName = FRest.c_str();
    }

    // -1 when the leading folders could not be opened; errno then holds why.
    int Dir() const
    {
        // The failure happened in the constructor, so its code is put back into errno for the
        // caller to read. AT_FDCWD is negative too, but not -1, so callers must compare with -1
        // exactly.
        if (FError != 0) {
            errno = FError;
            return -1;
        }
        return FDir.IsOpen() ? FDir.Get() : AT_FDCWD;
    }
    const char* Name() const { return FName; }

private:
    void Fail(int error) { FError = error; }

    TUniqueFd FDir;
    std::string FRest;
    const char* FName;
    int FError = 0;
};

} // namespace

int OpenPath(const std::string& path, int flags, mode_t mode)
{
    // The object has to live until the call is done, because its destructor closes the folder that
    // the name is relative to.
    const TPathAt at(path);
    const int dir = at.Dir();
    return dir == -1 ? -1 : ::openat(dir, at.Name(), flags, mode);
}

int StatPath(const std::string& path, struct stat& facts, bool followLinks)
{
    const TPathAt at(path);
    const int dir = at.Dir();
    return dir == -1 ? -1 : ::fstatat(dir, at.Name(), &facts, followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
}

int MakeDirectoryPath(const std::string& path, mode_t mode)
{
    const TPathAt at(path);
    const int dir = at.Dir();
    return dir == -1 ? -1 : ::mkdirat(dir, at.Name(), mode);
}

int UnlinkPath(const std::string& path)
{
    const TPathAt at(path);
    const int dir = at.Dir();
    // With flags 0 unlinkat removes no folders, and a symbolic link is removed itself, not its
    // target.
    return dir == -1 ? -1 : ::unlinkat(dir, at.Name(), 0);
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return StatPath(path, st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return StatPath(path, st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path)
{
    return UnlinkPath(path) == 0;
}

TSysError MakeFolder(const std::string& path)
{
    // The process's umask takes its bits away from 0777.
    return MakeDirectoryPath(std::string(WithoutTrailingSlashes(path)), 0777) == 0 ? 0 : errno;
}

bool ForceDirectories(const std::string& path)
{
    const std::string folder(WithoutTrailingSlashes(path));
    if (folder.empty()) {
        return false;
    }
    if (DirectoryExists(folder)) {
        return true;
    }
    // Outermost missing level first.
    const std::size_t slash = folder.find_last_of('/');
    // With only "a" there, "a/b/c" first asks for "a/b", which asks for "a" and finds it; then
    // "a/b" and "a/b/c" are made on the way back. A slash at index 0 has only the root above it,
    // which ends the recursion, as does a bare name.
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(folder.substr(0, slash))) {
        return false;
    }
    if (MakeDirectoryPath(folder, 0777) == 0) {
        return true;
    }
    // Another process may have made it meanwhile.
    return errno == EEXIST && DirectoryExists(folder);
}

// Returns 0 or the error code itself, not -1. After an error, part of the data may already be
// written.
int WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write may take less than it was given: if 4 of 10 bytes went out, the next round
        // offers the other 6.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

std::string SysErrorMessage(TSysError error)
{
    // The program's own negative codes mean nothing to strerror_r, so they are looked up first.
    if (const char* own = OwnErrorText(error)) {
        return own;
    }
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in the buffer.
    std::string text = ::strerror_r(error, buffer, sizeof buffer);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

bool IsNotFound(TSysError error)
{
    // ENOTDIR counts as well: something on the way exists but is no folder, so the name below it
    // cannot exist.
    return error == ENOENT || error == ENOTDIR;
}

TSysError NotFoundError()
{
    return ENOENT;
}

bool IsLinkInTheWay(TSysError error)
{
    return error == ELOOP;
}

bool IsInUse(TSysError error)
{
    return error == EWOULDBLOCK || error == EAGAIN;
}

bool IsTooManyOpenFiles(TSysError error)
{
    return error == EMFILE || error == ENFILE;
}

bool IsNoSpace(TSysError error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool IsReadOnlyFileSystem(TSysError error)
{
    return error == EROFS;
}

bool IsDisconnected(TSysError error)
{
    switch (error) {
    case ENOTCONN:
    case ESTALE:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ECONNABORTED:
    case ECONNRESET:
    case ENETDOWN:
    case ENETUNREACH:
    case ENODEV:
        return true;
    default:
        return false;
    }
}

bool IsDeviceError(TSysError error)
{
    // IsDisconnected does not include EIO, so a caller that takes it for a lost server has to ask
    // both.
    return error == EIO;
}

std::size_t OpenFileLimit(std::size_t wanted)
{
    constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return kNoLimit;
    }
    // Raised no further than asked: a huge limit makes some libraries walk every descriptor.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        // With 8192 wanted and a soft limit of 1024, a hard limit of 4096 gives 4096, and an
        // unlimited one gives 8192.
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
        // If raising fails, limit keeps the old values, so the result is the limit really in
        // force, which may be below the wanted number.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kNoLimit ? kNoLimit
                                                                        : static_cast<std::size_t>(limit.rlim_cur);
}

timespec TimeOfNs(std::int64_t ns)
{
    std::int64_t seconds = ns / 1'000'000'000;
    std::int64_t rest = ns % 1'000'000'000;
    // Division rounds toward zero, but tv_nsec must lie between 0 and 999999999. For -1 ns, 0
    // seconds and -1 become -1 second and 999999999.
    if (rest < 0) {
        rest += 1'000'000'000;
        --seconds;
    }
    return {static_cast<time_t>(seconds), static_cast<long>(rest)};
}

std::int64_t NsOf(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

void FactsFromStat(const struct stat& st, TFileFacts& facts)
{
    // Clearing first leaves the creation time at 0 and HasCreation false, as nothing below sets
    // them.
    facts = TFileFacts{};
    if (S_ISREG(st.st_mode)) {
        facts.Kind = TFileKind::File;
    } else if (S_ISDIR(st.st_mode)) {
        facts.Kind = TFileKind::Folder;
    } else if (S_ISLNK(st.st_mode)) {
        facts.Kind = TFileKind::Link;
    } else {
        facts.Kind = TFileKind::Other;
    }
    facts.Size = static_cast<long long>(st.st_size);
    facts.LastWriteNs = NsOf(st.st_mtim);
    facts.LastAccessNs = NsOf(st.st_atim);
}

TSysError FactsOfPath(const std::string& path, TFileFacts& facts, bool followLinks)
{
    struct stat st {};
    if (StatPath(path, st, followLinks) != 0) {
        // Facts is left as it was on an error.
        return errno;
    }
    FactsFromStat(st, facts);
    return 0;
}

unsigned ProcessNumber()
{
    return static_cast<unsigned>(::getpid());
}

std::string CurrentFolder()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only ERANGE, a buffer too small, is worth another try. The size doubles from 4096 bytes,
        // and the last attempt uses 2 MiB.
        if (errno != ERANGE || buffer.size() > (std::size_t{1} << 20)) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace quenby
