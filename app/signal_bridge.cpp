/*
 * Carries SIGINT and SIGTERM from the handler to a Qt signal. OnSignal writes the signal number as
 * one byte to a process-wide pipe; the notifier on its read end then calls ReadSignal from the
 * event loop, which emits Signalled.
 */
#include "signal_bridge.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quenby::app {

namespace {

int gPipe[2] = {-1, -1};

void OnSignal(int signalNumber)
{
    // write may change errno, and the handler can interrupt code that is about to test it.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TSignalBridge::TSignalBridge(QObject* parent) : QObject(parent)
{
    // Non-blocking ends keep a full pipe from hanging the handler and let the loop in ReadSignal
    // stop when the pipe is empty.
    if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalBridge::ReadSignal);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

TSignalBridge::~TSignalBridge()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void TSignalBridge::ReadSignal()
{
    unsigned char byte = 0;
    while (::read(gPipe[0], &byte, 1) == 1) {
        emit Signalled(byte);
    }
}

} // namespace quenby::app
