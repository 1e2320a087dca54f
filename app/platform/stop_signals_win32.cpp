// The stop requests of a Windows console: Ctrl+C, Ctrl+Break and closing the console window (and,
// for an unattended run, the end of the session). The system calls the handler on a thread of its
// own, so a mutex may guard the armed flag. A closed console ends the program once the handler
// returns: the handler gives the run a few seconds to stop and log its end first.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "stop_signals.h"
#include "stop_signals_state.h"

namespace quenby {

namespace {

std::mutex gMutex;
std::atomic<bool>* gFlag = nullptr; // guarded by gMutex
std::atomic<int> gPending{0};
bool gUnattended = false;
// Mostly what a C runtime calls these stops: SIGINT, SIGBREAK, and SIGHUP for the closed console.
constexpr int kInterrupt = 2;
constexpr int kBreak = 21;
constexpr int kClosed = 1;
// A closed console allows a handler about five seconds.
constexpr DWORD kClosingGraceMs = 4000;

BOOL WINAPI Handler(DWORD event)
{
    int number = 0;
    switch (event) {
    case CTRL_C_EVENT:
        number = kInterrupt;
        break;
    case CTRL_BREAK_EVENT:
        number = kBreak;
        break;
    case CTRL_CLOSE_EVENT:
        number = kClosed;
        break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (!gUnattended) {
            return FALSE;
        }
        number = kClosed;
        break;
    default:
        return FALSE;
    }
    stop_signals::RecordStop(number);
    std::string_view line;
    if (int status = 0; stop_signals::EndsProgram(line, status)) {
        stop_signals::SayLastWords();
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        ExitProcess(static_cast<UINT>(status));
    }
    ++gPending;
    {
        std::lock_guard lock(gMutex);
        if (gFlag != nullptr) {
            gFlag->store(true);
        }
    }
    if (number == kClosed) {
        Sleep(kClosingGraceMs); // the program ends meanwhile when the run stops in time
    }
    return TRUE;
}

} // namespace

void HoldStopSignals() {}

void InstallStopSignals(bool unattended)
{
    gUnattended = unattended;
    SetConsoleCtrlHandler(Handler, TRUE);
}

void ArmStopFlag(std::atomic<bool>* flag)
{
    std::lock_guard lock(gMutex);
    gFlag = flag;
    if (flag != nullptr && StopSignalReceived() != 0) {
        flag->store(true);
    }
}

void DisarmStopFlag()
{
    std::lock_guard lock(gMutex);
    gFlag = nullptr;
}

int StopSignalHandle()
{
    return -1; // a window learns of a stop from the flag, not from a descriptor
}

int DrainStopSignals()
{
    return gPending.exchange(0);
}

} // namespace quenby
