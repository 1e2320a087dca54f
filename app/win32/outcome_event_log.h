// The outcome of an unattended run or check in the Application log (event_log.h): its event ID
// from whether it was a check and its exit status, its type from the status (0 information, 1 and
// 3 warning, 2 error), its summary as the text, its lines ending in CR LF.
#pragma once

#include <string>

#include "event_log.h"

namespace quenby::win32 {

TRunEvent RunEventOf(bool check, int exitStatus);
TEventSeverity EventSeverityOf(int exitStatus);

// Best effort, as ReportRunEvent.
bool ReportOutcomeEvent(bool check, int exitStatus, const std::string& text);

} // namespace quenby::win32
