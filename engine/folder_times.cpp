#include "folder_times.h"

#include "copy_files_thread.h"
#include "file_facts.h"
#include "path_text.h"

namespace quenby {

void CopyFolderTimes(const std::string& Source, const TFolderHandle& Destination, TRunLog& Log)
{
    // The walk hands its folders over with their trailing "/"; the log names them without.
    const std::string source(WithoutTrailingSlash(Source));
    TFolderHandle sourceDir;
    if (const TSysError error = sourceDir.Open(source); error != 0) {
        Log.WriteParts({source, " *Invalid Handle (Get time) ", SysErrorMessage(error)}, false, false);
        return;
    }
    TFileFacts facts;
    if (sourceDir.Facts(facts) != 0) {
        Log.Write("Error getting directory time", false, false);
        return;
    }
    sourceDir.Close();
    if (!Destination.IsOpen()) {
        return;
    }
    if (const TSysError error = Destination.SetTimes(facts); error != 0) {
        Log.WriteParts({"Set time error ", SysErrorMessage(error)}, false, false);
    }
}

void TCopyFilesThread::CopyFolderTimes(const std::string& SourceFolder, const std::string& DestinationFolder)
{
    if (FOptions.DryRun) {
        return; // it changes nothing
    }
    TFolderHandle destination;
    const std::string folder(WithoutTrailingSlash(DestinationFolder));
    if (!folder.empty()) {
        OpenDestinationFolder(folder, destination);
    }
    quenby::CopyFolderTimes(SourceFolder, destination, FLog);
}

} // namespace quenby
