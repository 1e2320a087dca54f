#include "display_probe.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "ascii_text.h"
#include "stream_socket.h"

namespace quenby::app {

namespace {

// The X11 connection set-up, without authorisation, read to its end within timeoutMs in all: any
// whole reply (accepted, refused, more authentication wanted) shows a live server. A hung one, a
// forwarder with no server behind it, or one that answers only in part would leave the toolkit
// waiting for ever.
bool GreetsAsX(TStreamSocket socket, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers both reads: the body gets only the time that the head has left over.
    // Connecting was timed separately before this.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [&deadline] {
        // Rounded up, so that a remaining 0.4 ms counts as 1 and not as 0, and held at 0 once the
        // deadline has passed.
        return static_cast<int>(
            std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    static constexpr char kSetup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The length is given explicitly because the request contains zero bytes; a view made from the
    // pointer alone would end at the first of them.
    if (!socket.Connected() || !socket.Send(std::string_view(kSetup, sizeof kSetup))) {
        return false;
    }
    // Status, reason length, protocol version, then the length of what follows in 4-byte units,
    // in the byte order asked for ('l': least significant first).
    unsigned char head[8] = {};
    if (socket.Receive(head, sizeof head, left()) != TStreamSocket::TReceived::All || head[0] > 2) {
        return false;
    }
    // With head[6] = 2 and head[7] = 1 this is (2 + 256) * 4 = 1032 bytes. Two bytes of length
    // keep the buffer below 256 KiB, whatever the server claims.
    const std::size_t rest = (std::size_t{head[6]} | (std::size_t{head[7]} << 8)) * 4;
    std::vector<unsigned char> body(rest);
    return rest == 0 || socket.Receive(body.data(), rest, left()) == TStreamSocket::TReceived::All;
}

bool XOverTcpAnswers(const std::string& host, int port, int timeoutMs)
{
    // Each connection handed to the callback gets a fresh timeoutMs for its greeting, so the whole
    // call can take longer than timeoutMs.
    return TStreamSocket::ForEachTcpConnection(
        host, port, timeoutMs, [timeoutMs](TStreamSocket& socket) { return GreetsAsX(std::move(socket), timeoutMs); });
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view PlatformName(std::string_view entry)
{
    return entry.substr(0, entry.find(':'));
}

// Where an X display ("[protocol/]host:number[.screen]") is served: a local socket (the abstract
// name and the file at Path), or a TCP port of Host. Neither for what X does not serve that way.
struct TXAddress {
    std::string Path;
    std::string Host;
    int Port = 0;
    bool Local() const { return !Path.empty(); }
    bool Valid() const { return Local() || Port > 0; }
};

TXAddress XAddressOf(std::string_view display, std::string_view socketFolder)
{
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    std::string_view number = display.substr(colon + 1);
    const std::size_t dot = number.find('.');
    const bool screenOk = dot == std::string_view::npos || AllDigits(number.substr(dot + 1));
    number = number.substr(0, dot);
    std::string_view host = display.substr(0, colon);
    if (!AllDigits(number) || number.size() > 5 || !screenOk || host.ends_with(':')) {
        return {}; // no display number, or DECnet ("host::0")
    }
    std::string_view protocol;
    if (const std::size_t slash = host.rfind('/'); slash != std::string_view::npos) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    TXAddress address;
    const bool local =
        protocol == "unix" || protocol == "local" || (protocol.empty() && (host.empty() || host == "unix"));
    if (local) {
        address.Path = std::string(socketFolder) + "/X" + std::string(number);
        return address;
    }
    if (!protocol.empty() && protocol != "tcp" && protocol != "inet" && protocol != "inet6") {
        return {};
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const int port = 6000 + std::atoi(std::string(number).c_str());
    if (port <= 65535) {
        address.Host = host;
        address.Port = port;
    }
    return address;
}

} // namespace

bool XServerAnswers(std::string_view display, std::string_view socketFolder, int timeoutMs)
{
    const TXAddress address = XAddressOf(display, socketFolder);
    if (address.Local()) {
        return GreetsAsX(TStreamSocket::ConnectLocal(address.Path, true, timeoutMs), timeoutMs) ||
               GreetsAsX(TStreamSocket::ConnectLocal(address.Path, false, timeoutMs), timeoutMs);
    }
    return address.Valid() && XOverTcpAnswers(address.Host, address.Port, timeoutMs);
}

int ShutDownXConnections(std::string_view display, std::string_view socketFolder)
{
    const TXAddress address = XAddressOf(display, socketFolder);
    if (address.Local()) {
        return TStreamSocket::ShutDownLocalPeers(address.Path);
    }
    return address.Valid() ? TStreamSocket::ShutDownTcpPeers(address.Port) : 0;
}

bool WaylandAnswers(std::string_view display, std::string_view runtimeFolder)
{
    if (display.empty()) {
        return false;
    }
    // A compositor says nothing until spoken to: the accepted connection is the answer.
    if (display.front() == '/') {
        return TStreamSocket::ConnectLocal(display, false, 0).Connected();
    }
    if (runtimeFolder.empty() || runtimeFolder.front() != '/') {
        return false;
    }
    return TStreamSocket::ConnectLocal(std::string(runtimeFolder) + "/" + std::string(display), false, 0).Connected();
}

std::string PlatformsToTry(const TDisplays& displays, bool unattended)
{
    std::vector<std::string> entries;
    if (!displays.QtPlatform.empty()) {
        // Runs while start <= size, so that the last entry, which no ";" follows, is handled like
        // the others. Empty entries are dropped: "xcb;;wayland" gives two.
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
        // Only X and Wayland entries need a display that answers; other platforms pass untested.
        // For "wayland;xcb" with a dead Wayland, a live X and an unattended run the result is
        // "xcb;offscreen".
        if (SameTextAscii(name, "xcb") && !(displays.XSet && displays.XAnswers)) {
            continue;
        }
        // Compares the first seven characters, so that variants such as "wayland-egl" are held to
        // the same test.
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
    // Lowered in a copy, since PlatformsToTry ignores letter case in names but passes the entries
    // on as they were given.
    std::transform(given.begin(), given.end(), given.begin(), LowerAscii);
    const bool qtChooses = given.empty();
    const bool wantsX = qtChooses || given.find("xcb") != std::string::npos;
    const bool wantsWayland = qtChooses || given.find("wayland") != std::string::npos;
    // An answer stays false when the display was not probed. That does no harm, because the list
    // then has no entry that depends on it.
    displays.XAnswers = displays.XSet && wantsX && XServerAnswers(x);
    displays.WaylandAnswers =
        displays.WaylandSet && wantsWayland && WaylandAnswers(wayland, variable("XDG_RUNTIME_DIR"));
    return displays;
}

} // namespace quenby::app
