/*
 * Runs a child program with its output and error captured through pipes, and turns its end into a
 * ProcessResult. The constructor prepares environment and arguments, forks and keeps the pipes'
 * read ends. WaitForErr may then read part of the error pipe into FErrSoFar, which Wait takes
 * over. Wait drains the pipes, reaps the child and closes the read ends, so it comes last and once
 * per child; the destructor kills and waits when nobody did.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace quenby::test {

namespace {

double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const EnvChanges& env, const SpawnOptions& options)
{
    // Starts from this program's environment, so that a change touches only the name it gives: a
    // value adds or replaces, nullopt removes.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) {
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const auto& [name, value] : env) {
        if (value) {
            vars[name] = *value;
        } else {
            vars.erase(name);
        }
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : vars) {
        envStrings.push_back(name + "=" + value);
    }
    // Points into envStrings, which must not grow from here on: moving a short string would leave
    // its pointer dangling. execve needs the null at the end.
    std::vector<char*> envp;
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    // A copy, as execve wants writable char pointers. It does not search PATH, so argv[0] has to
    // be a path.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args) {
        argp.push_back(s.data());
    }
    argp.push_back(nullptr);

    int out[2];
    int err[2];
    // The copies dup2 makes lose O_CLOEXEC, so the program keeps only descriptors 1 and 2. An
    // inherited write end in another child would hold back the end of file Wait reads for.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Closed before the child exists, so its very first line already meets a broken pipe.
    if (options.ErrClosed) {
        ::close(err[0]);
    }
    if (options.OutClosed) {
        ::close(out[0]);
    }
    FStarted = MonotonicSeconds();
    FPid = ::fork();
    if (FPid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (FPid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        // The stops' default actions, as a scheduler starts a program, whatever this test
        // program inherited (a shell's background job ignores SIGINT).
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
            ::signal(signalNumber, SIG_DFL);
        }
        // Blocked before they are raised, the signals stay pending; mask and pending set both
        // survive execve, so the program starts with them waiting.
        sigset_t pending;
        sigemptyset(&pending);
        for (const int signalNumber : options.PendingSignals) {
            sigaddset(&pending, signalNumber);
        }
        ::sigprocmask(SIG_BLOCK, &pending, nullptr);
        for (const int signalNumber : options.PendingSignals) {
            ::raise(signalNumber);
        }
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // -1 marks a read end already closed, which Wait and WaitForErr then leave alone.
    FOut = options.OutClosed ? -1 : out[0];
    FErr = options.ErrClosed ? -1 : err[0];
}

Process::~Process()
{
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (!FDone && FPid > 0) {
        ::kill(FPid, SIGKILL);
        Wait(10'000);
    }
}

void Process::Signal(int signalNumber) const
{
    ::kill(FPid, signalNumber);
}

namespace {

// Whether one of the signal masks of /proc/PID/status ("SigBlk:", "SigCgt:") holds signalNumber.
bool MaskHolds(pid_t pid, std::string_view field, int signalNumber)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) {
            // The mask is hexadecimal with signal n at bit n - 1: SIGTERM (15) is bit 14, 0x4000.
            const unsigned long long mask = std::stoull(line.substr(field.size()), nullptr, 16);
            return (mask >> (signalNumber - 1) & 1U) != 0;
        }
    }
    return false;
}

} // namespace

bool Process::Catches(int signalNumber) const
{
    return MaskHolds(FPid, "SigCgt:", signalNumber);
}

bool Process::HoldsOrCatches(int signalNumber) const
{
    return MaskHolds(FPid, "SigBlk:", signalNumber) || Catches(signalNumber);
}

ProcessResult Process::Wait(int timeoutMs)
{
    ProcessResult result;
    // What WaitForErr already read comes first, so Err stays complete and in order.
    result.Err = std::move(FErrSoFar);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = FOut >= 0;
    bool errOpen = FErr >= 0;
    char buffer[4096];
    // Both pipes are read together: a child blocked on one full pipe would never close the other.
    while (outOpen || errOpen) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.TimedOut = true;
            ::kill(FPid, SIGKILL);
            break;
        }
        // poll skips a negative descriptor and leaves its revents 0, so an ended pipe is not read
        // again.
        pollfd fds[2] = {{outOpen ? FOut : -1, POLLIN, 0}, {errOpen ? FErr : -1, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(left.count()));
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? result.Out : result.Err).append(buffer, static_cast<std::size_t>(n));
                } else {
                    (i == 0 ? outOpen : errOpen) = false;
                }
            }
        }
    }
    int status = 0;
    rusage usage{};
    // The pipes may end before the child does (it closed them, or none was read): the time limit
    // still holds.
    pid_t reaped = 0;
    while (!result.TimedOut && (reaped = ::wait4(FPid, &status, WNOHANG, &usage)) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.TimedOut = true;
            ::kill(FPid, SIGKILL);
        } else {
            ::usleep(200);
        }
    }
    // After a timeout reaped is still 0; the child has been sent SIGKILL, and this blocking call
    // collects it. Its result then usually has TimedOut set and Signal 9.
    if (reaped != FPid) {
        ::wait4(FPid, &status, 0, &usage);
    }
    result.Seconds = MonotonicSeconds() - FStarted;
    result.MaxRssKb = usage.ru_maxrss;
    FDone = true;
    if (FOut >= 0) {
        ::close(FOut);
    }
    if (FErr >= 0) {
        ::close(FErr);
    }
    if (WIFEXITED(status)) {
        result.ExitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.Signal = WTERMSIG(status);
    }
    return result;
}

bool Process::WaitForErr(const std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    // Searches all text so far, so a match split over two reads ("rea", "dy") is found, and one
    // read by an earlier call returns at once.
    while (FErr >= 0 && FErrSoFar.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd watched{FErr, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            // A timeout or an interrupted poll goes round again, where the deadline decides.
            continue;
        }
        const ssize_t n = ::read(FErr, buffer, sizeof buffer);
        if (n <= 0) {
            return false; // the end: Wait still finds the pipe at its end
        }
        FErrSoFar.append(buffer, static_cast<std::size_t>(n));
    }
    return FErr >= 0;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvChanges& env, int timeoutMs)
{
    Process process(argv, env);
    return process.Wait(timeoutMs);
}

EnvChanges NoDisplayEnv(const std::string& configHome)
{
    return {{"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"XDG_CONFIG_HOME", configHome},
            {"HOME", configHome}};
}

} // namespace quenby::test
