// A stand-in for an X server on a loopback TCP port or a local socket, answering the start of a
// connection as the test asks: refusing it as a server that wants authorisation does, saying
// nothing (a hung server, or a forwarder with nothing behind it), answering in part, or hanging up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quenby::test {

class FakeXServer {
public:
    // HalfAnswer: reads the greeting, sends the first byte of a reply and then nothing more.
    // RefuseAndHold: refuses as Refuse does and keeps the connection, as a live server keeps its
    // clients'.
    enum class Reply { Refuse, Silent, HangUp, HalfAnswer, RefuseAndHold };

    // On 127.0.0.1, at a port the system picks.
    explicit FakeXServer(Reply reply);
    // On a local socket: the file at path, or the abstract name path.
    FakeXServer(Reply reply, const std::string& path, bool abstract);
    ~FakeXServer();
    FakeXServer(const FakeXServer&) = delete;
    FakeXServer& operator=(const FakeXServer&) = delete;

    bool Ok() const { return FListener >= 0; }
    int Port() const { return FPort; }
    // Waits until count connections have come; false after timeoutMs.
    bool WaitForConnections(int count, int timeoutMs);
    // Stops listening, as a server that has gone; a socket file stays behind.
    void Close();

private:
    void Serve();

    Reply FReply;
    int FListener = -1;
    int FPort = -1;
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FConnections = 0;
    std::vector<int> FHeld;
};

} // namespace quenby::test
