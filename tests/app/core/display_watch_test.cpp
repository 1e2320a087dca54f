// The watch over an unattended run's X display, on real local sockets: a stand-in X server that
// answers or says nothing, and a connection to it that stands for the toolkit's.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>

#include "display_watch.h"
#include "fake_x_server.h"
#include "temp_dir.h"

namespace quenby::app {
namespace {

using test::FakeXServer;
using test::TempDir;

// Only a guard against a hang: each wait ends on an event long before.
constexpr int kHangGuardMs = 60'000;

// A connection to the abstract socket path, as the toolkit's to its X server.
class Connection {
public:
    explicit Connection(const std::string& path) : FFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        if (::connect(FFd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            ::close(FFd);
            FFd = -1;
        }
    }
    ~Connection()
    {
        if (FFd >= 0) {
            ::close(FFd);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Ok() const { return FFd >= 0; }
    // The start of an X connection, and the server's whole refusal of it read.
    bool Greet() const
    {
        static constexpr char kSetup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        char reply[12];
        return ::send(FFd, kSetup, sizeof kSetup, MSG_NOSIGNAL) == sizeof kSetup &&
               ::recv(FFd, reply, sizeof reply, MSG_WAITALL) == sizeof reply;
    }
    // The connection was shut down under its holder: a read finds its end at once.
    bool ShutDown(int timeoutMs) const
    {
        pollfd watched{FFd, POLLIN, 0};
        char byte = 0;
        return ::poll(&watched, 1, timeoutMs) == 1 && ::recv(FFd, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    int FFd;
};

class DisplayWatchTest : public ::testing::Test {
protected:
    TDisplayWatchLimits Limits()
    {
        TDisplayWatchLimits limits;
        limits.Stall = std::chrono::milliseconds(100);
        limits.AnswerMs = 100;
        limits.Poll = std::chrono::milliseconds(20);
        limits.SocketFolder = Dir.Path();
        return limits;
    }

    TempDir Dir;
    const std::string Display = ":7";
    const std::string Socket = Dir / "X7"; // the abstract name the display's server listens on
};

TEST_F(DisplayWatchTest, AHeldWindowOnADisplayThatSaysNothingLosesItsConnections)
{
    const FakeXServer silent(FakeXServer::Reply::Silent, Socket, true);
    ASSERT_TRUE(silent.Ok());
    const Connection toolkit(Socket);
    ASSERT_TRUE(toolkit.Ok());
    const TDisplayWatch watch(Display, Limits());
    EXPECT_TRUE(toolkit.ShutDown(kHangGuardMs));
}

TEST_F(DisplayWatchTest, AHeldWindowOnADisplayThatAnswersKeepsItsConnections)
{
    FakeXServer refusing(FakeXServer::Reply::RefuseAndHold, Socket, true);
    ASSERT_TRUE(refusing.Ok());
    const Connection toolkit(Socket);
    ASSERT_TRUE(toolkit.Ok() && toolkit.Greet());
    const TDisplayWatch watch(Display, Limits());
    // The toolkit's connection, then the watch's own tries: it asked the display, which answered.
    ASSERT_TRUE(refusing.WaitForConnections(4, kHangGuardMs));
    EXPECT_FALSE(toolkit.ShutDown(0));
}

TEST_F(DisplayWatchTest, OnceTheStatusIsSettledTheProgramEndsWithIt)
{
    const FakeXServer silent(FakeXServer::Reply::Silent, Socket, true);
    ASSERT_TRUE(silent.Ok());
    const Connection toolkit(Socket);
    ASSERT_TRUE(toolkit.Ok());
    std::atomic<int> ended{-1};
    TDisplayWatchLimits limits = Limits();
    limits.End = [&ended](int status) { ended.store(status); };
    TDisplayWatch watch(Display, limits);
    watch.Settle(3);
    for (int waited = 0; waited < kHangGuardMs / 10 && ended.load() < 0; ++waited) {
        ::usleep(10'000);
    }
    EXPECT_EQ(ended.load(), 3);
    EXPECT_FALSE(toolkit.ShutDown(0)); // the program ends instead
}

} // namespace
} // namespace quenby::app
