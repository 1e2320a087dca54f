// What engine tests may see and do inside a job beyond its public operations.
#pragma once

#include <string>
#include <string_view>

#include "copy_files_thread.h"

namespace quenby {

// Gives tests a way to the inner state and steps of a TCopyFilesThread. It holds nothing itself:
// the accessors return references into the job, which must outlive them, and the other functions
// pass their arguments straight on to the job's method of the same name.
struct TJobProbe {
    static const std::string& SourceRoot(const TCopyFilesThread& job) { return job.FSourceRoot; }
    static const std::string& DestinationRoot(const TCopyFilesThread& job) { return job.FDestinationRoot; }
    static const TRunWindowTexts& Window(const TCopyFilesThread& job) { return job.FWindow; }
    // Not const like the accessors above, so a test can change the job's own log through it.
    static TRunLog& Log(TCopyFilesThread& job) { return job.FLog; }

    static void SetStatusText(TCopyFilesThread& job, std::string_view prefix, std::string_view path)
    {
        job.SetStatusText(prefix, path);
    }
    static bool CopyDay(TCopyFilesThread& job, const std::string& channelFolder, const std::string& dayName)
    {
        return job.CopyDay(channelFolder, dayName);
    }
    static void CopyFolderTimes(TCopyFilesThread& job, const std::string& source, const std::string& destination)
    {
        job.CopyFolderTimes(source, destination);
    }
};

} // namespace quenby
