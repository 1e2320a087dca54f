// The program backing up onto a real network share (an SSH server through sshfs, a Samba server
// through smbnetfs, both on 127.0.0.1) whose server is killed, frozen or restarted in the middle
// of a run, or whose disk fills. A share that stops answering is waited for (--wait) and the run
// goes on where it was, or ends with one line; a full share ends the copying with one line. Each
// run ends (a run still going after two minutes is a hang), nothing is ever left half written
// under a recording's name, and a run once the server is back copies the rest.
//
// What the two shares carry, as seen here: the bytes; no unnamed files (O_TMPFILE is refused), so
// copies go through hidden temporary names. sshfs keeps last-write times in whole seconds (SFTP
// version 3 has no nanoseconds). Through smbnetfs the time set on the open temporary file
// (futimens, then close) is replaced by the time of the rename that gives the copy its name; the
// program sets it again by name once the copy has its name, which sticks. smbnetfs also keeps no
// mode bits and reports no free space.
#include <signal.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "json_value.h"
#include "network_share.h"
#include "scenario.h"

namespace quenby::test {
namespace {

using namespace std::chrono_literals;

constexpr long long kRecorded = 1'700'000'000;
// A hang guard, not a timing: a run on a share that failed ends within seconds here.
constexpr int kHangGuardMs = 120'000;

enum class ShareKind { Sshfs, Samba };

// Names the share in the test's name that CTest shows.
void PrintTo(ShareKind kind, std::ostream* out)
{
    *out << (kind == ShareKind::Sshfs ? "sshfs" : "smbnetfs");
}

std::unique_ptr<NetworkShare> MakeShare(ShareKind kind)
{
    if (kind == ShareKind::Sshfs) {
        return std::make_unique<SshfsShare>();
    }
    return std::make_unique<SambaShare>();
}

class NetworkShareTest : public Scenario, public ::testing::WithParamInterface<ShareKind> {
protected:
    void SetUp() override
    {
        Share = MakeShare(GetParam());
        if (const std::string reason = Share->Lacks(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        // On a machine that has all it needs, a share that does not start is a failure.
        ASSERT_EQ(Share->Start(ServedBytes()), "");
        Target = Share->Folder() + "/dst";
        Served = Share->ServedFolder() + "/dst";
        // smbnetfs keeps no time set on an open file past the rename: the copy's time is set again
        // by name, and read back.
        TimesCarried = true;
    }

    virtual std::size_t ServedBytes() const { return 0; }

    // A destination folder of its own on the share: a client's caches know nothing of it.
    void UseDestination(const std::string& name)
    {
        Target = Share->Folder() + "/" + name;
        Served = Share->ServedFolder() + "/" + name;
    }

    // Recordings of today and yesterday in two channels, in whole seconds.
    void PutRecordings(int perDay, std::size_t size)
    {
        for (const char* channel : {"ch1", "ch2"}) {
            for (int day = 0; day < 2; ++day) {
                for (int i = 0; i < perDay; ++i) {
                    PutFile(SourceDay(channel, day) + "/12" + std::to_string(1000 + i) + ".wav",
                            Pattern(size, static_cast<unsigned>(i + 100 * day + (channel[2] == '2' ? 1000 : 0))),
                            kRecorded + i);
                }
            }
        }
    }

    ProcessResult RunOnShare() const { return RunProcess(Command({Src, Target, "--log", Log}), Env(), kHangGuardMs); }

    // Runs the program; when the nth recording has its name in the served copy of the first day
    // folder it walks, calls fault, and returns the run's result.
    ProcessResult RunWithFault(int nth, const std::function<void()>& fault, const std::vector<std::string>& more = {})
    {
        const std::string firstDay = Served + "/ch1/" + DayText(1);
        MakeDirs(firstDay);
        FolderWatch watch(firstDay);
        std::vector<std::string> args = {Src, Target, "--log", Log};
        args.insert(args.end(), more.begin(), more.end());
        Process run(Command(args), Env());
        // A guard only: a sanitized run on a loaded machine may take long to reach its nth copy.
        FaultCame = watch.WaitFor([](const std::string& name) { return name.front() != '.'; }, nth, kHangGuardMs);
        if (FaultCame) {
            fault();
        }
        return run.Wait(kHangGuardMs);
    }

    // Every recording under its own name in the served tree is whole: the same bytes and, where
    // the share carries times, the same whole-second time as its source.
    void ExpectNothingHalfWritten() const
    {
        for (const std::string& path : TreeOf(Served)) {
            if (path.ends_with("/") || path.front() == '.' || path.find("/.") != std::string::npos) {
                continue;
            }
            SCOPED_TRACE(path);
            EXPECT_EQ(ReadFile(Served + "/" + path), ReadFile(Src + "/" + path));
            if (TimesCarried) {
                EXPECT_EQ(StatOf(Served + "/" + path).st_mtim.tv_sec, StatOf(Src + "/" + path).st_mtim.tv_sec);
            }
        }
    }

    // Each day folder's recordings all arrived (with their whole-second times where carried).
    void ExpectEverythingCopied() const
    {
        for (const char* channel : {"ch1", "ch2"}) {
            for (int day = 0; day < 2; ++day) {
                const std::string from = SourceDay(channel, day);
                const std::string to = Served + "/" + channel + "/" + DayText(day);
                for (const std::string& name : ListNames(from)) {
                    SCOPED_TRACE(to + "/" + name);
                    ASSERT_TRUE(PathExists(to + "/" + name));
                    EXPECT_EQ(ReadFile(to + "/" + name), ReadFile(from + "/" + name));
                    if (TimesCarried) {
                        EXPECT_EQ(StatOf(to + "/" + name).st_mtim.tv_sec, StatOf(from + "/" + name).st_mtim.tv_sec);
                    }
                }
            }
        }
    }

    void ExpectEnded(const ProcessResult& result) const
    {
        ASSERT_FALSE(result.TimedOut) << "the run hung: killed after " << kHangGuardMs / 1000 << " s\n"
                                      << result.Err.substr(0, 2000);
        EXPECT_EQ(result.Signal, 0);
    }

    std::unique_ptr<NetworkShare> Share;
    std::string Target; // the destination through the share
    std::string Served; // the same folder on the server's side
    bool FaultCame = false;
    bool TimesCarried = false;
};

TEST_P(NetworkShareTest, CopiesArriveWithTheirBytesAndTimesAndASecondRunCopiesNothing)
{
    PutRecordings(3, 20'000);
    // A time with nanoseconds: the share keeps its seconds.
    PutFile(SourceDay("ch1") + "/130000.wav", "fractional", kRecorded, 500'000'000);

    const ProcessResult first = RunOnShare();
    ExpectEnded(first);
    EXPECT_EQ(first.ExitCode, 0) << first.Err;
    ExpectEverythingCopied();
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 13) << LogText();
    // Through the share as well as on the server's side.
    EXPECT_EQ(ReadFile(Target + "/ch2/" + DayText(1) + "/121002.wav"), ReadFile(SourceDay("ch2", 1) + "/121002.wav"));

    // The copy decision compares two-second steps, which the lost nanoseconds do not change; a
    // copy through smbnetfs is newer than its source and stays too.
    const ProcessResult second = RunOnShare();
    ExpectEnded(second);
    EXPECT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_EQ(SummaryNumber(LogText(), "Files Copied:  "), 0) << LogText();
}

// A share that does not come back within the wait: the run ends with one line for it, not one per
// file, and the next run, once the share is back, copies the rest.
TEST_P(NetworkShareTest, AShareGoneForGoodEndsTheRunAfterItsWaitWithOneLine)
{
    struct GoneCase {
        const char* Title;
        std::function<void(NetworkShare&)> Fault;
        std::function<void(NetworkShare&)> Mend;
    };
    const GoneCase cases[] = {
        {"server killed", [](NetworkShare& share) { share.Kill(); },
         [](NetworkShare& share) { ASSERT_EQ(share.Restart(), ""); }},
        {"server frozen", [](NetworkShare& share) { share.Freeze(); }, [](NetworkShare& share) { share.Thaw(); }},
    };
    PutRecordings(10, 1U << 20);
    int round = 0;
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.Title);
        UseDestination("dst" + std::to_string(++round));
        const ProcessResult result = RunWithFault(3, [&] { c.Fault(*Share); }, {"--wait", "5"});
        ASSERT_TRUE(FaultCame) << "the run never reached its third copy: status " << result.ExitCode << "\n"
                               << result.Err << LogText();
        ExpectEnded(result);
        EXPECT_EQ(result.ExitCode, 1) << result.Err;
        // The wait, then at most one reply limit of the share per call that follows, and the summary.
        EXPECT_LT(result.Seconds, 5 + 30) << result.Err << LogText();
        EXPECT_LE(std::count(result.Err.begin(), result.Err.end(), '\n'), 5) << result.Err;
        EXPECT_NE(result.Err.find("quenby: the destination went away"), std::string::npos) << result.Err;
        const std::string log = LogText();
        EXPECT_NE(log.find("* The destination does not answer: "), std::string::npos) << log;
        EXPECT_NE(log.find("\r\nUnreachable:   "), std::string::npos) << log;
        c.Mend(*Share);
        ExpectNothingHalfWritten();

        ASSERT_TRUE(Share->WaitUntilAnswering()) << "the share does not answer again";
        // smbnetfs keeps a failure of a new path for a few seconds more.
        ProcessResult again;
        for (int attempt = 0; attempt < 10; ++attempt) {
            again = RunOnShare();
            if (again.ExitCode != 2) {
                break;
            }
            std::this_thread::sleep_for(1s);
        }
        ExpectEnded(again);
        EXPECT_EQ(again.ExitCode, 0) << again.Err;
        ExpectEverythingCopied();
    }
}

// A share that comes back within the wait: the run goes on where it was and completes.
TEST_P(NetworkShareTest, AShareBackWithinTheWaitLetsTheRunComplete)
{
    struct BackCase {
        const char* Title;
        std::function<void(NetworkShare&)> Fault;
    };
    const BackCase cases[] = {
        {"server killed and started again",
         [](NetworkShare& share) {
             share.Kill();
             std::this_thread::sleep_for(3s);
             ASSERT_EQ(share.Restart(), "");
         }},
        // Long enough for both clients to give up on the calls in flight (sshfs after about four
        // seconds of silence, smbnetfs after its five-second reply limit).
        {"server frozen, then going on",
         [](NetworkShare& share) {
             share.Freeze();
             std::this_thread::sleep_for(8s);
             share.Thaw();
         }},
    };
    PutRecordings(10, 1U << 20);
    int round = 0;
    for (const BackCase& c : cases) {
        SCOPED_TRACE(c.Title);
        UseDestination("dst" + std::to_string(++round));
        const ProcessResult result = RunWithFault(3, [&] { c.Fault(*Share); }, {"--wait", "90"});
        ASSERT_TRUE(FaultCame) << "the run never reached its third copy: status " << result.ExitCode << "\n"
                               << result.Err << LogText();
        ExpectEnded(result);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        ExpectNothingHalfWritten();
        ExpectEverythingCopied();
        const std::string log = LogText();
        // A client that rode out the pause by itself (smbnetfs retries) needed no wait of the run's.
        if (log.find("* The destination does not answer: ") != std::string::npos) {
            EXPECT_NE(log.find("The destination answers again after "), std::string::npos) << log;
            EXPECT_GE(SummaryNumber(log, "Waits:         "), 1) << log;
        }
    }
}

// With no wait (--wait 0) a share that drops ends the run at once, with one line.
TEST_P(NetworkShareTest, NoWaitEndsTheRunAtTheFirstFailureOfTheShare)
{
    PutRecordings(10, 1U << 20);
    const ProcessResult result = RunWithFault(3, [this] { Share->Kill(); }, {"--wait", "0"});
    ASSERT_TRUE(FaultCame) << "the run never reached its third copy: status " << result.ExitCode << "\n"
                           << result.Err << LogText();
    ExpectEnded(result);
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_LE(std::count(result.Err.begin(), result.Err.end(), '\n'), 5) << result.Err;
    EXPECT_EQ(LogText().find("* The destination does not answer: "), std::string::npos);
    ExpectNothingHalfWritten();
}

class FullNetworkShareTest : public NetworkShareTest {
protected:
    std::size_t ServedBytes() const override { return 3U << 20; }
};

TEST_P(FullNetworkShareTest, AFullShareEndsTheCopyingWithOneLineAndWholeCopies)
{
    PutRecordings(2, 1U << 20);
    const ProcessResult result = RunOnShare();
    ExpectEnded(result);
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_NE(result.Err.find("quenby: the destination is full: "), std::string::npos) << result.Err;
    EXPECT_LE(std::count(result.Err.begin(), result.Err.end(), '\n'), 5) << result.Err;
    ExpectNothingHalfWritten();
    const std::string log = LogText();
    const long copied = SummaryNumber(log, "Files Copied:  ");
    EXPECT_GE(copied, 1) << log;
    EXPECT_LT(copied, 8) << log;
    EXPECT_NE(log.find("\r\nDisk full:     "), std::string::npos) << log;
}

// A share mounted without any time limit whose server is frozen: its calls never return. The run
// still ends, past its wait for the destination and a margin, with its status and one line.
TEST(PatientShareTest, ACallThatNeverReturnsEndsTheRunAfterItsWaitAndAMargin)
{
    SshfsShare share(true);
    if (const std::string reason = share.Lacks(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    ASSERT_EQ(share.Start(), "");
    TempDir dir;
    const std::string src = dir / "src";
    const std::string day = DayText(0);
    for (int i = 0; i < 20; ++i) {
        PutFile(src + "/ch1/" + day + "/12" + std::to_string(1000 + i) + ".wav", Pattern(1U << 20, i), kRecorded + i);
    }
    const std::string served = share.ServedFolder() + "/dst/ch1/" + day;
    MakeDirs(served);
    FolderWatch watch(served);
    const std::string record = dir / "record.json";
    Process run({QUENBY_BINARY, src, share.Folder() + "/dst", "--wait", "3", "--record", record},
                NoDisplayEnv(dir / "config"));
    ASSERT_TRUE(watch.WaitFor([](const std::string& name) { return name.front() != '.'; }, 2, 60'000));
    share.Freeze();
    // Its wait of 3 s and the margin of 30 s from its last sign of progress; the line comes then,
    // although the kernel keeps the process until the share answers (a FUSE call already taken by
    // its daemon waits for the answer, whatever the process does).
    const bool said = run.WaitForErr("quenby: the run was ended: its destination or source did not answer for ",
                                     (3 + 30 + 30) * 1000);
    share.Thaw();
    const ProcessResult result = run.Wait(kHangGuardMs);
    ASSERT_TRUE(said) << result.Err;
    ASSERT_FALSE(result.TimedOut) << "the run hung";
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_LE(std::count(result.Err.begin(), result.Err.end(), '\n'), 5) << result.Err;
    // The monitoring learns it too, from a record written before the program ended.
    const std::string text = ReadFile(record);
    const std::optional<JsonValue> json = ParseJson(text);
    ASSERT_TRUE(json) << text;
    EXPECT_EQ((*json)["exit_status"].Int(), 1) << text;
    EXPECT_NE(text.find("did not answer for "), std::string::npos) << text;
}

std::string KindName(const ::testing::TestParamInfo<ShareKind>& info)
{
    return info.param == ShareKind::Sshfs ? "sshfs" : "smbnetfs";
}

INSTANTIATE_TEST_SUITE_P(Shares, NetworkShareTest, ::testing::Values(ShareKind::Sshfs, ShareKind::Samba), KindName);
INSTANTIATE_TEST_SUITE_P(Shares, FullNetworkShareTest, ::testing::Values(ShareKind::Sshfs, ShareKind::Samba), KindName);

} // namespace
} // namespace quenby::test
