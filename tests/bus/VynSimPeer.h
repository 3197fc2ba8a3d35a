#pragma once
// The bus server simulator started as a child process for a test, with its
// transcript and its control port; stopped when this goes.
#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/bus/BusPeers.h"

namespace bustest {

class VynSimPeer {
public:
    // `args` are extra options; the server listens on `address`.
    explicit VynSimPeer(std::vector<std::string> args = {}, std::string address = "127.0.0.1", int port = 0)
        : address_(std::move(address))
    {
        // A free port may be taken between the look and the bind: try again.
        for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
            port_ = port > 0 ? port : FreePort();
            control_ = FreePort();
            std::vector<std::string> argv = {QEL_VYNSIM_PATH,
                                             "--listen",
                                             address_ + ":" + std::to_string(port_),
                                             "--control",
                                             std::to_string(control_),
                                             "--transcript",
                                             TranscriptPath()};
            argv.insert(argv.end(), args.begin(), args.end());
            auto child = std::make_unique<ChildProcess>(argv, dir_.path() + "/output.txt");
            if (child->WaitListening(control_)) process_ = std::move(child);
        }
    }

    bool ok() const { return process_ != nullptr; }
    int port() const { return port_; }
    const std::string& address() const { return address_; }
    std::string TranscriptPath() const { return dir_.path() + "/transcript.txt"; }
    std::string Output() const { return ReadFile(dir_.path() + "/output.txt"); }
    const std::string& folder() const { return dir_.path(); }

    // One control command; its answer line without the end of line.
    std::string Command(const std::string& line)
    {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(control_));
        std::string answer;
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            const std::string text = line + "\n";
            send(s, text.data(), text.size(), MSG_NOSIGNAL);
            char c;
            while (recv(s, &c, 1, 0) == 1 && c != '\n') answer += c;
        }
        close(s);
        return answer;
    }

    std::vector<std::string> Transcript() const
    {
        std::vector<std::string> lines;
        std::ifstream in(TranscriptPath());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Transcript lines that contain `part`.
    std::vector<std::string> Lines(const std::string& part) const
    {
        std::vector<std::string> out;
        for (const std::string& line : Transcript())
            if (line.find(part) != std::string::npos) out.push_back(line);
        return out;
    }

    // Until `count` lines contain `part`; false after `timeoutMs`.
    bool WaitLines(const std::string& part, size_t count, int timeoutMs = 10000) const
    {
        return WaitUntil([&] { return Lines(part).size() >= count; }, timeoutMs);
    }

    static bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    TempDir dir_;
    std::string address_;
    int port_ = 0;
    int control_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace bustest
