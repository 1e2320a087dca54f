// One use of the program, without any window: the parsed command line, the stored settings,
// the run window, the job, the settings saved, the exit status and the lines on standard error.
// The unattended run without a display drives it alone (RunUnattended); a window is a view of
// it: it shows Settings(), hands edits back to it, and asks it to start and end each run. No
// value reaches the job through a widget. Plain C++, no system header: it builds on any system.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "copy_files_thread.h"
#include "run_outcome.h"
#include "run_window.h"

namespace quenby::app {

class TRegistry;

// Everything the settings file stores, as the window shows it.
struct TRunSettings {
    std::string SourcePath;
    std::string DestinationPath;
    std::string MaxAge = "10"; // as typed: checked when the run window is computed
    std::string LogFile;
    TRunWindowPickers Pickers;
    bool UseDateTime = false;
};

class TBackupRun {
public:
    // The command line as ParseCommandLine made it; its run options reach every job of this run
    // object, with the folders, the log and the run window of Settings().
    explicit TBackupRun(TCommandLine commandLine = {});
    ~TBackupRun();
    TBackupRun(TBackupRun&&) noexcept;
    TBackupRun& operator=(TBackupRun&&) noexcept;

    // Two or more parameters: one run without the user, then the program ends.
    bool Unattended() const { return FCommandLine.Unattended; }
    // A run decides what to copy and writes nothing, the settings included.
    bool DryRun() const { return FCommandLine.Options.DryRun; }

    // A stop for an unattended run that reached a window's event loop (a stop signal): from here
    // no run begins, and a job StartJob makes is stopped at once.
    void RequestStop() { FStopRequested = true; }
    bool StopRequested() const { return FStopRequested; }

    // The values of the run; a window writes the user's edits here before StartJob and SaveSettings.
    TRunSettings& Settings() { return FSettings; }
    const TRunSettings& Settings() const { return FSettings; }

    // Reads the stored settings into Settings(). A file that is there but cannot be read leaves
    // the values as they are and says why on standard error. Returns the text of the first value
    // that could not be used (the values before it are taken, the rest keep what they hold), or
    // nothing. For a window where the settings have no place (no home folder fit for them), the
    // values are those of a first start and the text says that nothing will be kept.
    std::optional<std::string> LoadSettings();
    // Saves Settings() (not for a dry run, which leaves nothing behind) into the file as it was
    // read, so that a large file is read once a run. Returns the error text
    // when they could not be saved; an unattended run then ends with errors (status 1 at least).
    std::optional<std::string> SaveSettings();

    // Unattended: the command line's folders, maximum age and log replace the stored ones, and the
    // run window is computed from them (once). Throws EConvertError or EDateTimeError for a
    // maximum age that gives no window; the pickers may then hold today as their end, as a
    // window's would. Throws EBadSwitchValue with the first of the command line's BadValues first.
    void TakeCommandLine();

    // The run window of Settings(): the pickers follow the maximum age unless UseDateTime. Throws
    // as TakeCommandLine does.
    const TRunWindowTexts& ComputeRunWindow();
    const TRunWindowTexts& RunWindow() const { return FWindow; }

    // Prepares and starts a job on its own thread for Settings() and the run window last
    // computed (computed here when none was). The job reports to host; its stop flag is armed for
    // the stop signals. Returns the job (this object owns it until the next StartJob; the host
    // must have heard its JobThreadFinished by then, or the wait is here), or nullptr with the
    // reason in NoRun(), checked in this order: a stop before the run began (an unattended run;
    // said on standard error here), what the engine refuses before anything is made
    // (RefusalBeforeStart when the log's folder is to be made, else only RefusalOfOptions; the job
    // asks the rest), a log folder that cannot be made (not for a dry run). Throws
    // std::runtime_error when the system gives no thread for it.
    // starting runs right before the thread starts (a host that counts its threads counts it).
    TCopyFilesThread* StartJob(TJobHost& host, const std::function<void()>& starting = {});
    TNoRun NoRun() const { return FNoRun; }
    // The folder or file that reason is about, for its text (NoRunText).
    const std::string& NoRunPath() const { return FNoRunPath; }
    // The running job's log file, resolved ("" when none).
    const std::string& RunLogFile() const { return FRunLogFile; }

    // From the host's JobTerminated: the run is over. Keeps its outcome and, for an unattended
    // run, sets the exit status and writes the problem lines on standard error.
    void JobEnded(const TRunOutcome& outcome);
    const std::optional<TRunOutcome>& LastOutcome() const { return FLastOutcome; }

    // The program's exit status: 0 for a window the user started; for an unattended run 2 until
    // a run has ended, then as the run ended (at least 1 when the settings were not saved).
    int ExitStatus() const { return FExitStatus; }

private:
    // No job for this reason: kept for NoRun() and the run's record.
    TCopyFilesThread* NoJob(TNoRun reason, const std::string& path = {});

    TCommandLine FCommandLine;
    TRunSettings FSettings;
    TRunWindowTexts FWindow;
    bool FWindowComputed = false;
    TNoRun FNoRun = TNoRun::None; // why the last StartJob started nothing
    std::string FNoRunPath;
    std::string FRunLogFile;
    std::optional<TRunOutcome> FLastOutcome;
    int FExitStatus = 0;
    bool FStopRequested = false;
    bool FUnreadableSettings = false;       // said so on standard error at LoadSettings
    std::unique_ptr<TRegistry> FStore;      // the settings file as LoadSettings read it
    std::unique_ptr<TCopyFilesThread> FJob; // the last job started; its thread is done before it goes
};

// The whole unattended run with no window at all: start-up lines, the run (a progress line when
// standard error is a terminal and this is no dry run), the settings saved. Returns the exit status.
int RunUnattended(const TCommandLine& commandLine);

// The standard report of an error: a full stop is added unless the text ends in one or in a
// character of a lower code.
std::string ErrorReportText(std::string message);

} // namespace quenby::app
