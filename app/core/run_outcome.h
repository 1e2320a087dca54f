// What an unattended run tells its scheduler: the exit status and one line per problem.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "copy_files_thread.h"
#include "standard_error.h"

namespace quenby::app {

enum ExitStatus : int {
    esCompleted = 0,  // the run completed with no file or folder errors
    esWithErrors = 1, // completed, but with file or folder errors, a copy of another size, a failed
                      // flush, an internal error, a log that could not be written (for a dry run,
                      // its lines on standard output: the outcome's LogErrno), a destination that
                      // ended the copying, or a silent channel
    esNoRun = 2,      // no run took place
    esStopped = 3,    // stopped before its end
};

int ExitStatusOf(const TRunOutcome& outcome);

// Problems shown one a line, on standard error and in the run's record: enough to show what went
// wrong in a scheduler's mail; the log holds every one.
constexpr int kProblemLinesShown = 30;

struct TProblemLine {
    TSeverity Severity;
    std::string Text; // without the program-name prefix
    bool operator==(const TProblemLine&) const = default;
};

// Why a run did not take place, for standard error and the window's message box: the reason, the
// folder or file it is about and the system's error where there is one. Empty for None.
std::string NoRunText(TNoRun reason, const std::string& path = {}, TSysError error = 0);
std::string NoRunText(const TRunOutcome& outcome);

// Standard error's line for a message the window shows as it stands (capitalised, naming no field):
// what it is about, then the message whole, "maximum age: 'abc' is not a valid integer value.".
// The message alone when about is empty.
std::string AboutLine(std::string_view about, std::string_view message);

// What a reason's message does not name itself, for its line on standard error: "destination" for
// "No destination folder!", "log file PATH" for "Cannot create log file path!" (path: the log file);
// empty for the reasons whose message names it.
std::string NoRunAbout(TNoRun reason, const std::string& path = {});
// A run that did not take place, as standard error says it: AboutLine of the two above.
std::string NoRunLine(TNoRun reason, const std::string& path = {}, TSysError error = 0);

// What an error that kept a run from beginning is about, where its text does not say: "maximum
// age" for one of the run window's computation from the maximum age (not a whole number, or a
// first day no date picker can show); empty for any other.
std::string StartErrorAbout(const std::exception& error);

// Lines for standard error; none for a clean run: each problem of the run (the first few dozen),
// then a count. A stop is a warning, the rest are errors.
std::vector<TProblemLine> ProblemLines(const TRunOutcome& outcome, const std::string& sourcePath,
                                       const std::string& logFile);

} // namespace quenby::app
