/*
 * Replaces a file by way of a temporary one, reads a small file back and reports free space, all
 * through Win32 calls on converted paths. In a replacement the first error is kept and skips the
 * later steps, except closing the handle and deleting the temporary file. The handle's owner class
 * lets the early returns leave without closing anything themselves.
 */
#include "outcome_files.h"

#include <windows.h>

#include "path_text.h"

namespace quenby {

namespace {

// Closes a handle of the system at the end of its scope.
class THandle {
public:
    explicit THandle(HANDLE handle) : FHandle(handle) {}
    ~THandle() { Close(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return FHandle; }
    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
    // Forgetting the handle makes a second call, the destructor's included, a no-op that returns
    // true.
    bool Close()
    {
        const bool closed = !Valid() || CloseHandle(FHandle) != 0;
        FHandle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE FHandle;
};

TSysError LastError()
{
    return static_cast<TSysError>(GetLastError());
}

} // namespace

std::string ReplacementPath(const std::string& path)
{
    // The colon counts as a separator, so process 42 turns "C:run.json" into "C:.run.json.42.tmp".
    const std::size_t separator = path.find_last_of("\\/:");
    const std::size_t name = separator == std::string::npos ? 0 : separator + 1;
    return path.substr(0, name) + "." + path.substr(name) + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
}

TSysError ReplaceFileWhole(const std::string& path, const std::string& temporary, const std::string_view* parts,
                           std::size_t count)
{
    const std::wstring target = SystemPath(path);
    const std::wstring temp = SystemPath(temporary);
    // A reparse point at the temporary file's name is opened itself, never what it points to.
    THandle file(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) {
        return LastError();
    }
    TSysError error = 0;
    for (std::size_t i = 0; error == 0 && i < count; ++i) {
        std::string_view rest = parts[i];
        while (error == 0 && !rest.empty()) {
            // WriteFile takes a 32-bit count, so a part of 5 GiB goes out in at least five writes
            // of at most 1 GiB.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1U << 30));
            DWORD written = 0;
            if (WriteFile(file.Get(), rest.data(), chunk, &written, nullptr) == 0) {
                error = LastError();
            }
            rest.remove_prefix(written);
        }
    }
    if (error == 0 && FlushFileBuffers(file.Get()) == 0) {
        error = LastError();
    }
    // The file was opened with no sharing, so it must be closed before the move or the delete
    // below can open it by name.
    if (!file.Close() && error == 0) {
        error = LastError();
    }
    if (error == 0 &&
        MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        error = LastError();
    }
    if (error != 0) {
        DeleteFileW(temp.c_str());
    }
    return error;
}

std::optional<std::string> ReadWholeSmallFile(const std::string& path, std::size_t maxSize)
{
    const std::wstring name = SystemPath(path);
    THandle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // The size is checked before the buffer is allocated, so a huge file costs no memory.
    if (!file.Valid() || GetFileType(file.Get()) != FILE_TYPE_DISK || GetFileSizeEx(file.Get(), &size) == 0 ||
        size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxSize) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        DWORD read = 0;
        if (ReadFile(file.Get(), text.data() + got, static_cast<DWORD>(text.size() - got), &read, nullptr) == 0) {
            return std::nullopt;
        }
        // The file became shorter after its size was taken; what was read so far is returned, cut
        // to length below.
        if (read == 0) {
            break;
        }
        got += read;
    }
    text.resize(got);
    return text;
}

std::optional<long long> FreeBytesAt(const std::string& path)
{
    const std::wstring name = SystemPath(WithTrailingSlash(path));
    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceExW(name.c_str(), &available, nullptr, nullptr) == 0) {
        return std::nullopt;
    }
    // This first value counts the calling user's quota, so it can be less than the disk's free
    // space.
    return static_cast<long long>(available.QuadPart);
}

} // namespace quenby
