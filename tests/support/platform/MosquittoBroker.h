/*
 * Starts a real broker process in the constructor and ends it in Stop, which the destructor calls
 * too. The constructor makes a temporary folder, fills the password file with the broker's own
 * tool, writes a configuration and waits until the port accepts a connection. It does not throw
 * when a step fails but leaves ok() false, so a test checks ok() before it uses port(). The
 * child's state lives in pid_ and exited_, which Running keeps current so that the process is
 * waited for exactly once.
 */
#pragma once
// An MQTT broker on 127.0.0.1 for a test: mosquitto on a free port, with a
// password file the test makes, stopped when this goes (a failed assertion
// included).
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace mqtttest {

// Gives the full path because posix_spawn does not search PATH, and the sbin folders are often not
// in a user's PATH anyway. Empty when no folder has an executable of that name.
inline std::string Program(const std::string& name)
{
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin", "/sbin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// Binds to port 0, which makes the kernel choose a free port, and reads the choice back. The
// socket is closed before the broker binds, so the number is only a good guess; 0 means that the
// bind failed.
inline int FreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// A bare TCP connect without any MQTT packet: it shows that the listener is up, not that a login
// works.
inline bool Accepts(int port)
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

// Runs a program to its end; its exit code, or -1.
inline int RunProgram(const std::vector<std::string>& argv)
{
    // These pointers refer into argv's strings, which must outlive the spawn; the closing null
    // marks the end of the list.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit code and gives -1, the same as one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MosquittoBroker {
public:
    using Users = std::vector<std::pair<std::string, std::string>>;

    explicit MosquittoBroker(const Users& users)
    {
        std::string templ = (std::filesystem::temp_directory_path() / "qelmqtt.XXXXXX").string();
        // mkdtemp writes the real name into templ. dir_ is set only after it succeeds, so the
        // destructor never removes a folder that was not made here.
        if (!mkdtemp(templ.data())) return;
        dir_ = templ;
        const std::string passwd = Program("mosquitto_passwd"), broker = Program("mosquitto");
        if (passwd.empty() || broker.empty()) return;
        const std::string passwords = dir_ + "/passwords";
        // Without its create option mosquitto_passwd expects an existing file, so an empty one is
        // made first.
        std::ofstream(passwords).close();
        for (const auto& [user, password] : users)
            if (RunProgram({passwd, "-b", passwords, user, password}) != 0) return;
        chmod(passwords.c_str(), 0600);
        // A free port may be taken between the look and the bind: try again.
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = FreeLoopbackPort();
            const std::string conf = dir_ + "/mosquitto.conf";
            // The temporary stream closes at the end of this statement, so the whole file is on
            // disk before the broker reads it. Each attempt overwrites it with the new port.
            std::ofstream(conf) << "listener " << port_ << " 127.0.0.1\n"
                                << "allow_anonymous false\n"
                                << "password_file " << passwords << "\n"
                                << "persistence false\n"
                                << "user " << UserName() << "\n";
            Start({broker, "-c", conf});
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Ends on the first of three events: the port accepts, the broker exits (as it does
            // when the port is taken), or 10 seconds pass.
            while (!Accepts(port_) && Running() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Stop sets pid_ back to -1, which is what lets the loop make another attempt.
            if (!Accepts(port_)) Stop();
        }
    }
    // The broker is stopped before its folder is removed, as it still has its output file open
    // there.
    ~MosquittoBroker()
    {
        Stop();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Tells that the broker came up and Stop has not been called since; it does not look at the
    // process again.
    bool ok() const { return pid_ > 0; }
    int port() const { return port_; }
    // Covers all attempts, failed ones too, since each start appends to the same file. Empty when
    // there is no file.
    std::string Output() const
    {
        std::ifstream in(dir_ + "/output.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Asks with SIGTERM, waits up to 300 times 10 ms, about 3 seconds, and then kills. A second
    // call does nothing.
    void Stop()
    {
        if (pid_ <= 0) return;
        if (Running()) kill(pid_, SIGTERM);
        for (int i = 0; i < 300 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Running()) kill(pid_, SIGKILL);
        // Skipped when Running has already collected the child: its pid is then no longer ours to
        // wait for.
        if (!exited_) waitpid(pid_, nullptr, 0);
        pid_ = -1;
        exited_ = false;
    }

private:
    // Named in the configuration because a broker started as root otherwise switches to an account
    // of its own, which could not read the private folder.
    static std::string UserName()
    {
        const passwd* pw = getpwuid(geteuid());
        return pw ? pw->pw_name : "root";
    }
    void Start(const std::vector<std::string>& argv)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = dir_ + "/output.txt";
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Must follow the open above: stderr copies whatever stdout is at that moment, so both end
        // up in output.txt.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Not const, because asking also collects an exited child and notes it in exited_.
    bool Running()
    {
        if (pid_ > 0 && !exited_ && waitpid(pid_, nullptr, WNOHANG) == pid_) exited_ = true;
        return pid_ > 0 && !exited_;
    }

    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool exited_ = false;
};

} // namespace mqtttest
