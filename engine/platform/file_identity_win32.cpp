// Identities on Windows: the volume's serial number and the file ID of an open handle. The folders
// above a folder are those of its final path (GetFinalPathNameByHandleW), in which every link and
// junction is resolved.
#include <windows.h>

#include "file_identity.h"
#include "path_text.h"
#include "win32_calls.h"

namespace quenby {

namespace {

// Sharing all three kinds of access lets the open succeed beside programs that already hold the
// file open for reading, writing or deletion.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file or folder (backup semantics) only to ask what it is; 0 or the error.
TSysError OpenToLookAt(const std::wstring& path, HANDLE& handle)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses to open a folder.
    // FILE_FLAG_OPEN_REPARSE_POINT is left out, so a link is followed to its target.
    handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return handle == INVALID_HANDLE_VALUE ? static_cast<TSysError>(GetLastError()) : 0;
}

// The handle stays the caller's to close, also on failure.
TSysError IdentityOfHandle(HANDLE handle, TFileIdentity& identity, DWORD* attributes = nullptr)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) {
        return static_cast<TSysError>(GetLastError());
    }
    identity.Volume = info.dwVolumeSerialNumber;
    // The cast must come before the shift, since a DWORD has only 32 bits. High half 1 and low
    // half 5 give 0x100000005.
    identity.File = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (attributes != nullptr) {
        *attributes = info.dwFileAttributes;
    }
    return 0;
}

// The length of the root of a final path: "\\?\C:\", "\\?\UNC\server\share\", "\\?\Volume{...}\".
std::size_t RootLength(const std::wstring& path)
{
    constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
    if (path.starts_with(kUnc)) {
        // The first search ends the server name, the second the share name. In
        // "\\?\UNC\srv\pub\dir" the root is "\\?\UNC\srv\pub\", and without a backslash after the
        // share the whole path is root.
        std::size_t at = path.find(L'\\', kUnc.size());
        at = at == std::wstring::npos ? at : path.find(L'\\', at + 1);
        return at == std::wstring::npos ? path.size() : at + 1;
    }
    if (path.size() >= 7 && path[5] == L':') {
        return 7;
    }
    const std::size_t at = path.find(L'\\', 4);
    return at == std::wstring::npos ? path.size() : at + 1;
}

} // namespace

// Cuts the last name off a final path and returns false once only the root is left. "\\?\C:\a\b"
// becomes "\\?\C:\a", then "\\?\C:\", then false. The root keeps its backslash, because "\\?\C:"
// would name the volume and not its top folder.
bool UpOneLevel(std::wstring& path)
{
    const std::size_t root = RootLength(path);
    while (path.size() > root && path.back() == L'\\') {
        path.pop_back();
    }
    if (path.size() <= root) {
        return false;
    }
    const std::size_t cut = path.find_last_of(L'\\');
    path.resize(cut == std::wstring::npos || cut + 1 < root ? root : cut + 1);
    if (path.size() > root) {
        path.pop_back();
    }
    return true;
}

TSysError FinalPathOf(HANDLE handle, std::wstring& path)
{
    path.assign(1024, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    // On success the length leaves out the closing null; when the buffer is too small it is the
    // size needed, null included. The path can grow between the two calls, so the second result is
    // tested again.
    if (length >= path.size()) {
        path.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    if (length == 0 || length >= path.size()) {
        return static_cast<TSysError>(length == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW);
    }
    path.resize(length);
    return 0;
}

TSysError IdentityOfPath(const std::string& Path, TFileIdentity& Identity)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const TSysError error = OpenToLookAt(SystemPath(Path), handle); error != 0) {
        return error;
    }
    const TSysError error = IdentityOfHandle(handle, Identity);
    CloseHandle(handle);
    return error;
}

TSysError FolderChain(const std::string& Path, std::vector<TFileIdentity>& Chain)
{
    Chain.clear();
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const TSysError error = OpenToLookAt(SystemPath(Path), handle); error != 0) {
        return error;
    }
    TFileIdentity identity;
    DWORD attributes = 0;
    std::wstring path;
    TSysError error = IdentityOfHandle(handle, identity, &attributes);
    // The open succeeds for plain files too, so a path that names one is turned down here.
    if (error == 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ERROR_DIRECTORY;
    }
    if (error == 0) {
        error = FinalPathOf(handle, path);
    }
    // The error code is already stored, so closing the handle cannot overwrite it.
    CloseHandle(handle);
    if (error != 0) {
        return error;
    }
    Chain.push_back(identity);
    // The final path has its links resolved, so cutting names off its text gives the real parents.
    while (UpOneLevel(path)) {
        if (error = OpenToLookAt(path, handle); error == 0) {
            error = IdentityOfHandle(handle, identity);
            CloseHandle(handle);
        }
        if (error != 0) {
            // A chain cut short would look like a complete one, so a failure at any level empties
            // it.
            Chain.clear();
            return error;
        }
        Chain.push_back(identity);
    }
    return 0;
}

} // namespace quenby
