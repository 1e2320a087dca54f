// The stop requests of a Windows console: Ctrl+C, Ctrl+Break and closing the console window (and,
// for an unattended run, the end of the session). The system calls the handler on a thread of its
// own, so a mutex may guard the armed flag. A closed console ends the program once the handler
// returns: the handler gives the run a few seconds to stop and log its end first.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "stop_signals.h"

namespace quenby {

namespace {

std::mutex gMutex;
std::atomic<bool>* gFlag = nullptr; // guarded by gMutex
std::atomic<int> gFirst{0};
std::atomic<int> gPending{0};
bool gUnattended = false;
// The line and status of EndProgramOnStop; a length below 0 while the program keeps running.
char gEndLine[512];
std::atomic<int> gEndLength{-1};
int gEndStatus = 0;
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
    int none = 0;
    gFirst.compare_exchange_strong(none, number);
    if (const int length = gEndLength.load(); length >= 0) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), gEndLine, static_cast<DWORD>(length), &written, nullptr);
        ExitProcess(static_cast<UINT>(gEndStatus));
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

void InstallStopSignals(bool unattended)
{
    gUnattended = unattended;
    SetConsoleCtrlHandler(Handler, TRUE);
}

void EndProgramOnStop(std::string_view line, int exitStatus)
{
    gEndLength.store(-1);
    const std::size_t length = std::min(line.size(), sizeof gEndLine - 1);
    std::copy_n(line.data(), length, gEndLine);
    gEndStatus = exitStatus;
    gEndLength.store(static_cast<int>(length));
}

void KeepProgramOnStop()
{
    gEndLength.store(-1);
}

int StopSignalReceived()
{
    return gFirst.load();
}

void ArmStopFlag(std::atomic<bool>* flag)
{
    std::lock_guard lock(gMutex);
    gFlag = flag;
    if (flag != nullptr && gFirst.load() != 0) {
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
