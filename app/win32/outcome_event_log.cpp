/*
 * Maps an exit status to an event ID and a severity and hands both to ReportRunEvent, with the
 * text's line ends widened. The two switches read the same status independently, so a status given
 * its own case in one needs a look at the other.
 */
#include "outcome_event_log.h"

namespace quenby::win32 {

TRunEvent RunEventOf(bool check, int exitStatus)
{
    switch (exitStatus) {
    case 0:
        return check ? TRunEvent::CheckCompleted : TRunEvent::RunCompleted;
    case 1:
        return check ? TRunEvent::CheckFoundProblems : TRunEvent::RunCompletedWithErrors;
    case 3:
        return check ? TRunEvent::CheckStopped : TRunEvent::RunStopped;
    default:
        // Any other status is the program's "no run".
        return check ? TRunEvent::CheckNotRun : TRunEvent::NoRun;
    }
}

TEventSeverity EventSeverityOf(int exitStatus)
{
    switch (exitStatus) {
    case 0:
        return TEventSeverity::Information;
    case 1:
    case 3:
        return TEventSeverity::Warning;
    // Status 2 lands here with every status that has no case, so an unknown outcome is logged as
    // an error.
    default:
        return TEventSeverity::Error;
    }
}

bool ReportOutcomeEvent(bool check, int exitStatus, const std::string& text)
{
    // Event Viewer breaks lines at CR LF.
    std::string lines;
    for (const char c : text) {
        // The text must come with bare LF: "a\nb" goes out as "a\r\nb".
        if (c == '\n') {
            lines.push_back('\r');
        }
        lines.push_back(c);
    }
    return ReportRunEvent(RunEventOf(check, exitStatus), EventSeverityOf(exitStatus), lines);
}

} // namespace quenby::win32
