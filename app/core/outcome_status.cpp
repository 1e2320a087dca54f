#include "outcome_status.h"

namespace quenby::app {

std::string OutcomeStatusText(const TRunOutcome& outcome, const std::string& logFile)
{
    if (outcome.Cancelled) {
        return "Stopped";
    }
    if (!outcome.Ran) {
        return "No run: the source folder does not exist";
    }
    const int errors = outcome.FileErrors + outcome.DirErrors;
    if (errors == 0) {
        return "Completed: " + std::to_string(outcome.FilesCopied) + " copied, " +
               std::to_string(outcome.FilesSkipped) + " skipped, 0 errors";
    }
    std::string text = "Completed with " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
    if (!logFile.empty()) {
        text += ": see " + logFile;
    }
    return text;
}

} // namespace quenby::app
