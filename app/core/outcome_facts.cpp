#include "outcome_facts.h"

namespace quenby::app {

std::string_view OutcomeWord(const TOutcomeFacts& facts)
{
    const bool check = facts.Kind == TOutcomeFacts::TKind::Check;
    switch (facts.ExitStatus) {
    case esCompleted:
        return check ? "all_match" : "completed";
    case esWithErrors:
        return check ? "problems_found" : "completed_with_errors";
    case esStopped:
        return "stopped";
    default:
        return check ? "no_check" : "no_run";
    }
}

std::string_view ProblemKindWord(TRunProblem::TKind kind)
{
    switch (kind) {
    case TRunProblem::TKind::CopyFailed:
        return "copy_failed";
    case TRunProblem::TKind::CannotCreate:
        return "cannot_create";
    case TRunProblem::TKind::CannotRead:
        return "cannot_read";
    case TRunProblem::TKind::SizesDiffer:
        return "sizes_differ";
    case TRunProblem::TKind::FlushFailed:
        return "flush_failed";
    case TRunProblem::TKind::VerifyFailed:
        return "verify_failed";
    case TRunProblem::TKind::ManifestFailed:
        return "manifest_failed";
    case TRunProblem::TKind::CopyDiffers:
        return "copy_differs";
    case TRunProblem::TKind::CopyUnproven:
        return "copy_unproven";
    case TRunProblem::TKind::ChannelSilent:
        return "channel_silent";
    }
    return "problem";
}

} // namespace quenby::app
