// Copies one file without ever showing a half-written file under the destination name: the data
// goes into a hidden temporary file in the destination folder, which gets the source's mode bits
// and times and is then renamed over the destination name. On any failure the temporary file is
// removed and whatever was at the destination name stays as it was. No fsync: a backup run is
// repeated, and the rename keeps a crash from leaving a torn file under the real name.
// A source that changed while it was copied, or was last written less than two seconds before,
// gives a copy dated two seconds before the source: a recording still being written could
// otherwise grow within the same two-second step of the copy decision and never be copied whole.
#pragma once

#include <memory>

namespace quenby {

class TFileCopier {
public:
    // Copies SourceName (relative to the folder SourceDirFd) to DestinationName in the folder
    // DestinationDirFd, overwriting a file there. Returns 0, or the errno of the failure;
    // SourceGone tells that the failure was a source no longer there.
    int Copy(int SourceDirFd, const char* SourceName, int DestinationDirFd, const char* DestinationName,
             bool* SourceGone = nullptr);

private:
    int CopyData(int From, int To, long long ExpectedSize);
    int CopyDataByReading(int From, int To);

    std::unique_ptr<char[]> FBuffer; // for file systems the kernel cannot copy between
    unsigned FProcess = 0;           // part of the temporary names, read once
};

} // namespace quenby
