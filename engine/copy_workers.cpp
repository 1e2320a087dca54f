/*
 * Runs queued items on a set of threads, with FMutex guarding the queue and FQuit. Submit blocks
 * while the queue is full; Serve takes the oldest item and frees its place before working on it.
 * Setting FQuit releases both from their waits.
 */
#include "copy_workers.h"

#include <system_error>

namespace quenby {

// A capacity of 0 becomes 1, since Submit would otherwise never find room.
TCopyWorkers::TCopyWorkers(unsigned Wanted, std::size_t Capacity, TWork Work)
    : FCapacity(Capacity == 0 ? 1 : Capacity), FWork(std::move(Work))
{
    FThreads.reserve(Wanted);
    for (unsigned worker = 1; worker <= Wanted; ++worker) {
        try {
            FThreads.emplace_back([this, worker] { Serve(worker); });
        } catch (const std::system_error&) {
            break; // no more threads allowed: the ones started do the work
        }
    }
}

TCopyWorkers::~TCopyWorkers()
{
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
        FQueue.clear();
    }
    FItemWaiting.notify_all();
    FRoomLeft.notify_all();
    // Serve needs FMutex to see FQuit, so joining with the lock held would deadlock.
    FThreads.clear(); // joins
}

void TCopyWorkers::Submit(std::size_t Item)
{
    {
        std::unique_lock lock(FMutex);
        FRoomLeft.wait(lock, [this] { return FQueue.size() < FCapacity || FQuit; });
        if (FQuit) {
            return;
        }
        FQueue.push_back(Item);
    }
    FItemWaiting.notify_one();
}

void TCopyWorkers::Serve(unsigned Worker)
{
    for (;;) {
        std::size_t item = 0;
        {
            std::unique_lock lock(FMutex);
            FItemWaiting.wait(lock, [this] { return !FQueue.empty() || FQuit; });
            if (FQuit) {
                return;
            }
            item = FQueue.front();
            FQueue.pop_front();
        }
        FRoomLeft.notify_one();
        // The lock is released by now, so items overlap and may finish out of order.
        FWork(item, Worker);
    }
}

} // namespace quenby
