/*
 * Stamps the caller's atomic with the steady clock's current nanoseconds.
 */
#include "file_copy.h"

#include <chrono>

namespace quenby {

void MarkProgress(TProgressClock& Clock)
{
    // Relaxed: the store is atomic but orders no other memory.
    Clock.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count(),
        std::memory_order_relaxed);
}

} // namespace quenby
