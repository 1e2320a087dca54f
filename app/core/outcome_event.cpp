/*
 * Turns the facts of an ended run or check into one event with a text of several lines. Headline
 * picks the first line from the exit status, and OutcomeEventOf adds the paths, the counts where a
 * run or check has them, and the first messages kept. Each piece ends its own line, and the last
 * line break is taken off at the end.
 */
#include "outcome_event.h"

#include <algorithm>

namespace quenby::app {

namespace {

std::string Count(long long n, const char* one, const char* many)
{
    // Zero takes the plural: "0 files", "1 file".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Headline(const TOutcomeFacts& facts)
{
    const std::string status = " (exit status " + std::to_string(facts.ExitStatus) + ")";
    const bool check = facts.Kind == TOutcomeFacts::TKind::Check;
    switch (facts.ExitStatus) {
    case esCompleted:
        return (check ? "Check of the backup: every listed file matches" : "Backup run completed") + status;
    case esWithErrors:
        if (check) {
            return "Check of the backup found problems" + status;
        }
        // Without run facts the fault counts as None. None and File leave the switch for the
        // general headline, because neither names a destination that was lost as a whole.
        switch (facts.Run ? facts.Run->DestinationEnded : TDestinationFault::None) {
        case TDestinationFault::Full:
            return "Backup run ended early: the destination is full" + status;
        case TDestinationFault::ReadOnly:
            return "Backup run ended early: the destination can no longer be written" + status;
        case TDestinationFault::Gone:
        case TDestinationFault::Unreachable:
            return "Backup run ended early: the destination went away or stopped answering" + status;
        case TDestinationFault::None:
        case TDestinationFault::File:
            break;
        }
        return "Backup run completed with errors" + status;
    case esStopped:
        return (check ? "Check of the backup stopped before its end" : "Backup run stopped before its end") + status;
    // Takes esNoRun and any status not named above. This is the only headline that carries the
    // reason, since the others speak of a run or check that took place.
    default:
        return (check ? "No check of the backup took place" : "No backup run took place") + status +
               (facts.Reason.empty() ? std::string() : ": " + facts.Reason);
    }
}

} // namespace

TOutcomeEvent OutcomeEventOf(const TOutcomeFacts& facts)
{
    TOutcomeEvent event;
    event.Check = facts.Kind == TOutcomeFacts::TKind::Check;
    event.ExitStatus = facts.ExitStatus;
    std::string& text = event.Text;
    text = Headline(facts) + "\n";
    if (!event.Check) {
        text += "Source: " + facts.Source + "\n";
    }
    text += "Destination: " + facts.Destination + "\n";
    // A run can be noted without having taken place, and its counts would then suggest work that
    // was not done.
    if (facts.Run && facts.Run->Ran) {
        const TRunOutcome& run = *facts.Run;
        text += "Copied " + Count(run.FilesCopied, "file", "files") + " (" + Count(run.BytesCopied, "byte", "bytes") +
                "), skipped " + std::to_string(run.FilesSkipped) + "; " +
                Count(run.FileErrors, "file error", "file errors") + ", " +
                Count(run.DirErrors, "folder error", "folder errors");
        if (run.SilentChannels > 0) {
            text += "; " + Count(run.SilentChannels, "silent channel", "silent channels");
        }
        text += "\n";
    }
    if (facts.Check) {
        const TCheckCounts& counts = *facts.Check;
        text += "Checked " + Count(counts.Files, "file", "files") + " (" + Count(counts.Bytes, "byte", "bytes") +
                "): " + std::to_string(counts.Missing) + " missing, " + std::to_string(counts.Differing) +
                " differing, " + std::to_string(counts.Unreadable) + " unreadable, " +
                Count(counts.BadLines, "bad line", "bad lines") + ", " + std::to_string(counts.Unlisted) +
                " unlisted, " + std::to_string(counts.Links) + " not checked\n";
    }
    // Bounded by the messages actually kept, which can be fewer than MessageCount because the
    // monitoring stops keeping texts at a limit but goes on counting.
    const int shown = std::min(kEventLinesShown, static_cast<int>(facts.Messages.size()));
    for (int i = 0; i < shown; ++i) {
        text += facts.Messages[static_cast<std::size_t>(i)].Text + "\n";
    }
    // Counts from MessageCount, so lines whose text was dropped are included: with 3 shown of 10
    // counted, it says "and 7 more lines".
    if (facts.MessageCount > shown) {
        text += "and " + Count(facts.MessageCount - shown, "more line", "more lines") +
                (facts.LogFile.empty() ? std::string() : "; see " + facts.LogFile) + "\n";
    }
    // The text can't be empty here, as the headline's line break is appended unconditionally and
    // every later addition ends with one too.
    text.pop_back();
    return event;
}

} // namespace quenby::app
