// The run log's file. Open makes it afresh: whatever has the log's name (the earlier log, a link, a
// hard link to some other file such as a recording) loses the name first and is never written, and
// the log is a new file the run made itself, created exclusively. Each batch of lines is appended by
// opening the path again, writing and closing, so that other programs can read the log in between;
// the file opened must be the one the run made (by identity), and anything else at the path (the
// log removed or replaced meanwhile) fails the append as a log that cannot be opened does. A FIFO or
// a character device at the path, or a link to one (/dev/stdout), is nobody's file: it is opened
// and written to as it is, never removed, made or emptied, and it too must stay the one first
// opened. A FIFO without a reader never blocks the opening. A folder, a socket or a block device at
// the path is not written at all.
//
// The file is held open for the run for its lock: a second run that wants the same log finds the
// earlier log's lock or the new one's taken. The POSIX twin is log_file_posix.cpp.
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

    // Makes the log at Path (or opens the FIFO or device there) for the run and takes its lock,
    // without waiting. Returns 0 or the error, for which IsInUse is true when another run holds the
    // log; nothing is removed or made then.
    TSysError Open(const std::string& Path);
    // The standard output instead of a file: a dry run's log.
    void OpenStandardOutput();
    void Close();
    bool IsOpen() const;

    // Appends Data in full, going on after short writes and signals. Returns 0 or the error: the
    // system's "exists" error when another file has taken the log's place.
    TSysError Append(std::string_view Data);

private:
    std::string FPath;
    std::intptr_t FNative = -1; // the file held for its lock
    bool FStandardOutput = false;
    bool FRegularFile = false;
    bool FThroughLink = false; // a link at the path leads to the FIFO or device
    std::uint64_t FVolume = 0; // the identity of the file opened
    std::uint64_t FFile = 0;
};

} // namespace quenby
