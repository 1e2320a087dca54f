// What one unattended run or check of a backup was, as its record, its metrics and its event in
// the system's log tell it: plain values gathered when it ends (monitoring.h), so that each of
// those texts is made from the same facts by a function of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup_check.h"
#include "copy_files_thread.h"
#include "run_outcome.h"
#include "run_window_texts.h"

namespace quenby::app {

// A channel folder of the run and its newest recording inside the window.
struct TChannelFact {
    std::string Channel;
    bool Walked = false; // every day of the window was listed
    bool Silent = false;
    bool Found = false; // a recording was seen
    std::string Name;   // the newest recording's name, its day ("yyyymmdd") and its time ("hhmmss")
    std::string Day;
    std::string Time;
    std::optional<long long> Timestamp; // its moment in seconds since 1970-01-01 UTC, where the clock tells
};

struct TOutcomeFacts {
    enum class TKind { Run, Check };
    TKind Kind = TKind::Run;
    long long StartedMs = 0; // since 1970-01-01 UTC
    long long EndedMs = 0;
    std::string Source; // a run's
    std::string Destination;
    std::string LogFile;
    bool Verify = false;
    bool Repair = false;
    int SilentDays = 0; // 0: not asked for
    std::optional<TRunWindowTexts> Window;
    int ExitStatus = esNoRun;
    std::string Reason;                 // why no run (or check) took place; empty when one did
    std::optional<TRunOutcome> Run;     // a run's job, when it ended
    std::optional<TCheckCounts> Check;  // a check's counts, when it read the destination
    std::vector<TChannelFact> Channels; // a run's channels, in name order
    std::optional<long long> FreeBytes; // of the destination at the end
    std::vector<TProblemLine> Messages; // the lines on standard error, the first kMessagesKept
    int MessageCount = 0;               // all of them
    static constexpr int kMessagesKept = 30;
};

// The exit status as one word: for a run "completed", "completed_with_errors", "no_run",
// "stopped", and instead of "completed_with_errors" for a run whose destination ended its copying
// "destination_full", "destination_unreachable" or "destination_read_only"; for a check "all_match", "problems_found",
// "no_check", "stopped".
std::string_view OutcomeWord(const TOutcomeFacts& facts);

// A run problem's kind as one word ("copy_failed", "channel_silent", ...).
std::string_view ProblemKindWord(TRunProblem::TKind kind);

} // namespace quenby::app
