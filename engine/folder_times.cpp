// Carries a source folder's last-access and last-write times over to its destination folder, so
// that copying files into the destination does not leave the copying time on it. Linux keeps no
// creation time that could be set.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "copy_files_thread.h"
#include "file_system.h"
#include "path_text.h"
#include "unique_fd.h"

namespace quenby {

void TCopyFilesThread::CopyFolderTimes(const std::string& SourceFolder, const std::string& DestinationFolder)
{
    if (FDryRun) {
        return; // it changes nothing
    }
    // The walk hands its folders over with their trailing "/"; the log names them without.
    const std::string source(WithoutTrailingSlash(SourceFolder));
    const std::string destination(WithoutTrailingSlash(DestinationFolder));

    TUniqueFd sourceDir(OpenPath(source, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceDir.IsOpen()) {
        const int error = errno;
        WriteLogParts({source, " *Invalid Handle (Get time) ", SysErrorMessage(error)}, false, false);
        return;
    }
    struct stat facts {};
    if (::fstat(sourceDir.Get(), &facts) != 0) {
        sourceDir.Reset();
        WriteLog("Error getting directory time", false, false);
        return;
    }
    sourceDir.Reset();

    // A destination folder that cannot be opened (never made, not ours, or a link) keeps its times.
    TUniqueFd destinationDir(destination.empty() ? -1 : OpenDestinationFolder(destination));
    if (!destinationDir.IsOpen()) {
        return;
    }
    const timespec times[2] = {facts.st_atim, facts.st_mtim};
    if (::futimens(destinationDir.Get(), times) != 0) {
        const int error = errno;
        WriteLogParts({"Set time error ", SysErrorMessage(error)}, false, false);
    }
}

} // namespace quenby
