// The progress line of an unattended run: its text, and that it appears on a terminal only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "date_time.h"
#include "format_date_time.h"
#include "temp_dir.h"
#include "terminal_progress.h"

namespace quenby::app {
namespace {

TEST(ProgressLineTest, FiguresThenTheFileShortenedFromItsStart)
{
    struct Case {
        int Width;
        std::string Status;
        std::string Expected;
    };
    const std::string figures = "copied 12, skipped 3, errors 1, 01:02:03";
    const Case cases[] = {
        {80, "Copying: /a/b.wav", figures + "  Copying: /a/b.wav"},
        {80, "", figures},
        {50, "Copying: /srv/audio/ch1/20240307/120000_1.wav", figures + "  ....wav"},
        {20, "Copying: /x", "copied 12, skipped "},
        {80, "Copying: /a/new\nline\x01.wav", figures + "  Copying: /a/new?line?.wav"},
        {80, "Copying: /caf\xC3\xA9/bad\xFF.wav", figures + "  Copying: /caf\xC3\xA9/bad?.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        const std::string line = ProgressLine(12, 3, 1, 3723, c.Status, c.Width);
        EXPECT_EQ(line, c.Expected);
        EXPECT_LT(line.size(), static_cast<std::size_t>(c.Width) + 4);
    }
}

TEST(TerminalProgressTest, AnUnattendedRunOnATerminalShowsOneUpdatingLine)
{
    test::TempDir dir;
    const std::string day = dir / ("src/ch1/" + FormatDateTime("yyyymmdd", Date()));
    test::MakeDirs(day);
    for (int i = 0; i < 200; ++i) {
        test::WriteFile(day + "/120000_" + std::to_string(i) + ".wav", "audio");
    }
    int master = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 24;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        const std::string source = dir / "src";
        const std::string destination = dir / "dst";
        ::execl(QUENBY_BINARY, QUENBY_BINARY, source.c_str(), destination.c_str(), nullptr);
        ::_exit(127);
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 30'000) <= 0) {
            break;
        }
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // The final figures, written in place over the earlier ones, and one line end after them.
    EXPECT_NE(output.find("\rcopied 200, skipped 0, errors 0, 00:00:"), std::string::npos) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
}

} // namespace
} // namespace quenby::app
