// The program's one flow, from its parsed command line to its exit status, on every system:
// --version, --help, a warning for each ignored parameter, the check of a backup, then the window
// or the unattended run. What differs per system (whether and how a window is shown, the console)
// is a TProgramSystem that the program's entry gives it. No Qt, no system header.
#pragma once

#include <optional>

#include "command_line.h"
#include "outcome_event.h"

namespace quenby::app {

class TProgramSystem {
public:
    virtual ~TProgramSystem() = default;

    // A start that asks for nothing but the window: its exit status where the system opens the
    // window before anything else (Windows, whose window lets go of a console it has no use for),
    // or nothing where the flow goes on as for any start.
    virtual std::optional<int> WindowAlone(const TCommandLine& commandLine) = 0;
    // From here on the switches, the check and the run write their lines.
    virtual void OpenConsole(const TCommandLine& commandLine) = 0;
    // After the switches and the check: the window's exit status, or nothing when an unattended
    // run goes without a window (nobody could see one). Where no window can be shown, the reason
    // is written and the status is 2.
    virtual std::optional<int> ShowWindow(const TCommandLine& commandLine) = 0;
    // The outcome of an unattended run or check, once, as it ends (monitoring.h), for the system's
    // own log; nothing where the system has none beyond standard error.
    virtual void ReportOutcome(const TOutcomeEvent& /*event*/) {}
};

// Returns the program's exit status. An error that reaches it is written as a line on standard
// error, and the status is 2.
int RunProgram(const TCommandLine& commandLine, TProgramSystem& system);

// The usage and the GNU spellings on standard output, as --help writes them. Returns the exit
// status: 0, or 1 when the text could not be written (a full disk, a pipe nobody reads), which a
// line on standard error names where it can, as GNU tools do.
int WriteUsage();

} // namespace quenby::app
