#include "display_watch.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "display_probe.h"

namespace quenby::app {

namespace {

using Clock = std::chrono::steady_clock;

Clock::rep Now()
{
    return Clock::now().time_since_epoch().count();
}

} // namespace

TDisplayWatch::TDisplayWatch(std::string display, TDisplayWatchLimits limits)
    : FDisplay(std::move(display)), FLimits(std::move(limits)), FLastBeat(Now()),
      FThread([this](const std::stop_token& stop) { Watch(stop); })
{
}

TDisplayWatch::~TDisplayWatch()
{
    FThread.request_stop();
}

void TDisplayWatch::Beat()
{
    FLastBeat.store(Now());
}

void TDisplayWatch::Settle(int exitStatus)
{
    FSettled.store(exitStatus);
}

void TDisplayWatch::Watch(const std::stop_token& stop)
{
    std::mutex mutex;
    std::condition_variable_any wake; // only a stop request wakes it before its time
    std::unique_lock lock(mutex);
    // Once the toolkit has no display any more there is nothing left to watch; the thread still
    // waits for its end rather than ending before the program does.
    bool done = false;
    while (!wake.wait_for(lock, stop, FLimits.Poll, [] { return false; }) && !stop.stop_requested()) {
        if (done || Clock::duration(Now() - FLastBeat.load()) < FLimits.Stall) {
            continue;
        }
        // The window's thread is held; a display that answers is only slow, or not the cause.
        if (XServerAnswers(FDisplay, FLimits.SocketFolder, FLimits.AnswerMs) || stop.stop_requested()) {
            continue;
        }
        if (const int status = FSettled.load(); status >= 0) {
            if (!FLimits.End) {
                std::_Exit(status);
            }
            FLimits.End(status);
            done = true;
        } else {
            done = ShutDownXConnections(FDisplay, FLimits.SocketFolder) > 0;
        }
    }
}

} // namespace quenby::app
