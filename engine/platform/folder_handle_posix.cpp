/*
 * Keeps one directory descriptor and does the folder's work through it with the system's at-calls
 * and f-calls, so a single name is looked up in the folder itself even if the folder is renamed
 * meanwhile. Open, OpenIn, Duplicate and Adopt fill FNative, and each closes what was held first;
 * Close and the moves put it back to -1. The other methods use the descriptor as it is and need an
 * open folder. Errors are errno values, handed back at once.
 */
#include "folder_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "posix_calls.h"

namespace quenby {

namespace {

// Read access, so that the descriptor can also list the folder and carry times.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int Fd(std::intptr_t native)
{
    return static_cast<int>(native);
}

} // namespace

TFolderHandle::~TFolderHandle()
{
    Close();
}

TFolderHandle::TFolderHandle(TFolderHandle&& Other) noexcept : FNative(Other.FNative)
{
    // The source gives up the descriptor, otherwise both destructors would close the same number,
    // which by then may belong to another file.
    Other.FNative = -1;
}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& Other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &Other) {
        Close();
        FNative = Other.FNative;
        Other.FNative = -1;
    }
    return *this;
}

bool TFolderHandle::IsOpen() const
{
    return FNative >= 0;
}

void TFolderHandle::Close()
{
    if (FNative >= 0) {
        ::close(Fd(FNative));
        FNative = -1;
    }
}

void TFolderHandle::Adopt(std::intptr_t Native)
{
    Close();
    FNative = Native;
}

TSysError TFolderHandle::Open(const std::string& Path, bool FollowLastLink)
{
    // A failed open therefore leaves this handle closed, not on its earlier folder.
    Close();
    const int fd = OpenPath(Path, kFolderFlags | (FollowLastLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return errno;
    }
    FNative = fd;
    return 0;
}

TSysError TFolderHandle::OpenIn(const TFolderHandle& Parent, std::string_view Name)
{
    // Runs before Parent is used, so Parent must be another object than this one.
    Close();
    // A string_view need not end in NUL, which the system call requires.
    const std::string name(Name);
    const int fd = ::openat(Fd(Parent.FNative), name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0) {
        // A link in the way reads as "not a directory"; say what it is.
        const int error = errno;
        // The error was saved first because fstatat may overwrite errno. If this second look fails
        // or finds no link, the error of the open stands.
        struct stat facts {};
        return ::fstatat(Fd(Parent.FNative), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode)
                   ? ELOOP
                   : error;
    }
    FNative = fd;
    return 0;
}

TSysError TFolderHandle::Duplicate(TFolderHandle& Copy) const
{
    Copy.Close();
    // The copy has its own number and lifetime but shares the read position with this descriptor.
    const int fd = ::fcntl(Fd(FNative), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    Copy.FNative = fd;
    return 0;
}

TSysError TFolderHandle::MakeFolder(std::string_view Name) const
{
    const std::string name(Name);
    // The process's umask takes bits away from 0777: with 022 the folder gets 0755.
    return ::mkdirat(Fd(FNative), name.c_str(), 0777) == 0 ? 0 : errno;
}

bool TFolderHandle::IsAlreadyThere(TSysError Error)
{
    return Error == EEXIST;
}

TSysError TFolderHandle::RemoveFile(std::string_view Name) const
{
    const std::string name(Name);
    // With flags 0 a folder is not removed, and a link is removed itself, not its target.
    return ::unlinkat(Fd(FNative), name.c_str(), 0) == 0 ? 0 : errno;
}

TSysError TFolderHandle::Facts(TFileFacts& Facts) const
{
    struct stat st {};
    if (::fstat(Fd(FNative), &st) != 0) {
        return errno;
    }
    FactsFromStat(st, Facts);
    return 0;
}

TSysError TFolderHandle::FactsOf(const char* Name, TFileFacts& Facts, bool FollowLinks) const
{
    struct stat st {};
    if (::fstatat(Fd(FNative), Name, &st, FollowLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    FactsFromStat(st, Facts);
    return 0;
}

TSysError TFolderHandle::SetTimes(const TFileFacts& Facts) const
{
    // futimens takes the access time first and the write time second.
    const timespec times[2] = {TimeOfNs(Facts.LastAccessNs), TimeOfNs(Facts.LastWriteNs)};
    return ::futimens(Fd(FNative), times) == 0 ? 0 : errno;
}

TSysError TFolderHandle::FlushFileSystem() const
{
    // syncfs covers the whole file system, so one call serves every file written there.
    return ::syncfs(Fd(FNative)) == 0 ? 0 : errno;
}

bool TFolderHandle::IsAt(const std::string& Path) const
{
    struct stat here {};
    struct stat there {};
    // Inode numbers are unique only within one device, so both must match. If either stat fails
    // the answer is false.
    return ::fstat(Fd(FNative), &here) == 0 && StatPath(Path, there) == 0 && here.st_dev == there.st_dev &&
           here.st_ino == there.st_ino;
}

TSysError TFolderHandle::FreeBytes(long long& Bytes) const
{
    struct statvfs facts {};
    if (::fstatvfs(Fd(FNative), &facts) != 0) {
        return errno;
    }
    // Some user-space file systems (smbnetfs) give no figures at all: no size, nothing free.
    if (facts.f_blocks == 0) {
        return ENODATA;
    }
    // f_bavail leaves out blocks reserved for root and counts in units of f_frsize: 1,000 blocks
    // of 4,096 bytes give 4,096,000. Widening before the multiplication keeps the product from
    // overflowing a 32-bit type.
    Bytes = static_cast<long long>(facts.f_bavail) * static_cast<long long>(facts.f_frsize);
    return 0;
}

bool TFolderHandle::IsUnknownFreeSpace(TSysError Error)
{
    return Error == ENODATA;
}

bool TFolderHandle::OnNetworkFileSystem() const
{
    struct statfs facts {};
    if (::fstatfs(Fd(FNative), &facts) != 0) {
        // A failed query counts as local.
        return false;
    }
    // The kernel's magic numbers (linux/magic.h and the file systems' own).
    switch (static_cast<unsigned long>(facts.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFE534D42UL: // SMB2
    case 0xFF534D42UL: // CIFS
    case 0x65735546UL: // FUSE (sshfs, smbnetfs, ...)
    case 0x01021997UL: // 9P
    case 0x00C36400UL: // Ceph
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
        return true;
    default:
        return false;
    }
}

} // namespace quenby
