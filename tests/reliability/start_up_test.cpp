// The program's first moments, before any run: what it maps, when its stop handlers stand, a
// display that answers only in part, a toolkit that cannot start, too few file descriptors, a
// window library that cannot be loaded. Each ends with an exit status and our own lines.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "display_probe.h"
#include "fake_x_server.h"
#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
// Only a guard against a hang: every wait below ends on an event long before.
constexpr int kHangGuardMs = 60'000;

bool WaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A local display number that nothing answers on, for a fake server's abstract socket.
int FreeDisplayNumber()
{
    for (int n = 300 + ::getpid() % 300; n < 1000; ++n) {
        if (!PathExists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !PathExists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !app::XServerAnswers(":" + std::to_string(n), "/tmp/.X11-unix", 200)) {
            return n;
        }
    }
    return -1;
}

class StartUpTest : public Scenario {
protected:
    void SetUp() override { PutFile(SourceDay("ch1") + "/120000.wav", "audio", kRecorded); }

    std::string Copied() const { return DestinationDay("ch1") + "/120000.wav"; }

    // Parameters the program warns about, one line each: more than a pipe holds, so that a
    // program whose standard error nobody reads yet waits in its first moments.
    static std::vector<std::string> ManyIgnored()
    {
        std::vector<std::string> params;
        for (int i = 0; i < 2000; ++i) {
            params.push_back("/Unknown" + std::to_string(i) + std::string(60, 'x'));
        }
        return params;
    }
};

TEST_F(StartUpTest, ARunWithoutAWindowMapsNoToolkitAndStopsBeforeItsRunWithStatusTwo)
{
    std::vector<std::string> args{Src, Dst};
    for (std::string& param : ManyIgnored()) {
        args.push_back(std::move(param));
    }
    Process program(Command(args), Env());
    // Its stop handler stands, and it waits on its standard error before any run.
    ASSERT_TRUE(WaitUntil([&] { return program.Catches(SIGTERM); }));
    const std::string maps = ReadFile("/proc/" + std::to_string(program.Pid()) + "/maps");
    EXPECT_EQ(maps.find("libQt6"), std::string::npos);
    program.Signal(SIGTERM);
    const ProcessResult result = program.Wait(kHangGuardMs);
    EXPECT_EQ(result.Signal, 0);
    EXPECT_EQ(result.ExitCode, 2) << result.Err.substr(result.Err.size() -
                                                       std::min<std::size_t>(result.Err.size(), 300));
    EXPECT_TRUE(result.Err.ends_with("quenby: stopped before the run began; no run took place\n"));
    EXPECT_FALSE(PathExists(Copied()));
}

// A display that reads the greeting and sends one byte of its reply, then nothing.
TEST_F(StartUpTest, ADisplayThatAnswersInPartLeavesTheRunToHappenWithoutAWindow)
{
    const int number = FreeDisplayNumber();
    ASSERT_GE(number, 0);
    const FakeXServer half(FakeXServer::Reply::HalfAnswer, "/tmp/.X11-unix/X" + std::to_string(number), true);
    ASSERT_TRUE(half.Ok());
    EnvChanges env = Env();
    env["DISPLAY"] = ":" + std::to_string(number);
    env["XDG_RUNTIME_DIR"] = Dir.Path();
    const ProcessResult result = RunProcess(Command({Src, Dst}), env, kHangGuardMs);
    ASSERT_FALSE(result.TimedOut) << "the run hung on the display";
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(ReadFile(Copied()), "audio");
}

TEST_F(StartUpTest, AStopWhileTheDisplayIsTriedEndsWithStatusTwo)
{
    const int number = FreeDisplayNumber();
    ASSERT_GE(number, 0);
    FakeXServer half(FakeXServer::Reply::HalfAnswer, "/tmp/.X11-unix/X" + std::to_string(number), true);
    ASSERT_TRUE(half.Ok());
    EnvChanges env = Env();
    env["DISPLAY"] = ":" + std::to_string(number);
    // The program gives the display a few seconds and then runs without it: a test that was not
    // scheduled in that time stops a run that is over, and tries again.
    ProcessResult result;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        RemoveTree(Dst);
        Process program(Command({Src, Dst}), env);
        ASSERT_TRUE(half.WaitForConnections(attempt, kHangGuardMs));
        ASSERT_TRUE(WaitUntil([&] { return program.Catches(SIGTERM); }));
        program.Signal(SIGTERM);
        result = program.Wait(kHangGuardMs);
        ASSERT_FALSE(result.TimedOut);
        if (!(result.Signal == 0 && result.ExitCode == 0 && result.Err.empty())) {
            break;
        }
    }
    EXPECT_EQ(result.ExitCode, 2) << result.Err;
    EXPECT_EQ(result.Err, "quenby: stopped before the run began; no run took place\n");
    EXPECT_FALSE(PathExists(Copied()));
}

// Too few file descriptors, a toolkit with no platform to start on: a status and our own lines,
// never an abort.
TEST_F(StartUpTest, StartUpFailuresEndWithAStatusAndALine)
{
    struct Case {
        const char* What;
        std::string Shell; // run by /bin/sh with the program as $0
        EnvChanges Changes;
        int Status; // -1: any status of a run (0 to 3)
        std::string ErrStart;
    };
    // A display that answers (by refusing us), as far as the program can tell before its window.
    const FakeXServer refusing(FakeXServer::Reply::Refuse);
    ASSERT_GT(refusing.Port(), 6000);
    const std::string display = "127.0.0.1:" + std::to_string(refusing.Port() - 6000);
    const Case cases[] = {
        {"six file descriptors, no display", "ulimit -n 6; exec \"$0\" \"$1\" \"$2\"", {}, -1, ""},
        {"twelve file descriptors and a display",
         "ulimit -n 12; exec \"$0\" \"$1\" \"$2\"",
         {{"DISPLAY", display}},
         -1,
         "quenby: only 12 open files allowed (the window needs 64); the run goes on without a window\n"},
        {"the window with twelve file descriptors",
         "ulimit -n 12; exec \"$0\"",
         {{"DISPLAY", display}},
         2,
         "quenby: cannot start the window: only 12 open files allowed (the window needs 64)\n"},
        {"the window on a platform that does not exist",
         "exec \"$0\"",
         {{"QT_QPA_PLATFORM", "no-such-platform"}},
         2,
         "quenby: cannot start the window: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
#if defined(__SANITIZE_ADDRESS__)
        // The undefined-behaviour checks look at an object's type through a pipe of their own; with
        // every descriptor taken they report any object as damaged. The plain build runs this case.
        if (c.Shell.starts_with("ulimit -n 6;")) {
            continue;
        }
#endif
        RemoveTree(Dst);
        EnvChanges env = Env();
        for (const auto& [name, value] : c.Changes) {
            env[name] = value;
        }
        const ProcessResult result = RunProcess({"/bin/sh", "-c", c.Shell, QUENBY_BINARY, Src, Dst}, env, kHangGuardMs);
        ASSERT_FALSE(result.TimedOut);
        EXPECT_EQ(result.Signal, 0) << result.Err;
        if (c.Status >= 0) {
            EXPECT_EQ(result.ExitCode, c.Status) << result.Err;
        } else {
            EXPECT_TRUE(result.ExitCode >= 0 && result.ExitCode <= 3) << result.Err;
        }
        if (result.ExitCode != 0 || !c.ErrStart.empty()) {
            EXPECT_NE(result.Err.find(c.ErrStart.empty() ? "quenby: " : c.ErrStart), std::string::npos) << result.Err;
        }
    }
}

// The program copied without its window library, started where a display answers.
TEST_F(StartUpTest, AWindowLibraryThatCannotBeLoadedEndsWithStatusTwo)
{
    FakeXServer refusing(FakeXServer::Reply::Refuse);
    if (refusing.Port() <= 6000) {
        GTEST_SKIP() << "the system gave a port below the X ports";
    }
    const std::string program = Dir / "alone/quenby";
    MakeDirs(Dir / "alone");
    std::filesystem::copy_file(QUENBY_BINARY, program);
    EnvChanges env = Env();
    env["DISPLAY"] = "127.0.0.1:" + std::to_string(refusing.Port() - 6000);
    const ProcessResult result = RunProcess({program, Src, Dst}, env, kHangGuardMs);
    ASSERT_FALSE(result.TimedOut);
    EXPECT_EQ(result.Signal, 0);
    EXPECT_EQ(result.ExitCode, 2) << result.Err;
    EXPECT_TRUE(result.Err.starts_with("quenby: cannot load the window: ")) << result.Err;
    EXPECT_EQ(result.Err.find('\n'), result.Err.size() - 1) << result.Err;
    EXPECT_FALSE(PathExists(Copied()));
}

} // namespace
} // namespace quenby::test
