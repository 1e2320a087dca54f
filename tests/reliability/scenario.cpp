/*
 * Stages faults around runs of the built program and inspects what those runs leave behind. The
 * faults are small or doubled mounts, a change of user, and a stop signal timed to land inside a
 * copy. Reasons travel as strings: an empty one means go on, any other text says why the step
 * cannot be done. To catch a copy, the run's open descriptors in /proc are polled, the process is
 * stopped, and the descriptors are read again. Mounts, watches and the folder of readable copies
 * are released by destructors, so a test that returns early releases them too.
 */
#include "scenario.h"

#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "date_time.h"
#include "format_date_time.h"

namespace quenby::test {

std::string DayText(int daysBack)
{
    return FormatDateTime("yyyymmdd", Date() - daysBack);
}

std::string Pattern(std::size_t size, unsigned seed)
{
    std::string data(size, '\0');
    // The unsigned arithmetic wraps at 32 bits on purpose, and the + 1 gives seed 0 a nonzero
    // start. The top byte is taken because the low bits of such a generator repeat after short
    // periods. With seed 0 the state goes from 1 to 1015568748, whose top byte is 60, so the data
    // starts with '<'.
    uint32_t state = seed * 2654435761U + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525U + 1013904223U;
        data[i] = static_cast<char>(state >> 24);
    }
    return data;
}

std::string NeedsRoot()
{
    return ::geteuid() == 0 ? std::string()
                            : "needs root to stage this fault (running as uid " + std::to_string(::geteuid()) + ")";
}

std::string NeedsNobody()
{
    if (!NeedsRoot().empty()) {
        return NeedsRoot();
    }
    if (::getpwnam("nobody") == nullptr) {
        return "no user nobody on this machine";
    }
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
        return "no /usr/bin/setpriv (util-linux) to run the program as nobody";
    }
    return {};
}

namespace {

// A copy of a file that every user can read, in a folder of its own under /tmp that goes with
// the test program.
std::string ReadableCopy(const std::string& path)
{
    // Built on the first call and shared by later ones; its destructor runs at normal exit of the
    // test program.
    static const struct Folder {
        std::string Path;
        Folder()
        {
            std::string pattern = "/tmp/quenby-test-readable-XXXXXX";
            // mkdtemp writes the final name into the string itself and creates the folder with
            // mode 0700, so it must be opened up before another user can enter. On failure Path
            // stays empty and callers get their original path back.
            if (::mkdtemp(pattern.data()) != nullptr) {
                ::chmod(pattern.c_str(), 0755);
                Path = pattern;
            }
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    } folder;
    if (folder.Path.empty()) {
        return path;
    }
    const std::string copy = folder.Path + "/" + std::filesystem::path(path).filename().string();
    std::error_code error;
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        return path;
    }
    ::chmod(copy.c_str(), 0644);
    return copy;
}

// The sanitizer options of this test program, with every suppressions file replaced by a copy
// that another user can read: the clone may lie in a private folder (a 0700 home, /root), and a
// sanitized child that cannot read its suppressions ends before it starts.
std::vector<std::string> SanitizerOptionsForAnyUser()
{
    std::vector<std::string> settings;
    for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* value = std::getenv(variable);
        // A variable without a suppressions file names nothing that has to be copied, so it is
        // left out of the result.
        if (value == nullptr || std::string_view(value).find("suppressions=") == std::string_view::npos) {
            continue;
        }
        std::string options;
        std::string_view rest = value;
        // Splits at spaces and colons and joins again with spaces: "a=1:suppressions=/x/s.supp"
        // becomes "a=1 suppressions=" followed by the path of the copy.
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find_first_of(" :"), rest.size());
            std::string option(rest.substr(0, end));
            if (option.starts_with("suppressions=")) {
                // 13 is the length of "suppressions=", so only the path is handed on.
                option = "suppressions=" + ReadableCopy(option.substr(13));
            }
            options.append(options.empty() ? "" : " ").append(option);
            // For the last option end equals the size of rest, and removing more than that would
            // be undefined; the cap leaves rest empty and ends the loop.
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        settings.push_back(std::string(variable) + "=" + options);
    }
    return settings;
}

} // namespace

std::vector<std::string> AsUser(uid_t user, std::vector<std::string> argv)
{
    const std::string id = std::to_string(user);
    std::vector<std::string> prefix = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    const std::vector<std::string> sanitizerOptions = SanitizerOptionsForAnyUser();
    // env comes after setpriv's "--", so the variables are set for the program alone. The result
    // reads: setpriv and its options, then env and NAME=value pairs if there are any, then argv.
    if (!sanitizerOptions.empty()) {
        prefix.emplace_back("/usr/bin/env");
        prefix.insert(prefix.end(), sanitizerOptions.begin(), sanitizerOptions.end());
    }
    argv.insert(argv.begin(), prefix.begin(), prefix.end());
    return argv;
}

std::vector<std::string> AsNobody(std::vector<std::string> argv)
{
    return AsUser(65534, std::move(argv));
}

// Opens only folder, its bin and the program to others; folders above it keep their modes. A
// failing copy throws, while an unreachable folder is reported through reason.
std::string ProgramForNobody(const std::string& folder, std::string& reason)
{
    ::chmod(folder.c_str(), 0755);
    const std::string program = folder + "/bin/quenby";
    MakeDirs(folder + "/bin");
    std::filesystem::copy_file(QUENBY_BINARY, program, std::filesystem::copy_options::overwrite_existing);
    ::chmod(program.c_str(), 0755);
    // The window library goes with it, as an installation lays them out side by side in the build.
    const std::filesystem::path window = std::filesystem::path(QUENBY_BINARY).parent_path() / "libquenby_window.so";
    if (std::filesystem::exists(window)) {
        std::filesystem::copy_file(window, folder + "/bin/libquenby_window.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Asks as nobody itself, since the answer depends on the modes of each folder on the way down,
    // not just on the file's own.
    const ProcessResult probe = RunProcess(AsNobody({"/usr/bin/test", "-x", program}), {}, 30'000);
    if (probe.ExitCode != 0) {
        reason = "nobody cannot reach " + folder + " (a folder above it is private)";
        return {};
    }
    return program;
}

long SummaryNumber(const std::string& log, std::string_view label)
{
    for (const std::string& line : LogLines(log)) {
        if (line.starts_with(label)) {
            // stol skips leading blanks and stops at the first character that is no digit, so text
            // after the number does no harm. It throws when no number follows the label.
            return std::stol(line.substr(label.size()));
        }
    }
    return -1;
}

int CountLines(const std::string& log, std::string_view text, bool timed)
{
    int count = 0;
    // The views point into the strings of LogLines' result, which the loop keeps alive until it
    // ends.
    for (std::string_view line : LogLines(log)) {
        // "hh:nn:ss "
        if (timed) {
            // The length is tested first so that the three positions exist. When timed, a line
            // without the prefix is skipped, even if its whole text would match.
            if (line.size() < 9 || line[2] != ':' || line[5] != ':' || line[8] != ' ') {
                continue;
            }
            line.remove_prefix(9);
        }
        count += line == text ? 1 : 0;
    }
    return count;
}

bool IsTemporaryName(const std::string& name)
{
    return name.starts_with(".quenby-") && name.ends_with(".tmp");
}

FolderComparison CompareFolders(const std::string& source, const std::string& copy)
{
    FolderComparison result;
    std::set<std::string> expected;
    for (const std::string& name : ListNames(source)) {
        struct stat facts {};
        const std::string from = source + "/" + name;
        // stat follows a link in the source, while lstat below does not: a link in the copy is
        // reported as not a regular file, even if its target has the right bytes.
        if (::stat(from.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
            continue;
        }
        // Recorded before the copy is examined, so a bad copy is reported once here and not again
        // as a name missing from the source.
        expected.insert(name);
        const std::string to = copy + "/" + name;
        struct stat copied {};
        if (::lstat(to.c_str(), &copied) != 0) {
            result.Problems.push_back("missing: " + to);
            continue;
        }
        if (!S_ISREG(copied.st_mode)) {
            result.Problems.push_back("not a regular file: " + to);
            continue;
        }
        if (copied.st_mtim.tv_sec != facts.st_mtim.tv_sec || copied.st_mtim.tv_nsec != facts.st_mtim.tv_nsec) {
            result.Problems.push_back("last-write time differs: " + to);
        }
        // Differing sizes settle the matter without reading either file. A wrong time does not end
        // the checks, so one file can add two problems.
        if (copied.st_size != facts.st_size || ReadFile(to) != ReadFile(from)) {
            result.Problems.push_back("contents differ: " + to + " (" + std::to_string(copied.st_size) + " of " +
                                      std::to_string(facts.st_size) + " bytes)");
        }
    }
    for (const std::string& name : ListNames(copy)) {
        if (expected.count(name) != 0) {
            continue;
        }
        if (name.front() == '.') {
            result.Hidden.push_back(name);
        } else {
            result.Problems.push_back("not in the source: " + copy + "/" + name);
        }
    }
    return result;
}

TmpfsMount::~TmpfsMount()
{
    if (!FFolder.empty()) {
        // Lazily, so that a file still open somewhere cannot keep the mount for ever.
        ::umount2(FFolder.c_str(), MNT_DETACH);
    }
}

std::string TmpfsMount::Mount(const std::string& folder, std::size_t bytes)
{
    if (const std::string reason = NeedsRoot(); !reason.empty()) {
        return reason;
    }
    MakeDirs(folder);
    // The kernel rounds the size up to whole pages and takes 0 as no limit. Mode 0755 lets other
    // users enter the mount.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return "cannot mount a tmpfs at " + folder + ": " + std::strerror(errno);
    }
    // Set only after the mount succeeded, so the destructor never unmounts a folder this object
    // did not mount. One object holds one mount.
    FFolder = folder;
    return {};
}

BindMount::~BindMount()
{
    if (!FAt.empty()) {
        ::umount2(FAt.c_str(), MNT_DETACH);
    }
}

std::string BindMount::Mount(const std::string& folder, const std::string& at)
{
    if (const std::string reason = NeedsRoot(); !reason.empty()) {
        return reason;
    }
    MakeDirs(at);
    // A plain bind shows the folder's own file system only; mounts below it are not carried along.
    if (::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return "cannot bind-mount " + folder + " at " + at + ": " + std::strerror(errno);
    }
    FAt = at;
    return {};
}

// Events queue up from here on, so a watch made before the run starts also reports names that
// appear before WaitFor is called.
FolderWatch::FolderWatch(const std::string& folder, uint32_t events) : FFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
{
    if (FFd < 0 || ::inotify_add_watch(FFd, folder.c_str(), events) < 0) {
        throw std::runtime_error("cannot watch " + folder + ": " + std::strerror(errno));
    }
}

FolderWatch::~FolderWatch()
{
    if (FFd >= 0) {
        ::close(FFd);
    }
}

// nth counts from 1 and starts afresh on each call. Names read in the same batch behind the
// matching one are not kept for a later call.
bool FolderWatch::WaitFor(const std::function<bool(const std::string&)>& accept, int nth, int timeoutMs,
                          std::string* found)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int seen = 0;
    alignas(inotify_event) char buffer[16384];
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd watched{FFd, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            // A timeout or an interrupting signal both lead back to the deadline check above,
            // which decides.
            continue;
        }
        const ssize_t got = ::read(FFd, buffer, sizeof buffer);
        for (ssize_t at = 0; got > 0 && at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: the fixed part plus len bytes of padded name. With a 16-byte
            // header and len 16, the next one starts 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len > 0 && accept(event->name) && ++seen == nth) {
                if (found != nullptr) {
                    *found = event->name;
                }
                return true;
            }
        }
    }
}

namespace {

// Waits until every thread of the process, the copying one included, has stopped.
void WaitUntilStopped(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // Gives up without a word after 10,000 sleeps of 100 microseconds, at least one second; the
    // caller looks at the descriptors again anyway.
    for (int i = 0; i < 10'000; ++i) {
        bool stopped = true;
        for (const std::string& task : ListNames(tasks)) {
            // "pid (name) T ...": T is the state of a stopped thread.
            const std::string text = ReadFile(tasks + "/" + task + "/stat");
            // The name may itself hold brackets and spaces, so the last ')' is the one that
            // counts: in "12 (a) b) T" the state is two places after it.
            const std::size_t close = text.rfind(')');
            stopped = stopped && close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
        }
        if (stopped) {
            return;
        }
        ::usleep(100);
    }
}

} // namespace

namespace {

// The run holds a copy into folder open: an unnamed file there ("#<inode> (deleted)" to /proc) or
// one of its hidden temporary files.
bool CopyOpenIn(pid_t pid, const std::string& folder)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        char target[4096];
        const std::string link = fds + "/" + entry->d_name;
        // readlink adds no terminating zero, hence the explicit length below. It fails for "." and
        // ".." and for a descriptor closed meanwhile, and those are passed over.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            continue;
        }
        const std::string path(target, static_cast<std::size_t>(length));
        // The slash keeps "/t/dst2/x" from counting as inside "/t/dst".
        if (!path.starts_with(folder + "/")) {
            continue;
        }
        const std::string name = path.substr(folder.size() + 1);
        if ((name.starts_with("#") && name.ends_with(" (deleted)")) || IsTemporaryName(name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool HasEnded(const Process& run)
{
    siginfo_t info{};
    // WNOWAIT leaves the ended child to be collected by run.Wait. With WNOHANG the call also
    // returns 0 while the child still runs, and then si_pid stays 0, so the pid has to be
    // compared.
    return ::waitid(P_PID, static_cast<id_t>(run.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == run.Pid();
}

} // namespace

bool FreezeInCopy(Process& run, const std::string& folder)
{
    // Small files are copied before the signal lands; a large one is caught in the middle.
    char resolved[PATH_MAX];
    // /proc shows paths with links resolved, so the folder must be resolved as well to match. One
    // that does not exist yet is used as given.
    const std::string watched = ::realpath(folder.c_str(), resolved) != nullptr ? resolved : folder;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!CopyOpenIn(run.Pid(), watched)) {
            if (HasEnded(run)) {
                return false;
            }
            ::usleep(200);
            continue;
        }
        run.Signal(SIGSTOP);
        WaitUntilStopped(run.Pid());
        // The copy may have finished between the first look and the stop, so only a file still
        // open in the stopped process counts. Otherwise the run is continued and polling goes on.
        if (CopyOpenIn(run.Pid(), watched)) {
            return true;
        }
        run.Signal(SIGCONT);
    }
    return false;
}

std::optional<ProcessResult> RunFrozenInCopy(const std::vector<std::string>& command, const EnvChanges& env,
                                             const std::string& folder, const std::function<void()>& prepare,
                                             const std::function<void(Process&)>& act)
{
    // On a busy machine a copy may end before the signal reaches the run; then try again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        prepare();
        Process run(command, env);
        if (FreezeInCopy(run, folder)) {
            // act has to continue or kill the run; left stopped, it could not end by itself during
            // the Wait below.
            act(run);
            return run.Wait(120'000);
        }
        // Lets the missed run end before prepare sets the folders up for the next attempt.
        run.Wait(120'000);
    }
    return std::nullopt;
}

int SoakRuns(int runs)
{
    const char* asked = std::getenv("QUENBY_SOAK_RUNS");
    // With 60 asked for, 300 runs become 60 and 50 become 10; 4 would give 0 and is raised to 1.
    // Text that is no positive number leaves the count as it is.
    return asked != nullptr && std::atoi(asked) > 0 ? std::max(1, runs * std::atoi(asked) / 300) : runs;
}

Scenario::Scenario()
{
    // Dst is only named, not created, so a first run meets a destination that does not exist.
    MakeDirs(Src);
    MakeDirs(Config);
}

std::vector<std::string> Scenario::Command(std::vector<std::string> args) const
{
    args.insert(args.begin(), QUENBY_BINARY);
    return args;
}

ProcessResult Scenario::Run(std::vector<std::string> args, int timeoutMs) const
{
    return RunProcess(Command(std::move(args)), Env(), timeoutMs);
}

ProcessResult Scenario::RunBackup(int timeoutMs) const
{
    return Run({Src, Dst, "/Log:" + Log}, timeoutMs);
}

std::string Scenario::SourceDay(const std::string& channel, int daysBack) const
{
    // The date is read anew on each call, so paths built before and after midnight name different
    // days.
    return Src + "/" + channel + "/" + DayText(daysBack);
}

std::string Scenario::DestinationDay(const std::string& channel, int daysBack) const
{
    return Dst + "/" + channel + "/" + DayText(daysBack);
}

} // namespace quenby::test
