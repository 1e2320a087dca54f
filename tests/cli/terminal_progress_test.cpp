// The progress line of an unattended run appears on a terminal only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "date_time.h"
#include "format_date_time.h"
#include "manifest_text.h"
#include "sha256.h"
#include "temp_dir.h"

namespace quenby::app {
namespace {

// Starts the real program on a pseudo-terminal and checks what it draws there. The pattern is the
// same throughout: prepare folders, call forkpty, let the child replace itself with QUENBY_BINARY,
// and collect in the parent what arrives at the master end until it closes. Only then are the exit
// status and the collected text checked. Carriage returns and erase sequences stay in that text,
// so the checks can see how a line was redrawn.
TEST(TerminalProgressTest, AnUnattendedRunOnATerminalShowsOneUpdatingLine)
{
    test::TempDir dir;
    // Named for the current day in yyyymmdd form, not for a fixed date, so the recordings stay
    // recent whenever the test runs.
    const std::string day = dir / ("src/ch1/" + FormatDateTime("yyyymmdd", Date()));
    test::MakeDirs(day);
    for (int i = 0; i < 200; ++i) {
        test::WriteFile(day + "/120000_" + std::to_string(i) + ".wav", "audio");
    }
    int master = -1;
    winsize size{};
    // A new pseudo-terminal has no size of its own. 100 columns give the progress line a known
    // width, whatever terminal the tests run in.
    size.ws_col = 100;
    size.ws_row = 24;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // Named strings, so the pointers from c_str() stay valid until execl takes over. If execl
        // fails, the child leaves with 127, which the status check reports.
        const std::string source = dir / "src";
        const std::string destination = dir / "dst";
        ::execl(QUENBY_BINARY, QUENBY_BINARY, source.c_str(), destination.c_str(), nullptr);
        ::_exit(127);
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        // The 30 seconds apply to each wait for more output, not to the whole run.
        if (::poll(&fd, 1, 30'000) <= 0) {
            break;
        }
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        // On Linux, reading the master fails with EIO once the child's side is closed, so a
        // negative result is the normal end here, just like zero.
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
    // The first line end is also the last character, so the updates before it were all drawn on
    // one line.
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
}

// While the run forces its copies to disk, the line says so instead of naming the last copy.
TEST(TerminalProgressTest, TheLineSaysWhenTheCopiesAreWrittenToDisk)
{
    test::TempDir dir;
    const std::string day = dir / ("src/ch1/" + FormatDateTime("yyyymmdd", Date()));
    test::MakeDirs(day);
    test::WriteFile(day + "/120000_a.wav", "audio");
    // The flush is held until this file exists. The child learns the path through
    // QUENBY_TEST_SYNCFS_HOLD, and the parent creates the file once it has seen the message.
    const std::string release = dir / "release";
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
        ::setenv("LD_PRELOAD", QUENBY_SYNCFS_SHIM, 1);
        // A sanitized program lets a shim come before its runtime.
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        ::setenv("QUENBY_TEST_SYNCFS_HOLD", release.c_str(), 1);
        const std::string source = dir / "src";
        const std::string destination = dir / "dst";
        ::execl(QUENBY_BINARY, QUENBY_BINARY, source.c_str(), destination.c_str(), nullptr);
        ::_exit(127);
    }
    const std::string flushing = "Writing the copies to disk...";
    std::string output;
    bool seen = false;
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
        // Searches all output so far, not just the latest piece, because the message may be split
        // between two reads.
        if (!seen && output.find(flushing) != std::string::npos) {
            seen = true;
            test::WriteFile(release, ""); // lets the flush go on
        }
    }
    // The loop can end without the message. The file is still written then, so that a child held
    // in its flush can go on and waitpid can return.
    if (!seen) {
        test::WriteFile(release, "");
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    EXPECT_TRUE(seen) << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("\rcopied 1, skipped 0, errors 0, 00:"), std::string::npos) << output;
}

TEST(TerminalProgressTest, ACheckOnATerminalShowsItsLineAndClearsItBeforeEachFind)
{
    test::TempDir dir;
    const std::string day = dir / "dst/ch1/20240101";
    test::MakeDirs(day);
    std::string manifest;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "120000_" + std::to_string(i) + ".wav";
        const std::string data = "audio " + std::to_string(i);
        test::WriteFile(day + "/" + name, data);
        TSha256 digest;
        digest.Update(data.data(), data.size());
        // These three lines carry the digests of the data just written, so the files match and no
        // difference is reported.
        manifest += ManifestLine(digest.Final(), name);
    }
    // The extra line names a file that is not created, so the check has one missing file to find.
    test::WriteFile(day + "/.quenby.sha256", manifest + ManifestLine(TSha256Digest{}, "120000_9.wav"));
    int master = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 24;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string destination = dir / "dst";
        ::execl(QUENBY_BINARY, QUENBY_BINARY, "--check", destination.c_str(), nullptr);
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
    // The missing file alone makes the status 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    // The state after the first file: its 7 bytes, "audio 0", show as 0 MB.
    EXPECT_NE(output.find("\rchecked 1 (0 MB), missing 0, differing 0, 00:00:"), std::string::npos) << output;
    // The find starts on a line of its own; the summary follows.
    EXPECT_NE(output.find("\r\x1b[K* Missing " + day + "/120000_9.wav"), std::string::npos) << output;
    // Three files present plus the missing one: entries of the manifest are counted, whether or
    // not their file exists.
    EXPECT_NE(output.find("Files Checked: 4"), std::string::npos) << output;
}

} // namespace
} // namespace quenby::app
