#include "outcome_status.h"

#include "run_outcome.h"

namespace quenby::app {

std::string OutcomeStatusText(const TRunOutcome& outcome, const std::string& logFile)
{
    if (outcome.Cancelled) {
        return "Stopped";
    }
    if (!outcome.Ran) {
        if (outcome.NoRun == TNoRun::None) {
            return "No run: the source folder does not exist";
        }
        return NoRunStatusText(NoRunText(outcome));
    }
    if (outcome.DestinationEnded != TDestinationFault::None) {
        const bool full = outcome.DestinationEnded == TDestinationFault::Full;
        std::string text = std::string(full ? "Disk full: " : "Destination unreachable: ") +
                           std::to_string(outcome.FilesCopied) + " copied, " + std::to_string(outcome.RecordingsLeft) +
                           (outcome.RecordingsLeft == 1 ? " recording" : " recordings") +
                           (full ? " left" : " not copied");
        return logFile.empty() ? text : text + ", see " + logFile;
    }
    const int errors = outcome.FileErrors + outcome.DirErrors;
    if (errors == 0) {
        return "Completed: " + std::to_string(outcome.FilesCopied) + " copied, " +
               std::to_string(outcome.FilesSkipped) + " skipped, 0 errors";
    }
    std::string text = "Completed with " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
    // A day folder that could not be made hides its recordings behind one folder error.
    std::string left;
    if (outcome.EntriesLeft > 0) {
        left = std::to_string(outcome.EntriesLeft) + (outcome.EntriesLeft == 1 ? " recording" : " recordings") +
               " not copied";
    }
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
    if (reason.starts_with(kNoRun)) {
        reason.remove_prefix(kNoRun.size());
    }
    if (reason.ends_with('!')) {
        reason.remove_suffix(1);
    }
    std::string text = "No run: " + std::string(reason);
    if (const std::size_t first = kNoRun.size(); text.size() > first && text[first] >= 'A' && text[first] <= 'Z') {
        text[first] = static_cast<char>(text[first] - 'A' + 'a');
    }
    return text;
}

} // namespace quenby::app
