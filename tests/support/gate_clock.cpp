/*
 * Installs a clock that counts the readings made off the constructing thread and blocks the
 * FHoldAt-th on a condition variable. FMutex guards the count and both flags; the wait gives it
 * up, so WaitUntilHeld and Release can get in.
 */
#include "gate_clock.h"

#include <chrono>
#include <ctime>

#include "date_time.h"

namespace quenby::test {

namespace {

DateTime RealNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return LocalDateTime(now);
}

} // namespace

GateClock::GateClock(int holdAtCall) : FMainThread(std::this_thread::get_id()), FHoldAt(holdAtCall)
{
    SetClock([this] {
        if (std::this_thread::get_id() != FMainThread) {
            std::unique_lock lock(FMutex);
            // With FHoldAt 2, readings 1 and 3 pass at once.
            if (++FCalls == FHoldAt) {
                FHeld = true;
                FChanged.notify_all();
                FChanged.wait(lock, [this] { return FReleased; });
            }
        }
        return RealNow();
    });
}

GateClock::~GateClock()
{
    // Wakes a held worker before its clock is replaced.
    Release();
    SetClock({});
}

bool GateClock::WaitUntilHeld(int timeoutMs)
{
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FHeld; });
}

void GateClock::Release()
{
    std::lock_guard lock(FMutex);
    FReleased = true;
    FChanged.notify_all();
}

} // namespace quenby::test
