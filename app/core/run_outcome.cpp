/*
 * Turns the outcome of a run into an exit status and into the sentences a person reads about it.
 * ExitStatusOf and ProblemLines read the same TRunOutcome, the first for one number, the second
 * for a list of lines with a severity each. A run that never began takes its own path: NoRunText
 * words the reason, NoRunAbout adds the subject where the wording lacks it, and NoRunLine joins
 * the two. For a run that did begin, ProblemText words one recorded problem at a time, and
 * ProblemLines orders, caps and totals them.
 */
#include "run_outcome.h"

#include <algorithm>

#include "date_time_range.h"
#include "file_system.h"
#include "path_text.h"
#include "str_to_int.h"

namespace quenby::app {

// The order of the tests ranks the results: a run cancelled after two file errors gives esStopped,
// 3, and not esWithErrors, 1. A new condition has to go in at the rank it should have.
int ExitStatusOf(const TRunOutcome& outcome)
{
    if (!outcome.Ran) {
        return esNoRun;
    }
    if (outcome.Cancelled) {
        return esStopped;
    }
    if (outcome.DryRun) {
        // Nothing was written but its lines: they are the whole of its work.
        return outcome.LogErrno != 0 ? esWithErrors : esCompleted;
    }
    // One of these is enough. A silent channel counts too, so a run whose only news is one silent
    // channel ends with status 1, although ProblemLines shows that channel as a warning.
    if (outcome.FileErrors > 0 || outcome.DirErrors > 0 || outcome.LogFailed || outcome.SizeMismatches > 0 ||
        outcome.FlushFailed || !outcome.InternalError.empty() || outcome.DestinationEnded != TDestinationFault::None ||
        outcome.DestinationMoved || outcome.SilentChannels > 0) {
        return esWithErrors;
    }
    return esCompleted;
}

namespace {

// Only 1 takes the singular, so 0 gives "0 files".
std::string Count(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Zero stands for no system error to tell; the empty result lets the caller's sentence end without
// a dangling colon.
std::string Because(int error)
{
    return error == 0 ? std::string() : ": " + SysErrorMessage(error);
}

// "yyyymmdd" as "yyyy-mm-dd".
std::string DayText(const std::string& day)
{
    // Only the length is tested: "20240305" becomes "2024-03-05", and a text of another length
    // comes back unchanged, which also keeps the substr offsets in range.
    return day.size() == 8 ? day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2) : day;
}

// Which fields count depends on Kind, and DestinationSize even changes its meaning: the size of
// the copy for SizesDiffer, the free bytes for DestinationFull.
std::string ProblemText(const TRunProblem& problem)
{
    switch (problem.Kind) {
    case TRunProblem::TKind::CopyFailed:
        return "cannot copy " + problem.Path + Because(problem.Error);
    case TRunProblem::TKind::CannotCreate: {
        // Empty for 0, so that no sentence ends in "0 files not copied"; both wordings below carry
        // it.
        const std::string left =
            problem.EntriesLeft > 0 ? "; " + Count(problem.EntriesLeft, "file", "files") + " not copied" : "";
        // For a link the explanation takes the place of the system's error text.
        if (IsLinkInTheWay(problem.Error)) {
            return "cannot create the folder " + problem.Path +
                   ": a symbolic link is in its place (links in the destination are not followed)" + left;
        }
        return "cannot create the folder " + problem.Path + Because(problem.Error) + left;
    }
    case TRunProblem::TKind::CannotRead:
        return "cannot read the folder " + problem.Path + Because(problem.Error);
    case TRunProblem::TKind::SizesDiffer:
        return problem.Path + " has the same last-write time as its copy but " + std::to_string(problem.SourceSize) +
               " bytes to the copy's " + std::to_string(problem.DestinationSize) +
               "; the copy was left as it is (remove it to have it copied again)";
    case TRunProblem::TKind::FlushFailed:
        return "cannot force the copies in " + problem.Path + " to disk" + Because(problem.Error);
    case TRunProblem::TKind::VerifyFailed:
        return "the copy " + problem.Path +
               " read back different from its source; it was removed (the next run copies it again)";
    case TRunProblem::TKind::ManifestFailed:
        return "cannot write the manifest " + problem.Path + Because(problem.Error) +
               "; the copies it leaves out get their lines from the next verified run";
    case TRunProblem::TKind::CopyDiffers:
        return "the copy " + problem.Path +
               " differs from its source although both have the same time; it was left as it is (a run with "
               "--verify --repair copies it again)";
    case TRunProblem::TKind::CopyUnproven:
        return "cannot read the copy " + problem.Path + " to prove it" + Because(problem.Error);
    case TRunProblem::TKind::DestinationFull:
        // A negative size means the free space is unknown; 0 is a real reading and shows as "0
        // bytes free".
        return "the destination is full: " +
               (problem.DestinationSize < 0 ? std::string("its free bytes unknown")
                                            : std::to_string(problem.DestinationSize) + " bytes free") +
               ", " + Count(problem.EntriesLeft, "recording", "recordings") + " left";
    case TRunProblem::TKind::DestinationGone:
        return "the destination went away" + Because(problem.Error) + "; " +
               Count(problem.EntriesLeft, "recording", "recordings") + " not copied";
    case TRunProblem::TKind::DestinationMoved:
        return "the destination folder was moved or removed during the run: " + problem.Path +
               " no longer names the folder the copies went into";
    case TRunProblem::TKind::ChannelSilent: {
        // The channel's name is what follows the parent path. The trailing slash has to go first,
        // or nothing would be left after the last separator: "/data/ch1/" becomes "/data/ch1", and
        // skipping "/data/" leaves "ch1".
        const std::string_view folder = WithoutTrailingSlash(problem.Path);
        const std::string channel(folder.substr(ExtractFilePath(folder).size()));
        if (problem.Since.empty()) {
            return "channel " + channel + " has no recording in the run's window";
        }
        return "channel " + channel + " has recorded nothing since " + DayText(problem.Since);
    }
    }
    // Reached only by a kind that has no case above; the path at least names the place.
    return problem.Path;
}

} // namespace

// None gives an empty text, so a caller that must print something has to test for it first, as
// ProblemLines does.
std::string NoRunText(TNoRun reason, const std::string& path, TSysError error)
{
    switch (reason) {
    case TNoRun::None:
        return {};
    case TNoRun::SourceMissing:
        return "no run: the source folder does not exist: " + path;
    case TNoRun::DestinationEmpty:
        return "No destination folder!";
    case TNoRun::DestinationParentMissing:
        return "no run: the folder that should hold the destination does not exist: " + path +
               " (is its disk mounted?)";
    case TNoRun::DestinationMissing:
        return "no run: the destination folder does not exist: " + path + " (is its disk mounted?)";
    case TNoRun::DestinationUnusable:
        // The one reason whose text uses error; the others ignore it.
        return "no run: cannot make or open the destination folder " + path + Because(error);
    case TNoRun::SameFolders:
        return "no run: the source and the destination are the same folder: " + path;
    case TNoRun::DestinationInsideSource:
        return "no run: the destination is inside the source folder: " + path;
    case TNoRun::SourceInsideDestination:
        return "no run: the source is inside the destination folder: " + path;
    case TNoRun::LogInsideSource:
        return "no run: the log file is inside the source folder: " + path;
    case TNoRun::LogInsideDestination:
        return "no run: the log file is inside the destination folder: " + path;
    case TNoRun::DestinationInUse:
    // One wording serves both, since the path already tells whether the folder or the log is held.
    case TNoRun::LogInUse:
        return "another Quenby run is using " + path;
    case TNoRun::StoppedBefore:
        return "stopped before the run began; no run took place";
    case TNoRun::LogFolderMissing:
        return "Cannot create log file path!";
    }
    return {};
}

std::string NoRunText(const TRunOutcome& outcome)
{
    return NoRunText(outcome.NoRun, outcome.NoRunPath, outcome.NoRunError);
}

std::string AboutLine(std::string_view about, std::string_view message)
{
    if (about.empty()) {
        return std::string(message);
    }
    return std::string(about) + ": " + std::string(message);
}

// Has to stay in step with NoRunText: a new reason whose text does not name its subject needs a
// case here, or its line will not say what it is about.
std::string NoRunAbout(TNoRun reason, const std::string& path)
{
    switch (reason) {
    case TNoRun::DestinationEmpty:
        return "destination";
    case TNoRun::LogFolderMissing:
        return path.empty() ? "log file" : "log file " + path;
    default:
        return {};
    }
}

std::string NoRunLine(TNoRun reason, const std::string& path, TSysError error)
{
    return AboutLine(NoRunAbout(reason, path), NoRunText(reason, path, error));
}

std::string StartErrorAbout(const std::exception& error)
{
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing. These are the
    // two types ComputeRunWindowTexts throws for a maximum age it cannot use.
    if (dynamic_cast<const EConvertError*>(&error) != nullptr ||
        dynamic_cast<const EDateTimeError*>(&error) != nullptr) {
        return "maximum age";
    }
    return {};
}

std::vector<TProblemLine> ProblemLines(const TRunOutcome& outcome, const std::string& sourcePath,
                                       const std::string& logFile)
{
    std::vector<TProblemLine> lines;
    // With the reason None, NoRunLine would give an empty line, so the missing source folder is
    // reported from sourcePath instead. Nothing else in the outcome is looked at for a run that
    // did not take place.
    if (!outcome.Ran) {
        lines.push_back({TSeverity::Error, outcome.NoRun == TNoRun::None
                                               ? "no run: the source folder does not exist: " + sourcePath
                                               : NoRunLine(outcome.NoRun, outcome.NoRunPath, outcome.NoRunError)});
        return lines;
    }
    // Stands before the dry run's return so that both sorts of run report it.
    if (!outcome.InternalError.empty()) {
        lines.push_back({TSeverity::Error, "the run ended early: " + outcome.InternalError});
    }
    if (outcome.DryRun) {
        if (outcome.LogErrno != 0) {
            lines.push_back({TSeverity::Error, "cannot write the dry run's lines to standard output: " +
                                                   SysErrorMessage(outcome.LogErrno)});
        }
        return lines;
    }
    // Only a log that has a name and did not fail may be pointed to in the lines below.
    const bool haveLog = !logFile.empty() && !outcome.LogFailed;
    // Problems may hold fewer entries than ProblemCount says, so both bound the loop below. With
    // 500 counted and 200 held, 30 are shown and the closing line says "and 470 more problems".
    const int shown = std::min({kProblemLinesShown, outcome.ProblemCount, static_cast<int>(outcome.Problems.size())});
    // What concerns the destination as a whole, or many files at once, comes before each file.
    std::vector<const TRunProblem*> problems;
    // Takes in all the held problems, not just the first ones to be shown: a full destination
    // recorded at index 45 must be able to move ahead of the cap of 30. The pointers refer into
    // outcome, which is not changed here.
    for (int i = 0; i < static_cast<int>(outcome.Problems.size()); ++i) {
        problems.push_back(&outcome.Problems[static_cast<std::size_t>(i)]);
    }
    // Stable, so that within each of the two groups the problems keep the order in which they are
    // held.
    std::stable_partition(problems.begin(), problems.end(), [](const TRunProblem* problem) {
        switch (problem->Kind) {
        case TRunProblem::TKind::DestinationFull:
        case TRunProblem::TKind::DestinationGone:
        case TRunProblem::TKind::DestinationMoved:
        case TRunProblem::TKind::FlushFailed:
        case TRunProblem::TKind::ManifestFailed:
            return true;
        default:
            return false;
        }
    });
    for (int i = 0; i < shown; ++i) {
        const TRunProblem& problem = *problems[static_cast<std::size_t>(i)];
        // A silent channel is news about the logger, not a fault of the backup.
        lines.push_back({problem.Kind == TRunProblem::TKind::ChannelSilent ? TSeverity::Warning : TSeverity::Error,
                         ProblemText(problem)});
    }
    // Measured against ProblemCount, so problems that were counted but not held are included.
    if (outcome.ProblemCount > shown) {
        lines.push_back({TSeverity::Error, "and " +
                                               Count(outcome.ProblemCount - shown, "more problem", "more problems") +
                                               (haveLog ? "; see " + logFile : std::string("; no log was kept"))});
    }
    if (outcome.LogFailed) {
        lines.push_back({TSeverity::Error, "cannot write the log file " + logFile + ": " +
                                               SysErrorMessage(outcome.LogErrno) + "; the run went on without it"});
    }
    // Both totals are given as soon as one is above zero: 2 and 0 read "2 file errors and 0 folder
    // errors".
    if (outcome.FileErrors > 0 || outcome.DirErrors > 0) {
        lines.push_back({TSeverity::Error, "the run had " + Count(outcome.FileErrors, "file error", "file errors") +
                                               " and " + Count(outcome.DirErrors, "folder error", "folder errors") +
                                               (haveLog ? "; see " + logFile : std::string())});
    }
    if (outcome.Cancelled) {
        lines.push_back({TSeverity::Warning, "the run was stopped before its end"});
    }
    return lines;
}

} // namespace quenby::app
