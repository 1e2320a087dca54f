// The run log's file on Windows. The run's handle holds a lock on one byte far past any data, so
// that appends through other handles are never refused; each batch of lines is appended through a
// handle of its own. A reparse point at the log's path is replaced by the log.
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

HANDLE HandleOf(std::intptr_t native)
{
    return reinterpret_cast<HANDLE>(native);
}

HANDLE OpenLog(const std::wstring& path, DWORD access)
{
    return CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
    FPath.clear();
}

bool TLogFile::IsOpen() const
{
    return FStandardOutput || FNative != -1;
}

TSysError TLogFile::Open(const std::string& Path)
{
    Close();
    FPath = Path;
    const std::wstring path = SystemPath(Path);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // A link at the log's path is replaced by the log; the file it points to is left alone.
        DeleteFileW(path.c_str());
    }
    const HANDLE handle = OpenLog(path, GENERIC_READ | GENERIC_WRITE);
    if (handle == INVALID_HANDLE_VALUE) {
        return static_cast<TSysError>(GetLastError());
    }
    FNative = reinterpret_cast<std::intptr_t>(handle);
    FRegularFile = GetFileType(handle) == FILE_TYPE_DISK;
    return 0;
}

void TLogFile::OpenStandardOutput()
{
    Close();
    FStandardOutput = true;
}

TSysError TLogFile::Lock()
{
    if (FStandardOutput || !FRegularFile) {
        return 0;
    }
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(HandleOf(FNative), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0
               ? 0
               : static_cast<TSysError>(GetLastError());
}

TSysError TLogFile::Empty()
{
    if (FStandardOutput || !FRegularFile) {
        return 0;
    }
    const HANDLE handle = HandleOf(FNative);
    LARGE_INTEGER start{};
    if (SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(handle) == 0) {
        return static_cast<TSysError>(GetLastError());
    }
    return 0;
}

TSysError TLogFile::Append(std::string_view Data)
{
    if (FStandardOutput) {
        std::fwrite(Data.data(), 1, Data.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : ERROR_WRITE_FAULT;
    }
    const HANDLE handle = OpenLog(SystemPath(FPath), FILE_APPEND_DATA | SYNCHRONIZE);
    if (handle == INVALID_HANDLE_VALUE) {
        return static_cast<TSysError>(GetLastError());
    }
    const TSysError error = WriteAllTo(handle, Data.data(), Data.size());
    const TSysError closed = CloseHandle(handle) != 0 ? 0 : static_cast<TSysError>(GetLastError());
    return error != 0 ? error : closed;
}

} // namespace quenby
