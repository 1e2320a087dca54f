// Threads that copy files beside the job's own thread. The job decides the entries of a day
// folder in listing order and hands over those that need a copy; it logs and counts them in the
// same order once their copies are done, so the log is that of one thread doing everything.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quenby {

class TCopyPool {
public:
    // worker is 0 for the job's own thread and 1..Threads() for the pool's.
    using Work = std::function<void(std::size_t index, unsigned worker)>;

    explicit TCopyPool(unsigned threads);
    ~TCopyPool();
    TCopyPool(const TCopyPool&) = delete;
    TCopyPool& operator=(const TCopyPool&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(FThreads.size()); }

    // Starts a batch; work runs once for each hand-over. capacity is how many hand-overs may wait
    // to be taken: when that many wait, the job's thread takes one itself before handing over more.
    void Begin(std::size_t capacity, Work work);
    // The job's thread hands over one entry.
    void Push(std::size_t index);
    // The job's thread runs one handed-over entry itself; false when none is waiting.
    bool HelpOne();
    // Entries handed over but not yet started are left alone from now on.
    void StopClaims();
    // Returns once no pool thread works on the batch any more; its data may then be reused.
    void End();

private:
    bool TryClaim(std::size_t& index);
    void ThreadMain(unsigned worker);

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::vector<std::thread> FThreads;
    unsigned long long FGeneration = 0;
    unsigned FBusy = 0;
    bool FQuit = false;
    Work FWork;

    // Handed-over items in order, as a ring; a slot is read before it is claimed, so it is atomic.
    std::unique_ptr<std::atomic<std::size_t>[]> FQueue;
    std::size_t FQueueSize = 0;
    std::atomic<std::size_t> FPushed{0}; // FQueue[0..FPushed) are valid
    std::atomic<std::size_t> FNext{0};   // the next to claim
    std::atomic<bool> FClosed{false};    // the batch takes no more hand-overs
    std::atomic<int> FSleepers{0};       // pool threads waiting for a hand-over
    std::atomic<unsigned> FSignal{0};    // moves on at every hand-over and at the batch's end
};

} // namespace quenby
