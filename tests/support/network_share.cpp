#include "network_share.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "tree.h"

namespace quenby::test {

namespace {

using namespace std::chrono_literals;

// A port nobody listens on now; the server binds it a moment later.
int FreePort()
{
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(sock);
    return port;
}

// On loopback a port that nobody listens on refuses at once; a frozen server still accepts.
bool Listening(int port)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(sock);
    return connected;
}

bool HasEnded(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// A process and everything it forked that is still its descendant, parents before children.
std::vector<pid_t> ProcessTree(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    for (const std::string& name : ListNames("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const std::string text = ReadFile("/proc/" + name + "/stat");
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        children.emplace(parent, static_cast<pid_t>(std::stol(name)));
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [from, to] = children.equal_range(tree[i]);
        for (auto child = from; child != to; ++child) {
            tree.push_back(child->second);
        }
    }
    return tree;
}

char StateOf(pid_t pid)
{
    const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// Stops a process tree from the top, so that nothing forks behind the signal, until no new
// process turns up; then waits until each has stopped.
std::vector<pid_t> StopTree(pid_t root)
{
    std::set<pid_t> stopped;
    std::vector<pid_t> tree;
    for (bool more = true; more;) {
        more = false;
        tree = ProcessTree(root);
        for (const pid_t pid : tree) {
            if (stopped.insert(pid).second) {
                ::kill(pid, SIGSTOP);
                more = true;
            }
        }
    }
    for (const pid_t pid : tree) {
        for (int i = 0; i < 2000 && StateOf(pid) != 'T' && StateOf(pid) != '?' && StateOf(pid) != 'Z'; ++i) {
            std::this_thread::sleep_for(1ms);
        }
    }
    return tree;
}

// Kills a process tree whole; the root is the caller's child and is reaped by Wait.
void KillTree(Process& root)
{
    if (HasEnded(root.Pid())) {
        root.Wait(5'000);
        return;
    }
    for (const pid_t pid : StopTree(root.Pid())) {
        ::kill(pid, SIGKILL);
    }
    root.Wait(10'000);
}

bool IsMountPoint(const std::string& path)
{
    // Fields: id parent major:minor root mount-point ...; spaces in paths come as \040, and the
    // temporary folders have none.
    std::istringstream table(ReadFile("/proc/self/mountinfo"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id;
        std::string parent;
        std::string device;
        std::string root;
        std::string point;
        fields >> id >> parent >> device >> root >> point;
        if (point == path) {
            return true;
        }
    }
    return false;
}

std::string Missing(const std::vector<std::string>& programs, const std::string& packages)
{
    for (const std::string& program : programs) {
        if (::access(program.c_str(), X_OK) != 0) {
            return "no " + program + " (from Debian's " + packages + "; scripts/setup.sh --test installs it)";
        }
    }
    return {};
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

std::string UserName()
{
    const passwd* user = ::getpwuid(::geteuid());
    return user != nullptr ? user->pw_name : "root";
}

} // namespace

NetworkShare::NetworkShare(std::string name) : FName(std::move(name))
{
    MakeDirs(FMount);
    MakeDirs(FServed);
}

NetworkShare::~NetworkShare()
{
    Unmount();
    StopServer();
    if (FServedMounted) {
        ::umount2(FServed.c_str(), MNT_DETACH);
    }
}

std::string NetworkShare::Lacks() const
{
    if (::geteuid() != 0) {
        return "needs root to mount a FUSE file system and run the servers (running as uid " +
               std::to_string(::geteuid()) + ")";
    }
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        return std::string("no usable /dev/fuse: ") + std::strerror(errno);
    }
    ::close(fuse);
    return MissingPrograms();
}

std::string NetworkShare::Start(std::size_t servedBytes)
{
    if (std::string reason = Lacks(); !reason.empty()) {
        return reason;
    }
    if (servedBytes > 0) {
        const std::string options = "size=" + std::to_string(servedBytes) + ",mode=0755";
        if (::mount("tmpfs", FServed.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            return "cannot mount a tmpfs at " + FServed + ": " + std::strerror(errno);
        }
        FServedMounted = true;
    }
    if (std::string reason = Prepare(); !reason.empty()) {
        return reason;
    }
    // Another program may take the port between the probe and the server's bind: try another.
    std::string reason;
    for (int attempt = 0; attempt < 3; ++attempt) {
        FPort = FreePort();
        reason = StartServer();
        if (reason.empty()) {
            return Mount();
        }
    }
    return reason;
}

std::string NetworkShare::StartServer()
{
    FServer = std::make_unique<Process>(ServerCommand(), EnvChanges{});
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!Listening(FPort)) {
        if (HasEnded(FServer->Pid()) || std::chrono::steady_clock::now() > deadline) {
            const ProcessResult result = FServer->Wait(5'000);
            return FName + " server did not listen on port " + std::to_string(FPort) + ": " + result.Err;
        }
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

std::string NetworkShare::Mount()
{
    FFolder = FMount + ShareBelowMount();
    FClient = std::make_unique<Process>(ClientCommand(), ClientEnv());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    struct stat facts {};
    while (!IsMountPoint(FMount) || ::stat(FFolder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
        if (HasEnded(FClient->Pid())) {
            const ProcessResult result = FClient->Wait(5'000);
            FClient.reset();
            ::umount2(FMount.c_str(), MNT_DETACH);
            return FName + " ended without mounting " + FFolder + ": " + result.Err;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Unmount();
            return FName + " did not mount " + FFolder + " within 30 s";
        }
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

void NetworkShare::Unmount()
{
    if (!FClient) {
        return;
    }
    // Lazily, so that nothing waits for a server that does not answer; the client's end then
    // fails every call still in flight.
    ::umount2(FMount.c_str(), MNT_DETACH);
    KillTree(*FClient);
    FClient.reset();
}

void NetworkShare::StopServer()
{
    if (FServer) {
        KillTree(*FServer);
        FServer.reset();
    }
}

void NetworkShare::Freeze()
{
    if (FServer) {
        StopTree(FServer->Pid());
    }
}

void NetworkShare::Thaw()
{
    if (FServer) {
        for (const pid_t pid : ProcessTree(FServer->Pid())) {
            ::kill(pid, SIGCONT);
        }
    }
}

void NetworkShare::Kill()
{
    StopServer();
}

std::string NetworkShare::Restart()
{
    StopServer();
    // The old connections' sockets may linger a moment; both servers bind with SO_REUSEADDR.
    std::string reason;
    for (int attempt = 0; attempt < 5; ++attempt) {
        reason = StartServer();
        if (reason.empty()) {
            return {};
        }
        std::this_thread::sleep_for(500ms);
    }
    return reason;
}

std::string NetworkShare::Remount()
{
    Unmount();
    return Mount();
}

std::vector<pid_t> NetworkShare::ServerProcesses() const
{
    return FServer && !HasEnded(FServer->Pid()) ? ProcessTree(FServer->Pid()) : std::vector<pid_t>{};
}

std::string SshfsShare::MissingPrograms() const
{
    if (std::string reason =
            Missing({"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen"}, "openssh-server, openssh-client");
        !reason.empty()) {
        return reason;
    }
    return Missing({"/usr/bin/sshfs", "/usr/bin/fusermount3"}, "sshfs, fuse3");
}

std::string SshfsShare::Prepare()
{
    for (const char* key : {"host_key", "client_key"}) {
        const ProcessResult made =
            RunProcess({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "quenby-test", "-f", FDir / key},
                       {}, 30'000);
        if (made.ExitCode != 0) {
            return "ssh-keygen failed: " + made.Err;
        }
    }
    WriteFile(FDir / "authorized_keys", ReadFile(FDir / "client_key.pub"));
    // sshd refuses to start without its privilege separation folder, which Debian makes only
    // when the system's service starts; an empty root-owned folder is all it needs.
    if (!PathExists("/run/sshd")) {
        ::mkdir("/run/sshd", 0755);
    }
    // StrictModes would reject the keys' folder for lying under /tmp.
    WriteFile(
        FDir / "sshd_config",
        Lines({"ListenAddress 127.0.0.1", "HostKey " + FDir / "host_key", "PidFile none",
               "AuthorizedKeysFile " + FDir / "authorized_keys", "AuthenticationMethods publickey",
               "PasswordAuthentication no", "KbdInteractiveAuthentication no", "PermitRootLogin prohibit-password",
               "AllowUsers " + UserName(), "UsePAM no", "StrictModes no", "Subsystem sftp internal-sftp"}));
    return {};
}

std::vector<std::string> SshfsShare::ServerCommand() const
{
    // The host key goes to known_hosts with the port: written here, as the port changes per try.
    WriteFile(FDir / "known_hosts", "[127.0.0.1]:" + std::to_string(FPort) + " " + ReadFile(FDir / "host_key.pub"));
    return {"/usr/sbin/sshd", "-D", "-f", FDir / "sshd_config", "-p", std::to_string(FPort), "-E", FDir / "sshd.log"};
}

std::vector<std::string> SshfsShare::ClientCommand() const
{
    // reconnect: a lost connection is made again at the next call instead of ending sshfs (and
    // with it the mount). ServerAlive*: a server that stops answering is given up after about
    // three seconds; without them a call waits for it as long as TCP holds the connection.
    // ConnectTimeout bounds each new connection, the SSH greeting included.
    const std::string options = "IdentityFile=" + FDir / "client_key" +
                                ",IdentitiesOnly=yes,UserKnownHostsFile=" + FDir / "known_hosts" +
                                ",GlobalKnownHostsFile=/dev/null,StrictHostKeyChecking=yes,BatchMode=yes"
                                ",ConnectTimeout=5,LogLevel=ERROR,reconnect" +
                                std::string(FPatient ? "" : ",ServerAliveInterval=1,ServerAliveCountMax=3");
    return {"/usr/bin/sshfs",
            UserName() + "@127.0.0.1:" + FServed,
            FMount,
            "-f",
            "-F",
            "/dev/null",
            "-p",
            std::to_string(FPort),
            "-o",
            options};
}

EnvChanges SshfsShare::ClientEnv() const
{
    return {{"SSH_AUTH_SOCK", std::nullopt}, {"HOME", FDir.Path()}};
}

std::string SambaShare::MissingPrograms() const
{
    if (std::string reason = Missing({"/usr/sbin/smbd"}, "samba"); !reason.empty()) {
        return reason;
    }
    return Missing({"/usr/bin/smbnetfs"}, "smbnetfs");
}

std::string SambaShare::Prepare()
{
    // Every folder the server or the client library keeps state in lies in the temporary folder.
    const std::string state = FDir / "samba";
    const auto folders = [](const std::string& base) {
        for (const char* folder : {"private", "lock", "state", "cache", "pid", "ncalrpc"}) {
            MakeDirs(base + "/" + folder);
        }
        return std::vector<std::string>{"private dir = " + base + "/private",   "lock directory = " + base + "/lock",
                                        "state directory = " + base + "/state", "cache directory = " + base + "/cache",
                                        "pid directory = " + base + "/pid",     "ncalrpc dir = " + base + "/ncalrpc",
                                        "binddns dir = " + base + "/private"};
    };
    std::vector<std::string> server = {"[global]", "server role = standalone server", "interfaces = 127.0.0.1",
                                       "bind interfaces only = yes", "disable netbios = yes",
                                       "log file = " + state + "/smbd.log",
                                       "passdb backend = tdbsam:" + state + "/private/passdb.tdb",
                                       "map to guest = Bad User", "usershare path =", "load printers = no",
                                       "printing = bsd", "printcap name = /dev/null", "disable spoolss = yes",
                                       // No RPC helper daemons: they would outlive a killed smbd.
                                       "rpc start on demand helpers = no"};
    const std::vector<std::string> serverFolders = folders(state);
    server.insert(server.end(), serverFolders.begin(), serverFolders.end());
    server.insert(server.end(),
                  {"[share]", "path = " + FServed, "read only = no", "guest ok = yes", "force user = " + UserName()});
    WriteFile(FDir / "smb.conf", Lines(server));
    // The client library reads $HOME/.smb/smb.conf instead of the machine's own.
    const std::string home = FDir / "home";
    MakeDirs(home + "/.smb");
    std::vector<std::string> client = {"[global]"};
    const std::vector<std::string> clientFolders = folders(state + "/client");
    client.insert(client.end(), clientFolders.begin(), clientFolders.end());
    WriteFile(home + "/.smb/smb.conf", Lines(client));
    // smb_timeout: a call to a server that does not answer fails after five seconds instead of
    // twenty. The auth line is read only from a file nobody else can read.
    const std::string config = home + "/.smb/smbnetfs.conf";
    WriteFile(config, Lines({"smb_query_browsers \"false\"", "use_libsecret \"false\"", "auth \"guest\" \"\"",
                             "smb_timeout 5000", "reply_timeout 10", "log_file \"" + state + "/smbnetfs.log\""}));
    ::chmod(config.c_str(), 0600);
    return {};
}

std::vector<std::string> SambaShare::ServerCommand() const
{
    return {"/usr/sbin/smbd",     "--foreground",
            "--no-process-group", "-s",
            FDir / "smb.conf",    "--option=smb ports=" + std::to_string(FPort)};
}

std::vector<std::string> SambaShare::ClientCommand() const
{
    return {"/usr/bin/smbnetfs", FMount, "-f"};
}

EnvChanges SambaShare::ClientEnv() const
{
    return {{"HOME", FDir / "home"}};
}

std::string SambaShare::ShareBelowMount() const
{
    // smbnetfs has no port setting of its own; the client library takes one in the host's name.
    return "/127.0.0.1:" + std::to_string(FPort) + "/share";
}

bool NetworkShare::WaitUntilAnswering(int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        struct stat facts {};
        if (::stat(FFolder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

} // namespace quenby::test
