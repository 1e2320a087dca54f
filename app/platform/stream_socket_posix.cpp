/*
 * Makes non-blocking sockets and puts every wait for them through one poll loop with a fixed
 * deadline. Connecting and receiving both use that loop, so a stop signal that interrupts poll
 * ends either of them. Each socket object owns its descriptor and closes it when destroyed. The
 * shutdown functions work differently: they walk the process's open descriptors and act on
 * matching connections, whichever object holds them.
 */
#include "stream_socket.h"

#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "stop_signals.h"

namespace quenby {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready or the deadline passes; a stop signal ends the wait too.
bool WaitUntil(int fd, short events, Clock::time_point deadline, bool& stopped)
{
    while (true) {
        // Rounded up, so that 0.4 ms left still waits 1 ms instead of giving up before the
        // deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, left > 0 ? static_cast<int>(left) : 0);
        // poll also reports errors and hang-ups this way, so true means only that the next call on
        // the socket will tell.
        if (ready == 1) {
            return true;
        }
        // poll is interrupted even by handlers set with SA_RESTART. Any signal other than a stop
        // resumes the wait with the time that is left.
        if (ready < 0 && errno == EINTR) {
            if (StopSignalReceived() != 0) {
                stopped = true;
                return false;
            }
            continue;
        }
        return false;
    }
}

// Returns a connected, non-blocking descriptor that the caller must close, or -1.
int Connect(int family, const sockaddr* address, socklen_t length, int timeoutMs)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, address, length) == 0) {
        return fd;
    }
    int error = errno;
    if (error == EINPROGRESS) {
        socklen_t size = sizeof error;
        bool stopped = false;
        // Writable means only that the attempt has ended; SO_ERROR then overwrites error with its
        // outcome, 0 for a connection. A timeout and a stop both end as -1.
        if (!WaitUntil(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(timeoutMs), stopped) ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            error = ETIMEDOUT;
        }
    }
    if (error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Shuts down each socket of this process whose peer address matches.
int ShutDownPeers(const std::function<bool(const sockaddr_storage&, socklen_t)>& matches)
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue; // "." and ".."
        }
        const int fd = std::atoi(entry->d_name);
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // Skips the descriptor of this listing itself; getpeername fails for plain files and
        // unconnected sockets.
        if (fd == ::dirfd(folder) || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            !matches(peer, length)) {
            continue;
        }
        // Shut down, not closed: the number stays with its owner, so it cannot be reused under a
        // thread still waiting on it.
        count += ::shutdown(fd, SHUT_RDWR) == 0 ? 1 : 0;
    }
    ::closedir(folder);
    return count;
}

} // namespace

int TStreamSocket::ShutDownLocalPeers(std::string_view path)
{
    return ShutDownPeers([path](const sockaddr_storage& peer, socklen_t length) {
        // An unnamed peer has an address that ends before sun_path, so there is no name to
        // compare.
        if (peer.ss_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path)) {
            return false;
        }
        const auto& local = reinterpret_cast<const sockaddr_un&>(peer);
        std::string_view name(local.sun_path, length - offsetof(sockaddr_un, sun_path));
        if (!name.empty() && name.front() == '\0') {
            name.remove_prefix(1); // an abstract name, with no NUL at its end
        } else {
            name = name.substr(0, name.find('\0'));
        }
        return name == path;
    });
}

int TStreamSocket::ShutDownTcpPeers(int port)
{
    return ShutDownPeers([port](const sockaddr_storage& peer, socklen_t /*length*/) {
        if (peer.ss_family == AF_INET) {
            return ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) == port;
        }
        return peer.ss_family == AF_INET6 && ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port) == port;
    });
}

TStreamSocket::~TStreamSocket()
{
    if (FHandle >= 0) {
        ::close(FHandle);
    }
}

// The source is left with -1, so only one object closes the descriptor.
TStreamSocket::TStreamSocket(TStreamSocket&& other) noexcept : FHandle(std::exchange(other.FHandle, -1)) {}

TStreamSocket& TStreamSocket::operator=(TStreamSocket&& other) noexcept
{
    // Without this test, moving a socket onto itself would close its own connection.
    if (this != &other) {
        if (FHandle >= 0) {
            ::close(FHandle);
        }
        FHandle = std::exchange(other.FHandle, -1);
    }
    return *this;
}

TStreamSocket TStreamSocket::ConnectLocal(std::string_view path, bool abstract, int timeoutMs)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0; // an abstract name starts with a NUL byte
    // Leaves room for the final NUL of a file path: with a sun_path of 108 bytes, a path may have
    // 107 and an abstract name 106.
    if (path.empty() || path.size() + offset >= sizeof address.sun_path) {
        return {};
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // The length of an abstract name is part of the name, so no final NUL is counted for it; a
    // file path includes one.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return TStreamSocket(Connect(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, timeoutMs));
}

bool TStreamSocket::ForEachTcpConnection(const std::string& host, int port, int timeoutMs,
                                         const std::function<bool(TStreamSocket&)>& use)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool used = false;
    // The stop is checked before each address, so a host with several addresses does not start
    // another attempt after one.
    for (const addrinfo* a = found; a != nullptr && !used && StopSignalReceived() == 0; a = a->ai_next) {
        // Closed at the end of each turn, unless use has moved the socket out.
        TStreamSocket socket(Connect(a->ai_family, a->ai_addr, a->ai_addrlen, timeoutMs));
        used = socket.Connected() && use(socket);
    }
    ::freeaddrinfo(found);
    return used;
}

bool TStreamSocket::Send(std::string_view data)
{
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A partial send returns
    // false although some bytes have gone, so the exchange cannot simply be repeated on this
    // connection.
    return FHandle >= 0 && ::send(FHandle, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

TStreamSocket::TReceived TStreamSocket::Receive(void* buffer, std::size_t size, int timeoutMs)
{
    // One deadline for the whole buffer: if 8 of 32 bytes arrive late, the other 24 get only the
    // remaining time.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        bool stopped = false;
        if (!WaitUntil(FHandle, POLLIN, deadline, stopped)) {
            return stopped ? TReceived::Stopped : TReceived::TimedOut;
        }
        const ssize_t n = ::recv(FHandle, bytes + got, size - got, 0);
        // Readiness can prove false by the time of the read; the wait then goes on under the same
        // deadline.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // 0 is the peer's orderly end; other errors are reported the same way. Bytes already
        // received stay in buffer, but their number is not returned.
        if (n <= 0) {
            return TReceived::Closed;
        }
        got += static_cast<std::size_t>(n);
    }
    return TReceived::All;
}

} // namespace quenby
