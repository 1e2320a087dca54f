// Plain facts of a file as the system keeps them, and the system's error codes. Nothing here
// names a type of one system: a twin of the platform layer for another system fills in the same
// structures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenby {

// The system's own error code: errno on POSIX, GetLastError on Windows. 0 is "no error".
using TSysError = int;

// Failures this program tells apart beyond the system's own codes (negative, so no system's code
// is one of them).
inline constexpr TSysError kSourceChangedError = -2; // a source shortened while it was copied
inline constexpr TSysError kTimesNotKeptError = -3;  // a copy's time did not stick where it was written

// The text of this program's own codes, or null for a system's code.
inline const char* OwnErrorText(TSysError Error)
{
    switch (Error) {
    case kSourceChangedError:
        return "the source held fewer bytes at the end of the copy than at its start (a source cut, or a share "
               "that stopped sending); the earlier copy is kept";
    case kTimesNotKeptError:
        return "the copy's last-write time did not stick on the destination's file system; the next run takes it "
               "for newer than its source";
    default:
        return nullptr;
    }
}

// The system's text for an error, without trailing blanks, line breaks and full stops.
std::string SysErrorMessage(TSysError Error);

// The error says that the name, or a folder on its way, is not there (POSIX: ENOENT, ENOTDIR).
bool IsNotFound(TSysError Error);
// The system's error for a name that is not there (POSIX: ENOENT).
TSysError NotFoundError();
// The error says that a symbolic link stood where a folder was to be opened (POSIX: ELOOP, as
// TFolderHandle::OpenIn gives it).
bool IsLinkInTheWay(TSysError Error);
// The error says that a lock is held by someone else (POSIX: EWOULDBLOCK).
bool IsInUse(TSysError Error);
// The error says that the process, or the system, has as many files open as it may (POSIX: EMFILE,
// ENFILE).
bool IsTooManyOpenFiles(TSysError Error);
// The error says that the disk is full or the user's quota used up (POSIX: ENOSPC, EDQUOT).
bool IsNoSpace(TSysError Error);
// The error says that the file system can no longer be written (POSIX: EROFS).
bool IsReadOnlyFileSystem(TSysError Error);
// The error says that the server or device behind a path went away or stopped answering (POSIX:
// ENOTCONN, ESTALE, EHOSTDOWN, EHOSTUNREACH, ETIMEDOUT, ECONNABORTED, ECONNRESET, ENETDOWN,
// ENETUNREACH, ENODEV).
bool IsDisconnected(TSysError Error);
// A read or write error of the device (POSIX: EIO): on a network file system the usual word that
// the server is gone.
bool IsDeviceError(TSysError Error);

enum class TFileKind : std::uint8_t {
    Unknown, // the listing did not say (ask FactsOf)
    File,    // a regular file
    Folder,
    Link,  // a symbolic link (or, elsewhere, a reparse point), only where links are not followed
    Other, // a FIFO, socket or device: never opened by the job
};

// Times are nanoseconds since 1970-01-01 00:00 UTC.
struct TFileFacts {
    TFileKind Kind = TFileKind::Unknown;
    long long Size = 0;
    std::int64_t LastWriteNs = 0;
    std::int64_t LastAccessNs = 0;
    std::int64_t CreationNs = 0; // where the system keeps one that can be set; 0 on Linux
    bool HasCreation = false;
};

// The facts of the file at Path (a path of any length), links followed unless FollowLinks is
// false. Returns 0, or the error.
TSysError FactsOfPath(const std::string& Path, TFileFacts& Facts, bool FollowLinks = true);

} // namespace quenby
