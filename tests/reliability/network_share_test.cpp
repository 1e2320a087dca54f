// The program backing up onto a real network share (an SSH server through sshfs, a Samba server
// through smbnetfs, both on 127.0.0.1) whose server is killed, frozen or restarted in the middle
// of a run, or whose disk fills. These hold for today's program, which meets the share's errors
// file by file: each run ends (a run still going after two minutes is a hang), nothing is ever
// left half written under a recording's name, and a run once the server is back copies the rest.
//
// What the two shares carry, as seen here: the bytes; no unnamed files (O_TMPFILE is refused), so
// copies go through hidden temporary names. sshfs keeps last-write times in whole seconds (SFTP
// version 3 has no nanoseconds). Through smbnetfs a copy's time is lost today: the time set on
// the open temporary file (futimens, then close) is replaced by the time of the rename that gives
// the copy its name (a time set after the close survives the rename); smbnetfs also keeps no mode
// bits and reports 0 bytes free.
#include <signal.h>
#include <sys/statvfs.h>

#include <functional>
#include <memory>
#include <ostream>
#include <thread>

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
        TimesCarried = GetParam() == ShareKind::Sshfs;
    }

    virtual std::size_t ServedBytes() const { return 0; }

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
    ProcessResult RunWithFault(int nth, const std::function<void()>& fault)
    {
        const std::string firstDay = Served + "/ch1/" + DayText(1);
        MakeDirs(firstDay);
        FolderWatch watch(firstDay);
        Process run(Command({Src, Target, "--log", Log}), Env());
        FaultCame = watch.WaitFor([](const std::string& name) { return name.front() != '.'; }, nth, 60'000);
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

TEST_P(NetworkShareTest, ServerKilledMidRunEndsTheRunWithErrorsAndNothingHalfWritten)
{
    PutRecordings(10, 1U << 20);
    const ProcessResult result = RunWithFault(3, [this] { Share->Kill(); });
    ASSERT_TRUE(FaultCame) << "the run never reached its third copy";
    ExpectEnded(result);
    EXPECT_EQ(result.ExitCode, 1) << result.Err.substr(0, 2000);
    ExpectNothingHalfWritten();
}

TEST_P(NetworkShareTest, ServerFrozenMidRunThenThawedEndsTheRunAndNothingHalfWritten)
{
    PutRecordings(10, 1U << 20);
    // Long enough for both clients to give up on the calls in flight (sshfs after about four
    // seconds of silence, smbnetfs after its five-second reply limit).
    const ProcessResult result = RunWithFault(3, [this] {
        Share->Freeze();
        std::this_thread::sleep_for(8s);
        Share->Thaw();
    });
    ASSERT_TRUE(FaultCame) << "the run never reached its third copy";
    ExpectEnded(result);
    EXPECT_TRUE(result.ExitCode == 0 || result.ExitCode == 1) << result.ExitCode << "\n" << result.Err;
    ExpectNothingHalfWritten();

    ASSERT_TRUE(Share->WaitUntilAnswering()) << "the share does not answer again after its server was thawed";
    const ProcessResult again = RunOnShare();
    ExpectEnded(again);
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
    ExpectEverythingCopied();
}

TEST_P(NetworkShareTest, ServerKilledAndRestartedMidRunThenTheNextRunCopiesTheRest)
{
    PutRecordings(10, 1U << 20);
    std::string restarted;
    const ProcessResult result = RunWithFault(3, [&] {
        Share->Kill();
        restarted = Share->Restart();
    });
    ASSERT_TRUE(FaultCame) << "the run never reached its third copy";
    ASSERT_EQ(restarted, "");
    ExpectEnded(result);
    ExpectNothingHalfWritten();

    // The client finds the server again by itself (smbnetfs after its negative cache of three
    // seconds has expired).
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

class FullNetworkShareTest : public NetworkShareTest {
protected:
    std::size_t ServedBytes() const override { return 3U << 20; }
};

TEST_P(FullNetworkShareTest, CopiesThatDoNotFitFailAndTheOthersArriveWhole)
{
    PutRecordings(2, 1U << 20);
    const ProcessResult result = RunOnShare();
    ExpectEnded(result);
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    ExpectNothingHalfWritten();
    long copied = SummaryNumber(LogText(), "Files Copied:  ");
    EXPECT_GE(copied, 1) << LogText();
    EXPECT_LT(copied, 8) << LogText();
}

std::string KindName(const ::testing::TestParamInfo<ShareKind>& info)
{
    return info.param == ShareKind::Sshfs ? "sshfs" : "smbnetfs";
}

INSTANTIATE_TEST_SUITE_P(Shares, NetworkShareTest, ::testing::Values(ShareKind::Sshfs, ShareKind::Samba), KindName);
INSTANTIATE_TEST_SUITE_P(Shares, FullNetworkShareTest, ::testing::Values(ShareKind::Sshfs, ShareKind::Samba), KindName);

} // namespace
} // namespace quenby::test
