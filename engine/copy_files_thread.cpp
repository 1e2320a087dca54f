#include "copy_files_thread.h"

#include "file_identity.h"
#include "file_system.h"
#include "local_destination.h"
#include "path_text.h"

namespace quenby {

namespace {

// The first word of the summary: why the copying ended, where it ended early.
std::string_view SummaryWord(TDestinationFault Fault)
{
    switch (Fault) {
    case TDestinationFault::Full:
        return "Disk full:";
    case TDestinationFault::ReadOnly:
        return "Read-only:";
    case TDestinationFault::Unreachable:
    case TDestinationFault::Gone:
        return "Unreachable:";
    case TDestinationFault::None:
    case TDestinationFault::File:
        break;
    }
    return "Completed:";
}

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
      FReport(
          FLog, [this] { FHost.StatusChanged(*this); }, &FProgress),
      FDestination(Destination ? std::move(Destination) : std::make_unique<TLocalDestination>()),
      FOutages(FOptions, *FDestination, FReport, FCancel, &FProgress)
{
    MarkProgress(FProgress);
    FDestination->WatchProgress(&FProgress);
}

double TCopyFilesThread::SecondsWithoutProgress() const
{
    TProgressClock now{0};
    MarkProgress(now);
    return static_cast<double>(now.load() - FProgress.load(std::memory_order_relaxed)) / 1e9;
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
    EndWalk();
    const DateTime completed = Now();
    // One reading of the stop decides the status and the note alike.
    FCancelledAtEnd = FCancel.load();
    FLog.SettleStop(FCancelledAtEnd);
    FReport.RunEnded(FRunStarted, completed,
                     FInternalError.empty() ? SummaryWord(FOutages.Ending().Fault) : std::string_view("Ended early:"),
                     FOutages.Waits());
    FDestination->Close();
}

void TCopyFilesThread::EndWalk()
{
    if (!FInternalError.empty()) {
        try {
            FReport.EndedEarly(FInternalError);
        } catch (...) { // out of memory still: the summary's word and standard error say it
        }
    }
    const TDestError& ending = FOutages.Ending();
    if (ending.Failed()) {
        if (ending.Fault == TDestinationFault::Full) {
            FDestinationFree = FDestination->FreeBytes();
        }
        FReport.DestinationEnded(ending.Fault, ending.Code, FDestinationFree, FRecordingsLeft);
    }
    // A destination that went away gets no flush: it would wait for it once more.
    if (ending.Fault != TDestinationFault::Unreachable && ending.Fault != TDestinationFault::Gone) {
        FlushDestination();
    }
    if (!ending.Failed() && !FOptions.DryRun && FDestination->IsOpen() && !FDestination->IsAtItsPath()) {
        FDestinationMoved = true;
        FReport.DestinationMoved(FOptions.DestinationPath);
    }
    if (!ending.Failed() && FDestinationFree < 0 && !FOptions.DryRun) {
        FDestinationFree = FDestination->FreeBytes();
    }
}

namespace {

TFolderPlace PlaceOfLogFolder(const std::string& logFile)
{
    return PlaceOfFolder(std::string(ExtractFilePath(logFile)));
}

} // namespace

bool IsLogInside(const std::string& LogFile, const std::string& Folder)
{
    return IsInside(PlaceOfLogFolder(LogFile), PlaceOfFolder(Folder));
}

TRefusal RefusalOfOptions(const TRunOptions& Options)
{
    return Options.DestinationPath.empty() ? TRefusal{TNoRun::DestinationEmpty, {}} : TRefusal{};
}

TRefusal RefusalBeforeStart(const TRunOptions& Options)
{
    if (TRefusal refused = RefusalOfOptions(Options); refused.Reason != TNoRun::None) {
        return refused;
    }
    if (TFileFacts facts; Options.NoCreate && IsNotFound(FactsOfPath(Options.DestinationPath, facts))) {
        return {TNoRun::DestinationMissing, Options.DestinationPath};
    }
    // A link, a bind mount or ".." in a path is what it leads to.
    const TFolderPlace source = PlaceOfFolder(Options.SourcePath);
    const TFolderPlace destination = PlaceOfFolder(Options.DestinationPath);
    if (source.Exists()) {
        if (IsSameFolder(source, destination)) {
            return {TNoRun::SameFolders, Options.DestinationPath};
        }
        if (IsInside(destination, source)) {
            return {TNoRun::DestinationInsideSource, Options.DestinationPath};
        }
        if (IsInside(source, destination)) {
            return {TNoRun::SourceInsideDestination, Options.SourcePath};
        }
    }
    if (!Options.LogFile.empty()) {
        const TFolderPlace log = PlaceOfLogFolder(Options.LogFile);
        if (source.Exists() && IsInside(log, source)) {
            return {TNoRun::LogInsideSource, Options.LogFile};
        }
        if (IsInside(log, destination)) {
            return {TNoRun::LogInsideDestination, Options.LogFile};
        }
    }
    return {};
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
    if (const TRefusal refused = RefusalBeforeStart(FOptions); refused.Reason != TNoRun::None) {
        return RefuseRun(refused.Reason, refused.Path);
    }
    if (!DirectoryExists(FOptions.SourcePath)) {
        return RefuseRun(TNoRun::SourceMissing, FOptions.SourcePath); // silently, as for the window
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
    outcome.DestinationEnded = FOutages.Ending().Fault;
    outcome.RecordingsLeft = FRecordingsLeft;
    outcome.DestinationFree = FDestinationFree;
    outcome.DestinationMoved = FDestinationMoved;
    outcome.Waits = FOutages.Waits();
    return outcome;
}

} // namespace quenby
