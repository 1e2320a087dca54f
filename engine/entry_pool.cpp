/*
 * Shares a batch of indexed work between the job's thread and the pool's. Begin publishes the
 * batch and wakes the threads; they claim indices from FNext while these lie below FLimit, which
 * Reached pushes forward as the job advances. End waits until no pool thread is busy.
 */
#include "entry_pool.h"

#include <algorithm>
#include <limits>

namespace quenby {

TEntryPool::TEntryPool(unsigned threads)
{
    FThreads.reserve(threads);
    for (unsigned i = 1; i <= threads; ++i) {
        FThreads.emplace_back([this, i] { ThreadMain(i); });
    }
}

TEntryPool::~TEntryPool()
{
    {
        std::lock_guard lock(FMutex);
        // Looked at only between batches: a thread still waiting at the limit would not see it,
        // and join would not return.
        FQuit = true;
    }
    FWake.notify_all();
    for (std::thread& thread : FThreads) {
        thread.join();
    }
}

void TEntryPool::Begin(std::size_t count, std::size_t lookahead, Work work)
{
    {
        std::lock_guard lock(FMutex);
        FWork = std::move(work);
        FCount = count;
        // With 0 the limit would start at 0 and not even the first entry could be claimed.
        FLookahead = std::max<std::size_t>(lookahead, 1);
        FNext.store(0);
        FLimit.store(FLookahead);
        ++FGeneration;
    }
    FWake.notify_all();
}

void TEntryPool::Reached(std::size_t index)
{
    // With a lookahead of 8, reaching entry 5 gives a limit of 13, so entries up to 12 may be
    // claimed.
    const std::size_t limit = index + FLookahead;
    if (limit > FLimit.load(std::memory_order_relaxed)) {
        FLimit.store(limit);
        FLimit.notify_all();
    }
}

TEntryPool::Claim TEntryPool::TryClaim(std::size_t& index)
{
    std::size_t next = FNext.load();
    for (;;) {
        if (next >= FCount) {
            return Claim::kEnd;
        }
        if (next >= FLimit.load()) {
            return Claim::kBlocked;
        }
        if (FNext.compare_exchange_weak(next, next + 1)) {
            index = next;
            return Claim::kClaimed;
        }
    }
}

bool TEntryPool::HelpOne()
{
    std::size_t index = 0;
    // Also false when the next entry lies beyond the limit, not only at the batch's end.
    if (TryClaim(index) != Claim::kClaimed) {
        return false;
    }
    FWork(index, 0);
    return true;
}

void TEntryPool::StopClaims()
{
    FNext.store(FCount);
    // Threads waiting for the job to move on must see that nothing is left.
    FLimit.store(std::numeric_limits<std::size_t>::max());
    FLimit.notify_all();
}

void TEntryPool::End()
{
    std::unique_lock lock(FMutex);
    FIdle.wait(lock, [this] { return FBusy == 0; });
    // A thread that wakes late must find nothing left of this batch.
    FCount = 0;
}

void TEntryPool::ThreadMain(unsigned worker)
{
    unsigned long long seen = 0;
    for (;;) {
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [&] { return FQuit || FGeneration != seen; });
            if (FQuit) {
                return;
            }
            seen = FGeneration;
            ++FBusy;
        }
        for (;;) {
            // Read before the claim: if the limit rises in between, wait sees a different value
            // and returns at once instead of sleeping through the notice.
            const std::size_t limit = FLimit.load();
            std::size_t index = 0;
            const Claim claim = TryClaim(index);
            if (claim == Claim::kEnd) {
                break;
            }
            if (claim == Claim::kBlocked) {
                // Until the job moves on (or stops the batch).
                FLimit.wait(limit);
                continue;
            }
            FWork(index, worker);
        }
        std::lock_guard lock(FMutex);
        if (--FBusy == 0) {
            FIdle.notify_all();
        }
    }
}

} // namespace quenby
