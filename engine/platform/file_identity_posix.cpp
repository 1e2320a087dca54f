#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "file_identity.h"
#include "posix_calls.h"
#include "unique_fd.h"

namespace quenby {

namespace {

// No folder tree is deeper: a file system that never reaches its root is cut off here.
constexpr int kMaxLevels = 4096;

// Only to be looked at and gone up from: no read permission is needed on the way.
constexpr int kLookFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

TFileIdentity IdentityOf(const struct stat& facts)
{
    return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

} // namespace

TSysError IdentityOfPath(const std::string& Path, TFileIdentity& Identity)
{
    struct stat facts {};
    if (StatPath(Path, facts) != 0) {
        return errno;
    }
    Identity = IdentityOf(facts);
    return 0;
}

TSysError FolderChain(const std::string& Path, std::vector<TFileIdentity>& Chain)
{
    Chain.clear();
    TUniqueFd folder(OpenPath(Path, kLookFlags));
    struct stat facts {};
    if (!folder.IsOpen() || ::fstat(folder.Get(), &facts) != 0) {
        return errno;
    }
    Chain.push_back(IdentityOf(facts));
    for (int level = 0; level < kMaxLevels; ++level) {
        // ".." of the open folder: the one it lies in, whatever the path said.
        TUniqueFd parent(::openat(folder.Get(), "..", kLookFlags));
        if (!parent.IsOpen() || ::fstat(parent.Get(), &facts) != 0) {
            const TSysError error = errno;
            Chain.clear();
            return error;
        }
        if (IdentityOf(facts) == Chain.back()) {
            return 0; // the root is its own ".."
        }
        Chain.push_back(IdentityOf(facts));
        folder.Reset(parent.Release());
    }
    Chain.clear();
    return ELOOP;
}

} // namespace quenby
