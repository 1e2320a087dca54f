// The run log's file. It is held open for the run only for its lock; each batch of lines is
// appended by opening the file again, writing and closing it, so that other programs can read the
// log in between. A link at the log's path is never followed (it is replaced by the log), and a
// FIFO without a reader never blocks the opening. The POSIX twin is log_file_posix.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "file_facts.h"

namespace quenby {

class TLogFile {
public:
    TLogFile() = default;
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Opens (making it when missing) the file at Path for the run. Returns 0 or the error.
    TSysError Open(const std::string& Path);
    // The standard output instead of a file: a dry run's log. Lock and Empty do nothing.
    void OpenStandardOutput();
    void Close();
    bool IsOpen() const;

    // Takes the file's exclusive lock without waiting; IsInUse(error) when another run holds it.
    TSysError Lock();
    // Empties the file when it is a regular file (a FIFO or a device is left as it is).
    TSysError Empty();
    // Appends Data in full, going on after short writes and signals. Returns 0 or the error.
    TSysError Append(std::string_view Data);

private:
    std::string FPath;
    std::intptr_t FNative = -1; // the file held for its lock
    bool FStandardOutput = false;
    bool FRegularFile = false;
};

} // namespace quenby
