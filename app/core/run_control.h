// The run flow that both windows share: Start (the run window and the fields taken, the job
// started, or why not in the status bar and a box), Stop, the end of a run (its status-bar text,
// and a box for a run the window started that the engine refused), and the close query (settings
// saved, the running job stopped and its thread awaited). A window is a TRunView of it and keeps
// its widgets, layout, messages and waits. Plain C++, no system header: it builds on any system.
#pragma once

#include <string>

#include "backup_run.h"
#include "copy_files_thread.h"
#include "job_host.h"

namespace quenby::app {

// The job host of a window: it hears the job's news on the window's thread, knows the running job
// and counts the job threads that have not finished.
class TWindowJobHost : public TJobHost {
public:
    // Before a job's thread starts.
    virtual void JobStarting() = 0;
    // Main thread: the job just started; JobTerminated forgets it.
    virtual void SetJob(TCopyFilesThread* job) = 0;
    // The running job, or nullptr.
    virtual TCopyFilesThread* Job() const = 0;
};

// What the run control asks of a window.
class TRunView {
public:
    virtual ~TRunView() = default;

    // The window's own run window from its fields, the pickers following the maximum age. Throws
    // as TBackupRun::ComputeRunWindow does.
    virtual void ComputeRunWindow() = 0;
    // The fields' values into the run's settings.
    virtual void TakeFieldsIntoRun() = 0;
    // No run: the status bar shows nothing.
    virtual void ClearStatus() = 0;
    // A run refused before it began: RunOutcome() names the reason, and the keyboard goes back to
    // Start.
    virtual void NoRunInWindow() = 0;
    // The plain message box, waiting for the user. Where messages become lines on standard error
    // (an unattended run), the line names what the text is about first (AboutLine).
    virtual void ShowRunMessage(const std::string& text, const std::string& about) = 0;
    // Why a run the window started did not take place, from the end of the run: a box, never one
    // that holds the job's hand-over where the system would let it.
    virtual void ShowEndOfRunMessage(const std::string& text) = 0;
    // The standard report of an error.
    virtual void ShowRunError(const std::string& text) = 0;
    virtual void FocusOnStart() = 0;
    // Serves the window's pending events (not from inside its idle refresh).
    virtual void ProcessPendingEvents() = 0;
    // Serves events until every job thread has finished, its final log lines included.
    virtual void WaitForJobThreads() = 0;
};

// Why the Start button (Stop, during a run) cannot be pressed for these texts of the source and
// destination fields, for its tool tip; empty when it can: the source must name an existing folder
// (links followed) and differ from the destination (exactly: letter case counts). A relative source
// is named with the folder it is taken from, which need not be where it was typed or stored.
std::string StartDisabledReason(const std::string& source, const std::string& destination);

class TRunControl {
public:
    TRunControl(TBackupRun& run, TWindowJobHost& host, TRunView& view);

    // Start: a job for the fields' values (an unattended run's are its command line's), or why
    // none began. Throws for a run window the fields do not give, once the status bar names it,
    // and when the system gives no thread for the run.
    void StartBackup();
    // Stop: the running job ends at its next entry, with its summary.
    void Stop();
    // A stop for an unattended run (a stop signal): the running job stops, and no run begins.
    void RequestStop();
    // From the host's end notification, on the main thread.
    void JobEnded(const TRunOutcome& outcome);
    // The close query: the settings saved (not after a dry run, which leaves nothing behind), the
    // running job stopped, and every job thread awaited.
    void CloseQuery();
    // The fields saved as the run's settings (an unattended run saves its own values); an error
    // is reported.
    void SaveSettings();

    // The running job, or nullptr.
    TCopyFilesThread* RunningJob() const { return FHost.Job(); }
    // What the status bar shows while no run is active: the last run's outcome, or why none began;
    // empty from the next Start or edit on.
    const std::string& RunOutcome() const { return FRunOutcome; }
    void ClearRunOutcome();

private:
    void NoRunInWindow(const std::string& reason);

    TBackupRun& FRun;
    TWindowJobHost& FHost;
    TRunView& FView;
    std::string FRunOutcome;
};

} // namespace quenby::app
