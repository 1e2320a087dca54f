#include "backup_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "console.h"
#include "date_time_range.h"
#include "file_system.h"
#include "monitoring.h"
#include "path_text.h"
#include "progress_line.h"
#include "settings_store.h"
#include "standard_error.h"
#include "stop_signals.h"
#include "str_to_int.h"

namespace quenby::app {

namespace {

const std::string kSettingsKey = "Software\\Velquist, Inc.\\Quenby";
constexpr long long kMsPerDay = 86'400'000;

// The whole day a date picker takes from a stored moment; one it cannot show is refused as it would be.
DateTime PickerDate(DateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e7 || !IsPickerDay(DatePart(value))) {
        throw EDateTimeError();
    }
    return static_cast<DateTime>(DatePart(value));
}

// The time of day a time picker takes: the fraction of the day, whatever its sign, to the millisecond.
DateTime PickerTime(DateTime value)
{
    if (!std::isfinite(value)) {
        throw EDateTimeError();
    }
    const long long ms =
        std::llround(std::fabs(value - std::trunc(value)) * static_cast<double>(kMsPerDay)) % kMsPerDay;
    return static_cast<DateTime>(ms) / static_cast<DateTime>(kMsPerDay);
}

// The number of threads that help a run look up file facts: the job's default unless the
// environment asks for another (benchmarks and tests compare them).
unsigned LookUpThreads()
{
    if (const char* setting = std::getenv("QUENBY_LOOKUP_THREADS"); setting != nullptr && *setting != '\0') {
        return static_cast<unsigned>(std::clamp(StrToIntDef(setting, 0), 0, 64));
    }
    return TRunOptions::DefaultLookUpThreads();
}

} // namespace

std::string ErrorReportText(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message.push_back('.');
    }
    return message;
}

TBackupRun::TBackupRun(TCommandLine commandLine) : FCommandLine(std::move(commandLine))
{
    if (Unattended()) {
        FExitStatus = esNoRun; // until a run has ended
    }
}

TBackupRun::~TBackupRun() = default;
TBackupRun::TBackupRun(TBackupRun&&) noexcept = default;
TBackupRun& TBackupRun::operator=(TBackupRun&&) noexcept = default;

std::optional<std::string> TBackupRun::LoadSettings()
{
    FStore = std::make_unique<TRegistry>();
    TRegistry& registry = *FStore;
    try {
        // A dry run leaves nothing behind: a missing settings file is not made for it.
        if (!registry.OpenKey(kSettingsKey, !DryRun())) {
            if (!registry.NoPlaceText().empty() && !Unattended()) {
                // The window starts as on a first start, and says once that nothing will be kept;
                // an unattended run says so when its settings are not saved.
                FSettings.SourcePath.clear();
                FSettings.DestinationPath.clear();
                FSettings.MaxAge = "10";
                FSettings.LogFile.clear();
                return "The settings cannot be kept: " + registry.NoPlaceText();
            }
            if (!registry.UnreadableText().empty()) {
                FUnreadableSettings = true;
                WriteWarningLine("cannot read the settings file " + registry.UnreadableText() +
                                 (Unattended() && !DryRun() ? "; the run goes on, and its settings are not saved"
                                                            : "; the stored settings are not used"));
            }
            return std::nullopt;
        }
        FSettings.SourcePath = registry.ReadString("Source Path");
        FSettings.DestinationPath = registry.ReadString("Destination Path");
        try {
            FSettings.MaxAge = std::to_string(registry.ReadInteger("Maximum Days"));
        } catch (...) {
            FSettings.MaxAge = "10";
        }
        FSettings.LogFile = registry.ReadString("Log File");
        // The first value that cannot be read ends the group; the rest keep what they hold.
        try {
            FSettings.Pickers.StartDate = PickerDate(registry.ReadDateTime("Start Date"));
            FSettings.Pickers.StartTime = PickerTime(registry.ReadDateTime("Start Time"));
            FSettings.Pickers.EndDate = PickerDate(registry.ReadDateTime("End Date"));
            FSettings.Pickers.EndTime = PickerTime(registry.ReadDateTime("End Time"));
            FSettings.UseDateTime = registry.ReadBool("Use Date/Time");
        } catch (...) {
        }
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

std::optional<std::string> TBackupRun::SaveSettings()
{
    // A stop while the file is written lets it finish (a stop still ends the run with its status).
    KeepProgramOnStop();
    if (DryRun()) {
        return std::nullopt;
    }
    if (!FStore || !FStore->Opened()) {
        FStore = std::make_unique<TRegistry>();
    }
    TRegistry& registry = *FStore;
    std::optional<std::string> failure;
    try {
        if (registry.Opened() || registry.OpenKey(kSettingsKey, true)) {
            registry.WriteValues({
                {"Source Path", FSettings.SourcePath},
                {"Destination Path", FSettings.DestinationPath},
                {"Maximum Days", StrToIntDef(FSettings.MaxAge, 10)},
                {"Log File", FSettings.LogFile},
                {"Start Date", FSettings.Pickers.StartDate},
                {"Start Time", FSettings.Pickers.StartTime},
                {"End Date", FSettings.Pickers.EndDate},
                {"End Time", FSettings.Pickers.EndTime},
                {"Use Date/Time", FSettings.UseDateTime},
            });
            return std::nullopt;
        }
        // A window keeps quiet here as it always has (its start said why where no place for
        // them is known); an unattended run says it once.
        if (Unattended() && !FUnreadableSettings) {
            const std::string file = SettingsFilePath(kSettingsKey);
            WriteErrorLine("the settings were not saved: " + (!registry.NoPlaceText().empty() ? registry.NoPlaceText()
                                                              : registry.UnreadableText().empty()
                                                                  ? file + " cannot be made"
                                                                  : registry.UnreadableText()));
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (Unattended() && FExitStatus == esCompleted) {
        FExitStatus = esWithErrors;
    }
    return failure;
}

void TBackupRun::TakeCommandLine()
{
    try {
        // Nothing of a command line that refuses its run is taken.
        if (!FCommandLine.BadValues.empty()) {
            throw EBadSwitchValue(FCommandLine.BadValues.front());
        }
        FSettings.UseDateTime = false;
        FSettings.SourcePath = FCommandLine.Options.SourcePath;
        FSettings.DestinationPath = FCommandLine.Options.DestinationPath;
        FSettings.MaxAge = FCommandLine.MaxAge.value_or("10");
        FSettings.LogFile = FCommandLine.Options.LogFile;
        ComputeRunWindow();
    } catch (const std::exception& error) {
        Monitoring().NoteNoRun(ErrorReportText(error.what()));
        throw;
    }
}

const TRunWindowTexts& TBackupRun::ComputeRunWindow()
{
    FWindowComputed = false;
    FWindow = ComputeRunWindowTexts(Date(), FSettings.UseDateTime, FSettings.MaxAge, FSettings.Pickers);
    FWindowComputed = true;
    return FWindow;
}

TCopyFilesThread* TBackupRun::StartJob(TJobHost& host, const std::function<void()>& starting)
{
    FNoRun = TNoRun::None;
    FNoRunPath.clear();
    // A stop that came before the run began: no run at all, and the previous log stays as it was.
    if (Unattended() && (FStopRequested || StopSignalReceived() != 0)) {
        WriteWarningLine(NoRunText(TNoRun::StoppedBefore));
        return NoJob(TNoRun::StoppedBefore);
    }
    // The run begins, or says why not: a stop from here is the run's to handle.
    KeepProgramOnStop();
    if (!FWindowComputed) {
        ComputeRunWindow();
    }
    // The command line's options, with what the fields or the settings decide: the folders, the
    // run window, the look-up threads and the log.
    TRunOptions options = FCommandLine.Options;
    options.SourcePath = FSettings.SourcePath;
    options.DestinationPath = FSettings.DestinationPath;
    options.LogFile = FSettings.LogFile;
    options.Window = FWindow;
    options.LookUpThreads = LookUpThreads();
    // A dry run names the log in its header and writes no file, nor its folder.
    const std::string logFolder(ExtractFilePath(options.LogFile));
    const bool makesLogFolder = !logFolder.empty() && !DryRun() && !DirectoryExists(logFolder);
    // The engine's refusals of what can never be a run. It looks at the folders here only before
    // the log's folder is made, so that none is made inside the source or the destination; else
    // the job looks on its own thread, where a share that does not answer holds no window.
    if (const TRefusal refused = makesLogFolder ? RefusalBeforeStart(options) : RefusalOfOptions(options);
        refused.Reason != TNoRun::None) {
        return NoJob(refused.Reason, refused.Path);
    }
    if (makesLogFolder && !ForceDirectories(logFolder)) {
        return NoJob(TNoRun::LogFolderMissing);
    }
    // The previous run's thread has finished by now; its job goes.
    FJob.reset();
    FJob = std::make_unique<TCopyFilesThread>(host, std::move(options));
    TCopyFilesThread* job = FJob.get();
    if (Unattended()) {
        // From here a stop signal reaches the job directly, without a turn of any event loop.
        ArmStopFlag(&job->StopFlag());
        if (FStopRequested || StopSignalReceived() != 0) {
            job->Cancel(); // it came while the run was prepared
        }
    }
    FRunLogFile = job->Options().LogFile;
    if (starting) {
        starting();
    }
    try {
        job->Start();
    } catch (const std::system_error& error) {
        // A process or task limit (ulimit -u, systemd's TasksMax=) leaves no thread for the run.
        DisarmStopFlag();
        host.JobThreadFinished();
        FJob.reset();
        throw std::runtime_error("cannot start the backup: no thread for it (" + error.code().message() + ")");
    }
    return job;
}

TCopyFilesThread* TBackupRun::NoJob(TNoRun reason, const std::string& path)
{
    FNoRun = reason;
    FNoRunPath = path;
    if (Unattended()) {
        Monitoring().NoteNoRun(NoRunText(reason, path));
    }
    return nullptr;
}

void TBackupRun::JobEnded(const TRunOutcome& outcome)
{
    FLastOutcome = outcome;
    if (!Unattended()) {
        return;
    }
    Monitoring().NoteRun(outcome, FWindow);
    FExitStatus = ExitStatusOf(outcome);
    for (const TProblemLine& line : ProblemLines(outcome, FSettings.SourcePath, FSettings.LogFile)) {
        WriteStandardErrorLine(line.Severity, line.Text);
    }
}

namespace {

// The host of a run without a window: the main thread waits for the job, runs what it hands over
// (the end of the run) and refreshes the progress line meanwhile.
class TWaitingJobHost : public TJobHost {
public:
    TWaitingJobHost(TBackupRun& run, bool progress) : FRun(run), FProgress(progress) {}

    void StatusChanged(TCopyFilesThread&) override {}

    void Synchronize(const std::function<void()>& fn) override
    {
        THandOver handOver{&fn};
        std::unique_lock lock(FMutex);
        FHandOvers.push_back(&handOver);
        FChanged.notify_all();
        FChanged.wait(lock, [&handOver] { return handOver.Done; });
    }

    void JobTerminated(TCopyFilesThread& job) override
    {
        // The job is destroyed after this returns: no stop signal may reach its flag any more.
        DisarmStopFlag();
        const TRunOutcome outcome = job.Outcome();
        FJob = nullptr;
        if (FProgress) {
            ShowProgress(outcome.FilesCopied, outcome.FilesSkipped, outcome.FileErrors + outcome.DirErrors, {});
            WriteToStandardError("\n");
        }
        FRun.JobEnded(outcome);
    }

    void JobThreadFinished() override
    {
        std::lock_guard lock(FMutex);
        --FLiveThreads;
        FChanged.notify_all();
    }

    void Starting(TCopyFilesThread* job)
    {
        std::lock_guard lock(FMutex);
        ++FLiveThreads;
        FJob = job;
    }

    // Until the job's thread has ended, its last hand-over run here.
    void WaitForEnd(TCopyFilesThread* job)
    {
        FJob = job;
        std::unique_lock lock(FMutex);
        while (FLiveThreads > 0) {
            FChanged.wait_for(lock, std::chrono::milliseconds(kProgressIntervalMs),
                              [this] { return FLiveThreads == 0 || !FHandOvers.empty(); });
            while (!FHandOvers.empty()) {
                THandOver* handOver = FHandOvers.front();
                FHandOvers.pop_front();
                lock.unlock();
                try {
                    (*handOver->Fn)();
                } catch (...) {
                    // The job goes on to its end all the same.
                }
                lock.lock();
                handOver->Done = true;
                FChanged.notify_all();
            }
            if (FJob != nullptr) {
                lock.unlock();
                if (FProgress) {
                    const TRunCounts counts = FJob->Counts();
                    ShowProgress(counts.FilesCopied, counts.FilesSkipped, counts.FileErrors + counts.DirErrors,
                                 FJob->StatusText());
                }
                EndIfHeld(*FJob);
                lock.lock();
            }
        }
    }

    // A call that never returns (a share whose server stopped answering, mounted without a time
    // limit) must not hold a scheduler's run for ever: past the run's own wait for its destination
    // and a margin, or a margin after a stop, the program ends with its status and one line. The
    // job's thread cannot be joined then; the system ends it with the program.
    void EndIfHeld(TCopyFilesThread& job)
    {
        const bool stopped = job.StopFlag().load();
        const double limit = (stopped ? 0 : job.Options().WaitSeconds) + kHeldMarginSeconds;
        const double held = job.SecondsWithoutProgress();
        if (held < limit) {
            return;
        }
        if (FProgress) {
            WriteToStandardError("\n");
        }
        const std::string seconds = std::to_string(static_cast<long long>(held));
        if (stopped) {
            WriteWarningLine("the run was stopped; a call to its destination or source did not return for " + seconds +
                             " s, and the run was ended without its summary");
        } else {
            WriteErrorLine("the run was ended: its destination or source did not answer for " + seconds +
                           " s (a share whose server stopped answering); the log has no summary");
        }
        const int status = stopped ? esStopped : esWithErrors;
        WriteLastWords(status);
        std::_Exit(status);
    }

    // The record, metrics and event of the run, on a thread of their own for at most a few
    // seconds: a record on the share that stopped answering must not hold the program either.
    static void WriteLastWords(int status)
    {
        struct TWritten {
            std::mutex Mutex;
            std::condition_variable Changed;
            bool Done = false;
        };
        const auto written = std::make_shared<TWritten>();
        try {
            std::thread([written, status] {
                Monitoring().End(status);
                const std::lock_guard lock(written->Mutex);
                written->Done = true;
                written->Changed.notify_all();
            }).detach(); // the program ends after the wait, with or without it
        } catch (const std::system_error&) {
            return; // no thread left: the status and the line say it
        }
        std::unique_lock lock(written->Mutex);
        written->Changed.wait_for(lock, std::chrono::seconds(kLastWordsSeconds), [&] { return written->Done; });
    }

    static constexpr int kLastWordsSeconds = 10;

    static constexpr double kHeldMarginSeconds = 30;

    static constexpr int kProgressIntervalMs = 100;

private:
    struct THandOver {
        const std::function<void()>* Fn;
        bool Done = false;
    };

    void ShowProgress(int copied, int skipped, int errors, const std::string& status)
    {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - FStarted).count();
        const int columns = StandardErrorColumns();
        WriteToStandardError("\r" + ProgressLine(copied, skipped, errors, seconds, status, columns > 0 ? columns : 80) +
                             "\x1b[K");
    }

    TBackupRun& FRun;
    bool FProgress;
    std::chrono::steady_clock::time_point FStarted = std::chrono::steady_clock::now();
    TCopyFilesThread* FJob = nullptr; // main thread only
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<THandOver*> FHandOvers;
    int FLiveThreads = 0;
};

} // namespace

int RunUnattended(const TCommandLine& commandLine)
{
    TBackupRun run(commandLine);
    // What the pickers of a new window hold, for the settings file should nothing else set them.
    const DateTime now = Now();
    run.Settings().Pickers.StartDate = run.Settings().Pickers.EndDate = static_cast<DateTime>(DatePart(now));
    run.Settings().Pickers.StartTime = run.Settings().Pickers.EndTime = now - static_cast<DateTime>(DatePart(now));
    if (const std::optional<std::string> error = run.LoadSettings()) {
        WriteErrorLine(ErrorReportText(*error));
    }
    try {
        run.TakeCommandLine();
        // A dry run's lines go to standard output; no progress line runs beside them.
        TWaitingJobHost host(run, !run.DryRun() && StandardErrorIsTerminal());
        TCopyFilesThread* job = run.StartJob(host, [&host] { host.Starting(nullptr); });
        if (job != nullptr) {
            host.WaitForEnd(job);
        } else if (run.NoRun() != TNoRun::StoppedBefore) {
            // A log folder that cannot be made is about the log file; the other refusals name their path.
            WriteErrorLine(NoRunLine(run.NoRun(), run.NoRun() == TNoRun::LogFolderMissing ? run.Settings().LogFile
                                                                                          : run.NoRunPath()));
        }
    } catch (const std::exception& e) {
        WriteErrorLine(AboutLine(StartErrorAbout(e), ErrorReportText(e.what())));
    }
    if (const std::optional<std::string> error = run.SaveSettings()) {
        WriteErrorLine(ErrorReportText(*error));
    }
    return run.ExitStatus();
}

} // namespace quenby::app
