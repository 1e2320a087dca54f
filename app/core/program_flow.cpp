#include "program_flow.h"

#include <atomic>
#include <exception>
#include <string>

#include "backup_run.h"
#include "check_run.h"
#include "console.h"
#include "file_facts.h"
#include "monitoring.h"
#include "run_outcome.h"
#include "standard_error.h"
#include "stop_signals.h"
#include "version.h"

namespace quenby::app {

namespace {

// The standard streams' descriptors, where the check writes.
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

bool AsksForTheWindowAlone(const TCommandLine& commandLine)
{
    return !commandLine.Unattended && !commandLine.Version && !commandLine.Help && !commandLine.Check;
}

int RunCheckOf(const TCommandLine& commandLine)
{
    // Needs no display: it only reads the backup and writes its lines, and ends them on a stop.
    KeepProgramOnStop();
    std::atomic<bool> stop{false};
    ArmStopFlag(&stop);
    const int status = RunCheck({*commandLine.Check, commandLine.Options.LogFile,
                                 StandardErrorIsTerminal() ? kStandardError : -1, kStandardOutput},
                                stop);
    DisarmStopFlag();
    return status;
}

// Text that is all a command gives (the usage, the version): 0, or 1 and a line on standard error
// when it is lost.
int WriteOutput(std::string_view text)
{
    int error = 0;
    if (WriteToStandardOutput(text, &error)) {
        return 0;
    }
    WriteErrorLine("cannot write to standard output: " + SysErrorMessage(error));
    return esWithErrors;
}

} // namespace

int WriteUsage()
{
    return WriteOutput(std::string(CommandLineUsageText()).append(GnuUsageText()));
}

int RunProgram(const TCommandLine& commandLine, TProgramSystem& system)
{
    // Whatever ends the run or the check from here, the monitoring learns how it ended.
    TMonitoring& monitoring = Monitoring();
    try {
        if (AsksForTheWindowAlone(commandLine)) {
            if (const std::optional<int> status = system.WindowAlone(commandLine)) {
                return *status;
            }
        }
        system.OpenConsole(commandLine);
        if (commandLine.Version) {
            return WriteOutput("Quenby " QUENBY_VERSION "\n");
        }
        if (commandLine.Help) {
            return WriteUsage();
        }
        monitoring.Begin(commandLine, [&system](const TOutcomeEvent& event) { system.ReportOutcome(event); });
        for (const std::string& ignored : commandLine.Ignored) {
            WriteWarningLine("ignored parameter: " + ignored);
        }
        if (commandLine.Check) {
            return monitoring.End(RunCheckOf(commandLine));
        }
        if (const std::optional<int> status = system.ShowWindow(commandLine)) {
            return monitoring.End(*status);
        }
        return monitoring.End(RunUnattended(commandLine));
    } catch (const std::exception& e) {
        WriteErrorLine(ErrorReportText(e.what()));
    } catch (...) {
        WriteErrorLine("cannot start");
    }
    try {
        return monitoring.End(esNoRun);
    } catch (...) {
        return esNoRun;
    }
}

} // namespace quenby::app
