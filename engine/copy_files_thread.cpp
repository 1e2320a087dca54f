#include "copy_files_thread.h"

#include <thread>

#include "file_system.h"
#include "format_date_time.h"
#include "str_to_int.h"

namespace quenby {

namespace {

constexpr std::string_view kRule = "-----------------------------------------------------------";
constexpr std::string_view kMomentPattern = "mm/dd/yy hh:nn:ss ";

} // namespace

TCopyFilesThread::TCopyFilesThread(bool CreateSuspended, TJobHost& Host, const TRunWindowTexts& Window)
    : FStartDate(Window.StartDate), FEndDate(Window.EndDate), FStartTime(Window.StartTime), FEndTime(Window.EndTime),
      FCopyThreads(DefaultCopyThreads()), FHost(Host)
{
    if (!CreateSuspended) {
        Start();
    }
}

TCopyFilesThread::~TCopyFilesThread()
{
    // A run that ended by an exception still gets the lines it had buffered.
    if (FLogLines.Count() > 0) {
        try {
            WriteLog("", false, true);
        } catch (...) {
        }
    }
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
        // An exception ends the run without a summary and is not reported.
    }
    FHost.Synchronize([this] { ThreadTerminate(this); });
    TJobHost& host = FHost;
    delete this;
    host.JobThreadFinished();
}

void TCopyFilesThread::ThreadTerminate(TCopyFilesThread* Sender)
{
    FHost.JobTerminated(*Sender);
}

void TCopyFilesThread::Execute()
{
    // FCancel is not cleared here: the object is new, and a stop requested between Start and
    // this point must not be lost.
    FCancelLogged = false;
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
    FLogEnabled = !FLogFile.empty();
    if (FLogEnabled && FileExists(FLogFile)) {
        DeleteFile(FLogFile);
    }

    FRunStarted = Now();
    const std::string started = FormatDateTime(kMomentPattern, FRunStarted);
    WriteLogParts({"Source:      ", FSourcePath}, false, false);
    WriteLogParts({"Destination: ", FDestinationPath}, false, false);
    WriteLogParts({"Start Date:  ", FStartDate}, false, false);
    WriteLogParts({"Start Time:  ", FStartTime}, false, false);
    WriteLogParts({"End Date:    ", FEndDate}, false, false);
    WriteLogParts({"End Time:    ", FEndTime}, false, false);
    WriteLogParts({"Log File:    ", FLogFile}, false, false);
    WriteLog("", false, false);
    WriteLogParts({"Started:     ", started}, false, false);
    WriteLog("", false, false);
    WriteLog(kRule, false, false);
    WriteLog("", false, false);

    CopyChannels(FSourcePath);
    FPool.reset();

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
    outcome.LogFailed = FRan && !FLogFile.empty() && !FLogEnabled;
    outcome.LogErrno = FLogErrno;
    return outcome;
}

} // namespace quenby
