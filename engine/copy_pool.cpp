/*
 * Passes item numbers from one job thread to a fixed set of threads through an atomic ring, batch
 * by batch. Begin installs the work and wakes the threads by raising FGeneration, Push publishes
 * items, and whichever thread wins TryClaim runs the item. End closes the batch and waits until
 * FBusy is 0; it belongs before the next Begin and before destruction. FMutex guards the change of
 * batch and FBusy, while the items themselves travel through atomics alone.
 */
#include "copy_pool.h"

#include <algorithm>
#include <limits>

namespace quenby {

TCopyPool::TCopyPool(unsigned threads)
{
    FThreads.reserve(threads);
    for (unsigned i = 1; i <= threads; ++i) {
        FThreads.emplace_back([this, i] { ThreadMain(i); });
    }
}

// FQuit is looked at only between batches, so a batch still open must be ended first, or join
// would not return.
TCopyPool::~TCopyPool()
{
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FWake.notify_all();
    for (std::thread& thread : FThreads) {
        thread.join();
    }
}

void TCopyPool::Begin(std::size_t capacity, Work work)
{
    {
        std::lock_guard lock(FMutex);
        FWork = std::move(work);
        // Push keeps one slot free: with a ring of 1 its limit would be 0 and its loop would never
        // end.
        const std::size_t size = std::max<std::size_t>(capacity, 2);
        if (FQueueSize != size) {
            FQueue = std::make_unique<std::atomic<std::size_t>[]>(size);
            FQueueSize = size;
        }
        FPushed.store(0);
        FNext.store(0);
        FClosed.store(false);
        ++FGeneration;
    }
    FWake.notify_all();
}

void TCopyPool::Push(std::size_t index)
{
    // A full ring would overwrite a hand-over nobody has taken yet.
    while (FPushed.load(std::memory_order_relaxed) - FNext.load() >= FQueueSize - 1) {
        std::size_t waiting = 0;
        if (TryClaim(waiting)) {
            FWork(waiting, 0);
        }
    }
    // Positions grow through the batch and wrap by remainder: in a ring of 4, position 5 is slot
    // 1. Load and store are separate steps, so only one thread may push.
    const std::size_t slot = FPushed.load(std::memory_order_relaxed);
    FQueue[slot % FQueueSize].store(index);
    FPushed.store(slot + 1, std::memory_order_release);
    FSignal.fetch_add(1);
    // Waking a thread costs a system call: only when one is asleep.
    if (FSleepers.load() > 0) {
        FSignal.notify_all();
    }
}

bool TCopyPool::TryClaim(std::size_t& index)
{
    std::size_t next = FNext.load();
    while (next < FPushed.load(std::memory_order_acquire)) {
        // Read before claiming: once the slot is claimed, the job may fill it again.
        const std::size_t item = FQueue[next % FQueueSize].load();
        // A failed exchange puts the current FNext into next, so the loop reads that position's
        // item afresh.
        if (FNext.compare_exchange_weak(next, next + 1)) {
            index = item;
            return true;
        }
    }
    return false;
}

bool TCopyPool::HelpOne()
{
    std::size_t index = 0;
    if (!TryClaim(index)) {
        return false;
    }
    FWork(index, 0);
    return true;
}

void TCopyPool::StopClaims()
{
    // No FPushed is above this value, and a claim already under way fails its exchange.
    FNext.store(std::numeric_limits<std::size_t>::max());
    End();
}

void TCopyPool::End()
{
    FClosed.store(true);
    FSignal.fetch_add(1);
    FSignal.notify_all();
    std::unique_lock lock(FMutex);
    FIdle.wait(lock, [this] { return FBusy == 0; });
}

void TCopyPool::ThreadMain(unsigned worker)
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
            std::size_t index = 0;
            if (TryClaim(index)) {
                FWork(index, worker);
                continue;
            }
            if (FClosed.load()) {
                break;
            }
            // Announce the sleep before looking once more, so a hand-over in between is seen.
            const unsigned signal = FSignal.load();
            FSleepers.fetch_add(1);
            if (FNext.load() >= FPushed.load() && !FClosed.load()) {
                // Returns at once when FSignal has moved since it was read above.
                FSignal.wait(signal);
            }
            FSleepers.fetch_sub(1);
        }
        std::lock_guard lock(FMutex);
        if (--FBusy == 0) {
            FIdle.notify_all();
        }
    }
}

} // namespace quenby
