#pragma once
// Peers the socket tests talk to on 127.0.0.1: an echo target, a scripted
// stand-in for misbehaving proxies, and real proxy programs started as
// child processes. Each is stopped by its destructor, even when a test fails.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/bus/BusTestSupport.h"
#include "bus/NetIO/STcpClient.h"

extern char** environ;

namespace bustest {

inline int ListenLoopback(int& port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0
        || getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        port = 0;
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

// A port nobody listens on right now.
inline int FreePort()
{
    int port = 0;
    const int s = ListenLoopback(port);
    if (s >= 0) close(s);
    return port;
}

inline bool CanConnect(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// The full path of a program in PATH or the system folders, or "".
inline std::string FindProgram(const std::string& name)
{
    std::string dirs = getenv("PATH") ? getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/local/sbin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// A loop thread with a listening socket and a wake-up channel.
class LoopbackServer {
public:
    LoopbackServer() : wake_(eventfd(0, EFD_CLOEXEC)) { listen_ = ListenLoopback(port_); }
    virtual ~LoopbackServer() { close(wake_); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    int port() const { return port_; }

protected:
    void Start()
    {
        thread_ = std::thread([this] { Run(); });
    }
    // Derived destructors call Stop first: the thread uses their members.
    void Stop()
    {
        if (stopping_.exchange(true)) return;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) close(listen_);
    }
    // Waits for `fd` to be readable; false when stopping.
    bool WaitReadable(int fd, int timeoutMs = -1)
    {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int r = poll(p, 2, timeoutMs);
        return r > 0 && !(p[1].revents & POLLIN) && !stopping_;
    }
    // Connections accepted from now on take at most about `bytes` before
    // the peer reads (no growth of the window).
    void LimitReceiveBuffer(int bytes) { setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }
    int Accept()
    {
        if (!WaitReadable(listen_)) return -1;
        return accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    virtual void Run() = 0;

    std::atomic<bool> stopping_{false};

private:
    int listen_ = -1;
    int port_ = 0;
    int wake_;
    std::thread thread_;
};

// Sends back whatever each connection sends, one connection at a time.
class EchoServer : public LoopbackServer {
public:
    EchoServer() { Start(); }
    ~EchoServer() override { Stop(); }

private:
    void Run() override
    {
        for (;;) {
            const int c = Accept();
            if (c < 0) return;
            char buf[4096];
            while (WaitReadable(c)) {
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0 || send(c, buf, size_t(n), MSG_NOSIGNAL) != n) break;
            }
            close(c);
        }
    }
};

// One connection, played by a script: read a number of bytes, then answer
// with chunks (a pause between chunks), step by step; then hang up, or hold
// the line open until the client closes. Keeps what it read.
class ScriptedPeer : public LoopbackServer {
public:
    struct Step {
        size_t read;                             // bytes to read first (0: none)
        std::vector<std::vector<uint8_t>> reply; // chunks to send
        int pauseMs = 0;                         // between chunks
    };

    explicit ScriptedPeer(std::vector<Step> script, bool hangUp = false, int receiveBuffer = 0)
        : script_(std::move(script)), hangUp_(hangUp)
    {
        if (receiveBuffer > 0) LimitReceiveBuffer(receiveBuffer);
        Start();
    }
    ~ScriptedPeer() override { Stop(); }

    std::vector<uint8_t> Received()
    {
        std::lock_guard guard(lock_);
        return received_;
    }

private:
    void Run() override
    {
        const int c = Accept();
        if (c < 0) return;
        size_t need = 0;
        for (const Step& step : script_) {
            need += step.read;
            while (Size() < need && WaitReadable(c, 5000)) {
                uint8_t buf[512];
                const ssize_t n = recv(c, buf, std::min(sizeof buf, need - Size()), 0);
                if (n <= 0) break;
                std::lock_guard guard(lock_);
                received_.insert(received_.end(), buf, buf + n);
            }
            for (size_t i = 0; i < step.reply.size(); ++i) {
                if (i > 0 && step.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
                send(c, step.reply[i].data(), step.reply[i].size(), MSG_NOSIGNAL);
            }
        }
        while (!hangUp_ && WaitReadable(c)) {
            uint8_t buf[512];
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            std::lock_guard guard(lock_);
            received_.insert(received_.end(), buf, buf + n);
        }
        close(c);
    }
    size_t Size()
    {
        std::lock_guard guard(lock_);
        return received_.size();
    }

    std::vector<Step> script_;
    bool hangUp_;
    std::mutex lock_;
    std::vector<uint8_t> received_;
};

// A program started in its own process group; the group is ended when this
// goes, so helpers it forks go with it.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, &attr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    ~ChildProcess()
    {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        for (int i = 0; i < 200 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(-pid_, SIGKILL); // whatever of the group is still there
        if (!exited_) waitpid(pid_, nullptr, 0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Running()
    {
        if (pid_ > 0 && !exited_ && waitpid(pid_, nullptr, WNOHANG) == pid_) exited_ = true;
        return pid_ > 0 && !exited_;
    }

    // Until the program listens on `port`; false when it ended or took too long.
    bool WaitListening(int port, int timeoutMs = 5000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (!Running()) return false;
            if (CanConnect(port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// A system account for peers that check logins against the system's
// password files; removed again afterwards. Needs root.
class SystemUser {
public:
    SystemUser(const std::string& name, const std::string& password) : name_(name)
    {
        const std::string add = "useradd -M -N -s /usr/sbin/nologin " + name + " >/dev/null 2>&1";
        if (system(add.c_str()) != 0) return;
        created_ = true;
        if (FILE* p = popen("chpasswd >/dev/null 2>&1", "w")) {
            fprintf(p, "%s:%s\n", name.c_str(), password.c_str());
            ok_ = pclose(p) == 0;
        }
    }
    ~SystemUser()
    {
        if (created_) {
            const std::string del = "userdel " + name_ + " >/dev/null 2>&1";
            [[maybe_unused]] int r = system(del.c_str());
        }
    }
    SystemUser(const SystemUser&) = delete;
    SystemUser& operator=(const SystemUser&) = delete;
    bool ok() const { return ok_; }

private:
    std::string name_;
    bool created_ = false;
    bool ok_ = false;
};

// A socket layer that keeps what its reader thread receives.
class RecordingClient : public STcpClient {
public:
    RecordingClient() { SetHandshakeLimitMs(120000); }
    ~RecordingClient() override { CloseTcp(); }

    // Sends everything, riding out would-block; false on a failure.
    bool SendAll(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const int n = SendTcp(CurrentSocket(), bytes.data() + done, int(bytes.size() - done));
            if (n == vynproto::kErrWouldBlock || n == 0) continue;
            if (n < 0) return false;
            done += size_t(n);
        }
        return true;
    }

    // What arrived once `count` bytes are in, or after `timeoutMs`.
    std::vector<uint8_t> WaitFor(size_t count, int timeoutMs = 5000)
    {
        std::unique_lock lock(lock_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return received_.size() >= count || ended_; });
        return received_;
    }
    // The first failing RecvTcp result (0 when none failed) once the
    // connection ended, or after `timeoutMs`.
    int WaitForEnd(int timeoutMs = 5000)
    {
        std::unique_lock lock(lock_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ended_; });
        return ended_ ? recvFailure_ : 1;
    }

protected:
    void OnSocketReadable(int sock) override
    {
        uint8_t buf[4096];
        const int n = RecvTcp(sock, buf, sizeof buf);
        if (n == vynproto::kErrWouldBlock) return;
        std::lock_guard guard(lock_);
        if (n > 0) {
            received_.insert(received_.end(), buf, buf + n);
        } else {
            if (n == 0) CloseBusSocket(sock);
            recvFailure_ = n;
            ended_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<uint8_t> received_;
    bool ended_ = false;
    int recvFailure_ = 0;
};

// Bytes 0..255 repeated: zeros and high bytes included.
inline std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t(i * 13 + i / 256);
    return out;
}

} // namespace bustest
