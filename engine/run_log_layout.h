// How the log of a run and the log of a check begin and end: the header, the rule between its parts,
// the summary and the moments in them. Every such line is written here and nowhere else.
#pragma once

#include <string>
#include <string_view>

#include "backup_check.h"
#include "date_time.h"
#include "run_log.h"
#include "run_options.h"

namespace quenby {

// The figures a run's summary shows.
struct TRunSummary {
    DateTime Started = 0;
    DateTime Completed = 0;
    int Directories = 0;
    int FilesCopied = 0;
    int FilesSkipped = 0;
    int DirErrors = 0;
    int FileErrors = 0;
    std::string Word = "Completed:"; // or why the copying ended early
    int Waits = 0;                   // for a destination that stopped answering
};

// The twelve lines a run's log begins with: its parameters, its start and the rule.
void WriteRunHeader(TRunLog& Log, const TRunOptions& Options, DateTime Started);
// The rule and the summary; its last line goes to the file at once.
void WriteRunSummary(TRunLog& Log, const TRunSummary& Summary);

// A check's log begins with the destination, its start and the rule.
void WriteCheckHeader(TRunLog& Log, std::string_view Destination, DateTime Started);
// The check's figures, a line each ending in "\n": standard output shows them and the log ends with
// them. Files checked, bytes read, missing, differing, unreadable, bad lines, unlisted, not checked
// (links) and the elapsed time; scripts read the labels, which stay as they are.
std::string CheckSummaryText(const TCheckCounts& Counts, DateTime Started, DateTime Completed);
// The rule, a stopped check's note, the moment of its end and the figures; the last line goes to
// the file at once.
void WriteCheckEnd(TRunLog& Log, bool Stopped, DateTime Completed, std::string_view SummaryText);

} // namespace quenby
