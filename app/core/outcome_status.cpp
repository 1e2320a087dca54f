/*
 * Turns a run's outcome into one status line by testing the cases in a fixed order: stopped, not
 * run, ended by its destination, then completed. The first case that holds returns, so a stopped
 * run reads as stopped even when it also counted errors. A refusal's reason goes through
 * NoRunStatusText, which takes bare text and so also serves callers that have no outcome.
 */
#include "outcome_status.h"

#include "run_outcome.h"

namespace quenby::app {

namespace {

std::string Errors(int errors)
{
    return std::to_string(errors) + (errors == 1 ? " error" : " errors");
}

} // namespace

std::string OutcomeStatusText(const TRunOutcome& outcome, const std::string& logFile)
{
    const int errors = outcome.FileErrors + outcome.DirErrors;
    const std::string counts =
        std::to_string(outcome.FilesCopied) + " copied, " + std::to_string(outcome.FilesSkipped) + " skipped, ";
    if (outcome.Cancelled) {
        // What was done before the stop; the log has every copy and the cancel note.
        return "Stopped: " + counts + Errors(errors) + (logFile.empty() ? "" : ", see " + logFile);
    }
    if (!outcome.Ran) {
        // Without a recorded reason the line blames the source folder, and NoRunText is not asked.
        if (outcome.NoRun == TNoRun::None) {
            return "No run: the source folder does not exist";
        }
        return NoRunStatusText(NoRunText(outcome));
    }
    if (outcome.DestinationEnded != TDestinationFault::None) {
        // Any fault other than Full reads as unreachable; this line leaves out the error count.
        const bool full = outcome.DestinationEnded == TDestinationFault::Full;
        std::string text = std::string(full ? "Disk full: " : "Destination unreachable: ") +
                           std::to_string(outcome.FilesCopied) + " copied, " + std::to_string(outcome.RecordingsLeft) +
                           (outcome.RecordingsLeft == 1 ? " recording" : " recordings") +
                           (full ? " left" : " not copied");
        return logFile.empty() ? text : text + ", see " + logFile;
    }
    if (errors == 0) {
        return "Completed: " + counts + "0 errors";
    }
    std::string text = "Completed with " + Errors(errors);
    // A day folder that could not be made hides the files of its listing behind one folder error:
    // recordings and their XML companions alike.
    std::string left;
    if (outcome.EntriesLeft > 0) {
        left = std::to_string(outcome.EntriesLeft) + (outcome.EntriesLeft == 1 ? " file" : " files") + " not copied";
    }
    // Whichever part comes first brings the colon; with neither, two errors give just "Completed
    // with 2 errors".
    if (!left.empty() && !logFile.empty()) {
        text += ": " + left + ", see " + logFile;
    } else if (!left.empty()) {
        text += ": " + left;
    } else if (!logFile.empty()) {
        text += ": see " + logFile;
    }
    return text;
}

std::string NoRunStatusText(std::string_view reason)
{
    constexpr std::string_view kNoRun = "no run: ";
    // The match is case-sensitive, and dropping the prefix keeps it from appearing twice.
    if (reason.starts_with(kNoRun)) {
        reason.remove_prefix(kNoRun.size());
    }
    if (reason.ends_with('!')) {
        reason.remove_suffix(1);
    }
    std::string text = "No run: " + std::string(reason);
    // Both prefixes have 8 characters, so text[8] is the reason's first letter; the size test
    // covers an empty reason. "no run: Disk gone!" becomes "No run: disk gone".
    if (const std::size_t first = kNoRun.size(); text.size() > first && text[first] >= 'A' && text[first] <= 'Z') {
        text[first] = static_cast<char>(text[first] - 'A' + 'a');
    }
    return text;
}

} // namespace quenby::app
