// The stop signals on POSIX: the handler, its pipe for an event loop, and the armed flag.
#include "stop_signals.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "stop_signals_state.h"

namespace quenby {

namespace {

// Everything the handler touches is lock-free, so it is safe to use from a signal handler.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::atomic<bool>*>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

int gPipe[2] = {-1, -1};
// The signal mask the program was started with, once HoldStopSignals has blocked the stops. Plain
// data, set before any static object is made.
sigset_t gMaskAtStart;
bool gHeld = false;

std::atomic<std::atomic<bool>*> gStopFlag{nullptr};
// Handlers between reading gStopFlag and being done with it (the handler may run on any thread).
std::atomic<int> gInHandler{0};

sigset_t StopSignalSet()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stops, signalNumber);
    }
    return stops;
}

void OnSignal(int signalNumber)
{
    const int saved = errno;
    stop_signals::RecordStop(signalNumber);
    std::string_view line;
    if (int status = 0; stop_signals::EndsProgram(line, status)) {
        stop_signals::SayLastWords();
        [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, line.data(), line.size());
        ::_exit(status);
    }
    gInHandler.fetch_add(1);
    if (std::atomic<bool>* flag = gStopFlag.load()) {
        flag->store(true);
    }
    gInHandler.fetch_sub(1);
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void HoldStopSignals()
{
    const sigset_t stops = StopSignalSet();
    gHeld = ::sigprocmask(SIG_BLOCK, &stops, &gMaskAtStart) == 0;
}

void InstallStopSignals(bool unattended)
{
    if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_mask = StopSignalSet(); // one handler at a time
    action.sa_flags = SA_RESTART;
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        if (signalNumber == SIGHUP && !unattended) {
            continue; // the window keeps the usual end when its terminal goes
        }
        struct sigaction before {};
        if (::sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signalNumber, &action, nullptr);
        sigaddset(&handled, signalNumber);
    }
    // A stop held since the start, or sent while whoever started us had these blocked, is
    // delivered now, to the handler. One left to the system is blocked again only where it was.
    sigset_t release = handled;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        if (gHeld && sigismember(&handled, signalNumber) == 0 && sigismember(&gMaskAtStart, signalNumber) == 0) {
            sigaddset(&release, signalNumber);
        }
    }
    ::sigprocmask(SIG_UNBLOCK, &release, nullptr);
}

void ArmStopFlag(std::atomic<bool>* flag)
{
    gStopFlag.store(flag);
}

void DisarmStopFlag()
{
    gStopFlag.store(nullptr);
    // Sequentially consistent on both sides: a handler that still saw the flag has announced
    // itself before this reads the count, and is done with the flag when the count is back to 0.
    while (gInHandler.load() != 0) {
        ::sched_yield();
    }
}

int StopSignalHandle()
{
    return gPipe[0];
}

int DrainStopSignals()
{
    int count = 0;
    unsigned char byte = 0;
    while (gPipe[0] >= 0 && ::read(gPipe[0], &byte, 1) == 1) {
        ++count;
    }
    return count;
}

} // namespace quenby
