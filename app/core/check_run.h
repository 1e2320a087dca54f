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

// Runs the check on the calling thread until its end or until Stop is set; standard error has a
// line for each kind of problem with its count. Returns the exit status: 0 every listed file
// matches and nothing is unlisted, 1 some are missing, differ or cannot be read, a manifest has bad
// lines, files are listed in no manifest or links were met, 2 the destination, a manifest or the
// log cannot be read or written, the log would be inside the destination (nothing is then read or
// written), or no manifest is there at all, 3 stopped.
int RunCheck(const TCheckRunOptions& Options, const std::atomic<bool>& Stop);

} // namespace quenby::app
