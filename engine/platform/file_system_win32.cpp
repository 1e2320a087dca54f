// File tests, facts and error texts on Windows: UTF-16 paths with the long-path prefix
// (path_text_win32.cpp), errors as GetLastError codes with FormatMessageW's texts.
#include <windows.h>
#undef DeleteFile // this program's own, declared in file_system.h

#include <algorithm>
#include <limits>
#include <string>

#include "file_facts.h"
#include "file_system.h"
#include "path_text.h"
#include "win32_calls.h"

namespace quenby {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, newer than mingw-w64's headers.
constexpr TSysError kDiskQuotaExceeded = 1295;

// 100-nanosecond steps from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116'444'736'000'000'000LL;

} // namespace

// An empty Folder gets no separator, so the result is Name alone. "C:\" and "a" give "C:\a"
// without a doubled backslash, and a forward slash at the end of Folder is kept as the separator.
std::string JoinPath(const std::string& Folder, std::string_view Name)
{
    std::string path = Folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path.push_back('\\');
    }
    path.append(Name);
    return path;
}

std::int64_t NsOfFileTime(const FILETIME& Time)
{
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit DWORD by 32
    // is undefined.
    const auto steps =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(Time.dwHighDateTime) << 32) | Time.dwLowDateTime);
    // One second after the start of 1970 is 10'000'000 steps past the epoch, which gives
    // 1'000'000'000 ns.
    return (steps - kUnixEpochInFileTime) * 100;
}

FILETIME FileTimeOfNs(std::int64_t Ns)
{
    // The division drops what is finer than 100 ns: 250 ns becomes 2 steps past the epoch, and
    // NsOfFileTime gives 200 back.
    const auto steps = static_cast<std::uint64_t>(std::max<std::int64_t>(Ns / 100 + kUnixEpochInFileTime, 0));
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(steps & 0xFFFFFFFFU);
    time.dwHighDateTime = static_cast<DWORD>(steps >> 32);
    return time;
}

void FactsFromAttributes(DWORD Attributes, DWORD SizeHigh, DWORD SizeLow, const FILETIME& Creation,
                         const FILETIME& LastAccess, const FILETIME& LastWrite, TFileFacts& Facts)
{
    // The reparse bit is tested first because a junction or a link to a folder carries the
    // directory bit too, and must count as a Link. FactsOfHandle clears that bit beforehand to get
    // the kind of the target instead.
    if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Facts.Kind = TFileKind::Link;
    } else if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Facts.Kind = TFileKind::Folder;
    } else if ((Attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        Facts.Kind = TFileKind::Other;
    } else {
        Facts.Kind = TFileKind::File;
    }
    // SizeHigh 1 and SizeLow 5 give 4'294'967'301 bytes.
    Facts.Size = static_cast<long long>((static_cast<std::uint64_t>(SizeHigh) << 32) | SizeLow);
    Facts.CreationNs = NsOfFileTime(Creation);
    Facts.LastAccessNs = NsOfFileTime(LastAccess);
    Facts.LastWriteNs = NsOfFileTime(LastWrite);
    Facts.HasCreation = true;
}

TSysError FactsOfHandle(HANDLE Handle, TFileFacts& Facts)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(Handle, &info) == 0) {
        return static_cast<TSysError>(GetLastError());
    }
    // Opened through any link: what is reached is the file itself.
    FactsFromAttributes(info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT), info.nFileSizeHigh,
                        info.nFileSizeLow, info.ftCreationTime, info.ftLastAccessTime, info.ftLastWriteTime, Facts);
    // The handle's type overrides the Kind drawn from the attributes; the size and times filled in
    // above stay.
    if (GetFileType(Handle) != FILE_TYPE_DISK) {
        Facts.Kind = TFileKind::Other;
    }
    return 0;
}

TSysError WriteAllTo(HANDLE Handle, const char* Data, std::size_t Size)
{
    while (Size > 0) {
        // WriteFile counts in a DWORD, so a larger Size goes out in pieces of at most 1 GiB. After
        // an error the pieces already written remain, and the caller has to discard them, as
        // ReplaceFileIn does with its temporary file.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(Size, 1U << 30));
        DWORD written = 0;
        if (WriteFile(Handle, Data, chunk, &written, nullptr) == 0) {
            return static_cast<TSysError>(GetLastError());
        }
        // A success that wrote nothing would repeat this loop forever, so it is turned into an
        // error.
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        Data += written;
        Size -= written;
    }
    return 0;
}

std::string SysErrorMessage(TSysError Error)
{
    if (const char* own = OwnErrorText(Error)) {
        return own;
    }
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer in the pointer, hence
    // the cast of &buffer. IGNORE_INSERTS leaves marks such as %1 in the text, as no arguments are
    // passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(Error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        text = WideToUtf8(std::wstring_view(buffer, length));
    }
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    // System texts usually end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '.')) {
        text.pop_back();
    }
    // Reached when the system knows no text for the code, or when nothing was left after trimming.
    if (text.empty()) {
        text = "System error " + std::to_string(Error);
    }
    return text;
}

// ERROR_BAD_NETPATH and ERROR_BAD_NET_NAME satisfy IsDisconnected as well, so a caller that asks
// both questions gets an answer that depends on which it asks first.
bool IsNotFound(TSysError Error)
{
    return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND || Error == ERROR_BAD_NETPATH ||
           Error == ERROR_BAD_NET_NAME || Error == ERROR_INVALID_DRIVE;
}

TSysError NotFoundError()
{
    return ERROR_FILE_NOT_FOUND;
}

bool IsLinkInTheWay(TSysError Error)
{
    return Error == ERROR_CANT_RESOLVE_FILENAME; // as TFolderHandle::OpenIn gives it
}

bool IsInUse(TSysError Error)
{
    return Error == ERROR_SHARING_VIOLATION || Error == ERROR_LOCK_VIOLATION;
}

bool IsTooManyOpenFiles(TSysError Error)
{
    return Error == ERROR_TOO_MANY_OPEN_FILES || Error == ERROR_NO_SYSTEM_RESOURCES;
}

bool IsNoSpace(TSysError Error)
{
    return Error == ERROR_DISK_FULL || Error == ERROR_HANDLE_DISK_FULL || Error == kDiskQuotaExceeded;
}

bool IsReadOnlyFileSystem(TSysError Error)
{
    return Error == ERROR_WRITE_PROTECT;
}

bool IsDisconnected(TSysError Error)
{
    switch (Error) {
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NETPATH:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_SEM_TIMEOUT:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_NETWORK_BUSY:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NOT_READY:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_VC_DISCONNECTED:
        return true;
    default:
        return false;
    }
}

bool IsDeviceError(TSysError Error)
{
    return Error == ERROR_IO_DEVICE || Error == ERROR_CRC;
}

std::size_t OpenFileLimit(std::size_t /*Wanted*/)
{
    return std::numeric_limits<std::size_t>::max(); // handles are limited by memory only
}

TSysError FactsOfPath(const std::string& Path, TFileFacts& Facts, bool FollowLinks)
{
    const std::wstring path = SystemPath(Path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) == 0) {
        return static_cast<TSysError>(GetLastError());
    }
    // The attributes read above are those of the link itself, which is what a caller that does not
    // follow links wants. Without a link they are already the final answer, and no handle is
    // needed.
    if (!FollowLinks || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        FactsFromAttributes(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftCreationTime,
                            data.ftLastAccessTime, data.ftLastWriteTime, Facts);
        return 0;
    }
    // Without FILE_FLAG_OPEN_REPARSE_POINT the open goes through the link to its target, and
    // FILE_FLAG_BACKUP_SEMANTICS is needed for a target that is a folder. A link whose target is
    // gone fails here, although the link itself exists.
    const HANDLE handle =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return static_cast<TSysError>(GetLastError());
    }
    // FactsOfHandle has already saved its error code, so CloseHandle cannot overwrite it.
    const TSysError error = FactsOfHandle(handle, Facts);
    CloseHandle(handle);
    return error;
}

bool FileExists(const std::string& path)
{
    TFileFacts facts;
    // Any error gives false, a denied access included, so false does not prove that the name is
    // free.
    return FactsOfPath(path, facts) == 0 && facts.Kind == TFileKind::File;
}

bool DirectoryExists(const std::string& path)
{
    TFileFacts facts;
    return FactsOfPath(path, facts) == 0 && facts.Kind == TFileKind::Folder;
}

bool DeleteFile(const std::string& path)
{
    return DeleteFileW(SystemPath(path).c_str()) != 0;
}

TSysError MakeFolder(const std::string& path)
{
    return CreateDirectoryW(SystemPath(path).c_str(), nullptr) != 0 ? 0 : static_cast<TSysError>(GetLastError());
}

bool ForceDirectories(const std::string& path)
{
    const std::string_view folder = WithoutTrailingSlashes(path);
    if (folder.empty()) {
        return false;
    }
    if (DirectoryExists(std::string(folder))) {
        return true;
    }
    // Missing parents are made first, from the top down. For C:\a\b\c with only C:\a present, the
    // call for C:\a\b makes that folder, then this one makes c.
    const std::string_view parent = WithoutTrailingSlashes(ExtractFilePath(folder));
    // A parent must be shorter than its folder, which guarantees that the recursion ends. A bare
    // drive such as C: is not something to create.
    if (!parent.empty() && parent.size() < folder.size() && parent.back() != ':' &&
        !ForceDirectories(std::string(parent))) {
        return false;
    }
    const TSysError error = MakeFolder(std::string(folder));
    // Another process may have made the folder since the test above; MakeFolder then fails, but
    // the folder is there and that counts as success.
    return error == 0 || DirectoryExists(std::string(folder));
}

unsigned ProcessNumber()
{
    return static_cast<unsigned>(GetCurrentProcessId());
}

std::string CurrentFolder()
{
    // Asked with no buffer, the call returns the size needed including the closing zero; the
    // second call returns the length without it. A length not below size means the folder changed
    // to a longer one in between, and the result is empty.
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) {
        return {};
    }
    std::wstring folder(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, folder.data());
    if (length == 0 || length >= size) {
        return {};
    }
    folder.resize(length);
    // The UNC form is tested first because it also begins with the shorter prefix.
    // \\?\UNC\server\share loses 8 characters and becomes \\server\share.
    if (folder.starts_with(L"\\\\?\\UNC\\")) {
        folder = L"\\\\" + folder.substr(8);
    } else if (folder.starts_with(L"\\\\?\\")) {
        folder = folder.substr(4);
    }
    while (!folder.empty() && folder.back() == L'\\') {
        folder.pop_back();
    }
    return WideToUtf8(folder);
}

} // namespace quenby
