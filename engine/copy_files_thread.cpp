#include "copy_files_thread.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "day_copy.h"
#include "file_system.h"
#include "format_date_time.h"
#include "str_to_int.h"

namespace quenby {

namespace {

constexpr std::string_view kRule = "-----------------------------------------------------------";
constexpr std::string_view kMomentPattern = "mm/dd/yy hh:nn:ss ";

} // namespace

TCopyFilesThread::TCopyFilesThread(TJobHost& Host, const TRunWindowTexts& Window)
    : FHost(Host), FWindow(Window), FCopyThreads(DefaultCopyThreads())
{
}

TCopyFilesThread::~TCopyFilesThread()
{
    // The copying threads end before anything they might still look at goes.
    FDayCopy.reset();
}

unsigned TCopyFilesThread::DefaultCopyThreads()
{
    if (const char* setting = std::getenv("QUENBY_COPY_THREADS"); setting != nullptr && *setting != '\0') {
        return static_cast<unsigned>(std::clamp(StrToIntDef(setting, 0), 0, 64));
    }
    return 0;
}

void TCopyFilesThread::Start()
{
    std::thread worker([this] { ThreadProc(); });
    worker.detach();
}

void TCopyFilesThread::ThreadProc()
{
    try {
        Execute();
    } catch (...) {
        // An exception ends the run without a summary.
    }
    FHost.Synchronize([this] { ThreadTerminate(); });
    TJobHost& host = FHost;
    delete this;
    host.JobThreadFinished();
}

void TCopyFilesThread::ThreadTerminate()
{
    FHost.JobTerminated(*this);
}

void TCopyFilesThread::Execute()
{
    // FCancel is not cleared here: the object is new, and a stop requested between Start and
    // this point must not be lost.
    if (!DirectoryExists(FSourcePath)) {
        return;
    }
    FRan = true;
    FFilesCopied = 0;
    FFilesSkipped = 0;
    FFileErrors = 0;
    FDirErrors = 0;
    FSourceRoot = IncludeTrailingSlash(FSourcePath);
    FDestinationRoot = IncludeTrailingSlash(FDestinationPath);
    FLog.Start(FLogFile);
    if (FLog.Enabled() && FileExists(FLogFile)) {
        DeleteFile(FLogFile);
    }

    FRunStarted = Now();
    const std::string started = FormatDateTime(kMomentPattern, FRunStarted);
    WriteLogParts({"Source:      ", FSourcePath}, false, false);
    WriteLogParts({"Destination: ", FDestinationPath}, false, false);
    WriteLogParts({"Start Date:  ", FWindow.StartDate}, false, false);
    WriteLogParts({"Start Time:  ", FWindow.StartTime}, false, false);
    WriteLogParts({"End Date:    ", FWindow.EndDate}, false, false);
    WriteLogParts({"End Time:    ", FWindow.EndTime}, false, false);
    WriteLogParts({"Log File:    ", FLogFile}, false, false);
    WriteLog("", false, false);
    WriteLogParts({"Started:     ", started}, false, false);
    WriteLog("", false, false);
    WriteLog(kRule, false, false);
    WriteLog("", false, false);

    CopyChannels(FSourcePath);
    FDayCopy.reset(); // its copying threads are done with

    FRunCompleted = Now();
    FCancelledAtEnd = FCancel.load();
    const std::string completed = FormatDateTime(kMomentPattern, FRunCompleted);
    WriteLog("", false, false);
    WriteLog(kRule, false, false);
    WriteLog("", false, false);
    WriteLogParts({"\nCompleted:     ", completed}, false, false);
    WriteLogParts({"Directories:   ", IntToStr(FDirectories.Count())}, false, false);
    WriteLogParts({"Files Copied:  ", IntToStr(FFilesCopied)}, false, false);
    WriteLogParts({"Files Skipped: ", IntToStr(FFilesSkipped)}, false, false);
    WriteLogParts({"Dir. Errors:   ", IntToStr(FDirErrors)}, false, false);
    WriteLogParts({"File Errors:   ", IntToStr(FFileErrors)}, false, false);
    WriteLogParts({"Elapsed time:  ", FormatDateTime("hh:mm:ss", FRunCompleted - FRunStarted)}, false, true);
}

void TCopyFilesThread::LogSizeDifference(long long SourceSize, long long DestinationSize)
{
    WriteLogParts({"    ", IntToStr(SourceSize), SourceSize < DestinationSize ? " FILE1_SMALLER " : " FILE1_LARGER ",
                   IntToStr(DestinationSize)},
                  false, false);
}

void TCopyFilesThread::SetStatusText(std::string_view Prefix, std::string_view Path, std::string_view Name)
{
    {
        std::lock_guard lock(FStatusMutex);
        FStatusText.assign(Prefix).append(Path).append(Name);
    }
    if (!FStatusPending.exchange(true)) {
        FHost.StatusChanged(*this);
    }
}

std::string TCopyFilesThread::StatusText() const
{
    std::lock_guard lock(FStatusMutex);
    return FStatusText;
}

void TCopyFilesThread::UpdateStatus()
{
    // Cleared before reading, so a text set from here on asks for another update.
    FStatusPending = false;
    FHost.ShowStatus(StatusText());
}

TRunCounts TCopyFilesThread::Counts() const
{
    return {FFilesCopied.load(), FFilesSkipped.load(), FFileErrors.load(), FDirErrors.load()};
}

TRunOutcome TCopyFilesThread::Outcome() const
{
    TRunOutcome outcome;
    outcome.Ran = FRan;
    outcome.Cancelled = FCancelledAtEnd;
    outcome.FilesCopied = FFilesCopied;
    outcome.FilesSkipped = FFilesSkipped;
    outcome.FileErrors = FFileErrors;
    outcome.DirErrors = FDirErrors;
    outcome.Directories = FDirectories.Count();
    outcome.LogFailed = FRan && FLog.Failed();
    outcome.LogErrno = FLog.Error();
    return outcome;
}

} // namespace quenby
