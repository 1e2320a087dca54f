#include "copy_files_thread.h"

#include "file_system.h"
#include "folder_handle.h"
#include "local_destination.h"
#include "path_text.h"

namespace quenby {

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

TCopyFilesThread::TCopyFilesThread(TJobHost& Host, TRunOptions Options, std::unique_ptr<TDestination> Destination)
    : FHost(Host), FOptions(WithLogInPlace(std::move(Options))), FRoots(FOptions),
      FReport(FLog, [this] { FHost.StatusChanged(*this); }),
      FDestination(Destination ? std::move(Destination) : std::make_unique<TLocalDestination>())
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

void TCopyFilesThread::ThreadTerminate()
{
    FHost.JobTerminated(*this);
}

void TCopyFilesThread::FinishOnThread()
{
    FDayCopy.reset();
    FLog.Finish();
    FDestination->Close();
}

void TCopyFilesThread::Execute()
{
    // FCancel is not cleared here: the object is new, and a stop requested between Start and
    // this point must not be lost.
    if (!StartRun()) {
        return;
    }
    FRan = true;
    FRunStarted = Now();
    FReport.RunStarted(FOptions, FRunStarted);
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
    const DateTime completed = Now();
    FCancelledAtEnd = FCancel.load();
    FReport.RunEnded(FRunStarted, completed);
    FDestination->Close();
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
    if (!FOptions.LogFile.empty() && LogInsideSource()) {
        return RefuseRun(TNoRun::LogInsideSource, FOptions.LogFile);
    }
    // One run at a time per destination and per log.
    switch (FDestination->Open(FOptions.DestinationPath, !FOptions.DryRun)) {
    case TDestination::TOpen::Opened:
        break;
    case TDestination::TOpen::ParentMissing:
        return RefuseRun(TNoRun::DestinationParentMissing, FDestination->Parent());
    case TDestination::TOpen::Failed:
        return RefuseRun(TNoRun::DestinationUnusable, FOptions.DestinationPath, FDestination->OpenError());
    case TDestination::TOpen::InUse:
        return RefuseRun(TNoRun::DestinationInUse, FOptions.DestinationPath);
    }
    if (FOptions.DryRun) {
        FLog.StartOnStandardOutput();
    } else if (FLog.Start(FOptions.LogFile) == TRunLog::TStart::InUse) {
        FDestination->Close();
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
    if (FOptions.DryRun || !FDestination->IsOpen()) {
        return;
    }
    FReport.Flushing();
    if (const TDestError error = FDestination->Flush(); error.Failed()) {
        FReport.FlushFailed(FRoots.Destination, error.Code);
    }
}

TRunOutcome TCopyFilesThread::Outcome() const
{
    const TRunTally tally = FReport.Tally();
    TRunOutcome outcome;
    outcome.Ran = FRan;
    outcome.NoRun = FNoRun;
    outcome.NoRunPath = FNoRunPath;
    outcome.NoRunError = FNoRunError;
    outcome.DryRun = FOptions.DryRun;
    outcome.Cancelled = FCancelledAtEnd;
    outcome.FilesCopied = tally.Counts.FilesCopied;
    outcome.FilesSkipped = tally.Counts.FilesSkipped;
    outcome.FileErrors = tally.Counts.FileErrors;
    outcome.DirErrors = tally.Counts.DirErrors;
    outcome.EntriesLeft = tally.EntriesLeft;
    outcome.Directories = tally.Directories;
    outcome.SizeMismatches = tally.SizeMismatches;
    outcome.Repaired = tally.Repaired;
    outcome.BytesCopied = tally.BytesCopied;
    outcome.Channels = tally.Channels;
    outcome.SilentChannels = tally.SilentChannels;
    outcome.FlushFailed = tally.FlushFailed;
    outcome.InternalError = FInternalError;
    outcome.LogFailed = FRan && !FOptions.DryRun && tally.LogFailed;
    outcome.LogErrno = tally.LogErrno;
    outcome.Problems = tally.Problems;
    outcome.ProblemCount = tally.ProblemCount;
    return outcome;
}

} // namespace quenby
