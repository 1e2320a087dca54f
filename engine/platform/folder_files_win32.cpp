// Files of a folder on Windows, reached by the folder's path; a replacement is written into a hidden
// temporary file, flushed and renamed over the old one.
#include <windows.h>

#include <algorithm>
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

} // namespace

TSysError TFileReader::Open(const TFolderHandle& Folder, const char* Name)
{
    Close();
    // The reparse point itself is opened, never what it points to.
    const HANDLE file = CreateFileW(SystemPath(JoinPath(Folder.Path(), Name)).c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    TSysError error = 0;
    if (GetFileInformationByHandle(file, &info) == 0) {
        error = LastError();
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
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
