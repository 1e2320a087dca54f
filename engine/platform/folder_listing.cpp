#include "folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file_system.h"
#include "name_order.h"

namespace quenby {

int TFolderListing::Read(const std::string& folder)
{
    Close();
    FFd.Reset(OpenPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!FFd.IsOpen()) {
        return errno;
    }
    return ReadOpened();
}

int TFolderListing::Read(int folderFd)
{
    Close();
    FFd.Reset(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!FFd.IsOpen()) {
        return errno;
    }
    return ReadOpened();
}

int TFolderListing::ReadOpened()
{
    // readdir consumes the descriptor it is given; the listing keeps its own for the *at calls.
    const int readFd = ::fcntl(FFd.Get(), F_DUPFD_CLOEXEC, 0);
    if (readFd >= 0) {
        ::lseek(readFd, 0, SEEK_SET); // the copies share one position: from the start, however it was used
    }
    DIR* dir = readFd < 0 ? nullptr : ::fdopendir(readFd);
    if (dir == nullptr) {
        const int error = errno;
        if (readFd >= 0) {
            ::close(readFd);
        }
        Close();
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
        FItems.push_back(
            {static_cast<std::uint32_t>(FNames.size()), static_cast<std::uint32_t>(name.size()), d->d_type});
        FNames.append(name).push_back('\0');
    }
    ::closedir(dir);
    if (error != 0) {
        Close();
        return error;
    }
    const char* names = FNames.data();
    std::sort(FItems.begin(), FItems.end(), [names](const TItem& a, const TItem& b) {
        return NameOrderLess({names + a.Offset, a.Length}, {names + b.Offset, b.Length});
    });
    return 0;
}

void TFolderListing::Close()
{
    FFd.Reset();
    FNames.clear();
    FItems.clear();
}

TFolderEntry TFolderListing::operator[](std::size_t index) const
{
    const TItem& item = FItems[index];
    return {FNames.data() + item.Offset, item.Length, item.Type};
}

bool TFolderListing::IsDirectory(const TFolderEntry& entry) const
{
    if (entry.Type == DT_DIR) {
        return true;
    }
    if (entry.Type != DT_LNK && entry.Type != DT_UNKNOWN) {
        return false;
    }
    struct stat facts {};
    return ::fstatat(FFd.Get(), entry.Name, &facts, 0) == 0 && S_ISDIR(facts.st_mode);
}

bool TFolderListing::IsSystem(const TFolderEntry& entry) const
{
    unsigned char type = entry.Type;
    if (type == DT_UNKNOWN) {
        struct stat facts {};
        if (::fstatat(FFd.Get(), entry.Name, &facts, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        type = IFTODT(facts.st_mode);
    }
    return type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK;
}

} // namespace quenby
