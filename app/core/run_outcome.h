// What an unattended run tells its scheduler: the exit status and one line per problem.
#pragma once

#include <string>
#include <vector>

#include "copy_files_thread.h"
#include "standard_error.h"

namespace quenby::app {

enum ExitStatus : int {
    esCompleted = 0,  // the run completed with no file or folder errors
    esWithErrors = 1, // completed, but with file or folder errors, a copy of another size, a failed
                      // flush, an internal error, or a log that could not be written (for a dry
                      // run, its lines on standard output: the outcome's LogErrno)
    esNoRun = 2,      // no run took place
    esStopped = 3,    // stopped before its end
};

int ExitStatusOf(const TRunOutcome& outcome);

struct TProblemLine {
    TSeverity Severity;
    std::string Text; // without the program-name prefix
    bool operator==(const TProblemLine&) const = default;
};

// Why a run did not take place, for standard error and the window's message box: the reason, the
// folder or file it is about and the system's error where there is one. Empty for None.
std::string NoRunText(TNoRun reason, const std::string& path = {}, TSysError error = 0);
std::string NoRunText(const TRunOutcome& outcome);

// Lines for standard error; none for a clean run: each problem of the run (the first few dozen),
// then a count. A stop is a warning, the rest are errors.
std::vector<TProblemLine> ProblemLines(const TRunOutcome& outcome, const std::string& sourcePath,
                                       const std::string& logFile);

} // namespace quenby::app
