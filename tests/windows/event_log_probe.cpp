// Drives the event log writer (event_log.h) and reads the event source's messages as Event Viewer
// does:
//   event_log_probe report            reports one event of each ID, each with its type and a text
//                                     that names it ("event 1001 ..."), for a look at the log
//   event_log_probe messages [FILE]   loads FILE, or the message file registered for the source
//                                     "Quenby", and formats each ID's message with a text
// Exit status 0 when the log took every event or every message is its text alone; each failure is
// one line on standard error.
#include <windows.h>

#include <cstdio>
#include <string>

#include "event_log.h"
#include "path_text.h"

namespace {

using quenby::win32::TEventSeverity;
using quenby::win32::TRunEvent;

struct TProbeEvent {
    TRunEvent Event;
    TEventSeverity Severity;
    const char* Text;
};

// A text outside ASCII too: it reaches the log as UTF-16.
const TProbeEvent kEvents[] = {
    {TRunEvent::RunCompleted, TEventSeverity::Information, "event 1000 run completed"},
    {TRunEvent::RunCompletedWithErrors, TEventSeverity::Warning, "event 1001 run completed with 2 errors"},
    {TRunEvent::NoRun, TEventSeverity::Error, "event 1002 no run: source Z\xC3\xBCrich missing"},
    {TRunEvent::RunStopped, TEventSeverity::Warning, "event 1003 run stopped"},
    {TRunEvent::CheckCompleted, TEventSeverity::Information, "event 1010 check completed"},
    {TRunEvent::CheckFoundProblems, TEventSeverity::Warning, "event 1011 check found problems"},
    {TRunEvent::CheckNotRun, TEventSeverity::Error, "event 1012 check could not run"},
    {TRunEvent::CheckStopped, TEventSeverity::Warning, "event 1013 check stopped"},
};

int failures = 0;

void Fail(const std::string& what)
{
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
}

void Report()
{
    for (const TProbeEvent& event : kEvents) {
        if (!quenby::win32::ReportRunEvent(event.Event, event.Severity, event.Text)) {
            Fail(std::string("not reported: ") + event.Text);
        }
    }
}

// EventMessageFile as Event Viewer reads it: an expandable string, expanded.
std::wstring RegisteredMessageFile()
{
    const wchar_t* const key = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quenby";
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, key, L"EventMessageFile",
                                        RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, value, &size);
    if (status != ERROR_SUCCESS) {
        Fail("no EventMessageFile of type REG_EXPAND_SZ: status " + std::to_string(status));
        return {};
    }
    wchar_t expanded[MAX_PATH] = {};
    if (ExpandEnvironmentStringsW(value, expanded, MAX_PATH) == 0) {
        Fail("EventMessageFile does not expand");
        return {};
    }
    return expanded;
}

void Messages(std::wstring file)
{
    if (file.empty()) {
        file = RegisteredMessageFile();
        if (file.empty()) {
            return;
        }
    }
    std::printf("message file: %s\n", quenby::WideToUtf8(file).c_str());
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        Fail("cannot load the message file: error " + std::to_string(GetLastError()));
        return;
    }
    for (const TProbeEvent& event : kEvents) {
        const std::wstring text = quenby::Utf8ToWide(event.Text);
        const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(text.c_str())};
        wchar_t* message = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           module, static_cast<DWORD>(event.Event), 0, reinterpret_cast<wchar_t*>(&message), 0,
                           reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
        const std::wstring formatted = length == 0 ? std::wstring() : std::wstring(message, length);
        LocalFree(message);
        if (length == 0) {
            Fail(std::string("no message for ") + event.Text + ": error " + std::to_string(GetLastError()));
        } else if (formatted != text) {
            Fail(std::string("message for ") + event.Text + ": \"" + quenby::WideToUtf8(formatted) + "\"");
        }
    }
    FreeLibrary(module);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"report" && argc == 2) {
        Report();
    } else if (mode == L"messages" && argc <= 3) {
        Messages(argc == 3 ? argv[2] : L"");
    } else {
        std::fprintf(stderr, "usage: event_log_probe report | messages [FILE]\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
