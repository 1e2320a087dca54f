/*
 * Wraps a directory stream: the constructor opens the folder, Next hands out one raw entry at a
 * time, and the tests judge an entry by the type readdir gave. Only when that type leaves the
 * answer open do they ask the file system, relative to the stream's own descriptor.
 */
#include "dir_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_system.h"

namespace quenby {

TDirListing::TDirListing(const std::string& folder)
{
    const int fd = OpenPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        FDir = ::fdopendir(fd);
        // fdopendir takes the descriptor over only when it succeeds; after a failure it is still
        // ours to close.
        if (FDir == nullptr) {
            ::close(fd);
        }
    }
}

TDirListing::~TDirListing()
{
    Close();
}

void TDirListing::Close()
{
    if (FDir != nullptr) {
        ::closedir(FDir);
        FDir = nullptr;
    }
}

int TDirListing::Fd() const
{
    return FDir != nullptr ? ::dirfd(FDir) : -1;
}

bool TDirListing::Next(TDirEntry& entry)
{
    if (FDir == nullptr) {
        return false;
    }
    const dirent* d = ::readdir(FDir);
    if (d == nullptr) {
        return false;
    }
    entry.Name = d->d_name;
    entry.Type = d->d_type;
    return true;
}

bool TDirListing::IsHiddenOrSystem(const TDirEntry& entry) const
{
    if (!entry.Name.empty() && entry.Name.front() == '.') {
        return true;
    }
    unsigned char type = entry.Type;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        // An entry that cannot be examined counts as neither hidden nor system.
        if (::fstatat(Fd(), entry.Name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        type = IFTODT(st.st_mode);
    }
    return type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK;
}

bool TDirListing::IsDirectory(const TDirEntry& entry) const
{
    if (entry.Type == DT_DIR) {
        return true;
    }
    if (entry.Type != DT_LNK && entry.Type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    // Flag 0 follows links: a link to a folder passes, a dangling one fails.
    return ::fstatat(Fd(), entry.Name.data(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace quenby
