// What a run leaves for monitoring however it ends (--record, --metrics, --silent-days): the
// built program on real trees, its JSON record read by a strict reader and its metrics line by
// line, after a completed run, one with errors, a stop, runs that did not begin, a kill, silent
// channels and names that need escaping.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "fake_x_server.h"
#include "json_value.h"
#include "scenario.h"

namespace quenby::test {
namespace {

// Runs the built program and checks the JSON record and the metrics file it leaves against the
// trees, the exit status and standard error. The helpers at the top turn days, timestamps and
// metrics text into comparable values, and the MonitoringTest fixture adds the two output options
// to a command line and reads both files back. Metrics carry state from one run to the next, so
// several tests write an earlier metrics file first and check which values survive. The stop and
// kill tests freeze the process at a chosen moment, which makes the order of their signals matter.
constexpr long long kRecorded = 1'700'000'000;

// yyyymmdd as yyyy-mm-dd.
std::string IsoDay(const std::string& day)
{
    // "20270315" becomes "2027-03-15". A text shorter than six characters makes substr throw.
    return day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
}

// Seconds since 1970 of a local day and time of day, as the test's own clock reads them (the
// program runs in the same zone).
long long LocalSeconds(const std::string& day, int hour, int minute, int second)
{
    std::tm local{};
    // tm counts years from 1900 and months from 0: "20270315" gives tm_year 127, tm_mon 2 and
    // tm_mday 15.
    local.tm_year = std::stoi(day.substr(0, 4)) - 1900;
    local.tm_mon = std::stoi(day.substr(4, 2)) - 1;
    local.tm_mday = std::stoi(day.substr(6, 2));
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime work out whether summer time applies on that day. A 0 would claim standard
    // time and put summer moments off where clocks change.
    local.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&local));
}

// Milliseconds since 1970 of "2027-01-01T02:00:00.123Z"; -1 for anything else.
long long IsoMilliseconds(const std::string& text)
{
    // Static, so the expression is compiled once. regex_match must cover the whole text, so a
    // missing Z or a fraction that is not three digits gives -1.
    static const std::regex iso(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3})Z)");
    std::smatch m;
    if (!std::regex_match(text, m, iso)) {
        return -1;
    }
    std::tm utc{};
    utc.tm_year = std::stoi(m[1]) - 1900;
    utc.tm_mon = std::stoi(m[2]) - 1;
    utc.tm_mday = std::stoi(m[3]);
    utc.tm_hour = std::stoi(m[4]);
    utc.tm_min = std::stoi(m[5]);
    utc.tm_sec = std::stoi(m[6]);
    // timegm reads the fields as UTC, where mktime would apply the local zone. The three fraction
    // digits are already milliseconds: "1970-01-01T00:00:01.250Z" gives 1 * 1000 + 250 = 1250.
    return static_cast<long long>(::timegm(&utc)) * 1000 + std::stoi(m[7]);
}

// The samples of a metrics file: "name" or "name{labels}" as written, and the value's text. Every
// sample's family has its HELP and TYPE lines before it, once.
std::map<std::string, std::string> Samples(const std::string& text)
{
    std::map<std::string, std::string> samples;
    std::map<std::string, int> described;
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
            // "# HELP " and "# TYPE " are both seven characters long, so the name starts at index
            // 7 and runs to the next space: "# TYPE quenby_x gauge" gives "quenby_x".
            const std::string name = line.substr(7, line.find(' ', 7) - 7);
            // HELP and TYPE share one counter, so a sample must find exactly 2 here: 1 means that
            // a line is missing, 3 or more that a family is described again.
            ++described[name];
            if (line.starts_with("# TYPE ")) {
                EXPECT_EQ(line, "# TYPE " + name + " gauge");
            }
            continue;
        }
        // The last space is taken because a label value may hold spaces itself, as the channel
        // named say "hi" does, while the value after it has none.
        const std::size_t space = line.rfind(' ');
        if (space == std::string::npos) {
            ADD_FAILURE() << "no value: " << line;
            continue;
        }
        const std::string key = line.substr(0, space);
        // Without labels find gives npos, and substr then keeps the whole key as the family's
        // name.
        const std::string family = key.substr(0, key.find('{'));
        // operator[] gives 0 for a family that was not described, so an undescribed sample fails
        // here too.
        EXPECT_EQ(described[family], 2) << "HELP and TYPE before " << line;
        // emplace does not overwrite: a repeated sample is reported and the first value stays in
        // the map.
        EXPECT_TRUE(samples.emplace(key, line.substr(space + 1)).second) << "twice: " << line;
    }
    return samples;
}

// Both outputs go to a folder of their own, so whatever else turns up there was left by the
// program. The paths are built from Dir, a base class member that is ready before these
// initialisers run.
class MonitoringTest : public Scenario {
protected:
    std::string Record = Dir / "out/run.json";
    std::string Metrics = Dir / "out/quenby.prom";

    // Made in the constructor rather than in SetUp, so the folder is there even for
    // MonitoringStopTest, whose SetUp writes into it without calling this class.
    MonitoringTest() { MakeDirs(Dir / "out"); }

    // Takes the arguments by value and returns the longer copy, so the caller's list stays as it
    // was. One option is given in the slash form and one in the dash form, which covers both
    // spellings.
    std::vector<std::string> With(std::vector<std::string> args) const
    {
        args.insert(args.end(), {"/Record:" + Record, "--metrics", Metrics});
        return args;
    }

    // Reads the file anew at each call, so a test must call it again after another run. A missing
    // file counts as empty text and fails as invalid JSON.
    JsonValue RecordOf() const
    {
        std::string error;
        const std::string text = PathExists(Record) ? ReadFile(Record) : std::string();
        const std::optional<JsonValue> record = ParseJson(text, &error);
        EXPECT_TRUE(record) << error << "\n" << text;
        // ASSERT macros need a function returning void, so a failure is only recorded here and the
        // test goes on with an empty value.
        return record.value_or(JsonValue{});
    }

    std::map<std::string, std::string> MetricsOf() const
    {
        EXPECT_TRUE(PathExists(Metrics));
        // A missing file yields an empty map. Tests read it with at(), which throws for an absent
        // name and so ends the test at that point.
        return Samples(PathExists(Metrics) ? ReadFile(Metrics) : std::string());
    }

    // The moments of the record as the metrics have them, in milliseconds.
    static long long MetricMs(const std::string& value) { return std::llround(std::stod(value) * 1000); }

    // Nothing left beside the record and the metrics.
    void ExpectNoTemporaryFiles() const
    {
        for (const std::string& name : ListNames(Dir / "out")) {
            EXPECT_TRUE(name == "run.json" || name == "quenby.prom") << name;
        }
    }
};

// Follows one good run through every part of both files, using recordings whose sizes, days and
// times give each figure a single right answer.
TEST_F(MonitoringTest, ACompletedRunTellsItsFiguresWindowAndEachChannelsNewestRecording)
{
    PutFile(SourceDay("ch1", 2) + "/101500_a.wav", "audio1", kRecorded);
    PutFile(SourceDay("ch1", 1) + "/083000_b.wav", "audio22", kRecorded);
    // A companion file that counts as copied but must not be named as the newest recording,
    // although it has the same day and time as the .wav.
    PutFile(SourceDay("ch1", 1) + "/083000_b.xml", "<x/>", kRecorded);
    PutFile(SourceDay("ch1", 30) + "/120000_old.wav", "too old", kRecorded);
    PutFile(SourceDay("ch2", 2) + "/235959.wav", "a", kRecorded);
    // /Maxage:5 sets the window from DayText(5) to DayText(0), which leaves the recording of 30
    // days ago outside.
    const ProcessResult result = Run(With({Src, Dst, "/Log:" + Log, "/Maxage:5"}));
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");

    const JsonValue record = RecordOf();
    EXPECT_EQ(record["program"].Str(), "Quenby");
    EXPECT_TRUE(record["version"].Str().starts_with("2.")) << record["version"].Str();
    EXPECT_EQ(record["kind"].Str(), "run");
    const long long started = IsoMilliseconds(record["started"].Str());
    const long long ended = IsoMilliseconds(record["ended"].Str());
    // IsoMilliseconds gives -1 for a malformed text, so this bound also checks the format; the
    // next comparison does the same for the end.
    EXPECT_GT(started, 1'600'000'000'000) << record["started"].Str();
    EXPECT_LE(started, ended) << record["ended"].Str();
    EXPECT_EQ(record["exit_status"].Int(), 0);
    EXPECT_EQ(record["outcome"].Str(), "completed");
    EXPECT_TRUE(record["reason"].IsNull());
    EXPECT_EQ(record["source"].Str(), Src);
    EXPECT_EQ(record["destination"].Str(), Dst);
    EXPECT_EQ(record["log"].Str(), Log);
    EXPECT_EQ(record["window"]["start_time"].Str(), "000000");
    EXPECT_EQ(record["window"]["end_time"].Str(), "235959");
    EXPECT_EQ(record["window"]["start_day"].Str(), DayText(5));
    EXPECT_EQ(record["window"]["end_day"].Str(), DayText(0));
    EXPECT_TRUE(record["silent_days"].IsNull());
    const JsonValue& counts = record["counts"];
    // Three files of ch1 and one of ch2. The old recording is outside the window and is not
    // counted as skipped either.
    EXPECT_EQ(counts["files_copied"].Int(), 4);
    EXPECT_EQ(counts["files_skipped"].Int(), 0);
    EXPECT_EQ(counts["file_errors"].Int(), 0);
    EXPECT_EQ(counts["folder_errors"].Int(), 0);
    // Two channel folders and three day folders: ch1 has two days in the window and ch2 has one.
    // The folder of 30 days ago is not counted.
    EXPECT_EQ(counts["directories"].Int(), 5);
    EXPECT_EQ(record["bytes_copied"].Int(), 6 + 7 + 4 + 1);
    EXPECT_EQ(record["problems"].Size(), 0U);
    EXPECT_EQ(record["problems_total"].Int(), 0);
    EXPECT_GT(record["destination_free_bytes"].Int(), 0);
    ASSERT_EQ(record["channels"].Size(), 2U);
    const JsonValue& ch1 = record["channels"][0];
    EXPECT_EQ(ch1["channel"].Str(), "ch1");
    EXPECT_TRUE(ch1["walked"].Bool);
    EXPECT_FALSE(ch1["silent"].Bool);
    // The day decides before the time of day: 08:30 of yesterday is newer than 10:15 of the day
    // before.
    EXPECT_EQ(ch1["newest"]["name"].Str(), "083000_b.wav");
    EXPECT_EQ(ch1["newest"]["day"].Str(), DayText(1));
    EXPECT_EQ(ch1["newest"]["time"].Str(), "083000");
    // File names carry local time while the record writes UTC, so the expected moment goes through
    // the local zone first.
    const long long ch1Seconds = LocalSeconds(DayText(1), 8, 30, 0);
    EXPECT_EQ(IsoMilliseconds(ch1["newest"]["moment"].Str()), ch1Seconds * 1000);
    EXPECT_EQ(record["channels"][1]["newest"]["name"].Str(), "235959.wav");
    EXPECT_EQ(record["messages"].Size(), 0U);

    const std::map<std::string, std::string> metrics = MetricsOf();
    EXPECT_EQ(metrics.at("quenby_last_run_exit_status"), "0");
    // The metrics give seconds with a fraction and the record gives milliseconds. Rounding in
    // MetricMs removes the small error of the double, so the two can be compared exactly.
    EXPECT_EQ(MetricMs(metrics.at("quenby_last_run_start_timestamp_seconds")), started);
    EXPECT_EQ(MetricMs(metrics.at("quenby_last_run_duration_seconds")), ended - started);
    EXPECT_EQ(MetricMs(metrics.at("quenby_last_success_timestamp_seconds")), ended);
    EXPECT_EQ(metrics.at("quenby_last_run_files_copied"), "4");
    EXPECT_EQ(metrics.at("quenby_last_run_files_skipped"), "0");
    EXPECT_EQ(metrics.at("quenby_last_run_files_failed"), "0");
    EXPECT_EQ(metrics.at("quenby_last_run_folder_errors"), "0");
    EXPECT_EQ(metrics.at("quenby_last_run_bytes_copied"), "18");
    EXPECT_EQ(metrics.at("quenby_destination_free_bytes"), std::to_string(record["destination_free_bytes"].Int()));
    // Recording times come from names that go no finer than a second, so this value has no
    // fraction and is compared as text.
    EXPECT_EQ(metrics.at("quenby_channel_last_recording_timestamp_seconds{channel=\"ch1\"}"),
              std::to_string(ch1Seconds));
    EXPECT_EQ(metrics.at("quenby_channel_last_recording_timestamp_seconds{channel=\"ch2\"}"),
              std::to_string(LocalSeconds(DayText(2), 23, 59, 59)));
    ExpectNoTemporaryFiles();

    // A dry run leaves nothing, these files included.
    const std::string before = ReadFile(Record);
    const ProcessResult dry = Run(With({Src, Dst, "-n"}));
    EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
    // The record holds the moments of its run, so a dry run that rewrote it would change the text.
    EXPECT_EQ(ReadFile(Record), before);
}

// Two runs over the same trees, the first clean and the second hindered, show which metrics follow
// the latest run and which wait for a success.
TEST_F(MonitoringTest, ARunWithErrorsKeepsTheLastSuccessAndNamesItsProblems)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded);
    PutFile(SourceDay("ch2") + "/120000.wav", "audio", kRecorded);
    ASSERT_EQ(Run(With({Src, Dst})).ExitCode, 0);
    // Kept before the second run, which writes the same metrics file again.
    const std::string success = MetricsOf().at("quenby_last_success_timestamp_seconds");

    // A file where the channel's folder must go: a folder error.
    RemoveTree(Dst + "/ch2");
    WriteFile(Dst + "/ch2", "in the way");
    const ProcessResult result = Run(With({Src, Dst, "/Log:" + Log}));
    ASSERT_EQ(result.ExitCode, 1) << result.Err;
    const JsonValue record = RecordOf();
    EXPECT_EQ(record["exit_status"].Int(), 1);
    EXPECT_EQ(record["outcome"].Str(), "completed_with_errors");
    EXPECT_EQ(record["counts"]["folder_errors"].Int(), 1);
    // The skipped file is the one in ch1, already copied by the first run. The file in ch2 is not
    // a skip: it shows up as entries_left of the folder problem.
    EXPECT_EQ(record["counts"]["files_skipped"].Int(), 1);
    ASSERT_EQ(record["problems"].Size(), 1U);
    EXPECT_EQ(record["problems"][0]["kind"].Str(), "cannot_create");
    // The problem names the day folder that could not be made, with a closing slash, and not the
    // plain file standing in its way.
    EXPECT_EQ(record["problems"][0]["path"].Str(), Dst + "/ch2/" + DayText(0) + "/");
    EXPECT_EQ(record["problems"][0]["entries_left"].Int(), 1);
    EXPECT_EQ(record["problems_total"].Int(), 1);
    // Standard error's lines, as the scheduler's mail has them.
    ASSERT_GE(record["messages"].Size(), 1U);
    EXPECT_EQ(record["messages"][0]["severity"].Str(), "error");
    EXPECT_NE(result.Err.find(record["messages"][0]["text"].Str()), std::string::npos) << result.Err;
    // Each message is one line of standard error, so counting the line ends gives the total.
    EXPECT_EQ(record["messages_total"].Int(),
              static_cast<long long>(std::count(result.Err.begin(), result.Err.end(), '\n')));

    const std::map<std::string, std::string> metrics = MetricsOf();
    EXPECT_EQ(metrics.at("quenby_last_run_exit_status"), "1");
    EXPECT_EQ(metrics.at("quenby_last_run_folder_errors"), "1");
    // Compared as text with the first run's value: a run with errors must carry the old success
    // over unchanged.
    EXPECT_EQ(metrics.at("quenby_last_success_timestamp_seconds"), success);
}

// Three recordings of 40 MiB in ch1 keep the run busy there, so a stop lands before it gets to
// ch2.
class MonitoringStopTest : public MonitoringTest {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            PutFile(SourceDay("ch1") + "/12000" + std::to_string(i) + "_large.wav", Pattern(40U << 20, i), kRecorded);
        }
        PutFile(SourceDay("ch2") + "/120000.wav", "audio", kRecorded);
        // What an earlier run left: a success, and a channel this run does not reach.
        WriteFile(Metrics, "quenby_last_success_timestamp_seconds 1700000000.5\n"
                           "quenby_channel_last_recording_timestamp_seconds{channel=\"ch2\"} 1700000000\n");
    }
};

// Of the values written by SetUp, the last success and the entry for ch2 must outlive a run that
// neither succeeded nor got to ch2.
TEST_F(MonitoringStopTest, AStoppedRunIsStatusThreeAndKeepsWhatItDidNotReach)
{
    const auto fresh = [this] { RemoveTree(Dst); };
    const auto stop = [](Process& run) {
        // SIGTERM goes first and stays pending while the process is frozen, so it is there the
        // moment SIGCONT wakes it. The other way round, the run could copy on or even finish
        // before the stop arrived.
        run.Signal(SIGTERM);
        run.Signal(SIGCONT);
    };
    const std::optional<ProcessResult> stopped =
        RunFrozenInCopy(Command(With({Src, Dst})), Env(), DestinationDay("ch1"), fresh, stop);
    ASSERT_TRUE(stopped) << "no copy lasted long enough for the stop to land in it";
    ASSERT_EQ(stopped->ExitCode, 3) << stopped->Err;
    const JsonValue record = RecordOf();
    EXPECT_EQ(record["exit_status"].Int(), 3);
    EXPECT_EQ(record["outcome"].Str(), "stopped");
    ASSERT_GE(record["channels"].Size(), 1U);
    // The stop came inside this channel, so it is listed but not marked as walked to its end.
    EXPECT_FALSE(record["channels"][0]["walked"].Bool);
    const std::map<std::string, std::string> metrics = MetricsOf();
    EXPECT_EQ(metrics.at("quenby_last_run_exit_status"), "3");
    // The old value comes back character for character, fraction included.
    EXPECT_EQ(metrics.at("quenby_last_success_timestamp_seconds"), "1700000000.5");
    EXPECT_EQ(metrics.at("quenby_channel_last_recording_timestamp_seconds{channel=\"ch2\"}"), "1700000000");
    ExpectNoTemporaryFiles();
}

// However a run fails to begin, before its job or in it, it has its record with the reason.
TEST_F(MonitoringTest, ARunThatDidNotBeginHasItsRecordWithTheReason)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded);
    // Args is the command line before With adds the output options, and Reason is the exact text
    // expected in the record.
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        std::string Reason;
        std::vector<int> Pending; // signals there at the program's first instruction
    };
    // The first five cases fail on their arguments. The last has a valid command line and is kept
    // from starting only by the signal.
    const Case cases[] = {
        {"missing source", {Dir / "nowhere", Dst}, "no run: the source folder does not exist: " + Dir / "nowhere", {}},
        {"empty destination", {Src, ""}, "No destination folder!", {}},
        {"bad maximum age", {Src, Dst, "/Maxage:abc"}, "'abc' is not a valid integer value.", {}},
        {"bad silent days",
         {Src, Dst, "--silent-days", "-2"},
         "no run: --silent-days -2 needs a whole number of days from 1 to 99999.",
         {}},
        {"bad wait", {Src, Dst, "/Wait:x"}, "no run: /Wait:x needs a whole number of seconds from 0 to 86400.", {}},
        {"stop before the run began", {Src, Dst}, "stopped before the run began; no run took place", {SIGTERM}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Written again for each case, because the run before it has replaced the metrics file.
        WriteFile(Metrics, "quenby_last_success_timestamp_seconds 1700000000.5\n");
        Process run(Command(With(c.Args)), Env(), SpawnOptions{c.Pending, false});
        const ProcessResult result = run.Wait(120'000);
        ASSERT_EQ(result.ExitCode, 2) << result.Err;
        // Standard error says the same, about what it is about.
        EXPECT_NE(result.Err.find(c.Reason), std::string::npos) << result.Err;
        // Checks both directions at once: the words "maximum age" must appear for the bad /Maxage
        // and must be absent for every other case. It reads c.Args, which With has left without
        // the output options.
        EXPECT_EQ(result.Err.find("maximum age") != std::string::npos, c.Args.back() == "/Maxage:abc") << result.Err;
        const JsonValue record = RecordOf();
        EXPECT_EQ(record["exit_status"].Int(), 2);
        EXPECT_EQ(record["outcome"].Str(), "no_run");
        EXPECT_EQ(record["reason"].Str(), c.Reason);
        EXPECT_EQ(record["counts"]["files_copied"].Int(), 0);
        // Null rather than 0: a zero would read as a full disk.
        EXPECT_TRUE(record["destination_free_bytes"].IsNull());
        EXPECT_LE(IsoMilliseconds(record["started"].Str()), IsoMilliseconds(record["ended"].Str()));
        const std::map<std::string, std::string> metrics = MetricsOf();
        EXPECT_EQ(metrics.at("quenby_last_run_exit_status"), "2");
        EXPECT_EQ(metrics.at("quenby_last_success_timestamp_seconds"), "1700000000.5");
        EXPECT_FALSE(PathExists(Dst + "/ch1"));
        ExpectNoTemporaryFiles();
    }
}

// A stop while the program waits for a display that says nothing ends it in its stop handler: the
// handler writes the record of a run that did not begin, and only the moment of the stop is new.
TEST_F(MonitoringTest, AStopWhileTheProgramStartsWritesItsRecordFromTheStopHandler)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded);
    FakeXServer silent(FakeXServer::Reply::Silent);
    // X display n is reached over TCP at port 6000 + n, so port 34567 becomes display 28567. A
    // port below 6000 would give a negative display number.
    if (silent.Port() <= 6000) {
        GTEST_SKIP() << "the system gave a port below the X ports";
    }
    EnvChanges env = Env();
    env["DISPLAY"] = "127.0.0.1:" + std::to_string(silent.Port() - 6000);
    // The program waits for the display for a few seconds and then runs without it: a test that
    // was not scheduled in that time stops a run that is over, and tries again.
    ProcessResult result;
    // The server outlives the attempts and its connections add up, so attempt is also the number
    // of connections to wait for, which is why it starts at 1.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        // An attempt that came too late has completed a backup, and its copies must not be there
        // for the next one.
        RemoveTree(Dst);
        WriteFile(Metrics, "quenby_last_success_timestamp_seconds 1700000000.5\n");
        Process run(Command(With({Src, Dst})), env);
        ASSERT_TRUE(silent.WaitForConnections(attempt, 60'000));
        // Sent only after the program has connected, when it is waiting for a reply that does not
        // come.
        run.Signal(SIGTERM);
        result = run.Wait(120'000);
        // Status 0 means the run was already over, so the next attempt follows. Any other status
        // is the result to be judged; five late attempts fail at the assertion below.
        if (result.ExitCode != 0) {
            break;
        }
    }
    ASSERT_EQ(result.ExitCode, 2) << result.Err;
    EXPECT_EQ(result.Err, "quenby: stopped before the run began; no run took place\n");
    const JsonValue record = RecordOf();
    EXPECT_EQ(record["outcome"].Str(), "no_run");
    EXPECT_EQ(record["reason"].Str(), "stopped before the run began; no run took place");
    EXPECT_LE(IsoMilliseconds(record["started"].Str()), IsoMilliseconds(record["ended"].Str()));
    EXPECT_EQ(record["messages"][0]["text"].Str(), "stopped before the run began; no run took place");
    const std::map<std::string, std::string> metrics = MetricsOf();
    EXPECT_EQ(metrics.at("quenby_last_run_exit_status"), "2");
    EXPECT_EQ(metrics.at("quenby_last_success_timestamp_seconds"), "1700000000.5");
    // The start may fall in the same millisecond as the stop, so a duration of 0 is allowed, but
    // not a negative one.
    EXPECT_GE(MetricMs(metrics.at("quenby_last_run_duration_seconds")), 0);
    ExpectNoTemporaryFiles();
}

// The process has ended (it is not waited for yet).
bool HasEnded(pid_t pid)
{
    // With WNOHANG, waitid also returns 0 when the child is still running and then leaves si_pid
    // at 0. The cleared structure and the comparison with pid tell the two apart.
    siginfo_t info{};
    // WNOWAIT leaves the child to be waited for, so a later run.Wait still gets its exit status.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The name of a file of folder that the process holds open for writing, or nothing.
std::optional<std::string> WritingIn(pid_t pid, const std::string& folder)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    // Each entry in /proc/<pid>/fd is a link to the open file. The process keeps running
    // meanwhile, so an entry may be gone by the time it is looked at.
    for (const std::string& fd : ListNames(proc + "/fd")) {
        char target[4096];
        const ssize_t length = ::readlink((proc + "/fd/" + fd).c_str(), target, sizeof target - 1);
        // readlink adds no closing zero and gives -1 on failure. The length is therefore passed
        // on, and a failure becomes an empty path that the next test drops.
        const std::string path(target, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        // The slash keeps out a neighbour whose name merely begins the same, such as out2 beside
        // out.
        if (!path.starts_with(folder + "/")) {
            continue;
        }
        // "flags:\t0100001": the access mode in octal.
        const std::string info = PathExists(proc + "/fdinfo/" + fd) ? ReadFile(proc + "/fdinfo/" + fd) : "";
        const std::size_t flags = info.find("flags:");
        // The number starts six characters after "flags:" began, and stoi skips the tab. Octal
        // 0100001 masked with O_ACCMODE leaves 1, which is O_WRONLY; 0100000 leaves 0, read only.
        if (flags != std::string::npos && (std::stoi(info.substr(flags + 6), nullptr, 8) & O_ACCMODE) != O_RDONLY) {
            return path.substr(folder.size() + 1);
        }
    }
    return std::nullopt;
}

// SIGSTOP takes effect some time after kill returns, so the state is polled until the kernel
// reports it.
void WaitUntilStopped(pid_t pid)
{
    // 100,000 polls with 100 microseconds between them last at least ten seconds. After that it
    // returns in either case, so the caller has to look at the process again.
    for (int i = 0; i < 100'000; ++i) {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The line reads "pid (name) state ...". The name may hold brackets or spaces itself, so
        // the last closing bracket is the one to count from: the state letter is two characters
        // further on.
        const std::size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T') {
            return;
        }
        ::usleep(100);
    }
}

// Two kinds of kill: in the middle of a copy, when both files must be exactly the old ones, and
// during the writing of the files, when each may be old or new but not partial.
TEST_F(MonitoringTest, AKillLeavesThePreviousFilesWhole)
{
    for (int i = 0; i < 3; ++i) {
        PutFile(SourceDay("ch1") + "/12000" + std::to_string(i) + "_large.wav", Pattern(40U << 20, i), kRecorded);
    }
    const std::string previousRecord = "{\"the previous\": \"record\"}\n";
    const std::string previousMetrics = "quenby_last_run_exit_status 0\n";
    // Killed in the middle of a copy: neither file has been touched.
    const auto again = [&] {
        // Every attempt starts from an empty destination and the previous files, since an attempt
        // that was not frozen in time may have replaced them.
        RemoveTree(Dst);
        WriteFile(Record, previousRecord);
        WriteFile(Metrics, previousMetrics);
    };
    // SIGKILL also ends a stopped process, so no SIGCONT is needed here.
    const std::optional<ProcessResult> killed = RunFrozenInCopy(Command(With({Src, Dst})), Env(), DestinationDay("ch1"),
                                                                again, [](Process& run) { run.Signal(SIGKILL); });
    ASSERT_TRUE(killed) << "no copy lasted long enough for the kill to land in it";
    EXPECT_EQ(killed->Signal, SIGKILL);
    EXPECT_EQ(ReadFile(Record), previousRecord);
    EXPECT_EQ(ReadFile(Metrics), previousMetrics);

    // Frozen while it writes one of them, and killed: the file being written is a temporary one
    // beside it, and each file is the previous one or a new one, whole.
    const std::string out = Dir / "out";
    const auto expectWhole = [&](const char* when) {
        for (const auto& [file, previous] : {std::pair{Record, previousRecord}, std::pair{Metrics, previousMetrics}}) {
            SCOPED_TRACE(std::string(when) + " " + file);
            const std::string text = ReadFile(file);
            // The previous metrics have no HELP and TYPE lines, so Samples would fail on them. An
            // unchanged file is therefore accepted before anything is parsed.
            if (text == previous) {
                continue;
            }
            if (file == Record) {
                EXPECT_TRUE(ParseJson(text)) << text;
            } else {
                // Samples checks the shape of every line itself; the exit status shows that the
                // new file has content, as an empty text would also pass through Samples.
                EXPECT_NE(Samples(text).count("quenby_last_run_exit_status"), 0U) << text;
            }
        }
    };
    int caught = 0;
    // The writing is over quickly and may be missed, so up to 20 runs are tried until three have
    // been caught.
    for (int attempt = 0; attempt < 20 && caught < 3; ++attempt) {
        RemoveTree(Dst);
        WriteFile(Record, previousRecord);
        WriteFile(Metrics, previousMetrics);
        Process run(Command(With({Src, Dst})), Env());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::optional<std::string> writing;
        // Ends when a file is open for writing, when the minute is up or when the process has
        // ended. HasEnded does not collect the process, so its pid stays valid for the signal
        // below.
        while (!(writing = WritingIn(run.Pid(), out)) && std::chrono::steady_clock::now() < deadline &&
               !HasEnded(run.Pid())) {
            std::this_thread::yield();
        }
        if (writing) {
            // Looking and stopping are two steps, and the process may close the file or rename it
            // between them.
            run.Signal(SIGSTOP);
            WaitUntilStopped(run.Pid());
            // Looked at again once frozen: it may have gone on to the next file meanwhile.
            if ((writing = WritingIn(run.Pid(), out))) {
                ++caught;
                // The open file must be a hidden temporary one: a final name here would mean that
                // the old content is being overwritten in place.
                EXPECT_TRUE(writing->starts_with(".") && writing->ends_with(".tmp")) << *writing;
                expectWhole("while frozen:");
            }
        }
        // Sent to every run, caught or not, so a frozen process also ends and Wait can return.
        run.Signal(SIGKILL);
        run.Wait(120'000);
        expectWhole("after the kill:");
        for (const std::string& name : ListNames(out)) {
            if (name.starts_with(".")) {
                // A killed process cannot clean up after itself. The test removes what it left, so
                // the next attempt starts with the two files alone.
                RemoveTree(out + "/" + name);
            }
        }
    }
    EXPECT_GT(caught, 0) << "no run was caught writing its files";
}

// With a limit of three days, ch1 is silent since its recording of seven days ago, ch2 recorded
// today, and ch3 has nothing in the window at all. The two silent cases have different messages.
TEST_F(MonitoringTest, AChannelSilentForAWeekIsAWarningAndStatusOne)
{
    PutFile(SourceDay("ch1", 7) + "/093000.wav", "audio", kRecorded);
    PutFile(SourceDay("ch2", 0) + "/000001.wav", "audio", kRecorded);
    PutFile(SourceDay("ch3", 20) + "/120000.wav", "audio", kRecorded);
    const ProcessResult result = Run(With({Src, Dst, "/Log:" + Log, "--silent-days", "3"}));
    // All copies succeed; the silent channels alone raise the status to 1.
    ASSERT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_EQ(result.Err, "quenby: channel ch1 has recorded nothing since " + IsoDay(DayText(7)) +
                              "\n"
                              "quenby: channel ch3 has no recording in the run's window\n");
    const std::string log = LogText();
    EXPECT_EQ(CountLines(log, "* Channel ch1 has recorded nothing since " + IsoDay(DayText(7)), true), 1) << log;
    // Without /Maxage the window starts ten days back, so the recording of 20 days ago is outside
    // it. The log names that first day, which standard error leaves out.
    EXPECT_EQ(
        CountLines(log, "* Channel ch3 has no recording in the run's window (since " + IsoDay(DayText(10)) + ")", true),
        1)
        << log;
    const JsonValue record = RecordOf();
    EXPECT_EQ(record["silent_days"].Int(), 3);
    EXPECT_EQ(record["counts"]["silent_channels"].Int(), 2);
    ASSERT_EQ(record["channels"].Size(), 3U);
    EXPECT_TRUE(record["channels"][0]["silent"].Bool);
    EXPECT_FALSE(record["channels"][1]["silent"].Bool);
    EXPECT_TRUE(record["channels"][2]["silent"].Bool);
    EXPECT_TRUE(record["channels"][2]["newest"].IsNull());
    EXPECT_EQ(record["problems"][0]["kind"].Str(), "channel_silent");
    EXPECT_EQ(record["problems"][0]["since_day"].Str(), DayText(7));
    // Silence has the severity "warning", unlike the folder that could not be made, which is an
    // "error", although both end with status 1.
    EXPECT_EQ(record["messages"][0]["severity"].Str(), "warning");
    const std::map<std::string, std::string> metrics = MetricsOf();
    EXPECT_EQ(metrics.at("quenby_last_run_silent_channels"), "2");
    EXPECT_EQ(metrics.at("quenby_channel_last_recording_timestamp_seconds{channel=\"ch1\"}"),
              std::to_string(LocalSeconds(DayText(7), 9, 30, 0)));
    // A channel without a recording in the window keeps its sample with the value 0 instead of
    // dropping out of the file.
    EXPECT_EQ(metrics.at("quenby_channel_last_recording_timestamp_seconds{channel=\"ch3\"}"), "0");

    // A limit that every channel's newest recording is within; a window that holds none of ch3.
    struct Case {
        std::vector<std::string> Args;
        int Status;
    };
    // With a window of 30 days ch3 is 20 days old: a limit of 21 accepts it and 19 does not.
    // Without /Maxage the window holds nothing of ch3, so even 21 gives status 1. Without a limit
    // silence does not count.
    const Case cases[] = {
        {{Src, Dst, "/SilentDays:21", "/Maxage:30"}, 0},
        {{Src, Dst, "/SilentDays:19", "/Maxage:30"}, 1},
        {{Src, Dst, "/SilentDays:21"}, 1},
        {{Src, Dst}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.size() > 2 ? c.Args[2] : "no limit");
        // These runs go without With, so they leave the record and metrics read above alone.
        const ProcessResult again = Run(c.Args);
        EXPECT_EQ(again.ExitCode, c.Status) << again.Err;
    }
}

// Names as a Linux file system allows them: the record and the metrics stay valid, and each name
// reads back as written, each byte that is no UTF-8 as one replacement character.
TEST_F(MonitoringTest, NamesThatNeedEscapingLeaveAValidRecordAndValidMetrics)
{
    // One name in three forms, because the two files escape differently: the JSON reader undoes
    // its escapes, while Samples keeps the metrics' label as written.
    struct Name {
        std::string Folder;
        std::string Json;  // as the record's reader gets it back
        std::string Label; // as the metrics write it
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // In a label the backslash, the quote and the line feed are escaped, and the tab and the
    // control byte stand as they are. The lone byte E9 is not valid UTF-8 and becomes one
    // replacement character; the last name is valid UTF-8 and stays unchanged.
    const Name names[] = {
        {"back\\slash", "back\\slash", "back\\\\slash"},
        {"say \"hi\"", "say \"hi\"", "say \\\"hi\\\""},
        {"line\nfeed", "line\nfeed", "line\\nfeed"},
        {"caf\xE9", "caf" + fffd, "caf" + fffd},
        {"tab\there\x01", "tab\there\x01", "tab\there\x01"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC"},
    };
    for (const Name& name : names) {
        // The folder's name is repeated in the file's name, so both the channel and its newest
        // recording need the same escaping.
        PutFile(SourceDay(name.Folder) + "/101010_" + name.Folder + ".wav", "audio", kRecorded);
    }
    const ProcessResult result = Run(With({Src, Dst}));
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const JsonValue record = RecordOf();
    ASSERT_EQ(record["channels"].Size(), std::size(names));
    // Gathered in a set, so the test does not depend on the order in which such names are sorted.
    std::set<std::string> channels;
    for (const JsonValue& channel : record["channels"].Items) {
        channels.insert(channel["channel"].Str());
        EXPECT_EQ(channel["newest"]["name"].Str(), "101010_" + channel["channel"].Str() + ".wav");
    }
    const std::map<std::string, std::string> metrics = MetricsOf();
    for (const Name& name : names) {
        SCOPED_TRACE(name.Label);
        EXPECT_TRUE(channels.contains(name.Json));
        // Samples splits the text at line feeds, so finding the whole key also shows that the name
        // with a line feed stayed on one line.
        EXPECT_EQ(metrics.count("quenby_channel_last_recording_timestamp_seconds{channel=\"" + name.Label + "\"}"), 1U);
    }
}

// Backup and check share one metrics file but have separate lines: three checks follow a verified
// run, with everything in place, with a copy missing and with no folder to read.
TEST_F(MonitoringTest, TheCheckWritesItsOwnRecordAndKeepsTheRunsMetrics)
{
    PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded);
    PutFile(SourceDay("ch1") + "/130000.wav", "more audio", kRecorded);
    ASSERT_EQ(Run(With({Src, Dst, "--verify"})).ExitCode, 0);
    const std::map<std::string, std::string> afterRun = MetricsOf();

    const ProcessResult clean = Run({"--check", Dst, "--record", Record, "/Metrics:" + Metrics});
    ASSERT_EQ(clean.ExitCode, 0) << clean.Err;
    JsonValue record = RecordOf();
    EXPECT_EQ(record["kind"].Str(), "check");
    EXPECT_EQ(record["outcome"].Str(), "all_match");
    EXPECT_EQ(record["destination"].Str(), Dst);
    EXPECT_EQ(record["counts"]["files_checked"].Int(), 2);
    // "audio" is 5 bytes and "more audio" is 10. Both copies lie in one day folder, hence the
    // single manifest below.
    EXPECT_EQ(record["counts"]["bytes_read"].Int(), 15);
    EXPECT_EQ(record["counts"]["manifests"].Int(), 1);
    std::map<std::string, std::string> metrics = MetricsOf();
    EXPECT_EQ(metrics.at("quenby_last_check_exit_status"), "0");
    EXPECT_EQ(metrics.at("quenby_last_check_files_checked"), "2");
    EXPECT_EQ(MetricMs(metrics.at("quenby_last_check_success_timestamp_seconds")),
              IsoMilliseconds(record["ended"].Str()));
    // The run's lines stay as the run left them.
    for (const auto& [key, value] : afterRun) {
        // The check rewrites the file, so each line of the run must have been carried over; at()
        // throws if one was dropped.
        EXPECT_EQ(metrics.at(key), value) << key;
    }

    // The copy goes but its manifest line stays, and that is how the check can tell that a file is
    // missing.
    RemoveTree(DestinationDay("ch1") + "/130000.wav");
    const ProcessResult missing = Run({"--check", Dst, "--record", Record, "/Metrics:" + Metrics});
    ASSERT_EQ(missing.ExitCode, 1) << missing.Err;
    record = RecordOf();
    EXPECT_EQ(record["outcome"].Str(), "problems_found");
    EXPECT_EQ(record["counts"]["missing"].Int(), 1);
    metrics = MetricsOf();
    EXPECT_EQ(metrics.at("quenby_last_check_missing"), "1");
    EXPECT_EQ(metrics.at("quenby_last_check_exit_status"), "1");

    // This folder is not created by the test, so the check cannot begin: status 2 and a record
    // with the reason, as for a run that did not begin.
    const ProcessResult none = Run({"--check", Dir / "empty", "--record", Record});
    ASSERT_EQ(none.ExitCode, 2) << none.Err;
    record = RecordOf();
    EXPECT_EQ(record["outcome"].Str(), "no_check");
    EXPECT_EQ(record["reason"].Str(), "no check: cannot read " + Dir / "empty");
}

} // namespace
} // namespace quenby::test
