// The texts a run's end leaves for monitoring, made from facts given here: the record's JSON
// whatever the bytes of the names in it, and the metrics' text with what it keeps of the file it
// replaces.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "json_text.h"
#include "json_value.h"
#include "moment_text.h"
#include "outcome_metrics.h"
#include "outcome_record.h"

namespace quenby::app {
namespace {

using test::JsonValue;
using test::ParseJson;

// Feeds hand-made facts to the code that writes the JSON record and the metrics text, then reads
// the results back and compares values. Parsed turns a record into a JsonValue, and Samples turns
// a metrics text into a map by name. RunFacts supplies the same finished run to several tests,
// which then change its status or add channels. The later metrics tests chain their calls: one
// text goes through ParsePreviousMetrics into the next OutcomeMetricsText, as when a file is
// replaced. No files are touched, so the tests need no set-up or order among themselves.
JsonValue Parsed(const std::string& text)
{
    std::string error;
    const std::optional<JsonValue> value = ParseJson(text, &error);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failed
    // parse the caller goes on with a default JsonValue, so further failures may follow from this
    // one.
    EXPECT_TRUE(value) << error << "\n" << text;
    return value.value_or(JsonValue{});
}

// Checks both directions: the exact text written, then what a parser makes of it. Text and Decoded
// differ just where the name holds bytes that are not valid UTF-8, since those cannot be
// recovered.
TEST(OutcomeTextsTest, JsonStringsAreValidWhateverTheBytesOfTheName)
{
    struct Case {
        std::string Text;
        std::string Json;    // as written
        std::string Decoded; // as a reader gets it back
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"CH1", "\"CH1\"", "CH1"},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\"", "a\"b\\c/d"},
        {"line\nfeed\r\ttab", "\"line\\nfeed\\r\\ttab\"", "line\nfeed\r\ttab"},
        {std::string("nul\0x\x01\x1F\x7F", 8), "\"nul\\u0000x\\u0001\\u001f\\u007f\"",
         std::string("nul\0x\x01\x1F\x7F", 8)},
        {"Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xA7",
         "\"Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xA7\"",
         "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xA7"},
        // Each byte that is not part of valid UTF-8 is one replacement character.
        {"caf\xE9", "\"caf\\ufffd\"", "caf" + fffd},
        {"cut\xE6\x9D", "\"cut\\ufffd\\ufffd\"", "cut" + fffd + fffd},
        {"surrogate\xED\xA0\x80", "\"surrogate\\ufffd\\ufffd\\ufffd\"", "surrogate" + fffd + fffd + fffd},
        {"overlong\xC0\xAF", "\"overlong\\ufffd\\ufffd\"", "overlong" + fffd + fffd},
        {"\xFF", "\"\\ufffd\"", fffd},
        // Line and paragraph separators end a line for older JavaScript readers.
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "\"a\\u2028b\\u2029\"",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Json);
        // Starts empty for each case because AppendJsonString adds to what the string already
        // holds.
        std::string json;
        AppendJsonString(json, c.Text);
        EXPECT_EQ(json, c.Json);
        EXPECT_EQ(Parsed(json).Str(), c.Decoded);
    }
}

// Builds a run that ended with errors after 4.877 seconds. The numbers differ on purpose of place:
// 40 file errors, 40 listed problems and a problem count of 45, so a test can tell which of them a
// written figure came from. Channels are left empty for the tests to add.
TOutcomeFacts RunFacts()
{
    TOutcomeFacts facts;
    facts.StartedMs = 1'798'768'800'123; // 2027-01-01T02:00:00.123Z
    facts.EndedMs = 1'798'768'805'000;
    facts.Source = "/srv/rec";
    facts.Destination = "/mnt/backup";
    facts.ExitStatus = esWithErrors;
    facts.Window = TRunWindowTexts{"20261222", "20270101", "000000", "235959"};
    TRunOutcome run;
    run.Ran = true;
    run.FilesCopied = 7;
    run.FileErrors = 40;
    // More than 32 bits can hold (4,294,967,295 at most), so a narrowed counter anywhere on the
    // way to the text would show.
    run.BytesCopied = 5'000'000'000;
    // The index in each path lets a test check the order: entry 29 of the record must be 29.wav.
    for (int i = 0; i < 40; ++i) {
        run.Problems.push_back(
            {TRunProblem::TKind::CopyFailed, "/srv/rec/CH1/20270101/" + std::to_string(i) + ".wav", 2});
    }
    run.ProblemCount = 45;
    facts.Run = run;
    return facts;
}

TEST(OutcomeTextsTest, TheRecordHoldsAsManyProblemsAsStandardErrorShows)
{
    TOutcomeFacts facts = RunFacts();
    // The name needs escaping for its quotes and line break, and its last byte is invalid UTF-8.
    // The moment is in seconds, unlike StartedMs: 1,798,799,400 is 30,600 seconds after 02:00:00,
    // which gives the 10:30:00 expected below.
    facts.Channels.push_back({"CH\"1\"\n\xE9", true, false, true, "103000_x.wav", "20270101", "103000", 1'798'799'400});
    // Without a newest recording the record must hold null for it, not an empty object or a zero
    // moment.
    facts.Channels.push_back({"CH2", true, true, false, "", "", "", std::nullopt});
    const JsonValue record = Parsed(OutcomeRecordJson(facts));
    EXPECT_EQ(record["kind"].Str(), "run");
    EXPECT_EQ(record["started"].Str(), "2027-01-01T02:00:00.123Z");
    EXPECT_EQ(record["ended"].Str(), "2027-01-01T02:00:05.000Z");
    EXPECT_EQ(record["exit_status"].Int(), 1);
    EXPECT_EQ(record["outcome"].Str(), "completed_with_errors");
    EXPECT_TRUE(record["reason"].IsNull());
    EXPECT_EQ(record["window"]["start_day"].Str(), "20261222");
    EXPECT_EQ(record["bytes_copied"].Int(), 5'000'000'000);
    EXPECT_EQ(record["counts"]["file_errors"].Int(), 40);
    // Stops the test on a wrong size, since the next lines index into the list.
    ASSERT_EQ(record["problems"].Size(), static_cast<std::size_t>(kProblemLinesShown));
    EXPECT_EQ(record["problems"][29]["path"].Str(), "/srv/rec/CH1/20270101/29.wav");
    EXPECT_EQ(record["problems"][0]["kind"].Str(), "copy_failed");
    EXPECT_FALSE(record["problems"][0]["error"].IsNull());
    // The total comes from ProblemCount, so the reader learns of 45 problems although the list is
    // cut shorter.
    EXPECT_EQ(record["problems_total"].Int(), 45);
    EXPECT_TRUE(record["destination_free_bytes"].IsNull());
    ASSERT_EQ(record["channels"].Size(), 2U);
    EXPECT_EQ(record["channels"][0]["channel"].Str(), "CH\"1\"\n\xEF\xBF\xBD");
    EXPECT_EQ(record["channels"][0]["newest"]["moment"].Str(), "2027-01-01T10:30:00.000Z");
    EXPECT_TRUE(record["channels"][1]["newest"].IsNull());
    EXPECT_TRUE(record["channels"][1]["silent"].Bool);

    // Made before the end is known, the record takes its end's moment between two parts.
    std::size_t slot = 0;
    std::string text = OutcomeRecordJson(facts, &slot);
    char moment[kMomentTextSize];
    // FormatIsoUtc fills the buffer and returns the length. Arguments are evaluated before insert
    // runs, so the buffer is ready although it is named first. The result must equal the record
    // made in one go, which proves that slot points at the exact place.
    text.insert(slot, moment, FormatIsoUtc(facts.EndedMs, moment));
    EXPECT_EQ(text, OutcomeRecordJson(facts));
}

// A check shares the exit status numbers with a run but has its own word for each: status 1 is
// problems_found here and completed_with_errors for a run.
TEST(OutcomeTextsTest, TheCheckHasItsOwnWordsAndCounts)
{
    TOutcomeFacts facts;
    facts.Kind = TOutcomeFacts::TKind::Check;
    facts.Destination = "/mnt/backup";
    // Indexed by exit status, so the order of the words matters.
    const char* const words[] = {"all_match", "problems_found", "no_check", "stopped"};
    for (int status = 0; status < 4; ++status) {
        facts.ExitStatus = status;
        facts.Check = TCheckCounts{};
        // Takes the status as its count, so the expected value changes with each turn and a fixed
        // one would fail.
        facts.Check->Missing = status;
        const JsonValue record = Parsed(OutcomeRecordJson(facts));
        EXPECT_EQ(record["kind"].Str(), "check");
        EXPECT_EQ(record["outcome"].Str(), words[status]);
        EXPECT_EQ(record["counts"]["missing"].Int(), status);
        // The keys must be absent altogether; a null value under them would not do.
        EXPECT_FALSE(record.Has("source"));
        EXPECT_FALSE(record.Has("channels"));
    }
}

// The samples of a metrics text by name, with the channel label's value unescaped.
std::map<std::string, double> Samples(const std::string& text)
{
    std::map<std::string, double> samples;
    const std::optional<TPreviousMetrics> parsed = ParsePreviousMetrics(text);
    EXPECT_TRUE(parsed) << text;
    // A text that cannot be parsed gives an empty map. A caller's at() then throws, which ends
    // that test as failed.
    if (parsed) {
        for (const auto& [name, value] : parsed->Values) {
            samples[name] = value.Value;
        }
        // The prefix lets channels and plain metrics share one map: channel CH1 is found as
        // channel:CH1.
        for (const auto& [channel, value] : parsed->Channels) {
            samples["channel:" + channel] = value.Value;
        }
    }
    return samples;
}

// Looks at the raw text for the escaping and at the parsed text for the values. In a label the
// backslash, quote and line break are escaped, but a tab stays as it is, unlike in JSON.
TEST(OutcomeTextsTest, MetricsLabelsAreEscapedAndANameOfInvalidUtf8ReadsAsOneChannel)
{
    TOutcomeFacts facts = RunFacts();
    facts.Channels.push_back({"back\\slash \"quoted\"\nline\ttab", true, false, true, "", "", "", 1'000});
    facts.Channels.push_back({"caf\xE9", true, false, true, "", "", "", 2'000});
    facts.Channels.push_back({"caf\xEA", true, false, true, "", "", "", 3'000}); // reads the same as the one before
    const std::string text = OutcomeMetricsText(facts, std::nullopt);
    EXPECT_NE(text.find("{channel=\"back\\\\slash \\\"quoted\\\"\\nline\ttab\"} 1000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("{channel=\"caf\xEF\xBF\xBD\"} 2000\n"), std::string::npos) << text;
    // Both names become caf and U+FFFD, so a second sample would repeat the first one's label.
    // ParsePreviousMetrics refuses such a repeat, and the file would be lost to the next run. The
    // first channel's 2000 stays.
    EXPECT_EQ(text.find("} 3000"), std::string::npos) << text;
    const std::map<std::string, double> samples = Samples(text);
    EXPECT_EQ(samples.at("channel:back\\slash \"quoted\"\nline\ttab"), 1000);
    EXPECT_EQ(samples.at("quenby_last_run_exit_status"), 1);
    // Milliseconds become seconds with their fraction. The comparison is exact, so the text must
    // carry all 13 digits; a default six-digit format would fail.
    EXPECT_EQ(samples.at("quenby_last_run_start_timestamp_seconds"), 1'798'768'800.123);
    EXPECT_EQ(samples.at("quenby_last_run_duration_seconds"), 4.877);
    EXPECT_EQ(samples.at("quenby_last_run_bytes_copied"), 5'000'000'000);
    // The count of file errors, 40, not the problem count of 45.
    EXPECT_EQ(samples.at("quenby_last_run_files_failed"), 40);
    for (const std::string_view line :
         {"# HELP quenby_last_run_exit_status ", "# TYPE quenby_last_run_exit_status gauge\n",
          "# TYPE quenby_channel_last_recording_timestamp_seconds gauge\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

// One bad line makes the whole text unreadable: the result is empty, never a partial set of
// values.
TEST(OutcomeTextsTest, ADamagedPreviousFileIsNotRead)
{
    // A missing final line break counts as damage because a cut number still looks valid: 17000000
    // could be the start of a longer timestamp. A repeated metric or channel is refused too, as
    // nothing tells which value holds.
    const std::string damaged[] = {
        "quenby_last_success_timestamp_seconds\n",
        "quenby_last_success_timestamp_seconds one\n",
        "quenby_last_success_timestamp_seconds 1 2 3\n",
        "quenby_last_success_timestamp_seconds 17000000",                        // cut at the end
        "quenby_channel_last_recording_timestamp_seconds{channel=\"a\\q\"} 1\n", // no such escape
        "quenby_channel_last_recording_timestamp_seconds{channel=\"a} 1\n",
        "quenby_channel_last_recording_timestamp_seconds{channel=\"caf\xE9\"} 1\n",
        "1quenby 1\n",
        "quenby_last_run_exit_status 0\nquenby_last_run_exit_status 1\n",
        "quenby_channel_last_recording_timestamp_seconds{channel=\"a\"} 1\n"
        "quenby_channel_last_recording_timestamp_seconds{channel=\"a\"} 2\n",
        std::string(4, '\0') + "\n",
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParsePreviousMetrics(text));
    }
    // Comments, empty lines, a timestamp after a value, another program's families.
    const std::optional<TPreviousMetrics> read = ParsePreviousMetrics(
        "# anything\n\nquenby_last_success_timestamp_seconds 1700000000.5 1700000000000\nother_metric{a=\"b\"} +Inf\n");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Values.at("quenby_last_success_timestamp_seconds").Value, 1'700'000'000.5);
    // Text keeps the value's digits as written, without the timestamp that followed it.
    EXPECT_EQ(read->Values.at("quenby_last_success_timestamp_seconds").Text, "1700000000.5");
}

// A completed run sets the last success to its own end, 1,798,768,805,000 ms as seconds. Other
// statuses carry the previous value over. With no previous value, or an unreadable file, the
// metric is still written, as 0.
TEST(OutcomeTextsTest, TheLastSuccessStaysWhenARunDoesNotSucceed)
{
    const std::string before = "quenby_last_success_timestamp_seconds 1700000000.5\n"
                               "quenby_last_check_success_timestamp_seconds 1600000000\n";
    struct Case {
        int Status;
        std::string Previous;
        double Success;
    };
    const Case cases[] = {
        {esCompleted, before, 1'798'768'805},
        {esWithErrors, before, 1'700'000'000.5},
        {esNoRun, before, 1'700'000'000.5},
        {esStopped, before, 1'700'000'000.5},
        {esWithErrors, "", 0},
        {esWithErrors, "quenby_last_success_timestamp_seconds half\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Status) + " after " + c.Previous);
        TOutcomeFacts facts = RunFacts();
        facts.ExitStatus = c.Status;
        const std::map<std::string, double> samples =
            Samples(OutcomeMetricsText(facts, ParsePreviousMetrics(c.Previous)));
        EXPECT_EQ(samples.at("quenby_last_success_timestamp_seconds"), c.Success);
        EXPECT_EQ(samples.at("quenby_last_run_exit_status"), c.Status);
    }
}

// Passes one text from run to check to run again. Each writer replaces its own metrics and must
// carry over the other's, or the two would erase each other's figures.
TEST(OutcomeTextsTest, ARunAndACheckShareOneFile)
{
    TOutcomeFacts run = RunFacts();
    run.ExitStatus = esCompleted;
    run.Channels.push_back({"CH1", true, false, true, "", "", "", 1'000});
    TOutcomeFacts check;
    check.Kind = TOutcomeFacts::TKind::Check;
    check.StartedMs = 1'798'800'000'000;
    check.EndedMs = 1'798'800'060'000;
    check.ExitStatus = esWithErrors;
    check.Check = TCheckCounts{};
    check.Check->Missing = 2;

    const std::string afterRun = OutcomeMetricsText(run, std::nullopt);
    // The check's facts name no channels, so CH1 and the run's figures in this text can come from
    // the previous one alone.
    const std::string afterCheck = OutcomeMetricsText(check, ParsePreviousMetrics(afterRun));
    const std::map<std::string, double> both = Samples(afterCheck);
    EXPECT_EQ(both.at("quenby_last_run_exit_status"), 0);
    EXPECT_EQ(both.at("quenby_last_success_timestamp_seconds"), 1'798'768'805);
    EXPECT_EQ(both.at("channel:CH1"), 1000);
    EXPECT_EQ(both.at("quenby_last_check_exit_status"), 1);
    EXPECT_EQ(both.at("quenby_last_check_missing"), 2);
    EXPECT_EQ(both.at("quenby_last_check_duration_seconds"), 60);
    // The check found problems and no earlier success is known, hence 0.
    EXPECT_EQ(both.at("quenby_last_check_success_timestamp_seconds"), 0);

    run.ExitStatus = esWithErrors;
    const std::map<std::string, double> again = Samples(OutcomeMetricsText(run, ParsePreviousMetrics(afterCheck)));
    EXPECT_EQ(again.at("quenby_last_check_missing"), 2);
    EXPECT_EQ(again.at("quenby_last_run_exit_status"), 1);
    // Every family once: a second HELP line of one family is an error for the collector.
    const std::string text = OutcomeMetricsText(run, ParsePreviousMetrics(afterCheck));
    for (std::size_t at = text.find("# HELP "); at != std::string::npos; at = text.find("# HELP ", at + 1)) {
        // Cuts out the marker and the metric's name: the 7 skips "# HELP " so that the search
        // finds the space after the name. The space added below keeps a name from matching a
        // longer one that begins with it. First and last match at the same place mean one
        // occurrence.
        const std::string line = text.substr(at, text.find(' ', at + 7) - at);
        EXPECT_EQ(text.find(line + " "), text.rfind(line + " ")) << line;
    }
}

// Covers how a channel's old and new moments are merged. A partial walk keeps the later of the
// two: B has 700 before and 500 now and stays 700, D has 100 before and 500 now and becomes 500.
TEST(OutcomeTextsTest, ChannelsARunDidNotWalkWholeKeepWhatThePreviousFileKnew)
{
    const std::string previous = "quenby_channel_last_recording_timestamp_seconds{channel=\"A\"} 100\n"
                                 "quenby_channel_last_recording_timestamp_seconds{channel=\"B\"} 700\n"
                                 "quenby_channel_last_recording_timestamp_seconds{channel=\"C\"} 300\n"
                                 "quenby_channel_last_recording_timestamp_seconds{channel=\"D\"} 100\n";
    struct Case {
        const char* What;
        bool Cancelled;
        std::map<std::string, double> Expected;
    };
    const Case cases[] = {
        // A walked whole has none now (0); B's partial walk saw less than the file knew, D's more;
        // C was not reached before the stop.
        {"stopped", true, {{"channel:A", 0}, {"channel:B", 700}, {"channel:C", 300}, {"channel:D", 500}}},
        // A run that walked the whole source drops a channel that is gone (C).
        {"completed", false, {{"channel:A", 0}, {"channel:B", 700}, {"channel:D", 500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TOutcomeFacts facts = RunFacts();
        facts.Run->Cancelled = c.Cancelled;
        // The first flag says whether the channel was walked whole. It is true for A, so finding
        // no recording there is an answer and replaces the old 100 with 0.
        facts.Channels.push_back({"A", true, false, false, "", "", "", std::nullopt});
        // C is never added, so its fate depends on Cancelled alone.
        facts.Channels.push_back({"B", false, false, true, "", "", "", 500});
        facts.Channels.push_back({"D", false, false, true, "", "", "", 500});
        std::map<std::string, double> channels;
        for (const auto& [name, value] : Samples(OutcomeMetricsText(facts, ParsePreviousMetrics(previous)))) {
            // Leaves the run's own metrics out, so the maps can be compared whole and a channel
            // too many fails as well as one too few.
            if (name.starts_with("channel:")) {
                channels[name] = value;
            }
        }
        EXPECT_EQ(channels, c.Expected);
    }
}

} // namespace
} // namespace quenby::app
