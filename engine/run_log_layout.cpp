/*
 * Lays out the opening and closing lines of run logs and check logs and hands them to TRunLog in
 * order. Paths and option texts go through WriteParts, which turns control bytes into "?", while
 * labels, figures and finished texts go through Write, where a line feed becomes a line end.
 * Headers ask for no flush, so their last lines can wait in the log's buffer; the last line of
 * each ending flushes whatever is still waiting.
 */
#include "run_log_layout.h"

#include <algorithm>

#include "format_date_time.h"
#include "str_to_int.h"

namespace quenby {

namespace {

constexpr std::string_view kRule = "-----------------------------------------------------------";

std::string Moment(DateTime moment)
{
    // The format ends in a blank, which stays at the end of the lines built from it.
    return FormatDateTime("mm/dd/yy hh:nn:ss ", moment);
}

// An empty line, the rule and an empty line: between the header, the body and the summary.
void WriteRule(TRunLog& Log)
{
    Log.Write("", false, false);
    Log.Write(kRule, false, false);
    Log.Write("", false, false);
}

} // namespace

// With an empty buffer and no stop asked for, the tenth of these twelve lines (the first empty one
// of the rule) fills a batch and goes to the file; the last two wait for later lines.
void WriteRunHeader(TRunLog& Log, const TRunOptions& Options, DateTime Started)
{
    Log.WriteParts({"Source:      ", Options.SourcePath}, false, false);
    Log.WriteParts({"Destination: ", Options.DestinationPath}, false, false);
    Log.WriteParts({"Start Date:  ", Options.Window.StartDate}, false, false);
    Log.WriteParts({"Start Time:  ", Options.Window.StartTime}, false, false);
    Log.WriteParts({"End Date:    ", Options.Window.EndDate}, false, false);
    Log.WriteParts({"End Time:    ", Options.Window.EndTime}, false, false);
    Log.WriteParts({"Log File:    ", Options.LogFile}, false, false);
    Log.Write("", false, false);
    Log.WriteParts({"Started:     ", Moment(Started)}, false, false);
    WriteRule(Log);
}

// A stop has to be settled before this call: with an unlogged one still open, the log would put
// its cancel note right after the first line written here.
void WriteRunSummary(TRunLog& Log, const TRunSummary& Summary)
{
    WriteRule(Log);
    // The labels are as wide as "Completed:" and its blanks.
    std::string word = Summary.Word;
    // "Completed:" has 10 characters and gets 5 blanks, so its moment starts in the same column as
    // the figures below. A longer word keeps at least one blank: 20 characters become 21.
    word.resize(std::max<std::size_t>(word.size() + 1, 15), ' ');
    // The leading line feed gives an empty line in the file, yet the whole text counts as one line
    // of the log's batch.
    Log.Write("\n" + word + Moment(Summary.Completed), false, false);
    Log.Write("Directories:   " + IntToStr(Summary.Directories), false, false);
    Log.Write("Files Copied:  " + IntToStr(Summary.FilesCopied), false, false);
    Log.Write("Files Skipped: " + IntToStr(Summary.FilesSkipped), false, false);
    Log.Write("Dir. Errors:   " + IntToStr(Summary.DirErrors), false, false);
    Log.Write("File Errors:   " + IntToStr(Summary.FileErrors), false, false);
    if (Summary.Waits > 0) {
        Log.Write("Waits:         " + IntToStr(Summary.Waits), false, false);
    }
    Log.Write("Elapsed time:  " + FormatDateTime("hh:mm:ss", Summary.Completed - Summary.Started), false, true);
}

void WriteCheckHeader(TRunLog& Log, std::string_view Destination, DateTime Started)
{
    Log.WriteParts({"Check:       ", Destination}, false, false);
    Log.Write("", false, false);
    Log.Write("Started:     " + Moment(Started), false, false);
    WriteRule(Log);
}

std::string CheckSummaryText(const TCheckCounts& Counts, DateTime Started, DateTime Completed)
{
    std::string text;
    text.append("Files Checked: ").append(std::to_string(Counts.Files)).append("\n");
    text.append("Bytes Read:    ").append(std::to_string(Counts.Bytes)).append("\n");
    text.append("Missing:       ").append(std::to_string(Counts.Missing)).append("\n");
    text.append("Differing:     ").append(std::to_string(Counts.Differing)).append("\n");
    text.append("Unreadable:    ").append(std::to_string(Counts.Unreadable)).append("\n");
    text.append("Bad lines:     ").append(std::to_string(Counts.BadLines)).append("\n");
    text.append("Unlisted:      ").append(std::to_string(Counts.Unlisted)).append("\n");
    text.append("Not checked:   ").append(std::to_string(Counts.Links)).append("\n");
    text.append("Elapsed time:  ").append(FormatDateTime("hh:mm:ss", Completed - Started)).append("\n");
    return text;
}

void WriteCheckEnd(TRunLog& Log, bool Stopped, DateTime Completed, std::string_view SummaryText)
{
    WriteRule(Log);
    if (Stopped) {
        Log.Write("***Check stopped***", false, false);
    }
    Log.Write("Completed:     " + Moment(Completed), false, false);
    // Write ends the text with a line end of its own, so keeping the last line feed would leave an
    // empty line at the end of the log. The line feeds inside stay and separate the figures, which
    // together count as one line of the batch.
    if (SummaryText.ends_with('\n')) {
        SummaryText.remove_suffix(1);
    }
    Log.Write(SummaryText, false, true);
}

} // namespace quenby
