// The metrics file read by the real Prometheus node exporter (Debian's prometheus-node-exporter,
// which scripts/setup.sh --test installs) through its text-file collector, scraped over HTTP as
// Prometheus scrapes it: the run's status is there and the collector found no error in the file,
// whose channel names need escaping.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr const char* kExporter = "/usr/bin/prometheus-node-exporter";

// A port no one listens on now: the system's pick for a socket that is closed again.
int FreePort()
{
    // Asks the kernel for a port: the zeroed address leaves sin_port at 0, so bind picks a free
    // one and getsockname reads it back. Returns -1 if a step fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    // Closing gives the port up, so another process can take it before the exporter binds it;
    // NodeExporter's constructor tries another port when its process ends early.
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

// The body of GET path on 127.0.0.1:port, or nothing when nothing answers there.
std::optional<std::string> HttpGet(int port, const std::string& path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A hang guard only: the exporter answers at once.
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // With HTTP/1.0 and no keep-alive the server closes the connection after its answer, so
        // the loop below can read to the end without parsing a length.
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL turns a connection the peer has closed into a failed send; a SIGPIPE would
        // end the whole test program.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            ssize_t got = 0;
            while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                response.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    ::close(fd);
    const std::size_t body = response.find("\r\n\r\n");
    // A refused connection leaves the response empty and ends here too, as does an answer cut off
    // within its headers.
    if (!response.starts_with("HTTP/1.") || body == std::string::npos) {
        return std::nullopt;
    }
    // Another status fails the test but still returns the body, so callers get nothing only when
    // no complete header came.
    EXPECT_NE(response.substr(0, response.find("\r\n")).find(" 200 "), std::string::npos) << response.substr(0, 200);
    return response.substr(body + 4);
}

// The exporter with the text-file collector alone, on 127.0.0.1.
class NodeExporter {
public:
    // Tries up to five ports, each with a new process, until one answers over HTTP. If none does,
    // Port() stays -1 and no process is kept, which the caller has to check.
    explicit NodeExporter(const std::string& folder)
    {
        for (int attempt = 0; attempt < 5 && FPort < 0; ++attempt) {
            const int port = FreePort();
            FProcess.emplace(std::vector<std::string>{kExporter,
                                                      "--web.listen-address=127.0.0.1:" + std::to_string(port),
                                                      "--collector.disable-defaults", "--collector.textfile",
                                                      "--collector.textfile.directory=" + folder},
                             EnvChanges{});
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < deadline) {
                if (HttpGet(port, "/")) {
                    FPort = port;
                    break;
                }
                // Signal 0 only asks whether the process exists, and it still succeeds for one
                // that has ended but not been collected; HasExited sees that case.
                if (::kill(FProcess->Pid(), 0) != 0 || HasExited()) {
                    break; // the port was taken meanwhile: another one
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // The failed process is ended and collected before the next attempt puts a new one in
            // FProcess.
            if (FPort < 0) {
                Stop();
            }
        }
    }
    ~NodeExporter() { Stop(); }
    NodeExporter(const NodeExporter&) = delete;
    NodeExporter& operator=(const NodeExporter&) = delete;

    int Port() const { return FPort; }

private:
    bool HasExited()
    {
        siginfo_t info{};
        // WNOWAIT leaves the ended child to be collected by the Wait in Stop. With WNOHANG, waitid
        // also returns 0 while the child still runs, leaving si_pid at 0, hence the comparison.
        return ::waitid(P_PID, static_cast<id_t>(FProcess->Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == FProcess->Pid();
    }
    // Does nothing without a process, so the destructor may call it after the constructor already
    // has.
    void Stop()
    {
        if (FProcess) {
            FProcess->Signal(SIGTERM);
            FProcess->Wait(30'000);
            FProcess.reset();
        }
    }

    std::optional<Process> FProcess;
    int FPort = -1;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        // The last line may lack its newline: find then gives npos, which min cuts to the text's
        // size. "a\nb" and "a\nb\n" both give "a" and "b", with no empty line at the end.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Compares whole lines, so a sample ending in 1 is not taken for one ending in 10.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class NodeExporterTest : public Scenario {};

TEST_F(NodeExporterTest, TheTextFileCollectorReadsTheRunsMetricsWithoutAnError)
{
    if (::access(kExporter, X_OK) != 0) {
        GTEST_SKIP() << kExporter << " is not installed (scripts/setup.sh --test installs it)";
    }
    const std::string folder = Dir / "textfile";
    MakeDirs(folder);
    PutFile(SourceDay("CH1") + "/120000.wav", "audio", 1'700'000'000);
    // A quote, a backslash and a newline in one name; the next name holds a byte that is not valid
    // UTF-8.
    PutFile(SourceDay("say \"hi\"\\now\n") + "/120000.wav", "audio", 1'700'000'000);
    PutFile(SourceDay("caf\xE9") + "/120000.wav", "audio", 1'700'000'000);
    // A channel with nothing in the window: silent, so the run ends with 1.
    PutFile(SourceDay("CH9", 40) + "/120000.wav", "audio", 1'700'000'000);
    NodeExporter exporter(folder);
    ASSERT_GT(exporter.Port(), 0) << "the node exporter did not start";

    // The failing run comes first: CH9's only recording is 40 days old, past the 7 silent days.
    // Removing CH9 lets the second run end with 0, and the same exporter must then show the new
    // values.
    for (const int status : {1, 0}) {
        SCOPED_TRACE(status);
        if (status == 0) {
            RemoveTree(Src + "/CH9");
        }
        const ProcessResult result = Run({Src, Dst, "--silent-days", "7", "--metrics", folder + "/quenby.prom"});
        ASSERT_EQ(result.ExitCode, status) << result.Err;
        const std::optional<std::string> scraped = HttpGet(exporter.Port(), "/metrics");
        ASSERT_TRUE(scraped) << "no answer from the node exporter";
        const std::vector<std::string> lines = Lines(*scraped);
        EXPECT_TRUE(HasLine(lines, "quenby_last_run_exit_status " + std::to_string(status))) << *scraped;
        EXPECT_TRUE(HasLine(lines, "node_textfile_scrape_error 0")) << *scraped;
        // The first run copies one recording for each of the three other channels; the second
        // finds them already there.
        EXPECT_TRUE(HasLine(lines, "quenby_last_run_files_copied " + std::string(status == 1 ? "3" : "0")));
        // The collector's own escaping of the labels is the file's.
        for (const std::string label : {"CH1", "say \\\"hi\\\"\\\\now\\n", "caf\xEF\xBF\xBD"}) {
            // Only the name and label are compared, as the value after the space is a time. The
            // invalid byte is expected as U+FFFD, the three bytes EF BF BD.
            const std::string sample = "quenby_channel_last_recording_timestamp_seconds{channel=\"" + label + "\"} ";
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&sample](const std::string& line) { return line.starts_with(sample); }))
                << sample << "\n"
                << *scraped;
        }
    }
}

} // namespace
} // namespace quenby::test
