// Reading a folder's entries on POSIX: readdir on a descriptor of its own.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "folder_listing.h"

namespace quenby {

namespace {

TFileKind KindOf(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return TFileKind::File;
    case DT_DIR:
        return TFileKind::Folder;
    case DT_LNK:
        return TFileKind::Link;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
        return TFileKind::Other;
    default:
        return TFileKind::Unknown;
    }
}

} // namespace

TSysError TFolderListing::ReadEntries()
{
    // readdir consumes the descriptor it is given; the listing keeps its own for calls relative to
    // the folder.
    const int readFd = ::fcntl(static_cast<int>(FFolder.Native()), F_DUPFD_CLOEXEC, 0);
    if (readFd >= 0) {
        ::lseek(readFd, 0, SEEK_SET); // the copies share one position: from the start, however it was used
    }
    DIR* dir = readFd < 0 ? nullptr : ::fdopendir(readFd);
    if (dir == nullptr) {
        const int error = errno;
        if (readFd >= 0) {
            ::close(readFd);
        }
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) {
            error = errno;
            break;
        }
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        Add(name, KindOf(d->d_type));
    }
    ::closedir(dir);
    return error;
}

} // namespace quenby
