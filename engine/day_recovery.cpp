// The day copy after a failure of the whole destination: the outage policy decides, and the day
// goes on from its first entry not settled, its folders opened again, or the copying ends with a
// count of what the day left.
#include <algorithm>

#include "day_copy.h"

namespace quenby {

void TDayCopy::Fault(const TDestError& Error, std::size_t Position)
{
    if (!FFault.Failed()) {
        FFault = Error;
        FFaultAt = Position;
    }
}

bool TDayCopy::Recover(const std::string& DayName, std::size_t& At)
{
    // Copies made whole before a full or read-only destination refused the next one keep their
    // place: they are forced to the disk and named (read back, where verified) before the end.
    if (FFault.Fault == TDestinationFault::Full || FFault.Fault == TDestinationFault::ReadOnly) {
        FinishVerifiedCopies();
    }
    // Copies not yet named go (their temporary files are removed now, or by the next run that lists
    // the folder) and are made again: their files were open on the destination that failed.
    At = FFaultAt;
    if (!FDeferred.empty()) {
        At = std::min(At, FDeferred.front().Position);
    }
    FDeferred.clear();
    FDeferredCopies = 0;
    FDeferredBytes = 0;
    while (FOutages.Endure(FFault)) {
        FFault = {};
        const TDestError reopened = ReopenFolders();
        if (!reopened.Failed()) {
            return true;
        }
        FFault = reopened;
        FFaultAt = At;
    }
    FLeft = RecordingsFrom(At, DayName);
    return false;
}

TDestError TDayCopy::ReopenFolders()
{
    OpenCopies();
    if (!FDestinationReady) {
        return {};
    }
    const TDestError error = FDestination.OpenFolder(FRoots.Relative(FDayFolder), !FOptions.DryRun, FDestinationDir);
    // A folder that cannot be opened again where the destination answers: as if the destination had not.
    return error.Failed() && !error.DestinationFailed() ? TDestError{error.Code, TDestinationFault::Gone} : error;
}

bool TDayCopy::DayFolderThere()
{
    // Removed under the run (on the server's side of a share, say): every copy into it would fail.
    // Only a folder that is not found is gone; one that cannot be opened now (no descriptor left,
    // say) is still there.
    TFolderHandle again;
    const TDestError opened = FDestination.OpenFolder(FRoots.Relative(FDayFolder), false, again);
    return !opened.Failed() || !IsNotFound(opened.Code);
}

int TDayCopy::RecordingsFrom(std::size_t Position, const std::string& DayName) const
{
    int left = 0;
    for (std::size_t i = Position; i < FListing.Count(); ++i) {
        if (ClassifyDayEntry(FListing[i].View(), DayName, FOptions.Window) == TDayEntryKind::Recording) {
            ++left;
        }
    }
    return left;
}

} // namespace quenby
