// Which displays answer, tested on real sockets, and the platforms the program hands to Qt.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "display_probe.h"
#include "fake_x_server.h"
#include "temp_dir.h"

namespace quenby::app {
namespace {

using test::TempDir;

// A listening socket that accepts nothing: enough for a connection to be made. Closed on request.
class Listener {
public:
    Listener(int family, const sockaddr* address, socklen_t length)
        : FFd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // The conditions run left to right and stop at the first failure, so bind and listen never
        // see a bad descriptor. After a failure nothing stays open and Ok() is false. The kernel
        // completes connections into the backlog of 4 without an accept.
        if (FFd < 0 || ::bind(FFd, address, length) != 0 || ::listen(FFd, 4) != 0) {
            Close();
        }
    }
    ~Listener() { Close(); }
    // A copy would share the descriptor, and the second destructor would close a number that may
    // by then belong to another socket.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool Ok() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    // May be called early and again by the destructor; the -1 makes the second call do nothing.
    // Closing does not remove a socket file from the folder, which is how the tests get a stale
    // one.
    void Close()
    {
        if (FFd >= 0) {
            ::close(FFd);
            FFd = -1;
        }
    }

private:
    // The owned descriptor, or -1 after a failure or Close().
    int FFd;
};

// A listener on a local socket: a file at path, or the abstract name path.
std::unique_ptr<Listener> ListenLocally(const std::string& path, bool abstract)
{
    // The zeroed structure supplies the null byte that starts an abstract name and the one that
    // ends a file path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // The length of an abstract name is part of the name, so it counts the leading null and no
    // closing one; a path counts its closing null. For a path of 5 characters both come to 6 bytes
    // after the offset of sun_path.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return std::make_unique<Listener>(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

// Long enough for a reply on a loaded machine; the cases that get none do not depend on it.
constexpr int kReplyMs = 20'000;

// A server that refuses the client still counts as answering, since it replied. Silence, a hang-up
// and half a reply do not count, and neither does a socket file with nobody behind it.
TEST(DisplayProbeTest, LocalXServerThroughTheAbstractOrTheFileSocket)
{
    TempDir dir;
    const std::string folder = dir / "x11";
    test::MakeDirs(folder);
    using Reply = test::FakeXServer::Reply;
    // Display numbers of our own: the folder is ours, and so is the abstract name built from it.
    const test::FakeXServer abstract(Reply::Refuse, folder + "/X7", true);
    const test::FakeXServer file(Reply::Refuse, folder + "/X8", false);
    test::FakeXServer(Reply::Refuse, folder + "/X9", false).Close(); // a server that died, its file left
    const test::FakeXServer silent(Reply::Silent, folder + "/X10", false);
    const test::FakeXServer hangingUp(Reply::HangUp, folder + "/X11", true);
    const test::FakeXServer halfAnswer(Reply::HalfAnswer, folder + "/X12", false);
    // All servers must be up first; otherwise the displays expected not to answer would pass for
    // the wrong reason.
    ASSERT_TRUE(abstract.Ok() && file.Ok() && silent.Ok() && hangingUp.Ok() && halfAnswer.Ok());

    struct Case {
        const char* Display;
        bool Answers;
    };
    // Displays 7 and 8 are the abstract and the file socket, and a screen number such as ".1" is
    // accepted. Display 6 never had a socket, 9 is the dead server, and 10 to 12 accept but give
    // no full reply. The rest are malformed names.
    const Case cases[] = {
        {":7", true},       {":7.0", true},         {"unix:7", true}, {"unix/:7", true}, {":8", true},
        {"unix:8.1", true}, {":9", false},          {":6", false},    {":10", false},    {":11", false},
        {"", false},        {"7", false},           {":", false},     {":x", false},     {"::7", false},
        {":7.x", false},    {":0099999999", false}, {":12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Display);
        // The silent server uses up the whole wait, so rows that expect no answer get 200 ms
        // instead of 20 seconds.
        EXPECT_EQ(XServerAnswers(c.Display, folder, c.Answers ? kReplyMs : 200), c.Answers);
    }
}

TEST(DisplayProbeTest, RemoteXServerOverTcp)
{
    using Reply = test::FakeXServer::Reply;
    test::FakeXServer refusing(Reply::Refuse);
    const test::FakeXServer silent(Reply::Silent);
    const test::FakeXServer hangingUp(Reply::HangUp);
    ASSERT_TRUE(refusing.Ok() && silent.Ok() && hangingUp.Ok());
    // Display n lives at TCP port 6000 + n, so a port below 6000 has no display number. The ports
    // are picked by the system, hence a skip and not a failure.
    if (refusing.Port() <= 6000 || silent.Port() <= 6000 || hangingUp.Port() <= 6000) {
        GTEST_SKIP() << "the system gave ports below the X ports";
    }
    // Turns a port back into a display number: port 40123 becomes display 34123.
    const auto number = [](const test::FakeXServer& server) { return std::to_string(server.Port() - 6000); };
    TempDir dir;
    for (const std::string& display : {"127.0.0.1:" + number(refusing), "localhost:" + number(refusing) + ".0",
                                       "tcp/127.0.0.1:" + number(refusing), "[127.0.0.1]:" + number(refusing)}) {
        SCOPED_TRACE(display);
        // The folder is empty, so no local socket can answer in place of the TCP server.
        EXPECT_TRUE(XServerAnswers(display, dir.Path(), kReplyMs));
    }
    EXPECT_FALSE(XServerAnswers("127.0.0.1:" + number(silent), dir.Path(), 200));
    EXPECT_FALSE(XServerAnswers("127.0.0.1:" + number(hangingUp), dir.Path(), kReplyMs));
    EXPECT_FALSE(XServerAnswers("decnet/127.0.0.1:" + number(refusing), dir.Path(), kReplyMs));
    // Refused at once: the forwarded display of an ssh session that has ended.
    const std::string gone = number(refusing);
    refusing.Close();
    EXPECT_FALSE(XServerAnswers("127.0.0.1:" + gone, dir.Path(), kReplyMs));
}

TEST(DisplayProbeTest, WaylandSocketInTheRuntimeFolderOrByPath)
{
    TempDir dir;
    // The pointer is kept to the end of the test, so this socket goes on listening during the
    // checks. "wayland-2" is closed at once and leaves just its file, and "wayland-3" has no file
    // at all.
    const auto live = ListenLocally(dir / "wayland-1", false);
    ASSERT_TRUE(live->Ok());
    ListenLocally(dir / "wayland-2", false)->Close();
    EXPECT_TRUE(WaylandAnswers("wayland-1", dir.Path()));
    // A full path needs no runtime folder, while the same socket by its bare name fails without
    // one.
    EXPECT_TRUE(WaylandAnswers(dir / "wayland-1", ""));
    EXPECT_FALSE(WaylandAnswers("wayland-2", dir.Path()));
    EXPECT_FALSE(WaylandAnswers("wayland-3", dir.Path()));
    EXPECT_FALSE(WaylandAnswers("wayland-1", ""));         // no XDG_RUNTIME_DIR
    EXPECT_FALSE(WaylandAnswers("wayland-1", "relative")); // not a usable runtime folder
    EXPECT_FALSE(WaylandAnswers("", dir.Path()));
}

// An unattended run can always fall back to "offscreen"; a window gets an empty list when no
// display answers. A platform chosen by the user is filtered in the same way: with Wayland stale,
// "wayland-egl;xcb;minimal" loses its first entry and keeps the other two.
TEST(DisplayProbeTest, PlatformsLeaveOutDisplaysThatDoNotAnswer)
{
    struct Case {
        const char* What;
        TDisplays Displays;
        const char* Unattended;
        const char* Window;
    };
    // QtPlatform, XSet, XAnswers, WaylandSet, WaylandAnswers.
    const Case cases[] = {
        {"no display", {"", false, false, false, false}, "offscreen", ""},
        {"X answers", {"", true, true, false, false}, "xcb;offscreen", "xcb"},
        {"stale X", {"", true, false, false, false}, "offscreen", ""},
        {"Wayland and X", {"", true, true, true, true}, "wayland;xcb;offscreen", "wayland;xcb"},
        {"stale Wayland, X answers", {"", true, true, true, false}, "xcb;offscreen", "xcb"},
        {"Wayland, stale X", {"", true, false, true, true}, "wayland;offscreen", "wayland"},
        {"both stale", {"", true, false, true, false}, "offscreen", ""},
        {"chosen offscreen", {"offscreen", true, false, false, false}, "offscreen", "offscreen"},
        {"chosen X, stale", {"xcb", true, false, false, false}, "offscreen", ""},
        {"chosen X with options", {"xcb:nomitshm", true, true, false, false}, "xcb:nomitshm;offscreen", "xcb:nomitshm"},
        {"chosen list", {"wayland-egl;xcb;minimal", true, true, true, false}, "xcb;minimal;offscreen", "xcb;minimal"},
        {"chosen in capitals", {"XCB", true, false, false, false}, "offscreen", ""},
        {"chosen with empty entries", {";vnc;;", false, false, false, false}, "vnc;offscreen", "vnc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // "offscreen" goes last, after the real displays, and is not added twice when it was the
        // chosen platform.
        EXPECT_EQ(PlatformsToTry(c.Displays, true), c.Unattended);
        EXPECT_EQ(PlatformsToTry(c.Displays, false), c.Window);
    }
}

} // namespace
} // namespace quenby::app
