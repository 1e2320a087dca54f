/*
 * Turns the events of a run into log lines, counters, a list of problems and a status text. An
 * event that counts as a problem is logged, counted where it has a counter, and passed to
 * NoteProblem, which bounds the list. RunStarted comes first, since it stores the start moment and
 * limits that ChannelWalked judges by; for each channel ChannelMet opens a record, DayListed
 * updates it and ChannelWalked closes it. The status text sits behind a mutex and the four main
 * counters are atomic, so another thread can read them during the run; Tally gathers the results.
 */
#include "run_report.h"

#include "path_text.h"
#include "run_log_layout.h"
#include "str_to_int.h"

namespace quenby {

namespace {

// "yyyymmdd" as "yyyy-mm-dd", the form every reader of the line knows.
std::string DayText(std::string_view Day)
{
    // "20240305" becomes "2024-03-05"; a text of another length is shown as it is rather than cut
    // at the wrong places.
    if (Day.size() != 8) {
        return std::string(Day);
    }
    return std::string(Day.substr(0, 4)) + "-" + std::string(Day.substr(4, 2)) + "-" + std::string(Day.substr(6, 2));
}

} // namespace

TRunReport::TRunReport(TRunLog& Log, std::function<void()> StatusChanged, TProgressClock* Progress)
    : FLog(Log), FStatusChanged(std::move(StatusChanged)), FProgress(Progress)
{
}

// The log must have been started before this call, because TRunLog drops lines while it is off and
// the header would be lost.
void TRunReport::RunStarted(const TRunOptions& Options, DateTime Started)
{
    FFilesCopied = 0;
    FFilesSkipped = 0;
    FFileErrors = 0;
    FDirErrors = 0;
    // This limit, the start moment and the window's first day are kept for ChannelWalked.
    FSilentDays = Options.SilentDays;
    FStarted = Started;
    FWindowStart = Options.Window.StartDate;
    WriteRunHeader(FLog, Options, Started);
}

void TRunReport::RunEnded(DateTime Started, DateTime Completed, std::string_view Word, int Waits)
{
    WriteRunSummary(FLog, {Started, Completed, FDirectories.Count(), FFilesCopied, FFilesSkipped, FDirErrors,
                           FFileErrors, std::string(Word), Waits});
}

void TRunReport::FolderMet(std::string_view Folder, std::string_view Root)
{
    Progressed();
    // Entries of one day share their folder; its levels are known after the first.
    if (Folder == FLastFolder) {
        return;
    }
    // A stop felt among the levels puts its note after the deepest: each of them is made already.
    const TRunLog::TGroup group = Group();
    // Each separator after the root ends one level. With "/" as separator, root "/dst/" and folder
    // "/dst/a/b/" give "/dst/a/" and then "/dst/a/b/", parents first. Text after the last
    // separator gives no level, so Folder must end in one.
    for (std::size_t i = Root.size(); i < Folder.size(); ++i) {
        if (Folder[i] != kPathDelim) {
            continue;
        }
        // A doubled separator right after the root is no folder of its own.
        if (i == Root.size() && Folder.starts_with(Root)) {
            // This also covers a root passed without its closing separator: for "/dst" the
            // separator at index 4 would otherwise report the root itself as a new folder.
            continue;
        }
        const std::string_view level = Folder.substr(0, i + 1);
        if (FDirectories.Add(level)) {
            FLog.WriteParts({level}, true, false);
        }
    }
    // Remembered last, so that if logging throws, the next entry of this folder goes through the
    // levels again.
    FLastFolder.assign(Folder);
}

void TRunReport::Copying(std::string_view Folder, std::string_view Name)
{
    SetStatusText("Copying: ", Folder, Name);
}

void TRunReport::Copied(std::string_view Name, bool Replaced, long long Bytes)
{
    Progressed();
    // Both words are padded to eight characters, the width of "Skipped ", so the names line up.
    FLog.WriteParts({Replaced ? "NEWER   " : "NEW     ", Name}, true, false);
    ++FFilesCopied;
    FBytesCopied += Bytes;
}

void TRunReport::Repaired(std::string_view Name, long long Bytes)
{
    Progressed();
    FLog.WriteParts({"REPAIRED ", Name}, true, false);
    // A repaired file counts as copied too; FRepaired is a part of FFilesCopied and must not be
    // added to it.
    ++FFilesCopied;
    ++FRepaired;
    FBytesCopied += Bytes;
}

void TRunReport::Skipped(std::string_view Folder, std::string_view Name)
{
    SetStatusText("Skipping: ", Folder, Name);
    FLog.WriteParts({"Skipped ", Name}, true, false);
    ++FFilesSkipped;
}

void TRunReport::SizesDiffer(std::string_view SourceFile, long long SourceSize, long long DestinationSize)
{
    // The line has no time and is indented, as a detail of the entry before it. Sizes 100 and 250
    // give "100 FILE1_SMALLER 250". Equal sizes would read as FILE1_LARGER, so callers must report
    // differing ones. The mismatch has its own counter and raises no file error.
    FLog.Write("    " + IntToStr(SourceSize) + (SourceSize < DestinationSize ? " FILE1_SMALLER " : " FILE1_LARGER ") +
                   IntToStr(DestinationSize),
               false, false);
    ++FSizeMismatches;
    NoteProblem({TRunProblem::TKind::SizesDiffer, std::string(SourceFile), 0, SourceSize, DestinationSize});
}

void TRunReport::CopyFailed(std::string_view Folder, std::string_view Name, TSysError Error)
{
    SetStatusText("Error: ", Folder, Name);
    // The group lives to the end of the method, so a stop noticed between the two lines puts its
    // note after the reason. Folder and Name are joined without a separator, so Folder has to
    // bring its own.
    const TRunLog::TGroup group = Group();
    FLog.WriteParts({"* Error copying ", Folder, Name}, true, false);
    ++FFileErrors;
    FLog.Write(SysErrorMessage(Error), true, false);
    NoteProblem({TRunProblem::TKind::CopyFailed, std::string(Folder).append(Name), Error});
}

void TRunReport::Verifying(std::string_view Folder, std::string_view Name)
{
    SetStatusText("Verifying: ", Folder, Name);
}

void TRunReport::VerifyFailed(std::string_view DestinationFolder, std::string_view Name, std::string_view SourceFolder)
{
    // The status shows the source file, while the log and the problem name the copy in the
    // destination. The problem's error is 0 because no system call failed.
    SetStatusText("Error: ", SourceFolder, Name);
    FLog.WriteParts({"* Verify failed ", DestinationFolder, Name}, true, false);
    ++FFileErrors;
    NoteProblem({TRunProblem::TKind::VerifyFailed, std::string(DestinationFolder).append(Name), 0});
}

void TRunReport::ManifestFailed(std::string_view Manifest, TSysError Error)
{
    const TRunLog::TGroup group = Group();
    FLog.WriteParts({"* Error writing ", Manifest}, true, false);
    // A manifest that cannot be written counts as a file error, though no recording failed to
    // copy.
    ++FFileErrors;
    FLog.Write(SysErrorMessage(Error), true, false);
    NoteProblem({TRunProblem::TKind::ManifestFailed, std::string(Manifest), Error});
}

void TRunReport::CopyDiffers(std::string_view DestinationFolder, std::string_view Name)
{
    FLog.WriteParts({"* Differs from its source ", DestinationFolder, Name}, true, false);
    ++FFileErrors;
    NoteProblem({TRunProblem::TKind::CopyDiffers, std::string(DestinationFolder).append(Name), 0});
}

void TRunReport::CopyUnproven(std::string_view DestinationFolder, std::string_view Name, TSysError Error)
{
    const TRunLog::TGroup group = Group();
    FLog.WriteParts({"* Cannot read ", DestinationFolder, Name}, true, false);
    ++FFileErrors;
    FLog.Write(SysErrorMessage(Error), true, false);
    NoteProblem({TRunProblem::TKind::CopyUnproven, std::string(DestinationFolder).append(Name), Error});
}

void TRunReport::CannotCreate(std::string_view Folder, TSysError Error, int EntriesLeft)
{
    // The log line leaves out the system's error, which is kept in the problem. EntriesLeft goes
    // into the problem for this folder and into the sum that Tally returns.
    ++FDirErrors;
    FLog.WriteParts({"* Cannot create ", Folder}, false, false);
    TRunProblem problem{TRunProblem::TKind::CannotCreate, std::string(Folder), Error};
    problem.EntriesLeft = EntriesLeft;
    FEntriesLeft += EntriesLeft;
    NoteProblem(std::move(problem));
}

void TRunReport::CannotRead(std::string_view Folder, TSysError Error)
{
    ++FDirErrors;
    const TRunLog::TGroup group = Group();
    FLog.WriteParts({"* Cannot read ", Folder}, true, false);
    FLog.Write(SysErrorMessage(Error), true, false);
    NoteProblem({TRunProblem::TKind::CannotRead, std::string(Folder), Error});
    // The channel's newest recording may be in the folder that could not be read.
    FChannelWhole = false;
}

void TRunReport::ChannelMet(std::string_view Folder)
{
    FChannelFolder.assign(Folder);
    FChannelWhole = true;
    const std::string_view name = WithoutTrailingSlash(Folder);
    // The last part of the path is the channel's name: "/src/Line1/" loses its end separator, then
    // the five characters of "/src/", leaving "Line1".
    FChannels.push_back({std::string(name.substr(ExtractFilePath(name).size())), false, {}, false});
}

void TRunReport::DayListed(const TNewestRecording& Newest)
{
    // Days come in name order, which is date order: a later day's newest is the channel's.
    if (!Newest.Found || FChannels.empty()) {
        return;
    }
    TNewestRecording& newest = FChannels.back().Newest;
    // Days written as yyyymmdd compare as text in date order. Within one day the greater name
    // wins, and a channel without a recording so far takes the first one found.
    if (!newest.Found || newest.Day < Newest.Day || (newest.Day == Newest.Day && newest.Name < Newest.Name)) {
        newest = Newest;
    }
}

void TRunReport::ChannelWalked()
{
    if (FChannels.empty()) {
        return;
    }
    TChannelRecordings& channel = FChannels.back();
    channel.Walked = FChannelWhole;
    if (FSilentDays <= 0 || !channel.Walked) {
        return;
    }
    const TNewestRecording& newest = channel.Newest;
    // DateTime differences count in days. With a limit of 3, a newest recording exactly 3 days
    // before the run's start still passes, and one slightly older makes the channel silent. The
    // run's start is used rather than the current time, so a long run judges its channels alike.
    if (newest.Found && FStarted - MomentOf(newest) <= FSilentDays) {
        return;
    }
    channel.Silent = true;
    ++FSilentChannels;
    if (newest.Found) {
        FLog.WriteParts({"* Channel ", channel.Channel, " has recorded nothing since ", DayText(newest.Day)}, true,
                        false);
    } else {
        FLog.WriteParts({"* Channel ", channel.Channel, " has no recording in the run's window (since ",
                         DayText(FWindowStart), ")"},
                        true, false);
    }
    TRunProblem problem{TRunProblem::TKind::ChannelSilent, FChannelFolder, 0};
    // An empty Since tells the reader of the problem that the window held no recording at all.
    problem.Since = newest.Found ? newest.Day : std::string();
    NoteProblem(std::move(problem));
}

void TRunReport::LeftoverRemoved(std::string_view Folder, std::string_view Name, bool Manifest)
{
    FLog.WriteParts({Manifest ? "Removed unfinished manifest " : "Removed unfinished copy ", Folder, Name}, true,
                    false);
}

void TRunReport::LeftoverKept(std::string_view Folder, std::string_view Name, TSysError Error)
{
    // A leftover that stays is logged but is neither counted as an error nor noted as a problem.
    FLog.WriteParts({"Cannot remove unfinished copy ", Folder, Name, ": ", SysErrorMessage(Error)}, true, false);
}

void TRunReport::FolderTimesUnreadable(std::string_view SourceFolder, TSysError Error)
{
    // The three messages about folder times go to the log alone: they change no counter and add no
    // problem.
    FLog.WriteParts({SourceFolder, " *Invalid Handle (Get time) ", SysErrorMessage(Error)}, false, false);
}

void TRunReport::FolderTimesUnknown()
{
    FLog.Write("Error getting directory time", false, false);
}

void TRunReport::FolderTimesNotSet(TSysError Error)
{
    FLog.WriteParts({"Set time error ", SysErrorMessage(Error)}, false, false);
}

void TRunReport::DestinationWaiting(TSysError Error, int Seconds)
{
    SetStatusText("Waiting for the destination: ", SysErrorMessage(Error));
    FLog.WriteParts(
        {"* The destination does not answer: ", SysErrorMessage(Error), "; waiting up to ", IntToStr(Seconds), " s"},
        true, false);
}

void TRunReport::DestinationBack(int Seconds)
{
    FLog.WriteParts({"The destination answers again after ", IntToStr(Seconds), " s"}, true, false);
}

void TRunReport::DestinationEnded(TDestinationFault Fault, TSysError Error, long long FreeBytes, int Left)
{
    TRunProblem problem;
    problem.Error = Error;
    problem.EntriesLeft = Left;
    // The free bytes travel in DestinationSize, which holds a file's size in a SizesDiffer
    // problem; a negative value means unknown.
    problem.DestinationSize = FreeBytes;
    if (Fault == TDestinationFault::Full) {
        problem.Kind = TRunProblem::TKind::DestinationFull;
        // The texts built here are temporaries that the parts merely view. They live until the
        // WriteParts call is over, so the parts must not be kept beyond it.
        FLog.WriteParts({"* The destination is full: ",
                         FreeBytes < 0 ? std::string("its free bytes unknown") : IntToStr(FreeBytes) + " bytes free",
                         "; ", IntToStr(Left), Left == 1 ? " recording left" : " recordings left"},
                        true, false);
    } else {
        problem.Kind = TRunProblem::TKind::DestinationGone;
        FLog.WriteParts({"* The destination went away: ", SysErrorMessage(Error), "; ", IntToStr(Left),
                         Left == 1 ? " recording not copied" : " recordings not copied"},
                        true, false);
    }
    NoteProblem(std::move(problem));
}

void TRunReport::EndedEarly(std::string_view What)
{
    FLog.WriteParts({"* The run ended early: ", What}, true, false);
}

void TRunReport::DestinationMoved(std::string_view Path)
{
    FLog.WriteParts({"* The destination folder was moved or removed during the run: ", Path,
                     " no longer names the folder the copies went into"},
                    true, false);
    NoteProblem({TRunProblem::TKind::DestinationMoved, std::string(Path), 0});
}

void TRunReport::Flushing()
{
    // This can take seconds after a large run; the last copy's name would look stuck meanwhile.
    SetStatusText("Writing the copies to disk...", {});
}

void TRunReport::FlushFailed(std::string_view Root, TSysError Error)
{
    // A failed flush concerns the copies as a whole, so it sets a flag of its own and leaves the
    // file error count alone.
    FFlushFailed = true;
    const TRunLog::TGroup group = Group();
    FLog.WriteParts({"* Error flushing ", Root}, true, false);
    FLog.Write(SysErrorMessage(Error), true, false);
    NoteProblem({TRunProblem::TKind::FlushFailed, std::string(Root), Error});
}

void TRunReport::NoteProblem(TRunProblem Problem)
{
    // What concerns the whole destination or a day's manifest is kept however many files failed.
    const bool wide =
        Problem.Kind == TRunProblem::TKind::DestinationFull || Problem.Kind == TRunProblem::TKind::DestinationGone ||
        Problem.Kind == TRunProblem::TKind::DestinationMoved || Problem.Kind == TRunProblem::TKind::FlushFailed ||
        Problem.Kind == TRunProblem::TKind::ManifestFailed;
    // The count rises for each problem, kept or not. If kProblemsKept were 100, the 101st failed
    // copy would be counted but dropped, while a full destination reported after it would still be
    // kept, until the list holds 200.
    if (FProblemCount++ < TRunTally::kProblemsKept ||
        (wide && FProblems.size() < std::size_t{2} * TRunTally::kProblemsKept)) {
        FProblems.push_back(std::move(Problem));
    }
}

void TRunReport::SetStatusText(std::string_view Prefix, std::string_view Folder, std::string_view Name)
{
    Progressed();
    {
        // The lock ends before the callback below, which can then read the text without meeting a
        // mutex its own thread still holds.
        std::lock_guard lock(FStatusMutex);
        FStatusText.assign(Prefix).append(Folder).append(Name);
    }
    // The exchange lets one notice stand for a burst: three texts set before TakeStatusText is
    // called cause one callback, and the reader gets the third. An empty callback is allowed.
    if (!FStatusPending.exchange(true) && FStatusChanged) {
        FStatusChanged();
    }
}

std::string TRunReport::StatusText() const
{
    std::lock_guard lock(FStatusMutex);
    return FStatusText;
}

std::string TRunReport::TakeStatusText()
{
    // Cleared before reading, so a text set from here on asks again.
    FStatusPending = false;
    // At worst a text set between the two steps is returned here and announced once more, which is
    // harmless; the reverse order could leave it unannounced.
    return StatusText();
}

TRunCounts TRunReport::Counts() const
{
    // Four separate loads, so during a run the figures may be from slightly different moments.
    return {FFilesCopied.load(), FFilesSkipped.load(), FFileErrors.load(), FDirErrors.load()};
}

// Best taken after RunEnded, whose summary flush can still fail and change LogFailed and LogErrno.
// ProblemCount may exceed the number of problems in the list, and the difference is what
// NoteProblem dropped.
TRunTally TRunReport::Tally() const
{
    TRunTally tally;
    tally.Counts = Counts();
    tally.Directories = FDirectories.Count();
    tally.EntriesLeft = FEntriesLeft;
    tally.SizeMismatches = FSizeMismatches;
    tally.Repaired = FRepaired;
    tally.BytesCopied = FBytesCopied;
    tally.Channels = FChannels;
    tally.SilentChannels = FSilentChannels;
    tally.FlushFailed = FFlushFailed;
    tally.Problems = FProblems;
    tally.ProblemCount = FProblemCount;
    tally.LogFailed = FLog.Failed();
    tally.LogErrno = FLog.Error();
    return tally;
}

} // namespace quenby
