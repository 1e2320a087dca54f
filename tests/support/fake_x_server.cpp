/*
 * Sets up a listening socket, then hands it to one thread that accepts clients one after another
 * and treats each as FReply says. Both constructors bind and listen before the thread starts, so a
 * client can connect as soon as they return; a failed setup starts no thread and leaves FListener
 * at -1. The thread shares FHeld and FConnections with the test under FMutex, until Close has
 * joined it.
 */
#include "fake_x_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>

namespace quenby::test {

FakeXServer::FakeXServer(Reply reply) : FReply(reply), FListener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(FListener, 16) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Close();
        return;
    }
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
}

FakeXServer::FakeXServer(Reply reply, const std::string& path, bool abstract)
    : FReply(reply), FListener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte, which the zeroed address supplies, and has no
    // terminator, as its length is what ends it. A file path counts its terminator instead, so
    // either kind adds one byte to path.size().
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(FListener, 16) != 0) {
        Close();
        return;
    }
    FThread = std::thread([this] { Serve(); });
}

FakeXServer::~FakeXServer()
{
    Close();
    // Close has joined the thread, so FHeld needs no lock here.
    for (const int fd : FHeld) {
        ::close(fd);
    }
}

// Shuts down, joins and only then closes: closing first could let the descriptor's number be
// reused while the thread still accepts on it. A second call finds nothing to do.
void FakeXServer::Close()
{
    if (FListener >= 0) {
        ::shutdown(FListener, SHUT_RDWR); // ends the accept of the serving thread
    }
    if (FThread.joinable()) {
        FThread.join();
    }
    if (FListener >= 0) {
        ::close(FListener);
        FListener = -1;
    }
}

void FakeXServer::Serve()
{
    // What a server that wants authorisation sends: failed, a reason of 4 bytes, protocol 11.0.
    static constexpr unsigned char kRefusal[12] = {0, 4, 11, 0, 0, 0, 1, 0, 'n', 'o', 'p', 'e'};
    while (true) {
        const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        if (FReply == Reply::Refuse || FReply == Reply::RefuseAndHold) {
            char request[12];
            if (::recv(client, request, sizeof request, MSG_WAITALL) == sizeof request) {
                ::send(client, kRefusal, sizeof kRefusal, MSG_NOSIGNAL);
            }
        } else if (FReply == Reply::HalfAnswer) {
            char request[12];
            if (::recv(client, request, sizeof request, MSG_WAITALL) == sizeof request) {
                ::send(client, kRefusal, 1, MSG_NOSIGNAL);
            }
        }
        // The client is counted after its answer was sent, so a test woken by WaitForConnections
        // knows that step is over.
        std::lock_guard lock(FMutex);
        if (FReply == Reply::Silent || FReply == Reply::HalfAnswer || FReply == Reply::RefuseAndHold) {
            FHeld.push_back(client);
        } else {
            ::close(client);
        }
        ++FConnections;
        FChanged.notify_all();
    }
}

bool FakeXServer::WaitForConnections(int count, int timeoutMs)
{
    std::unique_lock lock(FMutex);
    // FConnections is a total since the start, so connections made before this call count too.
    return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FConnections >= count; });
}

} // namespace quenby::test
