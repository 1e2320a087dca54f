// Unattended runs and the display: a DISPLAY or WAYLAND_DISPLAY that names nothing reachable any
// more (a timer that imported it and runs after logout, sudo -E, a tmux session that outlived its
// X session), an X server that goes away while the run copies, and one that freezes (SIGSTOP) after
// the program has found it answering. The run happens either way, and ends with its own status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "display_probe.h"
#include "fake_x_server.h"
#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;

// A display number with neither a server nor the lock file of one.
int UnusedDisplayNumber(int from)
{
    for (int n = from; n < from + 400; ++n) {
        if (!PathExists("/tmp/.X" + std::to_string(n) + "-lock") && !app::XServerAnswers(":" + std::to_string(n))) {
            return n;
        }
    }
    return -1;
}

class DisplayTest : public Scenario {
protected:
    void SetUp() override { PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded); }

    std::string Copied() const { return DestinationDay("ch1") + "/120000.wav"; }

    // The environment of a run on the X display number. A program that lost its display ends
    // with _exit on purpose (display_loss.h), leaving its finished threads unjoined: under
    // ThreadSanitizer that is no leak worth a report.
    EnvChanges OnDisplay(int number) const
    {
        EnvChanges env = Env();
        env["DISPLAY"] = ":" + std::to_string(number);
        if (const char* options = std::getenv("TSAN_OPTIONS"); options != nullptr) {
            env["TSAN_OPTIONS"] = std::string(options) + " report_thread_leaks=0";
        }
        return env;
    }

    // A run of kManyFiles recordings whose log is a FIFO with a small buffer that the test reads
    // only after it has done to the display what it tests: the run cannot reach its end before.
    // Returns the FIFO's reading end (or -1), opened before the run starts.
    static constexpr int kManyFiles = 400;
    int ManyFilesAndAFifoLog()
    {
        for (int i = 0; i < kManyFiles; ++i) {
            PutFile(SourceDay("ch1") + "/13" + std::to_string(1000 + i) + ".wav", "audio", kRecorded);
        }
        if (::mkfifo(Log.c_str(), 0600) != 0) {
            return -1;
        }
        const int reader = ::open(Log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0) {
            ::fcntl(reader, F_SETPIPE_SZ, 4096);
        }
        return reader;
    }
};

TEST_F(DisplayTest, ADisplayThatCannotBeReachedLeavesTheRunToHappenWithoutOne)
{
    const int gone = UnusedDisplayNumber(100 + ::getpid() % 500);
    ASSERT_GE(gone, 0);
    using Reply = FakeXServer::Reply;
    FakeXServer ended(Reply::Refuse);
    const int endedPort = ended.Port();
    ended.Close();
    const FakeXServer refusing(Reply::Refuse);
    const FakeXServer hangingUp(Reply::HangUp);
    const FakeXServer silent(Reply::Silent);
    if (endedPort <= 6000 || refusing.Port() <= 6000 || hangingUp.Port() <= 6000 || silent.Port() <= 6000) {
        GTEST_SKIP() << "the system gave ports below the X ports";
    }
    const auto tcp = [](int port, const char* host = "127.0.0.1") {
        return std::string(host) + ":" + std::to_string(port - 6000);
    };
    struct Case {
        const char* What;
        EnvChanges Display;
        // The X library prints a server's refusal on standard error itself; none of it is ours.
        bool XLibraryMayComplain = false;
    };
    const Case cases[] = {
        {"a local X server that is gone", {{"DISPLAY", ":" + std::to_string(gone)}}},
        {"the same, with a screen number", {{"DISPLAY", "unix:" + std::to_string(gone) + ".0"}}},
        {"a forwarded X display whose ssh session ended", {{"DISPLAY", tcp(endedPort) + ".0"}}},
        // sudo -E, or another user's session: the server is there, and says no.
        {"an X server that refuses us (no authorisation)", {{"DISPLAY", tcp(refusing.Port(), "localhost")}}, true},
        {"an X display that hangs up on us", {{"DISPLAY", tcp(hangingUp.Port())}}},
        {"an X server that says nothing", {{"DISPLAY", tcp(silent.Port())}}},
        {"a Wayland compositor that is gone", {{"WAYLAND_DISPLAY", "wayland-gone"}, {"XDG_RUNTIME_DIR", Dir.Path()}}},
        {"both gone",
         {{"DISPLAY", ":" + std::to_string(gone)},
          {"WAYLAND_DISPLAY", "wayland-gone"},
          {"XDG_RUNTIME_DIR", Dir.Path()}}},
        {"the X platform asked for, its server gone",
         {{"DISPLAY", ":" + std::to_string(gone)}, {"QT_QPA_PLATFORM", "xcb"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        RemoveTree(Dst);
        EnvChanges env = Env();
        for (const auto& [name, value] : c.Display) {
            env[name] = value;
        }
        const ProcessResult result = RunProcess(Command({Src, Dst}), env, 60'000);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        if (c.XLibraryMayComplain) {
            EXPECT_EQ(result.Err.find("quenby:"), std::string::npos) << result.Err;
        } else {
            EXPECT_EQ(result.Err, "");
        }
        EXPECT_EQ(ReadFile(Copied()), "audio");
    }
}

TEST_F(DisplayTest, TheWindowWithoutAReachableDisplayEndsWithOneClearLine)
{
    const int gone = UnusedDisplayNumber(100 + ::getpid() % 500);
    ASSERT_GE(gone, 0);
    EnvChanges env = Env();
    env["DISPLAY"] = ":" + std::to_string(gone);
    const ProcessResult result = RunProcess(Command({}), env, 60'000);
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Err.rfind("quenby: no display: DISPLAY=:" + std::to_string(gone) +
                                   " cannot be reached; the window needs one.\n",
                               0),
              0U)
        << result.Err;
}

// An X server of our own, ended on request.
class VirtualX {
public:
    // Empty when it runs; else why not.
    std::string Start(int from)
    {
        if (::access("/usr/bin/Xvfb", X_OK) != 0) {
            return "Xvfb is not installed (Debian package xvfb; scripts/setup.sh --test installs it)";
        }
        for (int attempt = 0; attempt < 5; ++attempt) {
            Number = UnusedDisplayNumber(from + attempt * 7);
            FServer = std::make_unique<Process>(
                std::vector<std::string>{"/usr/bin/Xvfb", ":" + std::to_string(Number), "-nolisten", "tcp"},
                EnvChanges{});
            // Ready once it answers; gone when another server took the number first.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < deadline) {
                if (app::XServerAnswers(":" + std::to_string(Number))) {
                    return {};
                }
                siginfo_t info{};
                if (::waitid(P_PID, static_cast<id_t>(FServer->Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == FServer->Pid()) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            FServer->Wait(10'000);
            FServer.reset();
        }
        return "Xvfb did not start";
    }

    // The server ends as at a logout: its clients lose their connection.
    void Stop()
    {
        FServer->Signal(SIGCONT);
        FServer->Signal(SIGTERM);
        FServer->Wait(30'000);
    }

    // The server stops answering, its sockets still open: a hung server, a stopped virtual machine.
    void Freeze() { FServer->Signal(SIGSTOP); }

    ~VirtualX()
    {
        if (FServer) {
            FServer->Signal(SIGCONT); // a frozen server would not end on the kill otherwise waited for
        }
    }

    int Number = -1;

private:
    std::unique_ptr<Process> FServer;
};

// The message box of a run that did not take place is on its way when the display freezes: its
// status and its line came first, and the program ends without its display, at the latest once
// the box's minute is over (the hang guard is that minute and as much again).
TEST_F(DisplayTest, AnXServerThatFreezesAtTheBoxOfNoRunLeavesTheStatusAndTheLine)
{
    VirtualX x;
    if (const std::string reason = x.Start(600 + ::getpid() % 300); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const EnvChanges env = OnDisplay(x.Number);
    const std::string line = "quenby: no run: the source folder does not exist: " + Dir / "nowhere" + "\n";
    Process run(Command({Dir / "nowhere", Dst}), env);
    ASSERT_TRUE(run.WaitForErr(line, 60'000));
    x.Freeze();
    const ProcessResult result = run.Wait(120'000);
    ASSERT_FALSE(result.TimedOut) << "the program waited for the frozen display";
    EXPECT_EQ(result.Signal, 0);
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Err, line);
    EXPECT_FALSE(PathExists(Dst));
}

// The run is under way when its display freezes: the window's thread is held by the display, the
// run goes on to its summary all the same and the program ends with the run's own status.
TEST_F(DisplayTest, AnXServerThatFreezesDuringTheRunLeavesItToReachItsSummary)
{
    VirtualX x;
    if (const std::string reason = x.Start(600 + ::getpid() % 300); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const int kFiles = kManyFiles;
    const int reader = ManyFilesAndAFifoLog();
    ASSERT_GE(reader, 0);

    const EnvChanges env = OnDisplay(x.Number);
    Process run(Command({Src, Dst, "/Log:" + Log}), env);
    pollfd started{reader, POLLIN, 0};
    // A guard only: a sanitized start on a loaded machine may take long to reach its log.
    ASSERT_EQ(::poll(&started, 1, 120'000), 1) << "the run wrote no log";
    x.Freeze();
    std::string log;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd readable{reader, POLLIN, 0};
        ::poll(&readable, 1, 100);
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got > 0) {
            log.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(run.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == run.Pid()) {
            break; // ended, and nothing is left in the pipe
        }
    }
    ::close(reader);
    const ProcessResult result = run.Wait(10'000);
    ASSERT_FALSE(result.TimedOut) << "the program waited for the frozen display";
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // Said when the display held the window's thread before the run's end (else after it).
    const std::string notice = "quenby: the display went away during the run; the run goes on to its end without it\n";
    EXPECT_TRUE(result.Err.empty() || result.Err == notice) << result.Err;
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), kFiles + 1) << log;
    EXPECT_NE(log.find("\r\nElapsed time:  "), std::string::npos);
    EXPECT_TRUE(CompareFolders(SourceDay("ch1"), DestinationDay("ch1")).Problems.empty());
}

TEST_F(DisplayTest, AnXServerThatGoesAwayDuringTheRunLeavesItToReachItsSummary)
{
    VirtualX x;
    if (const std::string reason = x.Start(600 + ::getpid() % 300); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const int kFiles = kManyFiles;
    const int reader = ManyFilesAndAFifoLog();
    ASSERT_GE(reader, 0);

    const EnvChanges env = OnDisplay(x.Number);
    Process run(Command({Src, Dst, "/Log:" + Log}), env);
    pollfd started{reader, POLLIN, 0};
    // A guard only: a sanitized start on a loaded machine may take long to reach its log.
    ASSERT_EQ(::poll(&started, 1, 120'000), 1) << "the run wrote no log";
    x.Stop();
    const std::string notice = "quenby: the display went away during the run; the run goes on to its end without it\n";
    EXPECT_TRUE(run.WaitForErr(notice, 60'000));

    std::string log;
    char buffer[4096];
    while (true) {
        pollfd readable{reader, POLLIN, 0};
        ::poll(&readable, 1, 100);
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got > 0) {
            log.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(run.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == run.Pid()) {
            break; // ended, and nothing is left in the pipe
        }
    }
    ::close(reader);
    const ProcessResult result = run.Wait(60'000);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, notice);
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), kFiles + 1) << log;
    EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 0);
    EXPECT_NE(log.find("\r\nElapsed time:  "), std::string::npos);
    EXPECT_TRUE(CompareFolders(SourceDay("ch1"), DestinationDay("ch1")).Problems.empty());
}

} // namespace
} // namespace quenby::test
