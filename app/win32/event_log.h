// A run's or a check's outcome in the Windows Application log, where operators and monitoring
// tools look: one event from the source "Quenby" per call, of the given type, with a stable ID
// and the summary text as its one insertion string. The installer registers the source with
// quenby.exe as its message file, whose message for each ID is that text (quenby_events.mc).
//
// Best effort: a report that fails changes nothing else. It shows no box and does not retry.
// - Source not registered (the program not installed by its MSI): Windows still logs the event
//   in the Application log; Event Viewer shows it with a note that the description for the ID
//   cannot be found, followed by the text.
// - Log service stopped or unreachable, or the user not allowed to write to it: nothing is
//   logged and the call returns false; it neither starts the service nor waits for it.
// Safe from any thread: each call opens and closes its own handle of the log.
#pragma once

#include <cstdint>
#include <string>

namespace quenby::win32 {

// The event IDs. They are what monitoring rules match on: never renumber one.
enum class TRunEvent : std::uint16_t {
    RunCompleted = 1000,           // a run's exit status 0
    RunCompletedWithErrors = 1001, // 1: it ended, with errors
    NoRun = 1002,                  // 2: no run took place
    RunStopped = 1003,             // 3: stopped before its end
    CheckCompleted = 1010,         // a check's 0: every listed file matches
    CheckFoundProblems = 1011,     // 1: some are missing or differ
    CheckNotRun = 1012,            // 2: the destination or a manifest cannot be read
    CheckStopped = 1013,           // 3: stopped before its end
};

// The event's type, the level Event Viewer shows.
enum class TEventSeverity { Information, Warning, Error };

// Writes one event; text is UTF-8 (invalid bytes show as U+FFFD), cut to the log's limit for one
// string if longer (see event_text.h). True when the log took the event; callers may ignore it.
bool ReportRunEvent(TRunEvent event, TEventSeverity severity, const std::string& text);

} // namespace quenby::win32
