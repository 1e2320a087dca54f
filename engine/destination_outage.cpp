/*
 * Endure decides whether a failure is worth waiting for, and WaitForDestination then polls Reopen
 * on the calling thread. The failure that ends the run stays in FEnding, so later calls return
 * false at once.
 */
#include "destination_outage.h"

#include <chrono>
#include <thread>

namespace quenby {

namespace {

// A destination that went away is asked again this often; a stop is felt within a slice.
constexpr auto kAskEvery = std::chrono::seconds(2);
constexpr auto kSlice = std::chrono::milliseconds(100);

bool MayComeBack(TDestinationFault Fault)
{
    return Fault == TDestinationFault::Unreachable || Fault == TDestinationFault::Gone;
}

} // namespace

bool TOutages::Endure(const TDestError& Error)
{
    if (FEnding.Failed()) {
        return false;
    }
    // Order matters: WaitForDestination counts the wait in FWaits and reports it, so it is entered
    // only once the cheaper conditions hold.
    if (MayComeBack(Error.Fault) && FOptions.WaitSeconds > 0 && FWaits < kMostWaits && WaitForDestination(Error)) {
        return true;
    }
    if (!FCancel) {
        FEnding = Error;
    }
    return false;
}

bool TOutages::WaitForDestination(const TDestError& Error)
{
    ++FWaits;
    FReport.DestinationWaiting(Error.Code, FOptions.WaitSeconds); // progress: the wait begins
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + std::chrono::seconds(FOptions.WaitSeconds);
    auto next = started + kAskEvery;
    for (;;) {
        // Sleeps until the next ask or the deadline, whichever is first: with WaitSeconds 5,
        // Reopen is called after about 2, 4 and 5 seconds.
        while (std::chrono::steady_clock::now() < std::min(next, until)) {
            if (FCancel) {
                return false;
            }
            std::this_thread::sleep_for(kSlice);
        }
        const TDestError reopened = FDestination.Reopen();
        if (FProgress != nullptr) {
            MarkProgress(*FProgress);
        }
        if (!reopened.Failed()) {
            const auto waited =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
            FReport.DestinationBack(static_cast<int>(waited.count()));
            return true;
        }
        // Tested after Reopen, so the deadline itself still gets one last ask.
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        next += kAskEvery;
    }
}

} // namespace quenby
