/*
 * Runs the feed simulator as a child process and gives a test three ways to watch it: a transcript
 * file, a captured output file and a control port on loopback. The constructor does all the
 * starting and settles whether the simulator came up, so a test checks ok() first. After that it
 * sends one-line commands over TCP and polls the transcript for the lines it expects.
 */
#pragma once
// The feed service simulator started as a child process for a test, with
// its script, transcript and control port; stopped when this goes.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/bus/VynSimPeer.h"

namespace feedtest {

class FeedSimPeer {
public:
    // `bus` is "--bus" (vynsim) or "--mqtt"; `args` are further options.
    FeedSimPeer(const std::string& bus, const std::string& address, const std::string& script,
                std::vector<std::string> args, int readyMs = 20000)
    {
        // The unnamed stream closes at the end of this statement, so the whole script is on disk
        // before the child starts.
        std::ofstream(dir_.path() + "/script.txt") << script;
        // A port found free can be taken by another program before the child binds it, so each
        // attempt picks a new one.
        for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
            control_ = bustest::FreePort();
            std::vector<std::string> argv = {QEL_FEEDSIM_PATH,
                                             bus,
                                             address,
                                             "--control",
                                             std::to_string(control_),
                                             "--script",
                                             dir_.path() + "/script.txt",
                                             "--transcript",
                                             TranscriptPath()};
            argv.insert(argv.end(), args.begin(), args.end());
            auto child = std::make_unique<bustest::ChildProcess>(argv, dir_.path() + "/output.txt");
            // The control port opens before the bus login; a taken port ends the program at once.
            if (child->WaitListening(control_, readyMs) || Lines("login refused").size() > 0)
                process_ = std::move(child);
        }
        // Ready, or refused and gone.
        ready_ =
            process_
            && bustest::VynSimPeer::WaitUntil([&] { return !Lines("ready").empty() || !process_->Running(); }, readyMs)
            && !Lines("ready").empty();
    }

    // False after a refused login, even though the child was kept: only a "ready" line in the
    // transcript counts.
    bool ok() const { return ready_; }
    bool Running() { return process_ && process_->Running(); }
    std::string TranscriptPath() const { return dir_.path() + "/transcript.txt"; }
    std::string Output() const { return bustest::ReadFile(dir_.path() + "/output.txt"); }

    // Makes a new connection for each command and reads up to the newline or the close; a failed
    // connection gives an empty answer.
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

    // Reads the file afresh on each call, so it sees lines added since; a file not yet there gives
    // an empty list.
    std::vector<std::string> Lines(const std::string& part) const
    {
        std::vector<std::string> out;
        std::ifstream in(TranscriptPath());
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos) out.push_back(line);
        return out;
    }

    // Counts from the start of the transcript, not from the call: to wait for a second occurrence,
    // pass 2.
    bool WaitLines(const std::string& part, size_t count, int timeoutMs = 20000) const
    {
        return bustest::VynSimPeer::WaitUntil([&] { return Lines(part).size() >= count; }, timeoutMs);
    }

private:
    // Declared before process_, so it is destroyed after it and the child's files outlive the
    // child object.
    bustest::TempDir dir_;
    int control_ = 0;
    std::unique_ptr<bustest::ChildProcess> process_;
    bool ready_ = false;
};

// The simulator on vynsim, logged in as the account "bob".
inline FeedSimPeer StartFeedSim(const bustest::VynSimPeer& sim, const std::string& script,
                                std::vector<std::string> args = {})
{
    std::vector<std::string> login = {"--account", "bob", "--password", "secret-b", "--group", "G1"};
    login.insert(login.end(), args.begin(), args.end());
    return FeedSimPeer("--bus", sim.address() + ":" + std::to_string(sim.port()), script, login);
}

} // namespace feedtest
