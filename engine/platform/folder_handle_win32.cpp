// Folder handles on Windows: a handle opened with backup semantics (so that a folder can be opened
// and given times) and the folder's path, by which its names are reached. A reparse point (a link
// or junction) on the way down the destination is refused, as a link is elsewhere.
#include <windows.h>

#include <string>

#include "folder_handle.h"
#include "path_text.h"
#include "win32_calls.h"

namespace quenby {

namespace {

// Other programs can go on reading, writing, renaming and deleting while one of these handles is
// open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(std::intptr_t native)
{
    return reinterpret_cast<HANDLE>(native);
}

// Opens a folder for listing and facts; 0 or the error. A reparse point at Path is refused unless
// followed.
TSysError OpenFolder(const std::string& Path, bool FollowLink, HANDLE& Handle)
{
    // Windows opens a folder only with backup semantics. With FILE_FLAG_OPEN_REPARSE_POINT the
    // handle is on the link itself, so the attributes read below show the link and not its target.
    Handle = CreateFileW(SystemPath(Path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                         nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (FollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (Handle == INVALID_HANDLE_VALUE) {
        return static_cast<TSysError>(GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION info{};
    TSysError error = 0;
    // The link test comes before the folder test because a junction carries both attributes and
    // would otherwise pass as a folder. The folder test is needed since CreateFileW opens plain
    // files just as well.
    if (GetFileInformationByHandle(Handle, &info) == 0) {
        error = static_cast<TSysError>(GetLastError());
    } else if (!FollowLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = ERROR_CANT_RESOLVE_FILENAME; // a link in the way, as "too many levels of links" elsewhere
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ERROR_DIRECTORY;
    }
    // The error was already taken from GetLastError, so CloseHandle cannot disturb it. The caller
    // gets either an open folder or INVALID_HANDLE_VALUE, never a handle to clean up after an
    // error.
    if (error != 0) {
        CloseHandle(Handle);
        Handle = INVALID_HANDLE_VALUE;
    }
    return error;
}

} // namespace

TFolderHandle::~TFolderHandle()
{
    Close();
}

TFolderHandle::TFolderHandle(TFolderHandle&& Other) noexcept : FNative(Other.FNative), FPath(std::move(Other.FPath))
{
    // The handle now has one owner; with -1 here the source's destructor closes nothing.
    Other.FNative = -1;
}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& Other) noexcept
{
    // A self-move would otherwise close the handle and clear the path before taking them.
    if (this != &Other) {
        Close();
        FNative = Other.FNative;
        FPath = std::move(Other.FPath);
        Other.FNative = -1;
    }
    return *this;
}

bool TFolderHandle::IsOpen() const
{
    // A handle is an opaque value, so only -1, which is INVALID_HANDLE_VALUE as an integer, means
    // closed; the sign says nothing.
    return FNative != -1;
}

void TFolderHandle::Close()
{
    if (FNative != -1) {
        CloseHandle(HandleOf(FNative));
        FNative = -1;
    }
    // Cleared even when no handle is held, since a moved-from object may still have some text in
    // its path.
    FPath.clear();
}

void TFolderHandle::Adopt(std::intptr_t Native)
{
    Close();
    FNative = Native;
}

TSysError TFolderHandle::Open(const std::string& Path, bool FollowLastLink)
{
    Close();
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const TSysError error = OpenFolder(Path, FollowLastLink, handle); error != 0) {
        return error;
    }
    FNative = reinterpret_cast<std::intptr_t>(handle);
    // Handle and path are set together, and only after success, because the methods that take a
    // name build on FPath.
    FPath = Path;
    return 0;
}

TSysError TFolderHandle::OpenIn(const TFolderHandle& Parent, std::string_view Name)
{
    // Clears this object's path as well, so Parent must be another object: its path is read on the
    // next line.
    Close();
    const std::string path = JoinPath(Parent.FPath, Name);
    HANDLE handle = INVALID_HANDLE_VALUE;
    // With false a link or junction at Name gives ERROR_CANT_RESOLVE_FILENAME, and a plain file
    // gives ERROR_DIRECTORY.
    if (const TSysError error = OpenFolder(path, false, handle); error != 0) {
        return error;
    }
    FNative = reinterpret_cast<std::intptr_t>(handle);
    FPath = path;
    return 0;
}

TSysError TFolderHandle::Duplicate(TFolderHandle& Copy) const
{
    Copy.Close();
    HANDLE copy = INVALID_HANDLE_VALUE;
    // DUPLICATE_SAME_ACCESS makes the access argument 0 irrelevant, and FALSE keeps child
    // processes from inheriting the copy. On failure Copy stays closed.
    if (DuplicateHandle(GetCurrentProcess(), HandleOf(FNative), GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return static_cast<TSysError>(GetLastError());
    }
    Copy.FNative = reinterpret_cast<std::intptr_t>(copy);
    // The copy needs the path too, as its names are reached by it.
    Copy.FPath = FPath;
    return 0;
}

TSysError TFolderHandle::MakeFolder(std::string_view Name) const
{
    return CreateDirectoryW(SystemPath(JoinPath(FPath, Name)).c_str(), nullptr) != 0
               ? 0
               : static_cast<TSysError>(GetLastError());
}

bool TFolderHandle::IsAlreadyThere(TSysError Error)
{
    // CreateDirectoryW reports the first code; creating a file that must be new reports the
    // second.
    return Error == ERROR_ALREADY_EXISTS || Error == ERROR_FILE_EXISTS;
}

TSysError TFolderHandle::RemoveFile(std::string_view Name) const
{
    // A folder at Name is not deleted by this call; it fails with an error.
    return DeleteFileW(SystemPath(JoinPath(FPath, Name)).c_str()) != 0 ? 0 : static_cast<TSysError>(GetLastError());
}

TSysError TFolderHandle::Facts(TFileFacts& Facts) const
{
    return FactsOfHandle(HandleOf(FNative), Facts);
}

TSysError TFolderHandle::FactsOf(const char* Name, TFileFacts& Facts, bool FollowLinks) const
{
    return FactsOfPath(JoinPath(FPath, Name), Facts, FollowLinks);
}

TSysError TFolderHandle::SetTimes(const TFileFacts& Facts) const
{
    // Times need write access to the attributes, which the listing handle does not ask for.
    const HANDLE handle =
        CreateFileW(SystemPath(FPath).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return static_cast<TSysError>(GetLastError());
    }
    const FILETIME creation = FileTimeOfNs(Facts.CreationNs);
    const FILETIME access = FileTimeOfNs(Facts.LastAccessNs);
    const FILETIME write = FileTimeOfNs(Facts.LastWriteNs);
    // A null creation time leaves the folder's own unchanged, which is what happens when Facts has
    // none. The error is read before CloseHandle, which may replace the last error.
    const TSysError error = SetFileTime(handle, Facts.HasCreation ? &creation : nullptr, &access, &write) != 0
                                ? 0
                                : static_cast<TSysError>(GetLastError());
    CloseHandle(handle);
    return error;
}

TSysError TFolderHandle::FlushFileSystem() const
{
    // Each copy was flushed before it got its name: a user cannot flush a whole volume here.
    return 0;
}

bool TFolderHandle::IsAt(const std::string& Path) const
{
    HANDLE there = INVALID_HANDLE_VALUE;
    // Links are followed here, so a path that leads to this folder through a link also matches. A
    // path that cannot be opened as a folder is a plain no.
    if (OpenFolder(Path, true, there) != 0) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    // The file ID comes in two 32-bit halves and is unique only within its volume, hence three
    // comparisons. Both handles stay open until they are done, so neither ID can pass to another
    // folder in between.
    const bool same = GetFileInformationByHandle(reinterpret_cast<HANDLE>(FNative), &a) != 0 &&
                      GetFileInformationByHandle(there, &b) != 0 && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(there);
    return same;
}

TSysError TFolderHandle::FreeBytes(long long& Bytes) const
{
    ULARGE_INTEGER free{};
    // The trailing slash is required for a network share's path. The first figure is what this
    // user may still write, quotas included, not the volume's total free space.
    if (GetDiskFreeSpaceExW(SystemPath(WithTrailingSlash(FPath)).c_str(), &free, nullptr, nullptr) == 0) {
        return static_cast<TSysError>(GetLastError());
    }
    Bytes = static_cast<long long>(free.QuadPart);
    return 0;
}

bool TFolderHandle::IsUnknownFreeSpace(TSysError /*Error*/)
{
    return false; // every volume says
}

bool TFolderHandle::OnNetworkFileSystem() const
{
    // Room for the longest path Windows allows, 32,767 characters and the NUL.
    std::wstring volume(32768, L'\0');
    if (!GetVolumePathNameW(SystemPath(FPath).c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        return false;
    }
    // c_str() ends at the first NUL, so the unused rest of the buffer does not matter. A mapped
    // drive letter is found by its drive type, a path such as \\server\share by its two leading
    // backslashes.
    return GetDriveTypeW(volume.c_str()) == DRIVE_REMOTE || FPath.starts_with("\\\\");
}

} // namespace quenby
