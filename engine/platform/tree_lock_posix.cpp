#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tree_lock.h"

namespace quenby {

namespace {

// No folder tree is deeper: a file system that never reaches its root is cut off here.
constexpr int kMaxLevels = 4096;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

TSysError TTreeLock::Take(const TFolderHandle& Folder)
{
    Release();
    // A description of its own: the lock is not let go when the run closes the folder's handle.
    int fd = ::openat(static_cast<int>(Folder.Native()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat below {};
    if (fd < 0 || ::fstat(fd, &below) != 0) {
        const TSysError error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        return error;
    }
    FHandles.push_back(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const TSysError error = errno;
        Release();
        return error;
    }
    for (int level = 0; level < kMaxLevels; ++level) {
        int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (up < 0 && errno == EACCES) {
            // Gone past without its lock, to lock the folders above it.
            up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        struct stat above {};
        if (up < 0) {
            break;
        }
        if (::fstat(up, &above) != 0 || SameFile(above, below)) {
            ::close(up); // the root is its own ".."
            break;
        }
        FHandles.push_back(up);
        // Only another run's lock refuses; a file system without locks (or an O_PATH handle) holds none.
        if (::flock(up, LOCK_SH | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
            const TSysError error = errno;
            Release();
            return error;
        }
        fd = up;
        below = above;
    }
    return 0;
}

void TTreeLock::Release()
{
    for (const std::intptr_t handle : FHandles) {
        ::close(static_cast<int>(handle));
    }
    FHandles.clear();
}

} // namespace quenby
