/*
 * Plays the program's main thread for a copy job under test. Callbacks from the job's thread
 * become closures in a queue, which the test's thread runs in RunUntilFinished or Drain; FMutex
 * guards the queue and the finished flag, and FChanged wakes the waiter for either. FixedClock
 * puts prepared moments behind the clock, under a mutex of its own.
 */
#include "test_host.h"

namespace quenby::test {

void TestHost::Post(std::function<void()> fn)
{
    {
        std::lock_guard lock(FMutex);
        FQueue.push_back(std::move(fn));
    }
    FChanged.notify_all();
}

void TestHost::StatusChanged(TCopyFilesThread& job)
{
    TCopyFilesThread* target = &job;
    Post([this, target] {
        // As the window does: only the job it still points at is asked.
        if (CopyThread == target || CopyThread == nullptr) {
            Statuses.push_back(target->TakeStatusText());
        }
    });
}

void TestHost::Synchronize(const std::function<void()>& fn)
{
    // On the main thread fn runs at once: queued, it would block the very thread that is to run
    // the queue.
    if (std::this_thread::get_id() == FMainThread) {
        fn();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    Post([&] {
        fn();
        std::lock_guard lock(doneMutex);
        done = true;
        doneChanged.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
}

void TestHost::JobTerminated(TCopyFilesThread& job)
{
    Outcome = job.Outcome();
    TerminatedOnMainThread = std::this_thread::get_id() == FMainThread;
    ++TerminateCalls;
    CopyThread = nullptr;
}

void TestHost::JobThreadFinished()
{
    // Notified under the lock: once the waiter sees the flag, this host may be destroyed.
    std::lock_guard lock(FMutex);
    FFinished = true;
    FChanged.notify_all();
}

void TestHost::RunUntilFinished()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [&] { return !FQueue.empty() || FFinished; });
            // The finished flag counts only once the queue is empty, so hand-overs posted before
            // the end still run.
            if (FQueue.empty()) {
                FFinished = false; // ready for the next job
                return;
            }
            work = std::move(FQueue.front());
            FQueue.pop_front();
        }
        // Runs with FMutex released, so the work may call Post itself without a deadlock.
        work();
    }
}

void TestHost::Drain()
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(FMutex);
            if (FQueue.empty()) {
                return;
            }
            work = std::move(FQueue.front());
            FQueue.pop_front();
        }
        work();
    }
}

FixedClock::FixedClock(std::vector<DateTime> moments) : FMoments(std::move(moments))
{
    SetClock([this] {
        std::lock_guard lock(FMutex);
        // Needs at least one moment; with moments a and b the calls give a, b, b.
        const DateTime moment = FMoments[FNext];
        if (FNext + 1 < FMoments.size()) {
            ++FNext;
        }
        return moment;
    });
}

FixedClock::~FixedClock()
{
    SetClock({});
}

} // namespace quenby::test
