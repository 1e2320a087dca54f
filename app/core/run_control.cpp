#include "run_control.h"

#include <exception>
#include <optional>
#include <string_view>

#include "file_system.h"
#include "outcome_status.h"
#include "path_text.h"
#include "run_outcome.h"

namespace quenby::app {

namespace {

// Not from the root of the file system, nor (on Windows) of a drive or a share.
bool IsRelativePath(std::string_view path)
{
    if (!path.empty() && (path.front() == '/' || path.front() == kPathDelim)) {
        return false;
    }
    // "C:rec" is taken from the current folder of drive C, which may not be the program's: no hint.
    const bool drive = kPathDelim == '\\' && path.size() >= 2 && path[1] == ':';
    return !drive;
}

} // namespace

std::string StartDisabledReason(const std::string& source, const std::string& destination)
{
    if (source.empty()) {
        return "No source folder";
    }
    if (!DirectoryExists(source)) {
        std::string reason = "The source folder does not exist: " + source;
        if (const std::string current = CurrentFolder(); IsRelativePath(source) && !current.empty()) {
            reason += " (relative to " + current + ")";
        }
        return reason;
    }
    if (source == destination) {
        return "The source and destination folders are the same";
    }
    return {};
}

TRunControl::TRunControl(TBackupRun& run, TWindowJobHost& host, TRunView& view) : FRun(run), FHost(host), FView(view) {}

void TRunControl::StartBackup()
{
    // One run at a time, also against a click that arrives while this prepares the run.
    if (RunningJob() != nullptr) {
        return;
    }
    ClearRunOutcome();
    // The user's values: the pickers follow the maximum age here, and the run takes them. An
    // unattended run's window is its own, computed once from its command line.
    if (!FRun.Unattended()) {
        try {
            FView.ComputeRunWindow();
        } catch (const std::exception& error) {
            NoRunInWindow(error.what()); // the error's own report follows
            throw;
        }
        FView.TakeFieldsIntoRun();
        FRun.ComputeRunWindow();
    }
    TCopyFilesThread* job = FRun.StartJob(FHost, [this] { FHost.JobStarting(); });
    if (job == nullptr) {
        // A stop before the run began has its line on standard error already.
        if (FRun.NoRun() != TNoRun::StoppedBefore) {
            const std::string reason = NoRunText(FRun.NoRun(), FRun.NoRunPath());
            NoRunInWindow(reason);
            // A log folder that cannot be made is about the log file.
            FView.ShowRunMessage(reason, NoRunAbout(FRun.NoRun(), FRun.Settings().LogFile));
            FView.FocusOnStart(); // the box gave it back to where it was before
        }
        return;
    }
    FHost.SetJob(job);
    FView.ProcessPendingEvents();
}

void TRunControl::NoRunInWindow(const std::string& reason)
{
    FRunOutcome = NoRunStatusText(reason);
    FView.NoRunInWindow();
}

void TRunControl::Stop()
{
    if (TCopyFilesThread* job = RunningJob()) {
        job->Cancel();
    }
}

void TRunControl::RequestStop()
{
    FRun.RequestStop();
    Stop();
}

void TRunControl::JobEnded(const TRunOutcome& outcome)
{
    FRunOutcome = OutcomeStatusText(outcome, FRun.RunLogFile());
    FRun.JobEnded(outcome);
    // An unattended run's reasons are on standard error, and its window closes by itself.
    if (FRun.Unattended()) {
        return;
    }
    // A run the window started and the engine refused: say why, as at Start. A missing source is
    // left to the status bar, as the window has always done.
    if (!outcome.Ran && outcome.NoRun != TNoRun::None && outcome.NoRun != TNoRun::SourceMissing) {
        FView.ShowEndOfRunMessage(NoRunText(outcome));
    }
    // However the run ended; after Stop the button gets it back once it is enabled again.
    FView.FocusOnStart();
}

void TRunControl::SaveSettings()
{
    // An unattended run saves its own values; the window's are the user's.
    if (!FRun.Unattended()) {
        FView.TakeFieldsIntoRun();
    }
    if (const std::optional<std::string> error = FRun.SaveSettings()) {
        FView.ShowRunError(*error);
    }
}

void TRunControl::CloseQuery()
{
    // A dry run leaves nothing behind, the settings included.
    if (!FRun.DryRun()) {
        SaveSettings();
    }
    Stop();
    FView.WaitForJobThreads();
}

void TRunControl::ClearRunOutcome()
{
    FRunOutcome.clear();
    if (RunningJob() == nullptr) {
        FView.ClearStatus();
    }
}

} // namespace quenby::app
