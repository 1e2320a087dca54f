#include "destination_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "file_system.h"
#include "path_text.h"

namespace quenby {

namespace {

// A directory, never through a link. Read access, so that the descriptor can also carry times.
constexpr int kLevelFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder that holds path, with its trailing "/" ("" for a name in the current folder).
std::string ParentOf(std::string_view path)
{
    path = WithoutTrailingSlashes(path);
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    return std::string(path.substr(0, slash + 1));
}

} // namespace

TDestinationTree::TOpen TDestinationTree::Open(const std::string& Folder, bool MayCreate)
{
    FRoot.Reset(OpenPath(Folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FError = FRoot.IsOpen() ? 0 : errno;
    if (FRoot.IsOpen()) {
        return TOpen::Opened;
    }
    if (FError != ENOENT) {
        return TOpen::Failed;
    }
    FParent = ParentOf(Folder);
    if (!FParent.empty() && !DirectoryExists(FParent)) {
        return TOpen::ParentMissing;
    }
    if (!MayCreate) {
        FError = 0;
        return TOpen::Opened; // a dry run: it would be made, and it would hold nothing yet
    }
    if (MakeDirectoryPath(Folder, 0777) != 0 && errno != EEXIST) {
        FError = errno;
        return TOpen::Failed;
    }
    FRoot.Reset(OpenPath(Folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FError = FRoot.IsOpen() ? 0 : errno;
    return FRoot.IsOpen() ? TOpen::Opened : TOpen::Failed;
}

int TDestinationTree::OpenFolder(std::string_view Relative, bool MayCreate, bool* Created) const
{
    if (Created != nullptr) {
        *Created = false;
    }
    if (!FRoot.IsOpen()) {
        errno = ENOENT;
        return -1;
    }
    TUniqueFd current; // the level opened last
    int parent = FRoot.Get();
    std::string level;
    for (std::size_t pos = Relative.find_first_not_of('/'); pos != std::string_view::npos;
         pos = Relative.find_first_not_of('/', pos)) {
        const std::size_t end = std::min(Relative.find('/', pos), Relative.size());
        level.assign(Relative.substr(pos, end - pos));
        pos = end;
        bool made = false;
        int next = ::openat(parent, level.c_str(), kLevelFlags);
        if (next < 0 && errno == ENOENT && MayCreate) {
            // Made, then opened without following a link: whatever took its place meanwhile is
            // refused, never entered.
            made = ::mkdirat(parent, level.c_str(), 0777) == 0;
            if (!made && errno != EEXIST) {
                return -1;
            }
            next = ::openat(parent, level.c_str(), kLevelFlags);
        }
        if (next < 0) {
            // A link in the way reads as "not a directory"; say what it is.
            const int error = errno;
            struct stat facts {};
            errno = ::fstatat(parent, level.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode)
                        ? ELOOP
                        : error;
            return -1;
        }
        current.Reset(next);
        parent = next;
        if (Created != nullptr) {
            *Created = made;
        }
    }
    if (!current.IsOpen()) {
        return ::fcntl(FRoot.Get(), F_DUPFD_CLOEXEC, 0); // no level: the destination folder itself
    }
    return current.Release();
}

} // namespace quenby
