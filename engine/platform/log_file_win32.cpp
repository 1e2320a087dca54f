// The run log's file on Windows. The run's handle holds a lock on one byte far past any data, so
// that appends through other handles are never refused, and shares no deletion, so that the log
// cannot be removed or renamed during the run; each batch of lines is appended through a handle of
// its own, opened on the file the run made (CREATE_NEW) and checked by its volume serial number and
// file ID. The earlier log, a reparse point or a hard link at the log's path loses the name
// (DeleteFileW) before the new file is made. A device or pipe has no file ID: it is written to as
// it is.
#include <windows.h>

#include <cstdio>

#include "log_file.h"
#include "path_text.h"
#include "win32_calls.h"

namespace quenby {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The locked byte: a log never grows that far.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;
// Another run that makes the log at the same moment wins after a few rounds at most.
constexpr int kAttempts = 8;

HANDLE HandleOf(std::intptr_t native)
{
    return reinterpret_cast<HANDLE>(native);
}

HANDLE OpenLog(const std::wstring& path, DWORD access, DWORD disposition, DWORD share = kShareAll)
{
    return CreateFileW(path.c_str(), access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

TSysError LastError()
{
    return static_cast<TSysError>(GetLastError());
}

TSysError Lock(HANDLE handle)
{
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0 ? 0 : LastError();
}

// The identity and attributes of a file on a disk; 0 or the error.
TSysError IdentityOf(HANDLE handle, std::uint64_t& volume, std::uint64_t& file, DWORD& attributes)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) {
        return LastError();
    }
    volume = info.dwVolumeSerialNumber;
    file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    attributes = info.dwFileAttributes;
    return 0;
}

// The file at path is the one of that identity.
bool StillAt(const std::wstring& path, std::uint64_t volume, std::uint64_t file)
{
    const HANDLE named = OpenLog(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::uint64_t namedVolume = 0;
    std::uint64_t namedFile = 0;
    DWORD attributes = 0;
    const bool same =
        IdentityOf(named, namedVolume, namedFile, attributes) == 0 && namedVolume == volume && namedFile == file;
    CloseHandle(named);
    return same;
}

// Takes the log's name from what has it (earlier, opened for reading, or the error of that opening),
// unless it is another run's log, which keeps its name while that run holds its lock, or a folder.
// Closes earlier.
TSysError FreeName(const std::wstring& path, HANDLE earlier)
{
    TSysError error = 0;
    if (earlier == INVALID_HANDLE_VALUE) {
        error = LastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return 0;
        }
        // A file that cannot be read loses its name all the same; a folder cannot be opened so.
        return error == ERROR_ACCESS_DENIED && DeleteFileW(path.c_str()) != 0 ? 0 : error;
    }
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    DWORD attributes = 0;
    error = IdentityOf(earlier, volume, file, attributes);
    // A reparse point is only a name.
    if (error == 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        error = Lock(earlier);
    }
    // Its bytes are never written: a hard link may share them with a recording. The name is free
    // once the last handle on it is closed.
    if (error == 0 && DeleteFileW(path.c_str()) == 0) {
        error = LastError();
    }
    CloseHandle(earlier);
    return error;
}

} // namespace

TLogFile::~TLogFile()
{
    Close();
}

void TLogFile::Close()
{
    if (FNative != -1) {
        CloseHandle(HandleOf(FNative));
    }
    FNative = -1;
    FStandardOutput = false;
    FRegularFile = false;
    FThroughLink = false;
    FPath.clear();
}

bool TLogFile::IsOpen() const
{
    return FStandardOutput || FNative != -1;
}

TSysError TLogFile::Open(const std::string& Path)
{
    Close();
    const std::wstring path = SystemPath(Path);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const HANDLE earlier = OpenLog(path, GENERIC_READ, OPEN_EXISTING);
        if (earlier != INVALID_HANDLE_VALUE && GetFileType(earlier) != FILE_TYPE_DISK) {
            // A device or a pipe: written to as it is.
            CloseHandle(earlier);
            const HANDLE device = OpenLog(path, GENERIC_WRITE, OPEN_EXISTING);
            if (device == INVALID_HANDLE_VALUE) {
                return LastError();
            }
            FNative = reinterpret_cast<std::intptr_t>(device);
            FPath = Path;
            return 0;
        }
        if (const TSysError error = FreeName(path, earlier); error != 0) {
            return error;
        }
        // Held without sharing deletion: while the run goes, no one removes or renames its log.
        const HANDLE made = OpenLog(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (made == INVALID_HANDLE_VALUE) {
            if (const TSysError error = LastError(); error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return error;
            }
            continue; // another run made it first
        }
        DWORD attributes = 0;
        TSysError error = Lock(made);
        if (error == 0) {
            error = IdentityOf(made, FVolume, FFile, attributes);
        }
        // Taken away before its lock was held: another run is making the same log.
        if (error == 0 && !StillAt(path, FVolume, FFile)) {
            error = ERROR_SHARING_VIOLATION;
        }
        if (error != 0) {
            CloseHandle(made);
            return error;
        }
        FNative = reinterpret_cast<std::intptr_t>(made);
        FRegularFile = true;
        FPath = Path;
        return 0;
    }
    return ERROR_SHARING_VIOLATION;
}

void TLogFile::OpenStandardOutput()
{
    Close();
    FStandardOutput = true;
}

TSysError TLogFile::Append(std::string_view Data)
{
    if (FStandardOutput) {
        // A short write is a failure even where the flush then reports none (a full disk).
        const bool written = std::fwrite(Data.data(), 1, Data.size(), stdout) == Data.size();
        return std::fflush(stdout) == 0 && written ? 0 : ERROR_WRITE_FAULT;
    }
    const HANDLE handle =
        OpenLog(SystemPath(FPath), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    TSysError error = 0;
    if (FRegularFile) {
        std::uint64_t volume = 0;
        std::uint64_t file = 0;
        DWORD attributes = 0;
        error = IdentityOf(handle, volume, file, attributes);
        if (error == 0 && (volume != FVolume || file != FFile)) {
            error = ERROR_FILE_EXISTS;
        }
    }
    if (error == 0) {
        error = WriteAllTo(handle, Data.data(), Data.size());
    }
    const TSysError closed = CloseHandle(handle) != 0 ? 0 : LastError();
    return error != 0 ? error : closed;
}

} // namespace quenby
