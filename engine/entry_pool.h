// Threads that work through the entries of one day folder beside the job's own thread. Entries
// are claimed in listing order, each by exactly one thread; the job consumes the results in the
// same order, so what it logs and counts is what a single thread would have produced.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quenby {

class TEntryPool {
public:
    // worker is 0 for the job's own thread and 1..Threads() for the pool's.
    using Work = std::function<void(std::size_t index, unsigned worker)>;

    explicit TEntryPool(unsigned threads);
    ~TEntryPool();
    TEntryPool(const TEntryPool&) = delete;
    TEntryPool& operator=(const TEntryPool&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(FThreads.size()); }

    // Makes entries 0..count-1 claimable, at most lookahead of them past the job's position;
    // work runs once for each claimed entry.
    void Begin(std::size_t count, std::size_t lookahead, Work work);
    // The job has reached entry index: the pool may run up to lookahead entries ahead of it.
    // Keeping the pool close means a stop takes effect within a few entries.
    void Reached(std::size_t index);
    // The job's thread claims and runs one entry; false when none is left to claim.
    bool HelpOne();
    // No further entries are handed out; those already claimed still finish.
    void StopClaims();
    // Returns once no pool thread works on the batch any more; its data may then be reused.
    void End();

private:
    enum class Claim { kClaimed, kBlocked, kEnd };
    Claim TryClaim(std::size_t& index);
    void ThreadMain(unsigned worker);

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::vector<std::thread> FThreads;
    unsigned long long FGeneration = 0;
    unsigned FBusy = 0;
    bool FQuit = false;
    std::size_t FCount = 0;
    std::size_t FLookahead = 0;
    std::atomic<std::size_t> FNext{0};
    std::atomic<std::size_t> FLimit{0};
    Work FWork;
};

} // namespace quenby
