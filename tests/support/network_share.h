// Real network shares for tests: an SSH server mounted through sshfs, or a Samba server mounted
// through smbnetfs, both on 127.0.0.1 at a free port, each started by the test with its own
// configuration, keys and state in a temporary folder (the machine's own servers and settings are
// neither used nor touched). The destructor unmounts (lazily), stops client and server and removes
// the folder in every case: after a failed assertion, with the server frozen or killed.
//
// Lacks says why this machine cannot have the share (not root, no usable /dev/fuse, a package
// missing), for GTEST_SKIP; Start returns that or why the server or the mount failed, empty when
// the share is mounted and answers. A test may
// Freeze (SIGSTOP) the server with every process it forked for its connections, Thaw it
// (SIGCONT), Kill it (SIGKILL, the connections' processes too) and Restart it at the same port
// with the same configuration.
//
// What a client meets (measured on Debian 12 with the options below):
//  sshfs (reconnect, ServerAliveInterval=1, ServerAliveCountMax=3, ConnectTimeout=5):
//   killed: every call fails with EIO at once; a file open across the loss keeps failing with EIO
//     (close too, when it had writes) after the server is back, while new calls reconnect.
//   frozen: calls in flight fail with EIO after about 4 s; later ones wait for a new connection
//     (ConnectTimeout, one at a time, so the nth waiting call waits n times as long) and fail
//     with EIO. write returns at once and its loss shows at fsync or close (EIO); a read may
//     return 0 (end of file) instead of an error. Thawed within the 4 s, the calls go on.
//   full: write and fsync fail with EIO, not ENOSPC; statvfs gives the served disk's figures.
//  smbnetfs (smb_timeout 5000 ms, reply_timeout 10 s):
//   killed: calls fail with EIO after about 2 s, then at once; restarted, calls work again within
//     3 s (its negative cache), files open across the restart included.
//   frozen: each call fails with EIO after 5 s, one at a time; fsync and close succeed without
//     the server. Thawed, calls fail with EIO for 3 s more, then work.
//   full: a short write, then ENOSPC; statvfs always reports 0 bytes free.
//   times: one set on an open file (futimens) is replaced when the file is then renamed; one set
//     by path after the close survives. chmod is ignored, link fails with EPERM.
//  Both: syncfs returns 0 at once whatever the server does; O_TMPFILE fails with EOPNOTSUPP;
//  times are kept in whole seconds; no call waited for ever here, and killing the client (as the
//  destructor does) ends any call still waiting.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "temp_dir.h"

namespace quenby::test {

class NetworkShare {
public:
    virtual ~NetworkShare();
    NetworkShare(const NetworkShare&) = delete;
    NetworkShare& operator=(const NetworkShare&) = delete;

    // Why this machine cannot have the share, else empty.
    std::string Lacks() const;
    // Starts the server and mounts the share; the reason it cannot, else empty. servedBytes > 0
    // serves a tmpfs of that size, so that the share can fill up.
    std::string Start(std::size_t servedBytes = 0);

    // The share as the client sees it, and the folder the server serves, on the local side.
    const std::string& Folder() const { return FFolder; }
    const std::string& ServedFolder() const { return FServed; }
    const std::string& Name() const { return FName; }
    int Port() const { return FPort; }

    void Freeze();
    void Thaw();
    void Kill();
    // Starts the server again (killed, or still running: it is killed first); the reason it
    // did not come back, else empty.
    std::string Restart();
    // Unmounts and mounts again, the server as it is; the reason it failed, else empty.
    std::string Remount();
    // Waits until the share answers again (smbnetfs keeps a failure for about three seconds after
    // its server came back); false after timeoutMs.
    bool WaitUntilAnswering(int timeoutMs = 30'000) const;

    // The server's process and those it forked, the listener first.
    std::vector<pid_t> ServerProcesses() const;

protected:
    explicit NetworkShare(std::string name);

    // The programs it needs that are missing; what must exist before the server first starts
    // (keys, settings); the server's command line.
    virtual std::string MissingPrograms() const = 0;
    virtual std::string Prepare() = 0;
    virtual std::vector<std::string> ServerCommand() const = 0;
    // The client's command line in the foreground, its environment, and the folder below the
    // mount point where the share is.
    virtual std::vector<std::string> ClientCommand() const = 0;
    virtual EnvChanges ClientEnv() const { return {}; }
    virtual std::string ShareBelowMount() const { return {}; }

    TempDir FDir;
    std::string FMount = FDir / "mnt";
    std::string FServed = FDir / "served";
    int FPort = 0;

private:
    std::string StartServer();
    std::string Mount();
    void Unmount();
    void StopServer();

    std::string FName;
    std::string FFolder;
    std::unique_ptr<Process> FServer;
    std::unique_ptr<Process> FClient;
    bool FServedMounted = false;
};

// OpenSSH's sshd (key-only, for the current user) mounted through sshfs. A patient mount has no
// time limit of its own: while its server is frozen, a call to it waits for ever.
class SshfsShare : public NetworkShare {
public:
    explicit SshfsShare(bool patient = false) : NetworkShare("sshfs"), FPatient(patient) {}

protected:
    std::string MissingPrograms() const override;
    std::string Prepare() override;
    std::vector<std::string> ServerCommand() const override;
    std::vector<std::string> ClientCommand() const override;
    EnvChanges ClientEnv() const override;

private:
    bool FPatient;
};

// Samba's smbd (one guest share) mounted through smbnetfs, reached as <mount>/127.0.0.1:<port>/share.
class SambaShare : public NetworkShare {
public:
    SambaShare() : NetworkShare("smbnetfs") {}

protected:
    std::string MissingPrograms() const override;
    std::string Prepare() override;
    std::vector<std::string> ServerCommand() const override;
    std::vector<std::string> ClientCommand() const override;
    EnvChanges ClientEnv() const override;
    std::string ShareBelowMount() const override;
};

} // namespace quenby::test
