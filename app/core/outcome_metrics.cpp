/*
 * Writes an outcome as gauges and reads an earlier file's gauges back, so that one file can hold
 * the figures of both a run and a check. OutcomeMetricsText fills a TMetricsText: RunSamples or
 * CheckSamples writes the half the facts are about, and the other half is repeated from
 * TPreviousMetrics. ParsePreviousMetrics makes that value beforehand, taking the old text line by
 * line through TParser. The family tables give names, help and order to both halves, and a run's
 * families come before a check's whichever of the two has just ended.
 */
#include "outcome_metrics.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "moment_text.h"
#include "utf8_text.h"

namespace quenby::app {

namespace {

// The views point at string literals, so a family can be copied or kept without regard to
// lifetime.
struct TFamily {
    std::string_view Name;
    std::string_view Help;
};

// These names are constants because the tables, FamilyNamed and the look-ups in the previous file
// must all use the same spelling.
constexpr std::string_view kRunStatus = "quenby_last_run_exit_status";
constexpr std::string_view kRunStart = "quenby_last_run_start_timestamp_seconds";
constexpr std::string_view kRunDuration = "quenby_last_run_duration_seconds";
constexpr std::string_view kRunSuccess = "quenby_last_success_timestamp_seconds";
constexpr std::string_view kCopied = "quenby_last_run_files_copied";
constexpr std::string_view kSkipped = "quenby_last_run_files_skipped";
constexpr std::string_view kFailed = "quenby_last_run_files_failed";
constexpr std::string_view kFolderErrors = "quenby_last_run_folder_errors";
constexpr std::string_view kBytes = "quenby_last_run_bytes_copied";
constexpr std::string_view kSilent = "quenby_last_run_silent_channels";
constexpr std::string_view kFree = "quenby_destination_free_bytes";
constexpr std::string_view kEndedFull = "quenby_last_run_destination_full";
constexpr std::string_view kEndedUnreachable = "quenby_last_run_destination_unreachable";
constexpr std::string_view kLeft = "quenby_last_run_recordings_left";
// The one family written with a label; its samples travel in TPreviousMetrics::Channels and not in
// Values, so it is handled apart throughout.
constexpr std::string_view kChannel = "quenby_channel_last_recording_timestamp_seconds";

constexpr std::string_view kCheckStatus = "quenby_last_check_exit_status";
constexpr std::string_view kCheckStart = "quenby_last_check_start_timestamp_seconds";
constexpr std::string_view kCheckDuration = "quenby_last_check_duration_seconds";
constexpr std::string_view kCheckSuccess = "quenby_last_check_success_timestamp_seconds";

// A run's families, then a check's, each in the order written.
constexpr TFamily kRunFamilies[] = {
    {kRunStatus, "Exit status of the last backup run: 0 completed, 1 completed with errors, 2 no run took place, "
                 "3 stopped."},
    {kRunStart, "Start of the last backup run, in seconds since 1970-01-01 UTC."},
    {kRunDuration, "Duration of the last backup run in seconds."},
    {kRunSuccess, "End of the last backup run that completed without errors, in seconds since 1970-01-01 UTC; 0 "
                  "when none has."},
    {kCopied, "Files the last backup run copied."},
    {kSkipped, "Files the last backup run found up to date."},
    {kFailed, "File errors of the last backup run: files not copied, not proven, or of another size."},
    {kFolderErrors, "Folders the last backup run could not make or read."},
    {kBytes, "Bytes the last backup run copied."},
    {kSilent, "Channels the last backup run found without a recording for longer than --silent-days."},
    {kFree, "Bytes free on the destination's file system at the end of the last backup run."},
    {kEndedFull, "1 when the last backup run ended its copying because the destination was full, else 0."},
    {kEndedUnreachable, "1 when the last backup run ended its copying because the destination went away or stopped "
                        "answering for longer than its wait, else 0."},
    {kLeft, "Recordings of the last backup run's window that it did not copy because its destination failed."},
    {kChannel, "Moment of each channel's newest recording in the last backup run's window, from its day folder and "
               "name (local time), in seconds since 1970-01-01 UTC; 0 when the window holds none."},
};
// The order matters beyond the look of the file: CheckSamples finds the entries after the first
// four by position. An entry added, removed or moved here needs the same change in its list of
// figures.
constexpr TFamily kCheckFamilies[] = {
    {kCheckStatus, "Exit status of the last check of the backup: 0 every listed file matches, 1 problems found, 2 no "
                   "check took place, 3 stopped."},
    {kCheckStart, "Start of the last check, in seconds since 1970-01-01 UTC."},
    {kCheckDuration, "Duration of the last check in seconds."},
    {kCheckSuccess, "End of the last check that found every listed file matching, in seconds since 1970-01-01 UTC; "
                    "0 when none has."},
    {"quenby_last_check_files_checked", "Checksum lines whose file the last check looked for."},
    {"quenby_last_check_bytes_read", "Bytes the last check read."},
    {"quenby_last_check_missing", "Listed files the last check did not find."},
    {"quenby_last_check_differing", "Files that read back different from their checksum lines."},
    {"quenby_last_check_unreadable", "Listed files that could not be read."},
    {"quenby_last_check_bad_lines", "Manifest lines that are no checksum line of a file of their folder."},
    {"quenby_last_check_unlisted", "Files of day folders that no checksum line lists."},
    {"quenby_last_check_not_checked", "Links met where the backup's folders and files are, not followed."},
};

// What FormatSeconds returns bounds the text within the buffer, so no terminating null is looked
// for.
std::string Seconds(long long milliseconds)
{
    char text[kMomentTextSize];
    return {text, FormatSeconds(milliseconds, text)};
}

// Collects the file's text by appending only, so a place handed out by SampleSlot stays right
// while more is written. Sample writes the family's header each time and so suits families of one
// sample; for channels, Family is called once and Labelled then once for each channel.
class TMetricsText {
public:
    void Family(const TFamily& family)
    {
        // Help is written without escaping, so a help text must hold no backslash or line feed.
        FText.append("# HELP ").append(family.Name).append(" ").append(family.Help).append("\n");
        FText.append("# TYPE ").append(family.Name).append(" gauge\n");
    }
    void Sample(const TFamily& family, const std::string& value)
    {
        Family(family);
        FText.append(family.Name).append(" ").append(value).append("\n");
    }
    // The sample's value is left out; its place is returned.
    std::size_t SampleSlot(const TFamily& family)
    {
        Family(family);
        FText.append(family.Name).append(" ");
        // The place lies between the blank and the line feed: inserting "12.5" there later
        // completes the line. It counts from the start of the whole text, and an insertion moves
        // all that follows it.
        const std::size_t slot = FText.size();
        FText.append("\n");
        return slot;
    }
    // Expects a label that LabelText has already made valid UTF-8 and only escapes it: the name
    // Yard "A" is written as Yard \"A\". TParser::Labels undoes exactly these three escapes, so a
    // name survives being written and read again.
    void Labelled(std::string_view name, std::string_view label, const std::string& value)
    {
        FText.append(name).append("{channel=\"");
        for (const char c : label) {
            if (c == '\\') {
                FText.append("\\\\");
            } else if (c == '"') {
                FText.append("\\\"");
            } else if (c == '\n') {
                FText.append("\\n");
            } else {
                FText.push_back(c);
            }
        }
        FText.append("\"} ").append(value).append("\n");
    }
    // Not const, so that OutcomeMetricsText can move the finished text out.
    std::string& Text() { return FText; }

private:
    std::string FText;
};

// A name that is in neither table gets the first run family, so a new name constant must have its
// table entry before it is used here.
const TFamily& FamilyNamed(std::string_view name)
{
    for (const TFamily& family : kRunFamilies) {
        if (family.Name == name) {
            return family;
        }
    }
    for (const TFamily& family : kCheckFamilies) {
        if (family.Name == name) {
            return family;
        }
    }
    return kRunFamilies[0];
}

// The previous file's value of a family without labels, written again.
void Carry(TMetricsText& text, const TFamily& family, const std::optional<TPreviousMetrics>& previous)
{
    if (!previous) {
        return;
    }
    // A family the previous file lacks is left out altogether, header included. The value goes out
    // as the text that was read, not through the double, so repeated carrying cannot change its
    // digits.
    if (const auto found = previous->Values.find(family.Name); found != previous->Values.end()) {
        text.Sample(family, found->second.Text);
    }
}

// The time of the last success outlives failures: if the previous file says 1700000000.5 and this
// outcome did not succeed, 1700000000.5 is written again. The 0 appears only when there is no
// earlier value to keep.
std::string SuccessValue(bool succeeded, long long endedMs, std::string_view family,
                         const std::optional<TPreviousMetrics>& previous)
{
    if (succeeded) {
        return Seconds(endedMs);
    }
    if (previous) {
        if (const auto found = previous->Values.find(family); found != previous->Values.end()) {
            return found->second.Text;
        }
    }
    return "0";
}

// Merges what this run saw with what the previous file knew. Each label gets one sample at most,
// this run's channels come first in their own order, and the carried ones follow.
void ChannelSamples(TMetricsText& text, const TOutcomeFacts& facts, const std::optional<TPreviousMetrics>& previous)
{
    std::map<std::string, TMetricValue, std::less<>> before;
    if (previous) {
        for (const auto& [label, value] : previous->Channels) {
            before.emplace(label, value);
        }
    }
    // A run that walked the whole source knows every channel; any other keeps what the previous
    // file knew of the channels it did not walk whole.
    const bool whole = facts.Run && facts.Run->Ran && !facts.Run->Cancelled && facts.Run->InternalError.empty();
    // The vector keeps the order of writing; the set only tells which labels already have a
    // sample.
    std::vector<std::pair<std::string, std::string>> samples;
    std::set<std::string, std::less<>> written;
    for (const TChannelFact& channel : facts.Channels) {
        std::string label = LabelText(channel.Channel);
        // Different folder names can give one label, as two names that differ only in an invalid
        // byte do, since both bytes become U+FFFD. A second sample for the label would make
        // ParsePreviousMetrics refuse the whole file next time.
        if (written.contains(label)) {
            continue;
        }
        std::optional<TMetricValue> value;
        // A recording that was seen counts even when the channel was not walked to its end; the
        // comparison below then decides whether it is the newest known.
        if (channel.Found && channel.Timestamp) {
            value = TMetricValue{static_cast<double>(*channel.Timestamp), std::to_string(*channel.Timestamp)};
        } else if (channel.Walked) {
            value = TMetricValue{0, "0"};
        }
        // An unfinished walk may have missed a newer recording, so the later moment wins: with
        // 1000 found now and 2000 in the previous file, 2000 is written; with 500 there, 1000 is.
        // If neither exists, the channel gets no sample, as 0 would claim that the window is
        // empty.
        if (!channel.Walked) {
            if (const auto found = before.find(label);
                found != before.end() && (!value || found->second.Value > value->Value)) {
                value = found->second;
            }
        }
        if (value) {
            // The set takes its copy before the label is moved away on the next line.
            written.insert(label);
            samples.emplace_back(std::move(label), value->Text);
        }
    }
    // After a whole walk this is skipped, so a channel that has gone from the source also leaves
    // the file. After a stopped or failed run it would be wrong to drop channels the run may not
    // have reached.
    if (!whole && previous) {
        for (const auto& [label, value] : previous->Channels) {
            // The insertion succeeds only for labels without a sample, so values chosen above are
            // not written twice.
            if (written.insert(label).second) {
                samples.emplace_back(label, value.Text);
            }
        }
    }
    // Without samples the header is left out too.
    if (samples.empty()) {
        return;
    }
    text.Family(FamilyNamed(kChannel));
    for (const auto& [label, value] : samples) {
        text.Labelled(kChannel, label, value);
    }
}

// For a check, which learns nothing about channels: the previous samples are repeated in file
// order under a single header. The labels were unescaped when read, and Labelled escapes them
// again.
void CarryChannels(TMetricsText& text, const std::optional<TPreviousMetrics>& previous)
{
    if (!previous || previous->Channels.empty()) {
        return;
    }
    text.Family(FamilyNamed(kChannel));
    for (const auto& [label, value] : previous->Channels) {
        text.Labelled(kChannel, label, value.Text);
    }
}

void RunSamples(TMetricsText& text, const TOutcomeFacts& facts, const std::optional<TPreviousMetrics>& previous,
                std::size_t* durationSlot)
{
    // When no run took place, the figures come from a default TRunOutcome, so the same gauges are
    // written either way.
    const TRunOutcome none;
    const TRunOutcome& run = facts.Run ? *facts.Run : none;
    text.Sample(FamilyNamed(kRunStatus), std::to_string(facts.ExitStatus));
    text.Sample(FamilyNamed(kRunStart), Seconds(facts.StartedMs));
    if (durationSlot != nullptr) {
        *durationSlot = text.SampleSlot(FamilyNamed(kRunDuration));
    } else {
        // With StartedMs 1000 and EndedMs 3500, the 2500 milliseconds between them are written in
        // seconds.
        text.Sample(FamilyNamed(kRunDuration), Seconds(facts.EndedMs - facts.StartedMs));
    }
    // Only esCompleted counts as a success; a run that completed with errors keeps the earlier
    // time.
    text.Sample(FamilyNamed(kRunSuccess),
                SuccessValue(facts.ExitStatus == esCompleted, facts.EndedMs, kRunSuccess, previous));
    text.Sample(FamilyNamed(kCopied), std::to_string(run.FilesCopied));
    text.Sample(FamilyNamed(kSkipped), std::to_string(run.FilesSkipped));
    text.Sample(FamilyNamed(kFailed), std::to_string(run.FileErrors));
    text.Sample(FamilyNamed(kFolderErrors), std::to_string(run.DirErrors));
    text.Sample(FamilyNamed(kBytes), std::to_string(run.BytesCopied));
    text.Sample(FamilyNamed(kSilent), std::to_string(run.SilentChannels));
    // Left out when unknown, since a 0 would read as a full file system.
    if (facts.FreeBytes) {
        text.Sample(FamilyNamed(kFree), std::to_string(*facts.FreeBytes));
    }
    // Both faults share one gauge, as they share one word in OutcomeWord. A destination that
    // turned read-only sets neither this gauge nor the one for full.
    const bool unreachable =
        run.DestinationEnded == TDestinationFault::Gone || run.DestinationEnded == TDestinationFault::Unreachable;
    text.Sample(FamilyNamed(kEndedFull), run.DestinationEnded == TDestinationFault::Full ? "1" : "0");
    text.Sample(FamilyNamed(kEndedUnreachable), unreachable ? "1" : "0");
    text.Sample(FamilyNamed(kLeft), std::to_string(run.RecordingsLeft));
    // Comes last, so the channel family keeps its place at the end of the run's half.
    ChannelSamples(text, facts, previous);
}

void CheckSamples(TMetricsText& text, const TOutcomeFacts& facts, const std::optional<TPreviousMetrics>& previous,
                  std::size_t* durationSlot)
{
    // Stands in when the check has no counts, so its gauges are written from default figures.
    const TCheckCounts none;
    const TCheckCounts& counts = facts.Check ? *facts.Check : none;
    text.Sample(FamilyNamed(kCheckStatus), std::to_string(facts.ExitStatus));
    text.Sample(FamilyNamed(kCheckStart), Seconds(facts.StartedMs));
    if (durationSlot != nullptr) {
        *durationSlot = text.SampleSlot(FamilyNamed(kCheckDuration));
    } else {
        text.Sample(FamilyNamed(kCheckDuration), Seconds(facts.EndedMs - facts.StartedMs));
    }
    text.Sample(FamilyNamed(kCheckSuccess),
                SuccessValue(facts.ExitStatus == esCompleted, facts.EndedMs, kCheckSuccess, previous));
    // Must stay in the order of kCheckFamilies from its fifth entry on: Missing, at index 2, goes
    // with entry 6, quenby_last_check_missing. Links is the figure behind
    // quenby_last_check_not_checked.
    const long long figures[] = {counts.Files,      counts.Bytes,    counts.Missing,  counts.Differing,
                                 counts.Unreadable, counts.BadLines, counts.Unlisted, counts.Links};
    // The eight figures take entries 4 to 11, which is the end of the table.
    for (std::size_t i = 0; i < std::size(figures); ++i) {
        text.Sample(kCheckFamilies[4 + i], std::to_string(figures[i]));
    }
}

// The parser of what TMetricsText writes, and of what a text-file collector would read alike.
class TParser {
public:
    // Keeps only a view, so the line must outlive the parser. Name, Labels and Value are called in
    // that order, each starting where the one before stopped; after a false the position is of no
    // use and the line is given up.
    explicit TParser(std::string_view line) : FLine(line) {}

    bool Name(std::string& name)
    {
        const std::size_t start = FPos;
        // A digit is accepted only after the first character: "a1" is read whole, while "1a" gives
        // an empty name and so false.
        while (FPos < FLine.size() && (IsNameChar(FLine[FPos]) || (FPos > start && IsDigit(FLine[FPos])))) {
            ++FPos;
        }
        name.assign(FLine.substr(start, FPos - start));
        return !name.empty();
    }

    // {name="value",...}: the channel label's value, unescaped, when there is one.
    bool Labels(std::optional<std::string>& channel)
    {
        // A sample without labels is in order; the channel is then left unset, which is how the
        // caller tells the two sorts apart.
        if (FPos >= FLine.size() || FLine[FPos] != '{') {
            return true;
        }
        ++FPos;
        while (FPos < FLine.size() && FLine[FPos] != '}') {
            std::string label;
            if (!Name(label) || !Take('=') || !Take('"')) {
                return false;
            }
            std::string value;
            while (true) {
                if (FPos >= FLine.size()) {
                    return false;
                }
                const char c = FLine[FPos++];
                if (c == '"') {
                    break;
                }
                if (c != '\\') {
                    value.push_back(c);
                    continue;
                }
                // A backslash at the end of the line has nothing to escape, so the line is
                // refused.
                if (FPos >= FLine.size()) {
                    return false;
                }
                const char escaped = FLine[FPos++];
                if (escaped == 'n') {
                    value.push_back('\n');
                } else if (escaped == '\\' || escaped == '"') {
                    value.push_back(escaped);
                } else {
                    return false;
                }
            }
            // Other labels must be well formed too, but their values are not kept.
            if (label == "channel") {
                channel = std::move(value);
            }
            // A comma before the closing brace is accepted as well.
            if (FPos < FLine.size() && FLine[FPos] == ',') {
                ++FPos;
            }
        }
        // The loop also ends at the end of the line, and there this fails, which refuses an
        // unclosed label set.
        return Take('}');
    }

    // The value, and a timestamp after it that is let go; nothing else on the line.
    bool Value(TMetricValue& value)
    {
        if (!Blanks()) {
            return false;
        }
        const std::size_t start = FPos;
        while (FPos < FLine.size() && FLine[FPos] != ' ' && FLine[FPos] != '\t') {
            ++FPos;
        }
        std::string_view text = FLine.substr(start, FPos - start);
        // The text is kept before the plus sign is taken off, so "+5" is written again as "+5".
        // The sign has to go for the conversion because std::from_chars does not accept a leading
        // plus.
        value.Text.assign(text);
        if (text.starts_with('+')) {
            text.remove_prefix(1);
        }
        // The conversion does not depend on the locale, and it must use up the whole word, so
        // "12x" is refused.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value.Value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            return false;
        }
        // Blanks at the end of the line are passed over here although the call returns false, so
        // the last test still accepts them.
        if (Blanks()) {
            long long timestamp = 0;
            const std::string_view rest = FLine.substr(FPos);
            const auto [last, failed] = std::from_chars(rest.data(), rest.data() + rest.size(), timestamp);
            if (failed != std::errc() || last != rest.data() + rest.size()) {
                return false;
            }
            FPos = FLine.size();
        }
        return FPos == FLine.size();
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
    bool Take(char c)
    {
        if (FPos < FLine.size() && FLine[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    // True only when at least one blank was passed and something follows it. The position moves
    // past the blanks even when the result is false, which Value relies on.
    bool Blanks()
    {
        const std::size_t start = FPos;
        while (FPos < FLine.size() && (FLine[FPos] == ' ' || FLine[FPos] == '\t')) {
            ++FPos;
        }
        return FPos > start && FPos < FLine.size();
    }

    std::string_view FLine;
    std::size_t FPos = 0;
};

} // namespace

// A length of 0 marks a byte that starts no valid sequence; it is replaced alone and the search
// goes on at the next byte, so "a", FF, "b" becomes "a", U+FFFD, "b". Valid text comes back
// unchanged, replacements included, so ParsePreviousMetrics can use this function as its test for
// valid UTF-8.
std::string LabelText(std::string_view name)
{
    std::string label;
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t length = Utf8SequenceLength(name, pos);
        if (length == 0) {
            label.append("\xEF\xBF\xBD");
            ++pos;
        } else {
            label.append(name.substr(pos, length));
            pos += length;
        }
    }
    return label;
}

// All or nothing: one line that cannot be read discards the values of all the others. An empty
// text is no error and gives metrics without values.
std::optional<TPreviousMetrics> ParsePreviousMetrics(std::string_view text)
{
    // A last line without its line end is a cut file, which the collector refuses too.
    if (!text.empty() && text.back() != '\n') {
        return std::nullopt;
    }
    TPreviousMetrics metrics;
    std::set<std::string, std::less<>> channels;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // The line is taken off before it is looked at, so each continue below moves on; the view
        // of the line still points into the caller's text.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // What the exporter refuses is no file of ours either.
        if (LabelText(line) != line) {
            return std::nullopt;
        }
        TParser parser(line);
        std::string name;
        std::optional<std::string> channel;
        TMetricValue value;
        // The calls depend on this order, and the first that fails skips the rest.
        if (!parser.Name(name) || !parser.Labels(channel) || !parser.Value(value)) {
            return std::nullopt;
        }
        // A sample twice is refused by the collector too.
        if (name == kChannel && channel) {
            // The set copies the label before the next statement moves it into the metrics.
            if (!channels.insert(*channel).second) {
                return std::nullopt;
            }
            metrics.Channels.emplace_back(std::move(*channel), std::move(value));
        } else if (!channel && !metrics.Values.emplace(std::move(name), std::move(value)).second) {
            return std::nullopt;
        }
    }
    return metrics;
}

std::string OutcomeMetricsText(const TOutcomeFacts& facts, const std::optional<TPreviousMetrics>& previous,
                               std::size_t* durationSlot)
{
    TMetricsText text;
    // Of its own half, a run takes from the previous file only the time of the last success and
    // channel moments, and a check only its success time; everything else there is written anew.
    if (facts.Kind == TOutcomeFacts::TKind::Run) {
        RunSamples(text, facts, previous, durationSlot);
        for (const TFamily& family : kCheckFamilies) {
            Carry(text, family, previous);
        }
    } else {
        for (const TFamily& family : kRunFamilies) {
            // Channel samples are not in Values, so Carry would not find them; CarryChannels
            // repeats them after the other run families.
            if (family.Name != kChannel) {
                Carry(text, family, previous);
            }
        }
        CarryChannels(text, previous);
        CheckSamples(text, facts, previous, durationSlot);
    }
    // Text returns a reference to a member, so without the move the whole text would be copied.
    return std::move(text.Text());
}

} // namespace quenby::app
