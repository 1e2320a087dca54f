#include "display_probe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "ascii_text.h"

namespace quenby::app {

namespace {

class TSocket {
public:
    explicit TSocket(int fd) : FFd(fd) {}
    ~TSocket()
    {
        if (FFd >= 0) {
            ::close(FFd);
        }
    }
    TSocket(TSocket&& other) noexcept : FFd(other.Release()) {}
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    TSocket& operator=(TSocket&&) = delete;
    int Fd() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd watched{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&watched, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready == 1;
}

// A connected socket; not valid when the peer did not accept within timeoutMs.
TSocket Connect(int family, const sockaddr* address, socklen_t length, int timeoutMs)
{
    TSocket socket(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.Fd() < 0 || ::connect(socket.Fd(), address, length) == 0) {
        return socket;
    }
    int error = errno;
    if (error == EINPROGRESS) {
        socklen_t size = sizeof error;
        if (!WaitFor(socket.Fd(), POLLOUT, timeoutMs) ||
            ::getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            error = ETIMEDOUT;
        }
    }
    return TSocket(error == 0 ? socket.Release() : -1);
}

// The X11 connection setup, without authorisation: any reply (accepted, refused, more
// authentication wanted) shows a live server; a hung one, or a forwarder with no server behind
// it, sends nothing. The toolkit would wait for that reply for ever.
bool GreetsAsX(const TSocket& socket, int timeoutMs)
{
    static constexpr unsigned char kSetup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (socket.Fd() < 0 || ::send(socket.Fd(), kSetup, sizeof kSetup, MSG_NOSIGNAL) != sizeof kSetup) {
        return false;
    }
    char reply = 0;
    return WaitFor(socket.Fd(), POLLIN, timeoutMs) && ::recv(socket.Fd(), &reply, 1, 0) == 1;
}

TSocket ConnectLocally(std::string_view path, bool abstract, int timeoutMs)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0; // an abstract name starts with a NUL byte
    if (path.empty() || path.size() + offset >= sizeof address.sun_path) {
        return TSocket(-1);
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return Connect(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, timeoutMs);
}

bool XOverTcpAnswers(const std::string& host, int port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool answers = false;
    for (const addrinfo* a = found; a != nullptr && !answers; a = a->ai_next) {
        answers = GreetsAsX(Connect(a->ai_family, a->ai_addr, a->ai_addrlen, timeoutMs), timeoutMs);
    }
    ::freeaddrinfo(found);
    return answers;
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view PlatformName(std::string_view entry)
{
    return entry.substr(0, entry.find(':'));
}

} // namespace

bool XServerAnswers(std::string_view display, std::string_view socketFolder, int timeoutMs)
{
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view number = display.substr(colon + 1);
    const std::size_t dot = number.find('.');
    const bool screenOk = dot == std::string_view::npos || AllDigits(number.substr(dot + 1));
    number = number.substr(0, dot);
    std::string_view host = display.substr(0, colon);
    if (!AllDigits(number) || number.size() > 5 || !screenOk || host.ends_with(':')) {
        return false; // no display number, or DECnet ("host::0")
    }
    std::string_view protocol;
    if (const std::size_t slash = host.rfind('/'); slash != std::string_view::npos) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    const int displayNumber = std::atoi(std::string(number).c_str());
    const bool local =
        protocol == "unix" || protocol == "local" || (protocol.empty() && (host.empty() || host == "unix"));
    if (local) {
        const std::string path = std::string(socketFolder) + "/X" + std::string(number);
        return GreetsAsX(ConnectLocally(path, true, timeoutMs), timeoutMs) ||
               GreetsAsX(ConnectLocally(path, false, timeoutMs), timeoutMs);
    }
    if (!protocol.empty() && protocol != "tcp" && protocol != "inet" && protocol != "inet6") {
        return false;
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const int port = 6000 + displayNumber;
    return port <= 65535 && XOverTcpAnswers(std::string(host), port, timeoutMs);
}

bool WaylandAnswers(std::string_view display, std::string_view runtimeFolder)
{
    if (display.empty()) {
        return false;
    }
    // A compositor says nothing until spoken to: the accepted connection is the answer.
    if (display.front() == '/') {
        return ConnectLocally(display, false, 0).Fd() >= 0;
    }
    if (runtimeFolder.empty() || runtimeFolder.front() != '/') {
        return false;
    }
    return ConnectLocally(std::string(runtimeFolder) + "/" + std::string(display), false, 0).Fd() >= 0;
}

std::string PlatformsToTry(const TDisplays& displays, bool unattended)
{
    std::vector<std::string> entries;
    if (!displays.QtPlatform.empty()) {
        for (std::size_t start = 0; start <= displays.QtPlatform.size();) {
            const std::size_t end = std::min(displays.QtPlatform.find(';', start), displays.QtPlatform.size());
            if (end > start) {
                entries.push_back(displays.QtPlatform.substr(start, end - start));
            }
            start = end + 1;
        }
    } else {
        // Qt's own choice: Wayland first where there is one, then X.
        if (displays.WaylandSet) {
            entries.emplace_back("wayland");
        }
        if (displays.XSet) {
            entries.emplace_back("xcb");
        }
    }
    std::string list;
    bool offscreen = false;
    for (const std::string& entry : entries) {
        const std::string_view name = PlatformName(entry);
        if (SameTextAscii(name, "xcb") && !(displays.XSet && displays.XAnswers)) {
            continue;
        }
        if (SameTextAscii(name.substr(0, 7), "wayland") && !(displays.WaylandSet && displays.WaylandAnswers)) {
            continue;
        }
        offscreen = offscreen || SameTextAscii(name, "offscreen");
        list.append(list.empty() ? "" : ";").append(entry);
    }
    if (unattended && !offscreen) {
        list.append(list.empty() ? "" : ";").append("offscreen");
    }
    return list;
}

TDisplays DisplaysOfEnvironment()
{
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value == nullptr ? "" : value);
    };
    TDisplays displays;
    displays.QtPlatform = variable("QT_QPA_PLATFORM");
    const std::string x = variable("DISPLAY");
    const std::string wayland = variable("WAYLAND_DISPLAY");
    displays.XSet = !x.empty();
    displays.WaylandSet = !wayland.empty();
    // Only what Qt would try is tested: a list without X (QT_QPA_PLATFORM=offscreen) needs no X server.
    std::string given = displays.QtPlatform;
    std::transform(given.begin(), given.end(), given.begin(), LowerAscii);
    const bool qtChooses = given.empty();
    const bool wantsX = qtChooses || given.find("xcb") != std::string::npos;
    const bool wantsWayland = qtChooses || given.find("wayland") != std::string::npos;
    displays.XAnswers = displays.XSet && wantsX && XServerAnswers(x);
    displays.WaylandAnswers =
        displays.WaylandSet && wantsWayland && WaylandAnswers(wayland, variable("XDG_RUNTIME_DIR"));
    return displays;
}

} // namespace quenby::app
