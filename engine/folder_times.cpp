/*
 * Reads the times through a handle on the source folder and sets them through the caller's open
 * destination handle; failures go to the report, and none is returned.
 */
#include "folder_times.h"

#include "file_facts.h"
#include "path_text.h"

namespace quenby {

void CopyFolderTimes(const std::string& Source, const TFolderHandle& Destination, TDestination& Seam,
                     TRunReport& Report)
{
    // The walk hands its folders over with their trailing "/"; the log names them without.
    const std::string source(WithoutTrailingSlash(Source));
    TFolderHandle sourceDir;
    if (const TSysError error = sourceDir.Open(source); error != 0) {
        Report.FolderTimesUnreadable(source, error);
        return;
    }
    TFileFacts facts;
    if (sourceDir.Facts(facts) != 0) {
        Report.FolderTimesUnknown();
        return;
    }
    sourceDir.Close();
    // Comes after the source was read, so an unreadable source is reported even when there is no
    // destination to set.
    if (!Destination.IsOpen()) {
        return;
    }
    if (const TDestError error = Seam.SetTimes(Destination, facts); error.Failed()) {
        Report.FolderTimesNotSet(error.Code);
    }
}

} // namespace quenby
