// The POSIX twins' shared helpers: system calls on paths of any length and the facts of a stat.
// Only files named *_posix.cpp include this header.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "file_facts.h"

namespace quenby {

// A path longer than the system takes in one piece (PATH_MAX) is opened folder by folder from its
// start. Each returns what the call it stands for returns, with errno set on failure.
int OpenPath(const std::string& path, int flags, mode_t mode = 0);
int StatPath(const std::string& path, struct stat& facts, bool followLinks = true);
int MakeDirectoryPath(const std::string& path, mode_t mode);
int UnlinkPath(const std::string& path);

// Writes every byte, going on after short writes and signals: 0, or the errno of the failure.
int WriteAll(int fd, const char* data, std::size_t size);

void FactsFromStat(const struct stat& st, TFileFacts& facts);

// Nanoseconds since 1970 and the system's seconds and nanoseconds (a time before 1970 has a
// negative second and a positive fraction).
timespec TimeOfNs(std::int64_t ns);
std::int64_t NsOf(const timespec& time);

} // namespace quenby
