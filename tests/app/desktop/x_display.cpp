/*
 * Brings up a private Xvfb display with openbox on it, and reads window state back by running
 * command-line X tools and parsing their output. Start takes a lock shared between test programs,
 * then StartOnce looks for a free display number, has StartServer launch the server, exports
 * DISPLAY and waits for the manager. Both child processes are held as pids that Stop ends and
 * resets to -1, so a failed attempt and the destructor can use the same cleanup. The query
 * functions go through XTool, which relies on the exported DISPLAY, so they need a successful
 * Start first. They report an unavailable value as nullopt or an empty list.
 */
#include "x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "process.h"

extern char** environ;

namespace quenby::test {

namespace {

// Each name is looked up by MissingDesktopPrograms before anything is started, so a program that a
// new helper runs belongs in this list too.
const char* const kPrograms[] = {"Xvfb", "openbox", "xprop", "xwininfo", "xdotool"};

// Tries the PATH folders in order and returns the first match, or an empty string when there is
// none. An empty PATH entry means the current folder, so "/usr/bin::/bin" also tries "./xprop" for
// xprop.
std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Starts a program with the display in its environment; extraFd, when set, becomes the child's fd 3.
pid_t Spawn(const std::vector<std::string>& args, const std::string& display, const std::string& log, int extraFd = -1)
{
    // The environment and argument arrays are built before the fork, so the child has no memory to
    // allocate between fork and exec. An inherited DISPLAY is dropped, which leaves at most the
    // one entry added below.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).substr(0, 8) != "DISPLAY=") {
            env.emplace_back(*e);
        }
    }
    if (!display.empty()) {
        env.push_back("DISPLAY=" + display);
    }
    // These pointers refer into the strings of env, so env must not change from here on. execve
    // needs the closing null pointer.
    std::vector<char*> envp;
    for (auto& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    std::vector<char*> argp;
    for (auto& arg : argsCopy) {
        argp.push_back(arg.data());
    }
    argp.push_back(nullptr);

    // Taken before the fork so the child can tell whether its parent died before the death signal
    // was set up. In that case no signal would come, and the child exits by itself.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A test program that dies, even by SIGKILL, takes its server and manager with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        const int devNull = ::open("/dev/null", O_RDWR);
        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (extraFd >= 0) {
            ::dup2(extraFd, 3);
        }
        ::dup2(devNull, 0);
        ::dup2(logFd >= 0 ? logFd : devNull, 1);
        ::dup2(logFd >= 0 ? logFd : devNull, 2);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    // A failed fork gives -1. A failed exec does not show here: the child exits with 127, which
    // the caller notices only by waiting for it.
    return pid;
}

// SIGTERM, then SIGKILL should the program not end within the upper bound.
void Stop(pid_t& pid)
{
    // Makes a second call harmless, and also a call for a program that was never started.
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDesktopWaitMs);
    int status = 0;
    // WNOHANG returns 0 while the child is still running. Any other result ends the loop: the
    // child has been reaped, or there is nothing to wait for.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The number may be reused by another process once the child is reaped, so it must not be
    // signalled again.
    pid = -1;
}

// Reaps the child when it has ended, so this is true only once for a pid. The caller must then
// forget the pid, as StartOnce does by setting FManager to -1.
bool Exited(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Another server has the number: a lock file in our /tmp, or the abstract socket that servers in
// other file-system namespaces share with us.
bool DisplayInUse(int number)
{
    if (::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) {
        return true;
    }
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    // An abstract socket name starts with a zero byte, which the cleared address supplies, and the
    // name is copied in behind it. The length must cover exactly the bytes used, because trailing
    // zeros would count as part of the name. For display 50 the name has 18 characters, so the
    // length is 2 + 1 + 18 = 21.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.c_str(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const bool taken = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno == EADDRINUSE;
    ::close(probe);
    return taken;
}

std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Base 0 lets the prefix decide, so "0x1400003" is read as hexadecimal and "24" as decimal. Blanks
// after the commas are skipped by stoul, an empty list gives no numbers, and an item without
// digits throws.
std::vector<unsigned long> Numbers(const std::string& list)
{
    std::vector<unsigned long> numbers;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        numbers.push_back(std::stoul(item, nullptr, 0));
    }
    return numbers;
}

// Formats an id for the tools' -id option: 4194307 becomes "0x400003".
std::string Hex(unsigned long window)
{
    std::ostringstream out;
    out << "0x" << std::hex << window;
    return out.str();
}

} // namespace

// Joins the names with a comma, as in "openbox, xprop", for Start to put in its failure reason.
std::string MissingDesktopPrograms()
{
    std::string missing;
    for (const char* program : kPrograms) {
        if (FindProgram(program).empty()) {
            missing += (missing.empty() ? "" : ", ") + std::string(program);
        }
    }
    return missing;
}

bool XDisplay::Start()
{
    if (const std::string missing = MissingDesktopPrograms(); !missing.empty()) {
        FReason = "needs " + missing + " (scripts/setup.sh --test installs xvfb, openbox, x11-utils and xdotool)";
        return false;
    }
    // Test programs that start together bring their displays up one after the other: a server
    // still starting or stopping next to a new one has been seen to hang up on the new one's
    // first client. A display that fails all the same is dropped for a fresh one.
    const int lock = ::open("/tmp/quenby-test-displays.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // If the lock file cannot be opened, the start goes ahead without taking turns.
    if (lock >= 0) {
        ::flock(lock, LOCK_EX);
    }
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = StartOnce();
        // A failed attempt can leave the server running without a manager, so both are stopped
        // before the next try.
        if (!started) {
            Stop(FManager);
            Stop(FServer);
        }
    }
    // Closing the descriptor releases the lock. It is close-on-exec, so the server and the manager
    // do not keep the lock held while they run.
    if (lock >= 0) {
        ::close(lock);
    }
    return started;
}

bool XDisplay::StartOnce()
{
    FName.clear();
    // Tries numbers 50 to 449 at most. A taken number leaves FName empty and the loop moves on,
    // while a failed server ends the attempt at once.
    for (int number = FNextDisplay; number < kFirstDisplay + kDisplaysTried && FName.empty(); ++number) {
        if (DisplayInUse(number)) {
            continue;
        }
        const ServerStart started = StartServer(number);
        if (started == ServerStart::Failed) {
            FReason = "Xvfb did not start: " + LogText("Xvfb.log");
            return false;
        }
        if (started == ServerStart::Started) {
            FName = ":" + std::to_string(number);
            // Should the manager fail on this display, the next attempt starts one number higher.
            FNextDisplay = number + 1;
        }
    }
    if (FName.empty()) {
        FReason = "no free display number for Xvfb";
        return false;
    }
    ::setenv("DISPLAY", FName.c_str(), 1);

    FManager = Spawn({FindProgram("openbox"), "--sm-disable"}, FName, FLogs / "openbox.log");
    // The manager has taken over once it names its check window on the root window.
    const bool managed = WaitUntil([this] {
        // Returning true here only ends the wait early when the manager is gone. The check after
        // the wait tells the two outcomes apart by FManager being negative.
        if (FManager < 0 || Exited(FManager)) {
            FManager = -1;
            return true;
        }
        const auto check = XTool({"xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK"});
        return check && check->find("window id") != std::string::npos;
    });
    if (!managed || FManager < 0) {
        FReason = "openbox did not take over " + FName + ": " + LogText("openbox.log");
        return false;
    }
    return true;
}

// Started leaves the running server in FServer. Taken tells StartOnce to try the next number, and
// Failed makes it give up this attempt.
XDisplay::ServerStart XDisplay::StartServer(int number)
{
    // The server writes its display number to fd 3 once it accepts connections.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return ServerStart::Failed;
    }
    FServer = Spawn({FindProgram("Xvfb"), ":" + std::to_string(number), "-displayfd", "3", "-screen", "0",
                     "1280x1024x24", "-nolisten", "tcp"},
                    "", FLogs / "Xvfb.log", pipeFds[1]);
    ::close(pipeFds[1]);
    // The number may arrive in pieces, so the newline marks its end: "50\n" for display 50.
    // Polling in steps of 100 ms keeps the deadline checked while the server is silent. The parent
    // has closed its own copy of the write end, so a server that exits shows up as end of file.
    std::string ready;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDesktopWaitMs);
    while (ready.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0) {
            char buffer[16];
            const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
            if (got <= 0) {
                break; // the server ended: another one took the number first
            }
            ready.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(pipeFds[0]);
    if (FServer < 0) {
        return ServerStart::Failed;
    }
    // A server in another file-system namespace holds the number when ours could not listen on
    // its abstract socket; clients would reach that one instead.
    const std::string log = LogText("Xvfb.log");
    if (ready.find('\n') == std::string::npos || log.find("already running") != std::string::npos ||
        log.find("already active") != std::string::npos) {
        Stop(FServer);
        return ready.empty() && std::chrono::steady_clock::now() >= deadline ? ServerStart::Failed : ServerStart::Taken;
    }
    return ServerStart::Started;
}

// Gives an empty string when the log does not exist.
std::string XDisplay::LogText(const std::string& name) const
{
    std::ifstream in(FLogs / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The manager is a client of the server, so it goes first. Both have ended before FLogs, the
// folder they write to, is destroyed.
XDisplay::~XDisplay()
{
    Stop(FManager);
    Stop(FServer);
}

// Only the program name is replaced by its full path, so args must hold at least that name.
std::optional<std::string> XTool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = args;
    argv[0] = FindProgram(args[0]);
    const ProcessResult result = RunProcess(argv, {}, kDesktopWaitMs);
    if (result.ExitCode != 0) {
        return std::nullopt;
    }
    return result.Out;
}

std::optional<std::string> XProperty(unsigned long window, const std::string& name)
{
    const auto out = XTool({"xprop", "-id", Hex(window), "-notype", name});
    if (!out) {
        return std::nullopt;
    }
    const std::string text = Trim(*out);
    // The first " = " is the separator, even when the value contains another one. "_NET_WM_PID =
    // 4242" gives "4242".
    const auto equals = text.find(" = ");
    if (equals != std::string::npos) {
        return text.substr(equals + 3);
    }
    // Values that xprop lays out over several lines follow a colon.
    const auto colon = text.find(':');
    if (colon == std::string::npos || text.find("not found") != std::string::npos) {
        return std::nullopt;
    }
    // Blanks after the colon are kept, so callers that compare the whole value must allow for
    // them.
    return text.substr(colon + 1);
}

std::optional<std::string> WindowTitle(unsigned long window)
{
    auto value = XProperty(window, "_NET_WM_NAME");
    // The length test rejects a lone quote, which would otherwise pass as both the opening and the
    // closing one. Escapes that xprop prints inside the quotes are left as they are.
    if (!value || value->size() < 2 || value->front() != '"' || value->back() != '"') {
        return std::nullopt;
    }
    return value->substr(1, value->size() - 2);
}

std::optional<FrameExtents> WindowFrame(unsigned long window)
{
    const auto value = XProperty(window, "_NET_FRAME_EXTENTS");
    if (!value) {
        return std::nullopt;
    }
    // The property's order is left, right, top, bottom, the same as the struct's fields: "1, 1,
    // 24, 5" gives Top 24 and Bottom 5.
    const std::vector<unsigned long> n = Numbers(*value);
    if (n.size() != 4) {
        return std::nullopt;
    }
    return FrameExtents{static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]), static_cast<int>(n[3])};
}

std::optional<WindowSize> ClientSize(unsigned long window)
{
    const auto out = XTool({"xwininfo", "-id", Hex(window)});
    if (!out) {
        return std::nullopt;
    }
    WindowSize size;
    std::istringstream lines(*out);
    std::string line;
    // Only a line's first word is compared, so "Border width: 0" is not mistaken for the width. A
    // size that is not printed stays 0.
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "Width:") {
            words >> size.Width;
        } else if (key == "Height:") {
            words >> size.Height;
        }
    }
    return size;
}

std::vector<unsigned long> ManagedWindows()
{
    const auto out = XTool({"xprop", "-root", "-notype", "_NET_CLIENT_LIST"});
    if (!out) {
        return {};
    }
    // xprop prints "window id # 0x1400003, 0x1600004", and the ids follow the hash. Nothing after
    // it means an empty list.
    const auto hash = out->find('#');
    if (hash == std::string::npos) {
        return {};
    }
    return Numbers(Trim(out->substr(hash + 1)));
}

std::vector<unsigned long> WindowsOfProcess(pid_t pid)
{
    std::vector<unsigned long> windows;
    for (const unsigned long window : ManagedWindows()) {
        const auto owner = XProperty(window, "_NET_WM_PID");
        // A window that does not state its process, or that closed after the list was read, has no
        // value here and is skipped.
        if (owner && std::stol(*owner) == pid) {
            windows.push_back(window);
        }
    }
    return windows;
}

// The explicit format makes xprop print every value as an unsigned number in one comma-separated
// list.
std::vector<IconImage> WindowIcons(unsigned long window)
{
    const auto out =
        XTool({"xprop", "-id", Hex(window), "-notype", "-f", "_NET_WM_ICON", "32c", " = $0+\n", "_NET_WM_ICON"});
    std::vector<IconImage> icons;
    if (!out || out->find(" = ") == std::string::npos) {
        return icons;
    }
    const std::vector<unsigned long> n = Numbers(Trim(out->substr(out->find(" = ") + 3)));
    // Images follow each other as width, height and then width * height pixels. For 2, 1, p, q, 1,
    // 1, r the first image takes four values, the second starts at index 4, and the loop ends at
    // 7. An image whose pixels are cut short is dropped and the earlier ones are kept.
    for (std::size_t at = 0; at + 2 <= n.size();) {
        IconImage image{static_cast<int>(n[at]), static_cast<int>(n[at + 1]), {}};
        const std::size_t count = static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height);
        if (at + 2 + count > n.size()) {
            break;
        }
        image.Pixels.assign(n.begin() + static_cast<std::ptrdiff_t>(at + 2),
                            n.begin() + static_cast<std::ptrdiff_t>(at + 2 + count));
        icons.push_back(std::move(image));
        at += 2 + count;
    }
    return icons;
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. Without a Qt application it sleeps between tests, whatever serveEvents says.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs, bool serveEvents)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (serveEvents && QCoreApplication::instance() != nullptr) {
            // A loop that really waits, as the program's does, so idle refreshes run as they would.
            QEventLoop loop;
            // Ends the nested loop after about 20 ms so the condition is tested again.
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

} // namespace quenby::test
