// What the window's status bar says about a run that has ended.
#pragma once

#include <string>
#include <string_view>

#include "copy_files_thread.h"

namespace quenby::app {

// "Completed: 970 copied, 3 skipped, 0 errors", "Completed with 2 errors: see LOG", or after a stop
// what was done before it, "Stopped: 120 copied, 3 skipped, 0 errors, see LOG" (without the pointer
// to the log when the run wrote none). Errors are file and folder errors; a day folder that could
// not be made also tells the files of its listing it left (recordings and XML companions):
// "Completed with 1 error: 200 files not copied, see LOG". A run that did not take place gives the
// reason its message box gives (NoRunStatusText).
std::string OutcomeStatusText(const TRunOutcome& outcome, const std::string& logFile);

// "No run: " and the reason a message box gives for it, as a status line: without the box's own
// "no run: ", its first letter in lower case, without a closing "!".
std::string NoRunStatusText(std::string_view reason);

} // namespace quenby::app
