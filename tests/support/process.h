// Runs the built program as a child process with a chosen environment, capturing its output. The
// child starts with the default actions of SIGINT, SIGTERM and SIGHUP.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenby::test {

struct ProcessResult {
    int ExitCode = -1; // -1 when it ended by a signal
    int Signal = 0;
    bool TimedOut = false;
    long MaxRssKb = 0;  // peak resident memory of the child, from wait4
    double Seconds = 0; // from start to end
    std::string Out;
    std::string Err;
};

// Environment changes: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// How the child starts, beyond its command line and environment.
struct SpawnOptions {
    // Blocked and raised in the child before it executes the program: they are pending when the
    // program's first instruction runs, as if sent at that very moment.
    std::vector<int> PendingSignals;
    // Standard error is a pipe whose reading end is already closed (quenby ... 2>&1 | true).
    bool ErrClosed = false;
    // The same for standard output (quenby ... | true).
    bool OutClosed = false;
};

class Process {
public:
    Process(const std::vector<std::string>& argv, const EnvChanges& env, const SpawnOptions& options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return FPid; }
    void Signal(int signalNumber) const;
    // The program's handler for signalNumber stands (its caught-signal mask in /proc).
    bool Catches(int signalNumber) const;
    // The program's own code has run: signalNumber is held back or caught. A signal sent before
    // (while the loader or a sanitizer's runtime starts) gets its default action, which no program
    // can prevent.
    bool HoldsOrCatches(int signalNumber) const;
    // Waits for the end (killing the child after timeoutMs) and collects its output.
    ProcessResult Wait(int timeoutMs);
    // Reads standard error until it holds text; false at its end or after timeoutMs. What was
    // read stays part of the result of Wait.
    bool WaitForErr(const std::string& text, int timeoutMs);

private:
    std::string FErrSoFar;
    pid_t FPid = -1;
    double FStarted = 0;
    int FOut = -1;
    int FErr = -1;
    bool FDone = false;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvChanges& env, int timeoutMs = 60'000);

// The environment of the program without a display, with its settings under configHome.
EnvChanges NoDisplayEnv(const std::string& configHome);

} // namespace quenby::test
