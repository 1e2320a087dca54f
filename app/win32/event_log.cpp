/*
 * Writes the outcome of a run or check to the Windows event log. ReportRunEvent converts the text,
 * opens the source, maps the severity to an event type, reports and closes the handle. The
 * assertions tie TRunEvent to the compiled message table, so a mismatch stops the build.
 */
#include "event_log.h"

#include <windows.h>

#include "event_text.h"
#include "quenby_events.h"

namespace quenby::win32 {
namespace {

// The message table is compiled from quenby_events.mc: its IDs are the ones callers report.
static_assert(static_cast<DWORD>(TRunEvent::RunCompleted) == QUENBY_EVENT_RUN_COMPLETED);
static_assert(static_cast<DWORD>(TRunEvent::RunCompletedWithErrors) == QUENBY_EVENT_RUN_COMPLETED_WITH_ERRORS);
static_assert(static_cast<DWORD>(TRunEvent::NoRun) == QUENBY_EVENT_NO_RUN);
static_assert(static_cast<DWORD>(TRunEvent::RunStopped) == QUENBY_EVENT_RUN_STOPPED);
static_assert(static_cast<DWORD>(TRunEvent::CheckCompleted) == QUENBY_EVENT_CHECK_COMPLETED);
static_assert(static_cast<DWORD>(TRunEvent::CheckFoundProblems) == QUENBY_EVENT_CHECK_FOUND_PROBLEMS);
static_assert(static_cast<DWORD>(TRunEvent::CheckNotRun) == QUENBY_EVENT_CHECK_NOT_RUN);
static_assert(static_cast<DWORD>(TRunEvent::CheckStopped) == QUENBY_EVENT_CHECK_STOPPED);

WORD EventType(TEventSeverity severity)
{
    switch (severity) {
    case TEventSeverity::Warning:
        return EVENTLOG_WARNING_TYPE;
    case TEventSeverity::Error:
        return EVENTLOG_ERROR_TYPE;
    case TEventSeverity::Information:
        break;
    }
    // Information breaks out to here, and a value outside the enumeration gets a valid type too.
    return EVENTLOG_INFORMATION_TYPE;
}

} // namespace

bool ReportRunEvent(TRunEvent event, TEventSeverity severity, const std::string& text)
{
    const std::wstring wide = EventText(text);
    HANDLE log = RegisterEventSourceW(nullptr, L"Quenby");
    if (log == nullptr) {
        return false;
    }
    // The array points into wide, which must therefore outlive the ReportEventW call.
    const wchar_t* strings[] = {wide.c_str()};
    const BOOL reported =
        ReportEventW(log, EventType(severity), 0, static_cast<DWORD>(event), nullptr, 1, 0, strings, nullptr);
    // The handle is closed whether or not the log took the event.
    DeregisterEventSource(log);
    return reported != FALSE;
}

} // namespace quenby::win32
