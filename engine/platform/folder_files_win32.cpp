// Files of a folder on Windows, reached by the folder's path; a replacement is written into a hidden
// temporary file, flushed and renamed over the old one.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "folder_files.h"
#include "path_text.h"
#include "win32_calls.h"

namespace quenby {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

TSysError LastError()
{
    return static_cast<TSysError>(GetLastError());
}

// The path the system opened for Handle, as "\\?\..."; empty when it cannot say.
std::wstring FinalPath(HANDLE Handle)
{
    std::wstring path(1024, L'\0');
    DWORD length = GetFinalPathNameByHandleW(Handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length >= path.size()) {
        path.resize(length + 1);
        length = GetFinalPathNameByHandleW(Handle, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    path.resize(length < path.size() ? length : 0);
    return path;
}

// The file opened is the entry Name of the folder, not something a link led to: wine shows a link
// to a file as the file itself, and only the path it opened tells.
bool OpenedInFolder(HANDLE File, HANDLE Folder, const char* Name)
{
    std::wstring folder = FinalPath(Folder);
    const std::wstring file = FinalPath(File);
    if (folder.empty() || file.empty()) {
        return false;
    }
    if (folder.back() != L'\\') {
        folder.push_back(L'\\');
    }
    const std::wstring expected = folder + Utf8ToWide(Name);
    return CompareStringOrdinal(file.data(), static_cast<int>(file.size()), expected.data(),
                                static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

TSysError TFileReader::Open(const TFolderHandle& Folder, const char* Name)
{
    Close();
    const std::wstring path = SystemPath(JoinPath(Folder.Path(), Name));
    // What is at the name is looked at first (a reparse point's own attributes): a folder or a
    // link is never opened.
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts) == 0) {
        return LastError();
    }
    if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return ERROR_CANT_RESOLVE_FILENAME;
    }
    if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    // The reparse point itself is opened, never what it points to, for a name changed since.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    TSysError error = 0;
    if (GetFileInformationByHandle(file, &info) == 0) {
        error = LastError();
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
               !OpenedInFolder(file, reinterpret_cast<HANDLE>(Folder.Native()), Name)) {
        error = ERROR_CANT_RESOLVE_FILENAME; // a link, as IsLinkInTheWay knows it
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(file) != FILE_TYPE_DISK) {
        error = ERROR_INVALID_PARAMETER;
    }
    if (error != 0) {
        CloseHandle(file);
        return error;
    }
    // Reading leaves the last-access time as it was.
    FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
    SetFileTime(file, nullptr, &keep, nullptr);
    FNative = reinterpret_cast<std::intptr_t>(file);
    return 0;
}

TSysError TFileReader::OpenFollowingLinks(const TFolderHandle& Folder, const char* Name)
{
    Close();
    const HANDLE file = CreateFileW(SystemPath(JoinPath(Folder.Path(), Name)).c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) == 0 || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return ERROR_INVALID_PARAMETER;
    }
    FNative = reinterpret_cast<std::intptr_t>(file);
    return 0;
}

long long TFileReader::Size() const
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(reinterpret_cast<HANDLE>(FNative), &size) != 0 ? size.QuadPart : -1;
}

void TFileReader::DropCachedPages() const
{
    // A user cannot drop a file's cached pages here: the read gives what the system holds.
}

TSysError TFileReader::Read(char* Buffer, std::size_t Size, std::size_t& Got)
{
    Got = 0;
    DWORD got = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(Size, 1U << 30));
    if (ReadFile(reinterpret_cast<HANDLE>(FNative), Buffer, size, &got, nullptr) == 0) {
        return LastError();
    }
    Got = got;
    return 0;
}

void TFileReader::Close()
{
    if (FNative != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(FNative));
        FNative = -1;
    }
}

bool IsNotAFile(TSysError Error)
{
    return Error == ERROR_INVALID_PARAMETER;
}

TSysError ReplaceFileIn(const TFolderHandle& Folder, const char* Name, const char* TemporaryName, std::string_view Data)
{
    const std::wstring temp = SystemPath(JoinPath(Folder.Path(), TemporaryName));
    const HANDLE file =
        CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    TSysError error = WriteAllTo(file, Data.data(), Data.size());
    if (error == 0 && FlushFileBuffers(file) == 0) {
        error = LastError();
    }
    if (CloseHandle(file) == 0 && error == 0) {
        error = LastError();
    }
    if (error == 0) {
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        const std::wstring target = SystemPath(JoinPath(Folder.Path(), Name));
        if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            error = LastError();
        }
    }
    if (error != 0) {
        DeleteFileW(temp.c_str());
    }
    return error;
}

} // namespace quenby
