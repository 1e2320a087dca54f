// A clock that holds a job's worker thread at its nth reading of the time until the test lets it
// go, so a test can act while a run is certainly under way. Other threads read the real time.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quenby::test {

class GateClock {
public:
    // Holds the worker at its holdAtCall-th reading (1 = the run's start).
    explicit GateClock(int holdAtCall);
    ~GateClock();
    GateClock(const GateClock&) = delete;
    GateClock& operator=(const GateClock&) = delete;

    // Waits until a worker is being held; false after timeoutMs.
    bool WaitUntilHeld(int timeoutMs = 10'000);
    void Release();

private:
    std::thread::id FMainThread;
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FHoldAt;
    int FCalls = 0;
    bool FHeld = false;
    bool FReleased = false;
};

} // namespace quenby::test
