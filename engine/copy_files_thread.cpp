#include "copy_files_thread.h"

#include "file_system.h"
#include "format_date_time.h"
#include "path_text.h"
#include "str_to_int.h"

namespace quenby {

namespace {

constexpr std::string_view kRule = "-----------------------------------------------------------";
constexpr std::string_view kMomentPattern = "mm/dd/yy hh:nn:ss ";

} // namespace

namespace {

// A bare log name goes to the folder the program was started in, as with any command; decided
// when the job is made, so that the window can name the log while the run goes on.
TRunOptions WithLogInPlace(TRunOptions options)
{
    if (!options.LogFile.empty() && ExtractFilePath(options.LogFile).empty()) {
        options.LogFile = WithTrailingSlash(CurrentFolder()) + options.LogFile;
    }
    return options;
}

} // namespace

TCopyFilesThread::TCopyFilesThread(TJobHost& Host, TRunOptions Options)
    : FHost(Host), FOptions(WithLogInPlace(std::move(Options)))
{
}

TCopyFilesThread::~TCopyFilesThread()
{
    if (FThread.joinable()) {
        FThread.join();
    }
    // The look-up helpers end before anything they might still look at goes.
    FDayCopy.reset();
}

void TCopyFilesThread::Start()
{
    FThread = std::thread([this] { ThreadProc(); });
}

void TCopyFilesThread::ThreadProc()
{
    try {
        Execute();
    } catch (...) {
        // Only a failure before the walk gets here (the walk's own are caught in Execute).
        FInternalError = "an unknown error";
    }
    FHost.Synchronize([this] { ThreadTerminate(); });
    FinishOnThread();
    // Last: from here the host may destroy the job, which waits for this thread to return.
    FHost.JobThreadFinished();
}

void TCopyFilesThread::FinishOnThread()
{
    FDayCopy.reset();
    FLog.Finish();
    FDestination.Close();
}

void TCopyFilesThread::ThreadTerminate()
{
    FHost.JobTerminated(*this);
}

void TCopyFilesThread::Execute()
{
    // FCancel is not cleared here: the object is new, and a stop requested between Start and
    // this point must not be lost.
    if (!StartRun()) {
        return;
    }
    FRan = true;
    FFilesCopied = 0;
    FFilesSkipped = 0;
    FFileErrors = 0;
    FDirErrors = 0;

    FRunStarted = Now();
    const std::string started = FormatDateTime(kMomentPattern, FRunStarted);
    WriteLogParts({"Source:      ", FOptions.SourcePath}, false, false);
    WriteLogParts({"Destination: ", FOptions.DestinationPath}, false, false);
    WriteLogParts({"Start Date:  ", FWindow.StartDate}, false, false);
    WriteLogParts({"Start Time:  ", FWindow.StartTime}, false, false);
    WriteLogParts({"End Date:    ", FWindow.EndDate}, false, false);
    WriteLogParts({"End Time:    ", FWindow.EndTime}, false, false);
    WriteLogParts({"Log File:    ", FOptions.LogFile}, false, false);
    WriteLog("", false, false);
    WriteLogParts({"Started:     ", started}, false, false);
    WriteLog("", false, false);
    WriteLog(kRule, false, false);
    WriteLog("", false, false);

    try {
        CopyChannels(FOptions.SourcePath);
    } catch (const std::exception& error) {
        // Reported, and the run still gets its summary with the counts reached.
        FInternalError = error.what();
    } catch (...) {
        FInternalError = "an unknown error";
    }
    FDayCopy.reset(); // its helper threads are done with
    FlushDestination();

    FRunCompleted = Now();
    FCancelledAtEnd = FCancel.load();
    const std::string completed = FormatDateTime(kMomentPattern, FRunCompleted);
    WriteLog("", false, false);
    WriteLog(kRule, false, false);
    WriteLog("", false, false);
    WriteLog("\nCompleted:     " + completed, false, false);
    WriteLog("Directories:   " + IntToStr(FDirectories.Count()), false, false);
    WriteLog("Files Copied:  " + IntToStr(FFilesCopied), false, false);
    WriteLog("Files Skipped: " + IntToStr(FFilesSkipped), false, false);
    WriteLog("Dir. Errors:   " + IntToStr(FDirErrors), false, false);
    WriteLog("File Errors:   " + IntToStr(FFileErrors), false, false);
    WriteLog("Elapsed time:  " + FormatDateTime("hh:mm:ss", FRunCompleted - FRunStarted), false, true);
    FDestination.Close();
}

TNoRun RefusalBeforeStart(const TRunOptions& Options)
{
    return Options.DestinationPath.empty() ? TNoRun::DestinationEmpty : TNoRun::None;
}

bool TCopyFilesThread::RefuseRun(TNoRun Reason, const std::string& Path, TSysError Error)
{
    FNoRun = Reason;
    FNoRunPath = Path;
    FNoRunError = Error;
    return false;
}

bool TCopyFilesThread::StartRun()
{
    // Every check that can refuse the run comes before anything is made, emptied or locked; the
    // program's own first.
    if (const TNoRun refused = RefusalBeforeStart(FOptions); refused != TNoRun::None) {
        return RefuseRun(refused, FOptions.DestinationPath);
    }
    if (!DirectoryExists(FOptions.SourcePath)) {
        return RefuseRun(TNoRun::SourceMissing, FOptions.SourcePath); // silently, as for the window
    }
    FSourceRoot = WithTrailingSlash(FOptions.SourcePath);
    FDestinationRoot = WithTrailingSlash(FOptions.DestinationPath);
    if (!FOptions.LogFile.empty() && LogInsideSource()) {
        return RefuseRun(TNoRun::LogInsideSource, FOptions.LogFile);
    }
    switch (FDestination.Open(FOptions.DestinationPath, !FOptions.DryRun)) {
    case TDestinationTree::TOpen::Opened:
        break;
    case TDestinationTree::TOpen::ParentMissing:
        return RefuseRun(TNoRun::DestinationParentMissing, FDestination.Parent());
    case TDestinationTree::TOpen::Failed:
        return RefuseRun(TNoRun::DestinationUnusable, FOptions.DestinationPath, FDestination.Error());
    }
    if (FOptions.DryRun) {
        FLog.StartOnStandardOutput();
        return true;
    }
    // One run at a time per destination and per log; the locks go with the handles.
    if (IsInUse(FDestination.Root().Lock())) {
        FDestination.Close();
        return RefuseRun(TNoRun::DestinationInUse, FOptions.DestinationPath);
    }
    if (FLog.Start(FOptions.LogFile) == TRunLog::TStart::InUse) {
        FDestination.Close();
        return RefuseRun(TNoRun::LogInUse, FOptions.LogFile);
    }
    return true;
}

bool TCopyFilesThread::LogInsideSource() const
{
    // Compared as the system resolves them, links and "..", so that no spelling slips through.
    std::string source;
    std::string folder;
    const std::string logFolder(ExtractFilePath(FOptions.LogFile));
    if (!ResolvedPath(FOptions.SourcePath, source) || !ResolvedPath(logFolder.empty() ? "." : logFolder, folder)) {
        return false;
    }
    const std::string_view root = source;
    const std::string_view inside = folder;
    return inside == root ||
           (inside.starts_with(root) && (root.back() == kPathDelim || inside[root.size()] == kPathDelim));
}

void TCopyFilesThread::FlushDestination()
{
    // Once for the whole run rather than per file: a copy that is complete on disk is what makes
    // "Completed" true after a power cut.
    if (FOptions.DryRun || !FDestination.Root().IsOpen()) {
        return;
    }
    // This can take seconds after a large run; the last copy's name would look stuck meanwhile.
    SetStatusText("Writing the copies to disk...", {});
    if (const TSysError error = FDestination.Root().FlushFileSystem(); error != 0) {
        FFlushFailed = true;
        const TRunLog::TGroup group = LogGroup();
        WriteLogParts({"* Error flushing ", FDestinationRoot}, true, false);
        WriteLog(SysErrorMessage(error), true, false);
        NoteProblem({TRunProblem::TKind::FlushFailed, FDestinationRoot, error});
    }
}

void TCopyFilesThread::OpenDestinationFolder(const std::string& Folder, TFolderHandle& Handle) const
{
    if (FDestination.Root().IsOpen() && Folder.starts_with(FDestinationRoot)) {
        FDestination.OpenFolder(std::string_view(Folder).substr(FDestinationRoot.size()), false, Handle);
        return;
    }
    Handle.Open(Folder, false);
}

void TCopyFilesThread::NoteProblem(TRunProblem Problem)
{
    if (FProblemCount++ < TRunOutcome::kProblemsKept) {
        FProblems.push_back(std::move(Problem));
    }
}

void TCopyFilesThread::ReportUnreadable(const std::string& Folder, TSysError Error)
{
    ++FDirErrors;
    const TRunLog::TGroup group = LogGroup();
    WriteLogParts({"* Cannot read ", Folder}, true, false);
    WriteLog(SysErrorMessage(Error), true, false);
    NoteProblem({TRunProblem::TKind::CannotRead, Folder, Error});
}

void TCopyFilesThread::LogSizeDifference(const std::string& SourceFile, long long SourceSize, long long DestinationSize)
{
    WriteLog("    " + IntToStr(SourceSize) + (SourceSize < DestinationSize ? " FILE1_SMALLER " : " FILE1_LARGER ") +
                 IntToStr(DestinationSize),
             false, false);
    ++FSizeMismatches;
    NoteProblem({TRunProblem::TKind::SizesDiffer, SourceFile, 0, SourceSize, DestinationSize});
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

std::string TCopyFilesThread::TakeStatusText()
{
    // Cleared before reading, so a text set from here on asks the host again.
    FStatusPending = false;
    return StatusText();
}

TRunCounts TCopyFilesThread::Counts() const
{
    return {FFilesCopied.load(), FFilesSkipped.load(), FFileErrors.load(), FDirErrors.load()};
}

TRunOutcome TCopyFilesThread::Outcome() const
{
    TRunOutcome outcome;
    outcome.Ran = FRan;
    outcome.NoRun = FNoRun;
    outcome.NoRunPath = FNoRunPath;
    outcome.NoRunError = FNoRunError;
    outcome.DryRun = FOptions.DryRun;
    outcome.SizeMismatches = FSizeMismatches;
    outcome.FlushFailed = FFlushFailed;
    outcome.InternalError = FInternalError;
    outcome.Problems = FProblems;
    outcome.ProblemCount = FProblemCount;
    outcome.Cancelled = FCancelledAtEnd;
    outcome.FilesCopied = FFilesCopied;
    outcome.FilesSkipped = FFilesSkipped;
    outcome.FileErrors = FFileErrors;
    outcome.DirErrors = FDirErrors;
    outcome.EntriesLeft = FEntriesLeft;
    outcome.Directories = FDirectories.Count();
    outcome.LogFailed = FRan && !FOptions.DryRun && FLog.Failed();
    outcome.LogErrno = FLog.Error();
    return outcome;
}

} // namespace quenby
