#pragma once
// A report stream served on its own port in the background, beside the
// proxy link: one client at a time (a new connection replaces the old one),
// which logs in, asks for a line and gets every record after it as the
// records come, with HELLO while there is nothing to send.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "tools/gwsim/GwSimStreams.h"

namespace gwsim {

class StreamServer {
public:
    // name: how the events name the stream ("STK", "FTR", "EXFTR"); print
    // writes one event line ("RESUME name N", "STREAM name ACCEPTED").
    StreamServer(ReportStream& stream, std::string name, std::function<void(const std::string&)> print);
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Listens on 127.0.0.1 (0: any free port); false when it cannot.
    bool Listen(int port);
    int Port() const { return port_; }
    void Start(long helloMs);
    void Stop();

    // The answer to a stream login: a fixed-form 007 or an XML 077, by
    // what the login frame (between STX and ETX) is; empty for no login.
    static std::string LoginAnswer(const std::string& payload);

private:
    void Run(long helloMs);

    ReportStream& stream_;
    std::string name_;
    std::function<void(const std::string&)> print_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace gwsim
