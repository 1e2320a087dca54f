/*
 * Turns the outcome of a finished run into an exit status and into the lines that tell the user
 * what went wrong. Both start from Ran, since without a run the other fields are not looked at.
 */
#include "run_outcome.h"

#include "file_system.h"

namespace quenby::app {

int ExitStatusOf(const TRunOutcome& outcome)
{
    if (!outcome.Ran) {
        return esNoRun;
    }
    // Tested before the errors: a stopped run with 3 file errors returns esStopped, not
    // esWithErrors, while ProblemLines reports both.
    if (outcome.Cancelled) {
        return esStopped;
    }
    if (outcome.FileErrors > 0 || outcome.DirErrors > 0 || outcome.LogFailed) {
        return esWithErrors;
    }
    return esCompleted;
}

namespace {

std::string Count(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::vector<TProblemLine> ProblemLines(const TRunOutcome& outcome, const std::string& sourcePath,
                                       const std::string& logFile)
{
    std::vector<TProblemLine> lines;
    if (!outcome.Ran) {
        lines.push_back({TSeverity::Error, "no run: the source folder does not exist: " + sourcePath});
        return lines;
    }
    if (outcome.LogFailed) {
        lines.push_back({TSeverity::Error, "cannot write the log file " + logFile + ": " +
                                               SysErrorMessage(outcome.LogErrno) + "; the run went on without it"});
    }
    if (outcome.FileErrors > 0 || outcome.DirErrors > 0) {
        // Both counts are given even if one is zero, as in "1 file error and 0 folder errors". The
        // log is named only if there is one and it could be written.
        lines.push_back(
            {TSeverity::Error, "the run had " + Count(outcome.FileErrors, "file error", "file errors") + " and " +
                                   Count(outcome.DirErrors, "folder error", "folder errors") +
                                   (logFile.empty() || outcome.LogFailed ? std::string() : "; see " + logFile)});
    }
    if (outcome.Cancelled) {
        lines.push_back({TSeverity::Warning, "the run was stopped before its end"});
    }
    return lines;
}

} // namespace quenby::app
