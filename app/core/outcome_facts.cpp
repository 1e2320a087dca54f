/*
 * Turns an outcome's exit status, and the kind of a run's problem, into fixed words that the JSON
 * record writes as they are. Both functions return views of string literals, so the result stays
 * valid for the whole program and nothing is allocated.
 */
#include "outcome_facts.h"

namespace quenby::app {

std::string_view OutcomeWord(const TOutcomeFacts& facts)
{
    const bool check = facts.Kind == TOutcomeFacts::TKind::Check;
    // The same status reads differently for a run and for a check, except esStopped, which is
    // "stopped" for both.
    switch (facts.ExitStatus) {
    case esCompleted:
        return check ? "all_match" : "completed";
    case esWithErrors:
        if (check) {
            return "problems_found";
        }
        // A destination that failed as a whole ended the copying: that is the news, not its errors.
        switch (facts.Run ? facts.Run->DestinationEnded : TDestinationFault::None) {
        case TDestinationFault::Full:
            return "destination_full";
        case TDestinationFault::ReadOnly:
            return "destination_read_only";
        case TDestinationFault::Gone:
        case TDestinationFault::Unreachable:
            return "destination_unreachable";
        // A run with no Run value counts as None here, so it also reads "completed_with_errors".
        case TDestinationFault::None:
        case TDestinationFault::File:
            break;
        }
        return "completed_with_errors";
    case esStopped:
        return "stopped";
    // Takes esNoRun and whatever other number the plain int may hold.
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
    case TRunProblem::TKind::DestinationFull:
        return "destination_full";
    case TRunProblem::TKind::DestinationGone:
        return "destination_unreachable";
    case TRunProblem::TKind::DestinationMoved:
        return "destination_moved";
    case TRunProblem::TKind::ChannelSilent:
        return "channel_silent";
    }
    // Reached only by a value outside the cases above; a new kind needs its own case, or its
    // problems are written under this general word.
    return "problem";
}

} // namespace quenby::app
