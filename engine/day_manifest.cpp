#include "day_manifest.h"

#include <string>

#include "folder_files.h"

namespace quenby {

TSysError UpdateDayManifest(const TFolderHandle& Day, const TManifestEntries& Entries)
{
    std::string old;
    if (const TSysError error = ReadFileIn(Day, kManifestName.data(), old); error != 0 && !IsNotFound(error)) {
        return error;
    }
    return ReplaceFileIn(Day, kManifestName.data(), kManifestTemporaryName, MergedManifest(old, Entries));
}

} // namespace quenby
