/*
 * Writes the facts of one run or check as a single JSON object. OutcomeRecordJson sets the order
 * of the keys and passes one TJsonWriter through the helpers, each of which adds its own keys to
 * the object that is open at that moment. A run and a check share the head, the destination, the
 * free bytes and the messages, and differ in what stands between. A value that is not known is
 * mostly written as null with its key kept, so readers find the same keys for each kind of
 * outcome.
 */
#include "outcome_record.h"

#include <algorithm>

#include "json_text.h"
#include "moment_text.h"
#include "version.h"

namespace quenby::app {

namespace {

// Takes milliseconds since 1970-01-01 UTC; callers that hold seconds must multiply first.
void Moment(TJsonWriter& json, long long milliseconds)
{
    char text[kMomentTextSize];
    json.String({text, FormatIsoUtc(milliseconds, text)});
}

// In the facts an empty string means that there is nothing to tell, which the record shows as null
// and not as an empty text.
void TextOrNull(TJsonWriter& json, const std::string& text)
{
    if (text.empty()) {
        json.Null();
    } else {
        json.String(text);
    }
}

// Why the copying ended early, where the destination failed as a whole; empty where it did not.
std::string DestinationEndedWord(TDestinationFault fault)
{
    switch (fault) {
    case TDestinationFault::Full:
        return "full";
    case TDestinationFault::ReadOnly:
        return "read_only";
    // Both are one word here, as in OutcomeWord, so the record's "outcome" and "destination_ended"
    // agree.
    case TDestinationFault::Gone:
    case TDestinationFault::Unreachable:
        return "unreachable";
    case TDestinationFault::None:
    case TDestinationFault::File:
        break;
    }
    // TextOrNull turns this into null. File belongs here because a fault of single files did not
    // end the copying.
    return {};
}

// Without a run the same keys are written from a default TRunOutcome. Only the keys up to
// EndObject are inside "counts"; those after it belong to the record itself.
void RunCounts(TJsonWriter& json, const TRunOutcome* run)
{
    const TRunOutcome none;
    const TRunOutcome& outcome = run != nullptr ? *run : none;
    json.Key("counts");
    json.BeginObject();
    json.Key("directories");
    json.Number(outcome.Directories);
    json.Key("files_copied");
    json.Number(outcome.FilesCopied);
    json.Key("files_skipped");
    json.Number(outcome.FilesSkipped);
    json.Key("file_errors");
    json.Number(outcome.FileErrors);
    json.Key("folder_errors");
    json.Number(outcome.DirErrors);
    json.Key("entries_left");
    json.Number(outcome.EntriesLeft);
    json.Key("size_mismatches");
    json.Number(outcome.SizeMismatches);
    json.Key("repaired");
    json.Number(outcome.Repaired);
    json.Key("silent_channels");
    json.Number(outcome.SilentChannels);
    json.EndObject();
    json.Key("bytes_copied");
    json.Number(outcome.BytesCopied);
    json.Key("flush_failed");
    json.Bool(outcome.FlushFailed);
    json.Key("log_failed");
    json.Bool(outcome.LogFailed);
    json.Key("internal_error");
    TextOrNull(json, outcome.InternalError);
    json.Key("destination_ended");
    TextOrNull(json, DestinationEndedWord(outcome.DestinationEnded));
    json.Key("recordings_left");
    json.Number(outcome.RecordingsLeft);
    json.Key("destination_waits");
    json.Number(outcome.Waits);
    json.Key("destination_moved");
    json.Bool(outcome.DestinationMoved);
}

void Problems(TJsonWriter& json, const TRunOutcome* run)
{
    json.Key("problems");
    json.BeginArray();
    // The list stops at the smallest of three numbers: the limit for shown lines, the run's own
    // count and the entries really held. With a count of 100 and 20 entries held, no index past 19
    // is read. The cast gives std::min one type to compare.
    const int shown =
        run == nullptr ? 0 : std::min({kProblemLinesShown, run->ProblemCount, static_cast<int>(run->Problems.size())});
    for (int i = 0; i < shown; ++i) {
        const TRunProblem& problem = run->Problems[static_cast<std::size_t>(i)];
        json.BeginObject();
        json.Key("kind");
        json.String(ProblemKindWord(problem.Kind));
        json.Key("path");
        json.String(problem.Path);
        json.Key("error");
        // Error 0 means that no system error belongs to the problem, so no message is looked up
        // for it.
        TextOrNull(json, problem.Error == 0 ? std::string() : SysErrorMessage(problem.Error));
        // Some fields of a problem change their meaning with its kind: EntriesLeft counts entries
        // for CannotCreate but recordings for the two destination kinds, and DestinationSize is
        // the free space for DestinationFull. A new kind that uses them needs a case with keys of
        // its own.
        switch (problem.Kind) {
        case TRunProblem::TKind::SizesDiffer:
            json.Key("source_size");
            json.Number(problem.SourceSize);
            json.Key("copy_size");
            json.Number(problem.DestinationSize);
            break;
        case TRunProblem::TKind::CannotCreate:
            json.Key("entries_left");
            json.Number(problem.EntriesLeft);
            break;
        case TRunProblem::TKind::DestinationFull:
            json.Key("free_bytes");
            // A negative size says that the free space is not known; 0 is a real figure and is
            // written.
            if (problem.DestinationSize < 0) {
                json.Null();
            } else {
                json.Number(problem.DestinationSize);
            }
            json.Key("recordings_left");
            json.Number(problem.EntriesLeft);
            break;
        case TRunProblem::TKind::DestinationGone:
            json.Key("recordings_left");
            json.Number(problem.EntriesLeft);
            break;
        case TRunProblem::TKind::ChannelSilent:
            json.Key("since_day");
            TextOrNull(json, problem.Since);
            break;
        // Other kinds have only the kind, path and error written above.
        default:
            break;
        }
        json.EndObject();
    }
    json.EndArray();
    json.Key("problems_total");
    // The full count, so a reader can see when the list above was cut short.
    json.Number(run == nullptr ? 0 : run->ProblemCount);
}

// Writes the same keys when the check read nothing, from default counts. The links that were met
// appear as "not_checked".
void CheckCounts(TJsonWriter& json, const TCheckCounts* check)
{
    const TCheckCounts none;
    const TCheckCounts& counts = check != nullptr ? *check : none;
    json.Key("counts");
    json.BeginObject();
    json.Key("files_checked");
    json.Number(counts.Files);
    json.Key("bytes_read");
    json.Number(counts.Bytes);
    json.Key("missing");
    json.Number(counts.Missing);
    json.Key("differing");
    json.Number(counts.Differing);
    json.Key("unreadable");
    json.Number(counts.Unreadable);
    json.Key("bad_lines");
    json.Number(counts.BadLines);
    json.Key("unlisted");
    json.Number(counts.Unlisted);
    json.Key("not_checked");
    json.Number(counts.Links);
    json.Key("manifests");
    json.Number(counts.Manifests);
    json.Key("unreadable_manifests");
    json.Number(counts.BadManifests);
    json.EndObject();
}

void Channels(TJsonWriter& json, const std::vector<TChannelFact>& channels)
{
    json.Key("channels");
    json.BeginArray();
    for (const TChannelFact& channel : channels) {
        json.BeginObject();
        json.Key("channel");
        json.String(channel.Channel);
        json.Key("walked");
        json.Bool(channel.Walked);
        json.Key("silent");
        json.Bool(channel.Silent);
        json.Key("newest");
        // Without a recording "newest" is null as a whole, so its inner keys can be read whenever
        // it is an object.
        if (!channel.Found) {
            json.Null();
        } else {
            json.BeginObject();
            json.Key("name");
            json.String(channel.Name);
            json.Key("day");
            json.String(channel.Day);
            json.Key("time");
            json.String(channel.Time);
            json.Key("moment");
            // The timestamp is in seconds and Moment wants milliseconds: 1700000000 is passed as
            // 1700000000000. Where it is absent, the day and time above still tell the recording's
            // local moment.
            if (channel.Timestamp) {
                Moment(json, *channel.Timestamp * 1000);
            } else {
                json.Null();
            }
            json.EndObject();
        }
        json.EndObject();
    }
    json.EndArray();
}

void Messages(TJsonWriter& json, const TOutcomeFacts& facts)
{
    json.Key("messages");
    json.BeginArray();
    for (const TProblemLine& line : facts.Messages) {
        json.BeginObject();
        json.Key("severity");
        // Whatever is neither an error nor a warning is written as a notice.
        json.String(line.Severity == TSeverity::Error     ? "error"
                    : line.Severity == TSeverity::Warning ? "warning"
                                                          : "notice");
        json.Key("text");
        json.String(line.Text);
        json.EndObject();
    }
    json.EndArray();
    json.Key("messages_total");
    // Counts the lines that facts.Messages no longer holds as well.
    json.Number(facts.MessageCount);
}

} // namespace

std::string OutcomeRecordJson(const TOutcomeFacts& facts, std::size_t* endedSlot)
{
    const bool check = facts.Kind == TOutcomeFacts::TKind::Check;
    TJsonWriter json;
    json.BeginObject();
    json.Key("program");
    json.String("Quenby");
    json.Key("version");
    json.String(QUENBY_VERSION);
    json.Key("kind");
    json.String(check ? "check" : "run");
    json.Key("started");
    Moment(json, facts.StartedMs);
    json.Key("ended");
    // With endedSlot the end is left for the caller to fill in at the returned place, and EndedMs
    // is not used.
    if (endedSlot != nullptr) {
        *endedSlot = json.StringSlot();
    } else {
        Moment(json, facts.EndedMs);
    }
    json.Key("exit_status");
    json.Number(facts.ExitStatus);
    json.Key("outcome");
    json.String(OutcomeWord(facts));
    json.Key("reason");
    TextOrNull(json, facts.Reason);
    if (!check) {
        json.Key("source");
        json.String(facts.Source);
    }
    json.Key("destination");
    json.String(facts.Destination);
    json.Key("log");
    TextOrNull(json, facts.LogFile);
    if (check) {
        // Turns the optional into a pointer, null when it is empty, which the helper answers with
        // default counts.
        CheckCounts(json, facts.Check ? &*facts.Check : nullptr);
    } else {
        json.Key("window");
        if (facts.Window) {
            json.BeginObject();
            json.Key("start_day");
            json.String(facts.Window->StartDate);
            json.Key("start_time");
            json.String(facts.Window->StartTime);
            json.Key("end_day");
            json.String(facts.Window->EndDate);
            json.Key("end_time");
            json.String(facts.Window->EndTime);
            json.EndObject();
        } else {
            json.Null();
        }
        json.Key("verify");
        json.Bool(facts.Verify);
        json.Key("repair");
        json.Bool(facts.Repair);
        json.Key("silent_days");
        // 0 means that silent channels were not asked for, which null says more clearly than a
        // number of days.
        if (facts.SilentDays > 0) {
            json.Number(facts.SilentDays);
        } else {
            json.Null();
        }
        const TRunOutcome* run = facts.Run ? &*facts.Run : nullptr;
        RunCounts(json, run);
        Problems(json, run);
    }
    json.Key("destination_free_bytes");
    if (facts.FreeBytes) {
        json.Number(*facts.FreeBytes);
    } else {
        json.Null();
    }
    // Written for a run alone, where a run without channels still gets an empty array.
    if (!check) {
        Channels(json, facts.Channels);
    }
    Messages(json, facts);
    json.EndObject();
    return json.Text();
}

} // namespace quenby::app
