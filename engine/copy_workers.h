// Threads that help the job's thread (the day copy's look-ups). The job hands over items (numbers
// it gives meaning to) through a bounded queue; each worker runs the one work function on every
// item it takes. Workers report back through the work function itself: it is the job's, and it
// marks the work done under the job's own lock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quenby {

class TCopyWorkers {
public:
    // Worker numbers run from 1; 0 is left for the job's own thread.
    using TWork = std::function<void(std::size_t Item, unsigned Worker)>;

    // Starts up to Wanted threads, fewer when the system refuses more (a process or task limit);
    // with none, Count() is 0 and the job does the work itself. At most Capacity items wait.
    TCopyWorkers(unsigned Wanted, std::size_t Capacity, TWork Work);
    // Lets every worker finish the item in hand and joins them; waiting items are dropped.
    ~TCopyWorkers();
    TCopyWorkers(const TCopyWorkers&) = delete;
    TCopyWorkers& operator=(const TCopyWorkers&) = delete;

    unsigned Count() const { return static_cast<unsigned>(FThreads.size()); }

    // Queues an item, waiting while Capacity items wait already.
    void Submit(std::size_t Item);

private:
    void Serve(unsigned Worker);

    const std::size_t FCapacity;
    const TWork FWork;
    std::mutex FMutex;
    std::condition_variable FItemWaiting;
    std::condition_variable FRoomLeft;
    std::deque<std::size_t> FQueue;
    bool FQuit = false;
    std::vector<std::jthread> FThreads; // last: joined before the rest goes
};

} // namespace quenby
