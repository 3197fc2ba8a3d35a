// gwsim: the broker gateway's side of the proxy link, run from a scenario.
//
//   gwsim [--port N] [--transcript FILE] [--today yyyymmdd] [--day DIR] SCENARIO
//   gwsim --xml [--transcript FILE] [--ports O,R,A] [--today yyyymmdd]   (GwSimXml.h)
//   gwsim --months [--today yyyymmdd]
//
// The sample day is today's (UTC+8), or the date --today gives: its answers
// and records name their dates and contract months by placeholders
// (GwSimDay.h); --months prints its two nearest contract months. With --day
// the day's orders, sequence numbers and report streams are kept in DIR and
// a restart on the same date carries on from them (GwSimKeep.h).
//
// Listens on 127.0.0.1 (port 0: any free port) and prints "PORT n"; then runs
// the scenario's steps in order (GwSimScenario.h). Every byte received from
// the client is appended to the transcript file as it arrives. Standard
// output carries one line per event: "ACCEPTED n", "CLOSED n" (the client
// closed), "REJECTED", "AWAIT", "DONE", "TIMEOUT step line", "ERROR text",
// and while serving "SERVED NNN", "UNANSWERED NNN", "SILENT NNN" (an order
// scripted to go unanswered), "SERVED SEQ" (a block of sequence numbers),
// "IDLE HELLO n" (connection n was idle and greeted) and
// "REPORTED ACK n" / "REPORTED MAT n" (a record of an accepted order, line n
// of its stream). A streams step prints "STREAMS p1 p2 p3", then per stream
// "STREAM NAME ACCEPTED", "STREAM NAME CLOSED" and "RESUME NAME n" (the line
// its client asked to resume after; NAME is STK, FTR or EXFTR).
// After the last step the connection stays open until standard input ends.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tools/gwsim/GwSimAnswers.h"
#include "tools/gwsim/GwSimDay.h"
#include "tools/gwsim/GwSimKeep.h"
#include "tools/gwsim/GwSimNet.h"
#include "tools/gwsim/GwSimOrders.h"
#include "tools/gwsim/GwSimScenario.h"
#include "tools/gwsim/GwSimStreamServer.h"
#include "tools/gwsim/GwSimStreams.h"
#include "tools/gwsim/GwSimXml.h"
#include "tools/gwsim/GwSimWire.h"

namespace {

using namespace gwsim;
using Clock = std::chrono::steady_clock;

std::mutex g_outLock;

void Print(const std::string& line)
{
    std::lock_guard lock(g_outLock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Several lines with one flush: what one pass of a serve step did.
void PrintAll(const std::vector<std::string>& lines)
{
    if (lines.empty()) return;
    std::lock_guard lock(g_outLock);
    for (const std::string& line : lines) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

void SleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Connection {
    int fd = -1;
    int id = 0;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::atomic<bool> deaf{false};
    std::atomic<bool> closed{false};
    std::atomic<uint64_t> received{0};
    // When the simulator last wrote to the client (or accepted it).
    std::chrono::steady_clock::time_point lastWrite = std::chrono::steady_clock::now();
    // What arrived, kept for a serve step.
    std::atomic<bool> keep{false};
    std::mutex inboxLock;
    std::string inbox;
    std::condition_variable inboxReady;
};

// Standard input is a pipe that has ended. Anything else (a terminal,
// /dev/null of a background job) never ends a serve step.
bool StdinEnded()
{
    struct stat st {};
    if (fstat(0, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) {
        char c;
        return read(0, &c, 1) <= 0;
    }
    char buf[256];
    return read(0, buf, sizeof buf) == 0;
}

class Simulator {
public:
    Simulator(int port, const std::string& transcriptPath, const std::string& scenarioDir, const DayKeeper& day)
        : port_(port),
          scenarioDir_(scenarioDir),
          day_(day)
    {
        if (!transcriptPath.empty()) transcript_ = std::fopen(transcriptPath.c_str(), "wb");
    }

    ~Simulator()
    {
        Close(false);
        if (listenFd_ >= 0) close(listenFd_);
        if (transcript_) std::fclose(transcript_);
    }

    bool Listen()
    {
        listenFd_ = ListenLoopback(port_, 16);
        if (listenFd_ < 0) {
            Print(std::string("ERROR listen: ") + std::strerror(errno));
            return false;
        }
        return true;
    }

    int Port() const { return port_; }

    // 0 when the scenario ran to its end, else the exit code.
    int Run(const Scenario& scenario)
    {
        // A scenario that serves keeps what arrives from the first connection on.
        for (const Step& s : scenario.steps) serving_ = serving_ || s.op == Op::Serve || s.op == Op::Stream;
        for (const Step& s : scenario.steps) {
            const int rc = RunStep(s);
            if (rc != 0) return rc;
        }
        Print("DONE");
        return 0;
    }

private:
    int RunStep(const Step& s)
    {
        switch (s.op) {
        case Op::Accept: {
            Close(false);
            const int fd = AcceptOne(s.a);
            if (fd < 0) return Timeout("accept", s);
            Start(fd);
            Print("ACCEPTED " + std::to_string(conn_->id));
            return 0;
        }
        case Op::Write: Write(s.bytes, s); return 0;
        case Op::Hold: holding_ = true; return 0;
        case Op::Flush: {
            holding_ = false;
            std::string data;
            data.swap(held_);
            Send(data, s.a, s.b, s);
            return 0;
        }
        case Op::Split:
            splitBytes_ = s.a;
            splitMs_ = s.b;
            return 0;
        case Op::Wait: SleepMs(s.a); return 0;
        case Op::Await: {
            Print("AWAIT");
            std::string line;
            return std::getline(std::cin, line) ? 0 : 3;
        }
        case Op::Expect: {
            const auto until = Clock::now() + std::chrono::milliseconds(s.b);
            while (!conn_ || conn_->received.load() < uint64_t(s.a)) {
                if (Clock::now() >= until) return Timeout("expect", s);
                SleepMs(5);
            }
            return 0;
        }
        case Op::Deaf:
        case Op::Hear:
            if (conn_) conn_->deaf = s.op == Op::Deaf;
            return 0;
        case Op::Silent:
            if (conn_) conn_->deaf = true;
            SleepMs(s.a);
            if (conn_) conn_->deaf = false;
            return 0;
        case Op::Drop:
        case Op::Reset: Close(s.op == Op::Reset); return 0;
        case Op::Refuse:
            if (listenFd_ >= 0) close(listenFd_);
            listenFd_ = -1;
            return 0;
        case Op::Listen: return listenFd_ >= 0 || Listen() ? 0 : 4;
        case Op::Reject:
            for (long i = 0; i < s.a; ++i) {
                const int fd = AcceptOne(30000);
                if (fd < 0) return Timeout("reject", s);
                ResetClose(fd);
                Print("REJECTED");
            }
            return 0;
        case Op::Echo: Print(s.bytes); return 0;
        case Op::Serve: return Serve(s);
        case Op::Stream: return Stream(s);
        case Op::Streams: return Streams(s);
        }
        return 0;
    }

    // One connection of a serve step and what it has half received.
    struct Served {
        explicit Served(std::unique_ptr<Connection> c) : conn(std::move(c)) {}
        std::unique_ptr<Connection> conn;
        std::string buf;
        // A loader connection: its frames come as lines (CR LF after them).
        bool lineMode = false;
        std::string held, heldFunc; // the answer waiting for the client's "OK"
        bool framed = false;        // it has sent a frame
    };

    // Connections are served side by side: the login's link stays open while
    // the base-file loader fetches on connections of its own.
    int Serve(const Step& s)
    {
        Answers answers;
        std::string error;
        const std::string dir = !s.bytes.empty() && s.bytes[0] == '/' ? s.bytes : scenarioDir_ + "/" + s.bytes;
        OrderAnswers orders;
        if (!answers.Load(dir, &error) || !orders.Load(dir, &error)) {
            Print("ERROR " + error);
            return 4;
        }
        day_.Restore(orders, &nextSeqNo_);
        answers.UseOrders(&orders);
        orders.UseDay(&answers.SampleDay());
        std::vector<Served> conns;
        if (conn_) conns.push_back(Served{std::move(conn_)});
        while (!StdinEnded()) {
            for (int fd; (fd = AcceptOne(conns.empty() ? 200 : 0)) >= 0;) {
                conns.push_back(Served{Open(fd)});
                Print("ACCEPTED " + std::to_string(conns.back().conn->id));
            }
            for (Served& sv : conns) {
                ServeFrames(sv, answers, orders, s);
                KeepAlive(sv, s);
            }
            for (auto it = conns.begin(); it != conns.end();) {
                if (it->conn->closed) {
                    CloseConn(it->conn, false);
                    it = conns.erase(it);
                } else {
                    ++it;
                }
            }
            if (conns.empty()) continue;
            // What arrives next is answered as soon as it is read.
            std::unique_lock lock(wakeLock_);
            wakeReady_.wait_for(lock, std::chrono::milliseconds(5), [this] { return wake_; });
            wake_ = false;
        }
        for (Served& sv : conns) CloseConn(sv.conn, false);
        return 0;
    }

    // The gateway greets an idle proxy link, which the client answers
    // with "OK": without it the client's silence watchdog restarts it.
    void KeepAlive(Served& sv, const Step& s)
    {
        Connection* c = sv.conn.get();
        if (s.a <= 0 || !sv.framed || sv.lineMode || c->closed) return;
        if (Clock::now() - c->lastWrite < std::chrono::milliseconds(s.a)) return;
        SendTo(c, std::string(1, kSTX) + "<hello />" + std::string(1, kETX), 0, 0, s);
        Print("IDLE HELLO " + std::to_string(c->id));
    }

    // What one pass answers goes out in one write, and only then are its
    // events printed and its reports filed, in the order they happened, so
    // an event or a report still never comes before its answer.
    struct Pass {
        std::string out;
        struct Event {
            std::string line;
            std::optional<OrderReport> report; // filed first; its line gets the stream line
        };
        std::vector<Event> events;
        bool changed = false; // numbers handed out or orders answered: the day to keep
        void Print(std::string line) { events.push_back({std::move(line), std::nullopt}); }
    };

    void EndPass(Connection* c, Pass& pass, const Step& s)
    {
        if (!pass.out.empty()) SendTo(c, pass.out, 0, 0, s);
        std::vector<std::string>& lines = passLines_;
        lines.clear();
        for (Pass::Event& e : pass.events) {
            if (e.report) {
                const OrderReport& r = *e.report;
                const long at =
                    r.xml ? Reports(r.stream).AppendXml(r.record) : Reports(r.stream).Append(r.kind, r.record);
                e.line += std::to_string(at);
            }
            lines.push_back(std::move(e.line));
        }
        PrintAll(lines);
    }

    void ServeFrames(Served& sv, const Answers& answers, OrderAnswers& orders, const Step& s)
    {
        Connection* c = sv.conn.get();
        std::string& buf = sv.buf;
        {
            std::lock_guard lock(c->inboxLock);
            buf += c->inbox;
            c->inbox.clear();
        }
        // One pass after another, in room the earlier ones made.
        Pass& pass = pass_;
        pass.out.clear();
        pass.events.clear();
        pass.changed = false;
        ServeFrames(sv, answers, orders, pass);
        EndPass(c, pass, s);
        std::string error;
        if (pass.changed && !day_.Save(orders, nextSeqNo_, &error)) Print("ERROR " + error);
    }

    void ServeFrames(Served& sv, const Answers& answers, OrderAnswers& orders, Pass& pass)
    {
        std::string& buf = sv.buf;
        // The sequence-number exchange: a block of numbers per ask.
        for (size_t at; (at = buf.find(kGetSeqNo)) != std::string::npos;) {
            buf.erase(at, std::strlen(kGetSeqNo));
            char block[32];
            std::snprintf(block, sizeof block, "%08ld%08ld", nextSeqNo_, nextSeqNo_ + kSeqNoBlock - 1);
            nextSeqNo_ += kSeqNoBlock;
            pass.changed = true;
            pass.out += Frame(block);
            pass.Print("SERVED SEQ");
        }
        // Frames: the first STX through the next ETX; what lies between
        // frames is dropped. What is served is cut off once, at the end: a
        // burst holds thousands of frames.
        size_t from = 0;
        for (;;) {
            const size_t stx = buf.find(kSTX, from);
            if (stx == std::string::npos) {
                from = buf.size();
                break;
            }
            const size_t etx = buf.find(kETX, stx);
            if (etx == std::string::npos) {
                from = stx;
                break;
            }
            const std::string payload = buf.substr(stx + 1, etx - stx - 1);
            sv.framed = true;
            if (buf.compare(etx + 1, 3, "\n\r\n") == 0) sv.lineMode = true;
            from = etx + 1;
            if (payload == "OK" && !sv.held.empty()) {
                pass.out += sv.held;
                pass.Print("SERVED " + sv.heldFunc);
                sv.held.clear();
                continue;
            }
            const auto request = ParseRequest(payload);
            if (!request) continue;
            if (IsOrderFunction(request->func)) {
                const std::string answer = orders.Answer(request->func, payload, NowUtc8Digits());
                pass.changed = true;
                pass.out += answer;
                pass.Print((answer.empty() ? "SILENT " : "SERVED ") + request->func);
                // The streams report what was accepted only once the reply is out.
                for (OrderReport& r : orders.TakeReports()) {
                    std::string line = "REPORTED " + r.kind + " ";
                    pass.events.push_back({std::move(line), std::move(r)});
                }
                continue;
            }
            std::string answer = answers.Answer(*request, NowUtc8Digits());
            if (answer.empty()) {
                pass.Print("UNANSWERED " + (request->file.empty() ? request->func : request->file));
                continue;
            }
            if (sv.lineMode) answer += "\n";
            if (sv.lineMode && answers.Hello() && request->func != "077") {
                sv.held = answer;
                sv.heldFunc = request->func;
                pass.out += std::string(1, kSTX) + "hello" + std::string(1, kETX) + "\n";
                pass.Print("HELLO " + request->func);
                continue;
            }
            pass.out += answer;
            pass.Print("SERVED " + request->func);
        }
        buf.erase(0, from);
    }

    int Streams(const Step& s)
    {
        const std::pair<StreamKind, const char*> kinds[] = {
            {StreamKind::Stk, "STK"}, {StreamKind::Ftr, "FTR"}, {StreamKind::ExFtr, "EXFTR"}};
        const long ports[] = {s.a, s.b, s.c};
        std::string line = "STREAMS";
        for (int i = 0; i < 3; ++i) {
            auto server = std::make_unique<StreamServer>(Reports(kinds[i].first), kinds[i].second, Print);
            if (!server->Listen(int(ports[i]))) {
                Print("ERROR listen " + std::to_string(ports[i]) + ": " + std::strerror(errno));
                return 4;
            }
            line += " " + std::to_string(server->Port());
            streamServers_.push_back(std::move(server));
        }
        for (auto& server : streamServers_) server->Start(s.d);
        Print(line);
        return 0;
    }

    int Stream(const Step& s)
    {
        std::string error;
        const std::string path = !s.bytes.empty() && s.bytes[0] == '/' ? s.bytes : scenarioDir_ + "/" + s.bytes;
        if (!reports_.Load(path, &error)) {
            Print("ERROR " + error);
            return 4;
        }
        std::string buf;
        long sent = -1;    // the line this connection asked to resume after; -1 before it asked
        size_t given = 0;  // frames after it sent on this connection
        long sentHere = 0;
        bool dropped = false;
        auto lastWrite = std::chrono::steady_clock::now();
        while (!StdinEnded()) {
            if (!conn_ || conn_->closed) {
                Close(false);
                buf.clear();
                sent = -1;
                given = 0;
                sentHere = 0;
                const int fd = AcceptOne(200);
                if (fd < 0) continue;
                Start(fd);
                Print("ACCEPTED " + std::to_string(conn_->id));
                continue;
            }
            {
                std::lock_guard lock(conn_->inboxLock);
                buf += conn_->inbox;
                conn_->inbox.clear();
            }
            if (sent < 0) {
                // A login frame, fixed-form or XML as the client's mode has it, is
                // answered as the stream servers answer it; the resume follows.
                long line = ReportStream::ResumeLine(buf);
                const size_t stx = buf.find(kSTX), etx = stx == std::string::npos ? stx : buf.find(kETX, stx);
                if (line < 0 && etx != std::string::npos) {
                    const std::string answer = StreamServer::LoginAnswer(buf.substr(stx + 1, etx - stx - 1));
                    buf.erase(0, etx + 1);
                    if (!answer.empty()) Send(answer, 0, 0, s);
                    line = ReportStream::ResumeLine(buf);
                }
                if (line >= 0) {
                    sent = line;
                    buf.clear();
                    Print("RESUME " + std::to_string(line));
                }
            } else {
                buf.clear(); // the client's answers
            }
            if (sent >= 0) {
                const std::vector<std::string> frames = reports_.FramesAfter(sent);
                while (given < frames.size()) {
                    Send(frames[given++], 0, 0, s);
                    ++sentHere;
                    lastWrite = std::chrono::steady_clock::now();
                    if (s.b > 0 && !dropped && sentHere >= s.b) break;
                }
                if (s.b > 0 && !dropped && sentHere >= s.b) {
                    dropped = true;
                    Close(false);
                    Print("DROPPED");
                    continue;
                }
                if (std::chrono::steady_clock::now() - lastWrite > std::chrono::milliseconds(s.a)) {
                    Send(ReportStream::Hello(), 0, 0, s);
                    lastWrite = std::chrono::steady_clock::now();
                }
            }
            SleepMs(5);
        }
        return 0;
    }

    int Timeout(const char* what, const Step& s)
    {
        Print(std::string("TIMEOUT ") + what + " " + std::to_string(s.line));
        return 2;
    }

    int AcceptOne(long timeoutMs)
    {
        if (listenFd_ < 0) return -1;
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, int(timeoutMs)) <= 0) return -1;
        return accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

    void Start(int fd) { conn_ = Open(fd); }

    std::unique_ptr<Connection> Open(int fd)
    {
        // Pieces go out as written, so a split reaches the client as a split.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval tv{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        conn->id = ++lastId_;
        conn->keep = serving_;
        Connection* c = conn.get();
        c->reader = std::thread([this, c] { Read(c); });
        return conn;
    }

    void Read(Connection* c)
    {
        char buf[65536];
        while (!c->stop) {
            if (c->deaf) {
                SleepMs(5);
                continue;
            }
            pollfd p{c->fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = recv(c->fd, buf, sizeof buf, 0);
            if (n > 0) {
                Record(buf, size_t(n));
                if (c->keep) {
                    std::lock_guard lock(c->inboxLock);
                    c->inbox.append(buf, size_t(n));
                }
                if (c->keep) {
                    c->inboxReady.notify_all();
                    Wake();
                }
                c->received += uint64_t(n);
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            c->closed = true;
            Wake();
            Print("CLOSED " + std::to_string(c->id));
            return;
        }
    }

    // A serve step waits for any of its connections.
    void Wake()
    {
        {
            std::lock_guard lock(wakeLock_);
            wake_ = true;
        }
        wakeReady_.notify_all();
    }

    void Record(const char* data, size_t n)
    {
        std::lock_guard lock(transcriptLock_);
        if (!transcript_) return;
        std::fwrite(data, 1, n, transcript_);
        std::fflush(transcript_);
    }

    void Close(bool reset) { CloseConn(conn_, reset); }

    void CloseConn(std::unique_ptr<Connection>& conn, bool reset)
    {
        if (!conn) return;
        conn->stop = true;
        if (conn->reader.joinable()) conn->reader.join();
        // What arrived and was not read yet still belongs in the transcript,
        // and left unread it would turn the close into a reset.
        char buf[65536];
        for (ssize_t n; (n = recv(conn->fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;) Record(buf, size_t(n));
        if (reset) ResetClose(conn->fd);
        else close(conn->fd);
        conn.reset();
    }

    static void ResetClose(int fd)
    {
        linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(fd);
    }

    void Write(const std::string& bytes, const Step& s)
    {
        if (holding_) {
            held_ += bytes;
            return;
        }
        Send(bytes, splitBytes_, splitMs_, s);
        splitBytes_ = 0;
        splitMs_ = 0;
    }

    void Send(const std::string& bytes, long pieceBytes, long pauseMs, const Step& s)
    {
        SendTo(conn_.get(), bytes, pieceBytes, pauseMs, s);
    }

    void SendTo(Connection* conn, const std::string& bytes, long pieceBytes, long pauseMs, const Step& s)
    {
        if (!conn) {
            Print("ERROR no connection at line " + std::to_string(s.line));
            return;
        }
        const size_t piece = pieceBytes > 0 ? size_t(pieceBytes) : bytes.size();
        for (size_t at = 0; at < bytes.size();) {
            const size_t end = std::min(bytes.size(), at + piece);
            while (at < end) {
                const ssize_t n = send(conn->fd, bytes.data() + at, end - at, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    Print("ERROR write at line " + std::to_string(s.line) + ": " + std::strerror(errno));
                    return;
                }
                at += size_t(n);
            }
            if (at < bytes.size() && pauseMs > 0) SleepMs(pauseMs);
        }
        conn->lastWrite = Clock::now();
    }

    Pass pass_;
    std::vector<std::string> passLines_;
    std::mutex wakeLock_;
    std::condition_variable wakeReady_;
    bool wake_ = false;
    static constexpr const char* kGetSeqNo = "GetSeqNo";
    static constexpr long kSeqNoBlock = 1000;
    long nextSeqNo_ = 1;
    int port_;
    std::string scenarioDir_;
    bool serving_ = false;
    int listenFd_ = -1;
    std::FILE* transcript_ = nullptr;
    std::mutex transcriptLock_;
    std::unique_ptr<Connection> conn_;
    std::vector<std::unique_ptr<StreamServer>> streamServers_;
    // The report stream's records; the order side appends what it accepts.
    ReportStream& reports_ = Reports();
    const DayKeeper& day_;
    int lastId_ = 0;
    bool holding_ = false;
    std::string held_;
    long splitBytes_ = 0;
    long splitMs_ = 0;
};

int Usage()
{
    std::fputs("usage: gwsim [--port N] [--transcript FILE] [--today yyyymmdd] [--day DIR] SCENARIO\n"
               "       gwsim --xml [--transcript FILE] [--ports O,R,A] [--today yyyymmdd]\n"
               "       gwsim --months [--today yyyymmdd]\n",
               stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    int port = 0;
    std::string transcript;
    std::string scenarioPath;
    bool xml = false, months = false;
    std::string dayDir;
    std::vector<int> xmlPorts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--xml") {
            xml = true;
        } else if (arg == "--months") {
            months = true;
        } else if (arg == "--day" && i + 1 < argc) {
            dayDir = argv[++i];
        } else if (arg == "--ports" && i + 1 < argc) {
            std::istringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');) xmlPorts.push_back(std::atoi(n.c_str()));
        } else if (arg == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
        else if (arg == "--transcript" && i + 1 < argc) transcript = argv[++i];
        else if (arg == "--today" && i + 1 < argc) {
            if (!SetToday(argv[++i])) return Usage();
        } else if (scenarioPath.empty() && arg.rfind("--", 0) != 0) scenarioPath = arg;
        else return Usage();
    }
    if (months) {
        Print(FillDay("{mon0} {mon1}", NowUtc8Digits()));
        return 0;
    }
    if (xml) return scenarioPath.empty() ? RunXmlGateway(transcript, xmlPorts) : Usage();
    if (scenarioPath.empty()) return Usage();
    DayKeeper day;
    std::string dayError;
    if (!dayDir.empty() && !day.Open(dayDir, NowUtc8Digits().substr(0, 8), &dayError)) {
        Print("ERROR " + dayError);
        return 1;
    }
    day.RestoreStreams();

    std::ifstream file(scenarioPath, std::ios::binary);
    if (!file) {
        Print("ERROR cannot read " + scenarioPath);
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const Scenario scenario = ParseScenario(text.str());
    if (!scenario.error.empty()) {
        Print("ERROR " + scenario.error);
        return 1;
    }

    const size_t slash = scenarioPath.rfind('/');
    Simulator sim(port, transcript, slash == std::string::npos ? std::string(".") : scenarioPath.substr(0, slash),
                  day);
    if (!sim.Listen()) return 1;
    Print("PORT " + std::to_string(sim.Port()));
    const int rc = sim.Run(scenario);
    if (rc != 0) return rc;
    // The connection stays up until whoever started us is done.
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
