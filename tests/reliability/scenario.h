// The built program run on real trees, with the faults of a machine nobody watches: a kill, a full
// disk, missing permissions, a source that changes under the run. Each scenario skips with its
// reason when the machine cannot stage the fault (no root, no tmpfs, no user "nobody").
#pragma once

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"
#include "temp_dir.h"
#include "tree.h"

namespace quenby::test {

// yyyymmdd of the day daysBack days before today.
std::string DayText(int daysBack);

// Reproducible bytes that differ from file to file.
std::string Pattern(std::size_t size, unsigned seed);

// The reason a scenario cannot run on this machine, or empty.
std::string NeedsRoot();
std::string NeedsNobody();

// The command line that runs argv as another user (without groups). The sanitizer options it
// hands on name files that user can read.
std::vector<std::string> AsUser(uid_t user, std::vector<std::string> argv);
std::vector<std::string> AsNobody(std::vector<std::string> argv);

// Copies the program where nobody can run it (the build folder may be private) and returns its
// path there; empty, with the reason in `reason`, when nobody cannot reach folder.
std::string ProgramForNobody(const std::string& folder, std::string& reason);

// The number after a summary label ("Files Copied:  "), or -1 when the line is missing.
long SummaryNumber(const std::string& log, std::string_view label);

// How many lines of the log are exactly this text (the time prefix removed when timed).
int CountLines(const std::string& log, std::string_view text, bool timed);

// Compares a source folder with its copy: every regular file of it (links followed) must be there
// with the same bytes and last-write time, and the copy holds nothing else apart from hidden names,
// which are returned. Folders inside are not compared.
struct FolderComparison {
    std::vector<std::string> Problems;
    std::vector<std::string> Hidden;
};
FolderComparison CompareFolders(const std::string& source, const std::string& copy);

// A small tmpfs, unmounted in every case when the object goes.
class TmpfsMount {
public:
    TmpfsMount() = default;
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    // Creates the folder and mounts there; the reason on failure, else empty.
    std::string Mount(const std::string& folder, std::size_t bytes);

private:
    std::string FFolder;
};

// A folder mounted a second time at another place (mount --bind), unmounted in every case when the
// object goes: one folder with two paths that no text comparison can tell are one.
class BindMount {
public:
    BindMount() = default;
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    // Creates the folder at and mounts folder there; the reason on failure, else empty.
    std::string Mount(const std::string& folder, const std::string& at);

private:
    std::string FAt;
};

// Names in one folder that inotify reports: by default those created or renamed into it.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder, uint32_t events = IN_CREATE | IN_MOVED_TO);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Waits for the nth new name for which accept is true; false after timeoutMs. The name is put
    // into found when it is given.
    bool WaitFor(const std::function<bool(const std::string&)>& accept, int nth, int timeoutMs,
                 std::string* found = nullptr);

private:
    int FFd = -1;
};

bool IsTemporaryName(const std::string& name);

// Freezes a run (SIGSTOP) in the middle of a copy into folder, while the copy's file (unnamed, or
// a hidden temporary one) is still open for writing: true when it did; the caller then sends
// SIGCONT or SIGKILL. Copies that end before the signal lands are let go on; false when the run
// ends first.
bool FreezeInCopy(Process& run, const std::string& folder);

// Runs command until one run is frozen inside a copy into folder (prepare runs before every
// start), then act, and returns that run's result; nullopt when no run could be caught so.
std::optional<ProcessResult> RunFrozenInCopy(const std::vector<std::string>& command, const EnvChanges& env,
                                             const std::string& folder, const std::function<void()>& prepare,
                                             const std::function<void(Process&)>& act);

// How many runs a soak makes: its own count, or as many more or fewer as QUENBY_SOAK_RUNS asks for
// against the 300 runs of the main soak (the sanitizer passes ask for 60).
int SoakRuns(int runs);

// One temporary folder with a source, a destination, a log and a settings home, and the program.
class Scenario : public ::testing::Test {
protected:
    Scenario();

    // The program's command line: the binary, then args.
    std::vector<std::string> Command(std::vector<std::string> args) const;
    EnvChanges Env() const { return NoDisplayEnv(Config); }
    ProcessResult Run(std::vector<std::string> args, int timeoutMs = 120'000) const;
    // Source, destination and log.
    ProcessResult RunBackup(int timeoutMs = 120'000) const;

    std::string LogText() const { return ReadFile(Log); }
    std::string SourceDay(const std::string& channel, int daysBack = 0) const;
    std::string DestinationDay(const std::string& channel, int daysBack = 0) const;

    TempDir Dir;
    std::string Src = Dir / "src";
    std::string Dst = Dir / "dst";
    std::string Log = Dir / "run.log";
    std::string Config = Dir / "config";
};

} // namespace quenby::test
