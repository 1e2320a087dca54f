/*
 * Checks a destination folder against its manifests and turns the result into output lines, a log
 * and an exit status. RunCheck first refuses what cannot be checked, then opens the log and runs
 * TBackupCheck, whose two callbacks write finds and redraw a progress line. The callbacks share
 * the progress state, so that a find never lands on a half-drawn line. After the run the counts
 * are reported in full before the more serious conditions decide the status.
 */
#include "check_run.h"

#include <chrono>
#include <string_view>

#include "backup_check.h"
#include "console.h"
#include "copy_files_thread.h"
#include "date_time.h"
#include "file_system.h"
#include "monitoring.h"
#include "progress_line.h"
#include "run_log.h"
#include "run_log_layout.h"
#include "run_outcome.h"
#include "standard_error.h"
#include "utf8_text.h"

namespace quenby::app {

namespace {

// The shortest time between two drawings of the progress line, so about ten a second at most.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Stream 1 is standard output, 2 standard error; a closed or broken one loses the text, and the
// exit status still tells. The first error of a lost write is kept in *error.
void WriteText(int stream, std::string_view text, int* error = nullptr)
{
    int failed = 0;
    // Any other stream number writes nothing and leaves *error alone, which is how a negative
    // descriptor turns a stream off.
    if (stream == 1) {
        WriteToStandardOutput(text, &failed);
    } else if (stream == 2) {
        WriteToStandardError(text, &failed);
    }
    if (failed != 0 && error != nullptr && *error == 0) {
        *error = failed;
    }
}

int TerminalWidth()
{
    const int columns = StandardErrorColumns();
    // Standard error that reports no width, such as a file, gets lines cut for 80 columns.
    return columns > 0 ? columns : 80;
}

// A path as the log writes it, so that every find stays one line: "?" for each control byte,
// each hidden control character and each byte of an invalid UTF-8 sequence.
std::string OneLine(std::string_view text)
{
    std::string line;
    // The extra byte leaves room for the newline the caller appends.
    line.reserve(text.size() + 1);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0) {
            line.push_back('?');
            ++pos;
            continue;
        }
        // A hidden control of several bytes becomes a single "?", since pos then moves past the
        // whole sequence.
        if ((length == 1 && IsControlByte(text[pos])) || IsHiddenControl(text, pos, length)) {
            line.push_back('?');
        } else {
            line.append(text.substr(pos, length));
        }
        pos += length;
    }
    return line;
}

std::string Counted(long long count, std::string_view one, std::string_view many)
{
    // Only a count of exactly 1 takes the singular: "0 files", "1 file", "2 files".
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

} // namespace

// Refusals before the check return esNoRun without touching the log or the output stream. Once the
// check has run, the statuses are tested in a fixed order: unreadable root, stop, no manifest,
// unreadable manifests, finds, failed log, lost output. Moving a test changes which status wins
// when several apply.
int RunCheck(const TCheckRunOptions& Options, const std::atomic<bool>& Stop)
{
    if (Options.Destination.empty()) {
        WriteErrorLine("no check: no destination folder");
        return esNoRun;
    }
    // The log would be written over the copies the check is to prove.
    if (!Options.LogFile.empty() && IsLogInside(Options.LogFile, Options.Destination)) {
        const std::string reason = NoRunText(TNoRun::LogInsideDestination, Options.LogFile);
        // Keeps the reason from its first colon on and puts "no check" in front; the text must
        // hold a colon, or substr throws.
        WriteErrorLine("no check" + reason.substr(reason.find(':')));
        return esNoRun;
    }
    // The log's own stop note speaks of a backup; the check writes its own.
    static const std::atomic<bool> kNoStop{false};
    TRunLog log(kNoStop);
    // Only a log in use ends the check here. Other log errors let it go on and are looked at
    // through log.Failed() after the run.
    if (!Options.LogFile.empty() && log.Start(Options.LogFile) == TRunLog::TStart::InUse) {
        WriteErrorLine("another Quenby run is using " + Options.LogFile);
        return esNoRun;
    }
    const DateTime started = Now();
    WriteCheckHeader(log, Options.Destination, started);

    // Elapsed time and the redraw interval use the steady clock, which a change of the system time
    // cannot move; started is the wall clock time for the header and summary.
    const auto clockStarted = std::chrono::steady_clock::now();
    int outputError = 0;
    // Starting at the present moment lets the very first progress report be drawn.
    auto nextProgress = clockStarted;
    bool progressShown = false;
    const auto clearProgress = [&] {
        if (progressShown) {
            // Returns to the first column and erases to the end of the line, but only when a line
            // was drawn, so no stray control codes reach the stream.
            WriteText(Options.ProgressFd, "\r\x1b[K");
            progressShown = false;
        }
    };
    const auto elapsedSeconds = [&clockStarted] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - clockStarted)
            .count();
    };

    TBackupCheck check(
        [&](const std::string& line) {
            // The progress line goes first, or the find would be written behind it on a shared
            // terminal.
            clearProgress();
            WriteText(Options.OutputFd, OneLine(line) + "\n", &outputError);
            log.WriteParts({line}, true, false);
        },
        [&](const TCheckCounts& counts, const std::string& path) {
            if (Options.ProgressFd < 0) {
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            // With a drawing at 0 ms, a report at 40 ms is dropped and one at 120 ms is drawn,
            // which puts the next at 220 ms or later.
            if (now < nextProgress) {
                return;
            }
            nextProgress = now + kProgressInterval;
            WriteText(Options.ProgressFd,
                      "\r" +
                          CheckProgressLine(counts.Files, counts.Bytes, counts.Missing, counts.Differing,
                                            elapsedSeconds(), path, TerminalWidth()) +
                          "\x1b[K");
            progressShown = true;
        },
        &Stop);
    const TCheckCounts counts = check.Run(Options.Destination);
    clearProgress();
    // Noted before any of the returns below, so a stopped or failed check is recorded too.
    Monitoring().NoteCheck(counts);

    const DateTime completed = Now();
    // Read once, so that the end of the log and the exit status agree even if a stop arrives in
    // between.
    const bool stopped = Stop.load();
    const std::string summary = CheckSummaryText(counts, started, completed);
    WriteText(Options.OutputFd, summary, &outputError);
    WriteCheckEnd(log, stopped, completed, summary);

    // Said here whatever the outcome, while the status for it comes last, so that finds are not
    // hidden behind a log error.
    if (log.Failed()) {
        WriteErrorLine("cannot write the log file " + Options.LogFile + ": " + SysErrorMessage(log.Error()));
    }
    if (outputError != 0) {
        WriteErrorLine("cannot write the check's lines to standard output: " + SysErrorMessage(outputError));
    }
    // Tested before the stop: a root that could not be read gives esNoRun even when a stop came as
    // well.
    if (counts.RootUnreadable) {
        WriteErrorLine("no check: cannot read " + Options.Destination);
        return esNoRun;
    }
    if (stopped) {
        WriteWarningLine("the check was stopped before its end");
        return esStopped;
    }
    if (counts.Manifests == 0 && counts.BadManifests == 0) {
        // An empty folder where a disk is not mounted proves nothing.
        WriteErrorLine("no check: no manifest under " + Options.Destination + " (written by runs with --verify)");
        return esNoRun;
    }
    // With 2 of 10 files missing under /b the line reads "2 missing of 10 files in /b".
    const std::string of = " of " + Counted(counts.Files, "file", "files") + " in " + Options.Destination;
    const std::string in = " in " + Options.Destination;
    const auto say = [](long long count, const std::string& text) {
        // A count of zero writes nothing, so a check without finds adds no lines here.
        if (count > 0) {
            WriteErrorLine(text);
        }
    };
    say(counts.Missing, std::to_string(counts.Missing) + " missing" + of);
    say(counts.Differing, std::to_string(counts.Differing) + " differing" + of);
    say(counts.Unreadable, std::to_string(counts.Unreadable) + " unreadable" + of);
    say(counts.BadLines, Counted(counts.BadLines, "bad manifest line", "bad manifest lines") + in);
    say(counts.Unlisted, Counted(counts.Unlisted, "file", "files") + " listed in no manifest" + in);
    say(counts.Links, Counted(counts.Links, "link", "links") + " not followed, not checked" + in);
    if (counts.BadManifests > 0) {
        WriteErrorLine("the check could not read " + std::to_string(counts.BadManifests) + " manifest(s) or folder(s)");
        // Outranks the finds already written above: with part of the manifests unread, the counts
        // do not cover the whole folder.
        return esNoRun;
    }
    // One find of any kind is enough, including unlisted files and links that were not followed.
    if (counts.Missing + counts.Differing + counts.Unreadable + counts.BadLines + counts.Unlisted + counts.Links > 0) {
        return esWithErrors;
    }
    if (log.Failed()) {
        return esNoRun;
    }
    // The lines are the check's report: lost, the check did not end well.
    return outputError != 0 ? esWithErrors : esCompleted;
}

} // namespace quenby::app
