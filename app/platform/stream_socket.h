// A connected stream socket for short exchanges with a local service or a TCP port, every wait
// bounded: the display probe speaks through it before any window library is loaded. A stop signal
// (stop_signals.h) ends any wait at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quenby {

class TStreamSocket {
public:
    TStreamSocket() = default;
    ~TStreamSocket();
    TStreamSocket(TStreamSocket&& other) noexcept;
    TStreamSocket& operator=(TStreamSocket&& other) noexcept;
    TStreamSocket(const TStreamSocket&) = delete;
    TStreamSocket& operator=(const TStreamSocket&) = delete;

    bool Connected() const { return FHandle >= 0; }

    // A local (unix-domain) socket: the file at path, or with abstract the abstract name (Linux);
    // not connected when nobody accepts within timeoutMs, or the name is too long.
    static TStreamSocket ConnectLocal(std::string_view path, bool abstract, int timeoutMs);

    // Connects to each address of host:port in turn (each within timeoutMs) and hands it to use,
    // until use returns true; returns whether one did.
    static bool ForEachTcpConnection(const std::string& host, int port, int timeoutMs,
                                     const std::function<bool(TStreamSocket&)>& use);

    // Shuts down, both ways, every socket of this process (whoever holds it) that is connected to
    // the local socket at path (the abstract name or the file), or over TCP to port at any
    // address: a thread that waits on one wakes up to a closed connection. Returns how many.
    static int ShutDownLocalPeers(std::string_view path);
    static int ShutDownTcpPeers(int port);

    // Sends all of data at once (the peer's buffer takes a short greeting); false on any failure.
    bool Send(std::string_view data);

    enum class TReceived { All, TimedOut, Closed, Stopped };
    // Fills buffer with exactly size bytes, waiting at most timeoutMs in all. Stopped: a stop
    // signal came meanwhile.
    TReceived Receive(void* buffer, std::size_t size, int timeoutMs);

private:
    explicit TStreamSocket(int handle) : FHandle(handle) {}
    int FHandle = -1;
};

} // namespace quenby
