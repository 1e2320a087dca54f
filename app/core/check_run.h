// The check of a backup from the command line ("--check DST"): finds on standard output (and in
// the log when one is given), a summary, and a progress line on a terminal. No Qt.
#pragma once

#include <atomic>
#include <string>

namespace quenby::app {

struct TCheckRunOptions {
    std::string Destination;
    std::string LogFile; // empty: no log
    int ProgressFd = -1; // 2 (standard error, a terminal) for the progress line, or -1
    int OutputFd = 1;    // 1 (standard output) for the finds and the summary
};

// Runs the check on the calling thread until its end or until Stop is set. Returns the exit
// status: 0 every listed file matches, 1 some are missing or differ, 2 the destination, a manifest
// or the log cannot be read or written, 3 stopped.
int RunCheck(const TCheckRunOptions& Options, const std::atomic<bool>& Stop);

} // namespace quenby::app
