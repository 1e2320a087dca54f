// Everything a run is told before it starts, as one plain value: made once from the command line or
// from the window's fields and handed to the job whole. The job never changes it.
#pragma once

#include <string>
#include <thread>

#include "run_window_texts.h"

namespace quenby {

struct TRunOptions {
    std::string SourcePath;
    std::string DestinationPath;
    // Empty: no log. A bare file name is taken from the folder the program was started in.
    std::string LogFile;
    TRunWindowTexts Window;
    // Walks and decides as a run does and writes its log's lines to standard output, but makes no
    // folder, copy, folder time or log file.
    bool DryRun = false;
    // Every copy is read back from the disk before it gets its name, and its SHA-256 is kept in its
    // day folder's manifest.
    bool Verify = false;
    // With Verify: every up-to-date copy is read again beside its source, and one that differs from
    // it or from its manifest line is copied again.
    bool Repair = false;
    // How long a run waits for a destination that stopped answering (a share that dropped) before
    // it ends; 0: it ends at once.
    int WaitSeconds = kDefaultWaitSeconds;
    // A destination folder that does not exist is no run rather than made: a disk that is not
    // mounted leaves its empty mount point, which is on another disk.
    bool NoCreate = false;
    // A channel whose newest recording inside the window is older than this many days, or that has
    // none there, is a warning and ends the run with errors; 0: channels are not judged.
    int SilentDays = 0;
    // Threads that help the job's thread look up file facts. The default is what measured best
    // (bench/run.py, lookups case): a run that finds its copies in place spends its time in stat
    // calls. Two helpers took 13% off the time of one for 1% more CPU time; four took 13% more for
    // 4% more CPU, which the few cores of a logger PC had better keep for the logger.
    unsigned LookUpThreads = DefaultLookUpThreads();

    static constexpr int kDefaultWaitSeconds = 120;
    static constexpr int kLongestWaitSeconds = 86'400;

    static unsigned DefaultLookUpThreads()
    {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores > 2 ? 2 : (cores == 2 ? 1 : 0);
    }
};

} // namespace quenby
