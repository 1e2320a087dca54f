// What the window's status bar says about a run that has ended.
#pragma once

#include <string>
#include <string_view>

#include "copy_files_thread.h"

namespace quenby::app {

// "Stopped", "Completed: 970 copied, 3 skipped, 0 errors", or "Completed with 2 errors: see LOG"
// (without the pointer to the log when the run wrote none). Errors are file and folder errors; a day
// folder that could not be made also tells the entries it left: "Completed with 1 error: 200
// recordings not copied, see LOG". A run that did not take place gives the reason its message box
// gives (NoRunStatusText).
std::string OutcomeStatusText(const TRunOutcome& outcome, const std::string& logFile);

// "No run: " and the reason a message box gives for it, as a status line: without the box's own
// "no run: ", its first letter in lower case, without a closing "!".
std::string NoRunStatusText(std::string_view reason);

} // namespace quenby::app
