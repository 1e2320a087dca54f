// The file tests and system calls the job relies on. Paths are byte strings, never converted
// (path_text.h has the folder part and the trailing "/").
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quenby {

// The system calls on paths of any length: a path longer than the system takes in one piece
// (PATH_MAX) is opened folder by folder from its start. Each returns what the call it stands for
// returns, with errno set on failure.
int OpenPath(const std::string& path, int flags, mode_t mode = 0);
int StatPath(const std::string& path, struct stat& facts); // links followed
int MakeDirectoryPath(const std::string& path, mode_t mode);
int UnlinkPath(const std::string& path);

// A regular file (links followed). FIFOs, sockets and devices are never files: opening one
// could block a run for ever.
bool FileExists(const std::string& path);

// A directory (links followed).
bool DirectoryExists(const std::string& path);

// Removes a file; false when it could not be removed.
bool DeleteFile(const std::string& path);

// Creates the folder with every missing parent (mode 0777 less the umask); true when the folder
// exists afterwards.
bool ForceDirectories(const std::string& path);

// Writes every byte, going on after short writes and signals: 0, or the errno of the failure.
int WriteAll(int fd, const char* data, std::size_t size);

// The system's text for an errno value, without trailing blanks, line breaks and full stops.
std::string SysErrorMessage(int error);

} // namespace quenby
