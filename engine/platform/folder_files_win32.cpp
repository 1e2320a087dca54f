// Whole files of a folder on Windows, reached by the folder's path; a replacement is written into a
// hidden temporary file, flushed and renamed over the old one.
#include <windows.h>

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

// Opens a regular file for reading; a reparse point is not followed when FollowLink is false.
TSysError OpenForReading(const std::string& Path, bool FollowLink, HANDLE& Handle)
{
    Handle = CreateFileW(SystemPath(Path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN | (FollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (Handle == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(Handle, &info) == 0 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        GetFileType(Handle) != FILE_TYPE_DISK) {
        CloseHandle(Handle);
        Handle = INVALID_HANDLE_VALUE;
        return ERROR_INVALID_PARAMETER;
    }
    return 0;
}

} // namespace

TSysError ReadFileIn(const TFolderHandle& Folder, const char* Name, std::string& Text)
{
    Text.clear();
    HANDLE file = INVALID_HANDLE_VALUE;
    if (const TSysError error = OpenForReading(JoinPath(Folder.Path(), Name), false, file); error != 0) {
        return error;
    }
    char buffer[65536];
    TSysError error = 0;
    for (;;) {
        DWORD got = 0;
        if (ReadFile(file, buffer, sizeof buffer, &got, nullptr) == 0) {
            error = LastError();
            break;
        }
        if (got == 0) {
            break;
        }
        Text.append(buffer, got);
    }
    CloseHandle(file);
    return error;
}

TSysError HashFileIn(const TFolderHandle& Folder, const char* Name, char* Buffer, std::size_t BufferSize,
                     TSha256& Digest, TSha256Digest& Result, long long& Bytes)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    if (const TSysError error = OpenForReading(JoinPath(Folder.Path(), Name), true, file); error != 0) {
        return error;
    }
    // Reading leaves the last-access time as it was.
    FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
    SetFileTime(file, nullptr, &keep, nullptr);
    Digest.Reset();
    TSysError error = 0;
    for (;;) {
        DWORD got = 0;
        if (ReadFile(file, Buffer, static_cast<DWORD>(BufferSize), &got, nullptr) == 0) {
            error = LastError();
            break;
        }
        if (got == 0) {
            break;
        }
        Digest.Update(Buffer, got);
        Bytes += got;
    }
    CloseHandle(file);
    if (error == 0) {
        Result = Digest.Final();
    }
    return error;
}

namespace {

// Fills Buffer from File as far as it goes; false with the error in Error.
bool ReadFull(HANDLE File, char* Buffer, DWORD Size, DWORD& Got, TSysError& Error)
{
    Got = 0;
    while (Got < Size) {
        DWORD count = 0;
        if (ReadFile(File, Buffer + Got, Size - Got, &count, nullptr) == 0) {
            Error = LastError();
            return false;
        }
        if (count == 0) {
            break;
        }
        Got += count;
    }
    return true;
}

} // namespace

TSysError CompareFilesIn(const TFolderHandle& SourceFolder, const char* SourceName, const TFolderHandle& CopyFolder,
                         const char* CopyName, char* Buffer, std::size_t BufferSize, TSha256& Digest,
                         TSha256Digest& Result, bool& Same, bool& SourceFailed)
{
    Same = false;
    SourceFailed = true;
    HANDLE source = INVALID_HANDLE_VALUE;
    if (const TSysError error = OpenForReading(JoinPath(SourceFolder.Path(), SourceName), true, source); error != 0) {
        return error;
    }
    SourceFailed = false;
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (const TSysError error = OpenForReading(JoinPath(CopyFolder.Path(), CopyName), false, copy); error != 0) {
        CloseHandle(source);
        return error;
    }
    TSysError error = 0;
    LARGE_INTEGER sourceSize{};
    LARGE_INTEGER copySize{};
    if (GetFileSizeEx(source, &sourceSize) == 0 || GetFileSizeEx(copy, &copySize) == 0) {
        error = LastError();
    } else if (sourceSize.QuadPart == copySize.QuadPart) {
        const auto half = static_cast<DWORD>(BufferSize / 2);
        Digest.Reset();
        for (;;) {
            DWORD got = 0;
            DWORD gotCopy = 0;
            if (!ReadFull(source, Buffer, half, got, error)) {
                SourceFailed = true;
                break;
            }
            if (!ReadFull(copy, Buffer + half, half, gotCopy, error)) {
                break;
            }
            if (got != gotCopy || std::memcmp(Buffer, Buffer + half, got) != 0) {
                break;
            }
            if (got == 0) {
                Result = Digest.Final();
                Same = true;
                break;
            }
            Digest.Update(Buffer + half, got);
        }
    }
    CloseHandle(copy);
    CloseHandle(source);
    return error;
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
