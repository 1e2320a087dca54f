// What the window's status bar says about a run that has ended.
#pragma once

#include <string>

#include "copy_files_thread.h"

namespace quenby::app {

// "Stopped", "Completed: 970 copied, 3 skipped, 0 errors", or "Completed with 2 errors: see LOG"
// (without the pointer to the log when the run wrote none). Errors are file and folder errors.
std::string OutcomeStatusText(const TRunOutcome& outcome, const std::string& logFile);

} // namespace quenby::app
