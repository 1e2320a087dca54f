// Tests and changes on paths, for the program's folder fields and the start of a run. Paths are
// byte strings of any length, never converted (path_text.h has the folder part and the trailing
// "/"). The POSIX twin is file_system_posix.cpp.
#pragma once

#include <cstddef>
#include <string>

#include "file_facts.h"

namespace quenby {

// A regular file (links followed). FIFOs, sockets and devices are never files: opening one
// could block a run for ever.
bool FileExists(const std::string& path);

// A directory (links followed).
bool DirectoryExists(const std::string& path);

// Removes a file; false when it could not be removed.
bool DeleteFile(const std::string& path);

// Makes the folder Path, only its last level; 0 or the error (the "exists" error included).
TSysError MakeFolder(const std::string& path);

// Creates the folder with every missing parent (default permissions); true when the folder exists
// afterwards.
bool ForceDirectories(const std::string& path);

// The process's number as the system gives it (part of the names of its temporary files).
unsigned ProcessNumber();

// The folder the program was started in, without a trailing separator; empty when it cannot be told.
std::string CurrentFolder();

// How many files the process may hold open at once, after raising its own limit toward Wanted
// where the system allows (POSIX: the soft RLIMIT_NOFILE, raised up to the hard one). Where the
// system sets no such limit for a process (Windows handles), a large number.
std::size_t OpenFileLimit(std::size_t Wanted);

} // namespace quenby
