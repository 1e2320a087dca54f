// What a run does when its destination fails as a whole (TDestError::DestinationFailed), decided
// here alone. A full or read-only destination ends the copying at once: nothing more would fit.
// One that stopped answering or went away (a share that dropped) is waited for, up to the run's
// WaitSeconds, re-opened, and the run goes on where it was; or, past the wait or after too many
// such waits, the copying ends. A stop ends a wait at once.
#pragma once

#include <atomic>

#include "destination.h"
#include "run_options.h"
#include "run_report.h"

namespace quenby {

class TOutages {
public:
    // A wait moves Progress forward when it begins and at each time it asks the destination.
    TOutages(const TRunOptions& Options, TDestination& Destination, TRunReport& Report, const std::atomic<bool>& Cancel,
             TProgressClock* Progress = nullptr)
        : FOptions(Options), FDestination(Destination), FReport(Report), FCancel(Cancel), FProgress(Progress)
    {
    }

    // The destination failed with Error. True when it answers again: it was re-opened, and every
    // folder of it must be opened again before the run goes on. False when the copying ends (the
    // failure is then Ending(), unless a stop came).
    bool Endure(const TDestError& Error);

    // The failure that ended the copying, or none.
    const TDestError& Ending() const { return FEnding; }
    int Waits() const { return FWaits; }

    // Waits a run may go through before a further one ends it: a share that keeps dropping is no
    // place for a backup.
    static constexpr int kMostWaits = 10;

private:
    bool WaitForDestination(const TDestError& Error);

    const TRunOptions& FOptions;
    TDestination& FDestination;
    TRunReport& FReport;
    const std::atomic<bool>& FCancel;
    TProgressClock* const FProgress;
    TDestError FEnding;
    int FWaits = 0;
};

} // namespace quenby
