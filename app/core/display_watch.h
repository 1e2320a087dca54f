// The X display of an unattended run with a window, watched from a thread of its own, so that a
// display that stops answering (a frozen X server, a forwarded display whose network went quiet)
// never holds the program for long. The window's thread beats while its event loop turns; once it
// has missed its beats for Stall and the display does not answer a new connection within AnswerMs
// either, the display counts as gone. Until the program's status is settled, the program's
// connections to the display are then shut down, so that the toolkit finds its connection broken:
// the guard against a lost display takes the run to its end (a toolkit that was still connecting
// goes on without a screen). Once it is settled, the program ends with that status at once,
// without waiting on the toolkit. No Qt.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace quenby::app {

struct TDisplayWatchLimits {
    std::chrono::milliseconds Stall{5000};
    int AnswerMs = 3000;
    std::chrono::milliseconds Poll{1000};
    std::string SocketFolder = "/tmp/.X11-unix";
    // How a settled program ends; std::_Exit when empty (tests watch it instead).
    std::function<void(int)> End;
};

class TDisplayWatch {
public:
    // Watches the X display named so (as DISPLAY names it) from now on; the window's thread counts
    // as having beaten at this moment.
    explicit TDisplayWatch(std::string display, TDisplayWatchLimits limits = {});
    // The watch ends; from here it acts no more.
    ~TDisplayWatch();
    TDisplayWatch(const TDisplayWatch&) = delete;
    TDisplayWatch& operator=(const TDisplayWatch&) = delete;

    // The window's thread turns its event loop.
    void Beat();
    // The program's status is settled (its lines are written, its settings saved): a display
    // that counts as gone from here ends the program with exitStatus.
    void Settle(int exitStatus);

private:
    void Watch(const std::stop_token& stop);

    std::string FDisplay;
    TDisplayWatchLimits FLimits;
    std::atomic<std::chrono::steady_clock::rep> FLastBeat;
    std::atomic<int> FSettled{-1};
    std::jthread FThread; // last: it starts once everything it reads is there
};

} // namespace quenby::app
