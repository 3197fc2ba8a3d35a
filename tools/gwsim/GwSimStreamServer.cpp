/*
 * Serves one report stream to one client at a time from its own thread. Listen must succeed before
 * Start, which launches Run; Stop sets a flag that Run checks on each pass, then waits for the
 * thread. A connection has two phases, told apart by sent: below 0, input is gathered and logins
 * are answered until a resume line arrives; after that, records and HELLO go out and input is
 * discarded. Run asks the shared ReportStream for new records on each pass, so whoever appends
 * them need not signal it.
 */
#include "tools/gwsim/GwSimStreamServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/gwsim/GwSimAnswers.h"
#include "tools/gwsim/GwSimNet.h"
#include "tools/gwsim/GwSimScenario.h"
#include "tools/gwsim/GwSimWire.h"

namespace gwsim {

// Keeps a reference to the stream, which must outlive the server. Once started, print is called
// from the server's thread.
StreamServer::StreamServer(ReportStream& stream, std::string name, std::function<void(const std::string&)> print)
    : stream_(stream),
      name_(std::move(name)),
      print_(std::move(print))
{
}

// The thread polls listenFd_, so it is joined before the socket is closed.
StreamServer::~StreamServer()
{
    Stop();
    if (listenFd_ >= 0) close(listenFd_);
}

bool StreamServer::Listen(int port)
{
    listenFd_ = ListenLoopback(port, 8);
    if (listenFd_ < 0) return false;
    port_ = port;
    return true;
}

// Does nothing without a listening socket or while a thread is still held, since assigning over a
// joinable std::thread ends the program.
void StreamServer::Start(long helloMs)
{
    if (listenFd_ < 0 || thread_.joinable()) return;
    thread_ = std::thread([this, helloMs] { Run(helloMs); });
}

// stop_ isn't cleared again, so a Start after this gets a thread that leaves its loop at once.
void StreamServer::Stop()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string StreamServer::LoginAnswer(const std::string& payload)
{
    if (payload.empty()) return {};
    if (payload[0] != '<') {
        // A fixed-form login: the header at least.
        if (payload.size() < kHeaderLen) return {};
        // A payload of 62 bytes or more passes whatever its function field says; the answer has
        // function 007, default values elsewhere and no body.
        return FixedStepFrame("007", nullptr).value_or(std::string());
    }
    if (XmlAttr(payload, "gate_func").value_or("") != "077") return {};
    return Frame("<?xml version='1.0' encoding='big5'?><apgw><req gate_func='077' request_no='"
                 + XmlAttr(payload, "request_no").value_or("") + "'/><ret retcode='000000' retmsg=''/></apgw>");
}

void StreamServer::Run(long helloMs)
{
    using Clock = std::chrono::steady_clock;
    int fd = -1;
    std::string buf;
    long sent = -1; // the last line the client has; -1 before it asked
    auto lastWrite = Clock::now();
    auto drop = [&] {
        if (fd >= 0) close(fd);
        fd = -1;
        buf.clear();
        sent = -1;
    };
    auto send = [&](const std::string& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that could end
            // the process. A call may take just part of the bytes, hence the loop.
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            at += size_t(n);
        }
        lastWrite = Clock::now();
        return true;
    };
    while (!stop_) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {fd, POLLIN, 0}};
        // The 5 ms limit bounds how long new records and stop_ go unnoticed while the sockets are
        // quiet.
        const int ready = poll(p, fd >= 0 ? 2 : 1, 5);
        if (ready > 0 && (p[0].revents & POLLIN)) {
            const int next = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (next >= 0) {
                // Also clears buf and sent, so the new client starts from its own login.
                drop();
                fd = next;
                const int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                // Without a timeout, a client that stops reading could block this thread, and Stop
                // with it; after 10 s the send fails and the client is dropped.
                timeval tv{10, 0};
                setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                print_("STREAM " + name_ + " ACCEPTED");
                continue;
            }
        }
        if (fd < 0) continue;
        if (ready > 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char chunk[4096];
            const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                print_("STREAM " + name_ + " CLOSED");
                drop();
                continue;
            }
            if (n > 0 && sent < 0) buf.append(chunk, size_t(n)); // later: the client's answers, dropped
        }
        if (sent < 0) {
            // Looked for before frames, because a resume can itself be framed and would be erased
            // below like any other frame.
            long line = ReportStream::ResumeLine(buf);
            const size_t stx = buf.find(kSTX), etx = stx == std::string::npos ? stx : buf.find(kETX, stx);
            if (line < 0 && etx != std::string::npos) {
                // A login frame is answered; any other frame before the resume is dropped.
                const std::string answer = LoginAnswer(buf.substr(stx + 1, etx - stx - 1));
                buf.erase(0, etx + 1);
                if (!answer.empty() && !send(answer)) {
                    drop();
                    continue;
                }
                line = ReportStream::ResumeLine(buf);
            }
            if (line < 0) continue;
            sent = line;
            buf.clear();
            print_("RESUME " + name_ + " " + std::to_string(line));
        }
        bool ok = true;
        for (const std::string& frame : stream_.FramesAfter(sent)) {
            if (!(ok = send(frame))) break;
            ++sent;
        }
        if (ok && Clock::now() - lastWrite > std::chrono::milliseconds(helloMs)) ok = send(ReportStream::Hello());
        if (!ok) {
            print_("STREAM " + name_ + " CLOSED");
            drop();
        }
    }
    drop();
}

} // namespace gwsim
