// A job host for engine tests: the test's own thread plays the program's main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "copy_files_thread.h"
#include "date_time.h"

namespace quenby::test {

class TestHost : public TJobHost {
public:
    TestHost() : FMainThread(std::this_thread::get_id()) {}

    void StatusChanged(TCopyFilesThread& job) override;
    void Synchronize(const std::function<void()>& fn) override;
    void JobTerminated(TCopyFilesThread& job) override;
    void JobThreadFinished() override;

    // Main thread: run hand-overs until the job's thread has finished.
    void RunUntilFinished();
    // Main thread: run the hand-overs queued so far.
    void Drain();

    TCopyFilesThread* CopyThread = nullptr; // the window's pointer to its job
    TRunOutcome Outcome;
    bool TerminatedOnMainThread = false;
    int TerminateCalls = 0;
    std::vector<std::string> Statuses;

private:
    void Post(std::function<void()> fn);

    std::thread::id FMainThread;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FQueue;
    bool FFinished = false;
};

// Replaces the clock for one test: each call of Now returns the next moment, the last one for ever.
class FixedClock {
public:
    explicit FixedClock(std::vector<DateTime> moments);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    std::mutex FMutex;
    std::vector<DateTime> FMoments;
    std::size_t FNext = 0;
};

} // namespace quenby::test
