// quotesim: the broker's quote servers (listed stocks, emerging stocks,
// futures) for tests and ./run.sh.
//
//   quotesim [--stk PORT] [--estk PORT] [--ftr PORT] [--transcript FILE] [--prices FILE] [SCRIPT | -]
//
// Serves each link given (port 0: any free port) on 127.0.0.1 and prints
// "PORT STK n", "PORT ESTK n", "PORT FTR n", then "READY". Every "A1"
// request is answered with a quote (futures also answer "OCX"), shaped by the
// script (QuoteSimWire.h; "-" reads it from standard input) over the
// sample day's prices of --prices (tools/sampleday/SampleDay.h). Standard output
// carries one line per event: "ACCEPTED LINK n", "REQUEST LINK KIND ID",
// "REPLIED LINK ID", "DROPPED LINK n", "CLOSED LINK n", "LISTENING LINK".
// Every byte received is appended to the transcript as "LINK#n " + bytes +
// newline per read. Runs until SIGTERM or SIGINT, or until standard input
// ends when it is a pipe and the script came from a file.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tools/quotesim/QuoteSimWire.h"

namespace {

using namespace quotesim;
using Clock = std::chrono::steady_clock;

// One thread runs the whole server as a poll loop. main reads the options and the script, binds a
// listener for each link through Server::Add, prints the ports and then stays in Server::Run. Each
// turn of Run opens the listeners whose time has come, waits, accepts clients, reads requests and
// sends what is due. Read turns requests into replies and puts them, with any faults, in the
// connection's queue; Flush alone writes them to the socket. Delays are due times compared with a
// clock, so no link holds up another. The signal handler only sets this flag, which Run tests at
// each turn.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// Flushes after each line: standard output to a pipe is block buffered, and a program waiting
// there for an event would not see it in time.
void Print(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Bound to 127.0.0.1 at port (0: a free one, written back), not listening yet.
int BindLoopback(int& port)
{
    // Non-blocking, because Accept calls accept4 until it fails; on a blocking socket the last
    // call would stop the whole loop.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    // Lets a new run take a fixed port again while connections of the last run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// A piece of output and the earliest time it may be sent. Flush cuts the sent part off the front
// of bytes, so after a partial send only the rest is left here.
struct Outgoing {
    Clock::time_point due;
    std::string bytes;
};

// One accepted client. Connections are owned by conns_, and fd turns to -1 when Flush has reset
// the link, which tells Close that the socket is gone already.
struct Connection {
    Link link;
    int fd = -1;
    // Counts from 1 on each link, so a number is unique only together with the link's name.
    int id = 0;
    // Each connection has its own, so the bytes of two clients never mix in one frame.
    FrameCutter cutter;
    std::deque<Outgoing> out; // in order; each waits for its time
    bool drop = false;        // reset once what is queued before has gone
};

// A link's port goes through up to three stages: bound only (connects are refused), listening with
// a full backlog (connects hang), and accepting. listenAt and acceptAt mark the changes, and
// acceptAt is never before listenAt.
struct Listener {
    Link link;
    int fd = -1;
    int port = 0;
    bool listening = false;
    Clock::time_point listenAt; // refuse: listen from then on
    Clock::time_point acceptAt; // backlog: accept from then on
    std::vector<int> fillers;   // our own connect that fills the backlog
    // Kept after the fillers are closed: their connections still come out of the accept queue, and
    // the port is how Accept tells them from clients.
    std::vector<uint16_t> fillerPorts;
    int accepted = 0;
};

class Server {
public:
    // transcript may be null, which turns the transcript off. The server does not close it; main
    // does after Run.
    Server(Script script, FILE* transcript) : script_(std::move(script)), transcript_(transcript) {}

    bool Add(Link link, int port, std::string& error)
    {
        Listener l;
        l.link = link;
        l.port = port;
        // l.port is overwritten with the port really bound, while the parameter keeps the one
        // asked for, which the error text names.
        l.fd = BindLoopback(l.port);
        if (l.fd < 0) {
            error = std::string(LinkName(link)) + " port " + std::to_string(port) + ": " + std::strerror(errno);
            return false;
        }
        const auto now = Clock::now();
        // Both waits count from this call, one after the other: with refuseMs 500 and backlogMs
        // 300 the link listens at 500 ms and accepts at 800 ms. count() is asked first because
        // operator[] would add an entry for a link the script does not name.
        l.listenAt = now + std::chrono::milliseconds(script_.refuseMs.count(link) ? script_.refuseMs[link] : 0);
        l.acceptAt =
            l.listenAt + std::chrono::milliseconds(script_.backlogMs.count(link) ? script_.backlogMs[link] : 0);
        listeners_.push_back(std::move(l));
        return true;
    }

    const std::vector<Listener>& Listeners() const { return listeners_; }

    // Returns at a stop signal or, with watchStdin, when standard input ends. The poll set is
    // built anew each turn in a fixed order, listeners, connections, standard input, and the
    // results are read back by position.
    void Run(bool watchStdin)
    {
        while (!g_stop) {
            // The same now decides below which listeners enter the poll set and which are looked
            // up in it. A fresh time for the second test could let in a listener that has no entry
            // and shift the index.
            const auto now = Clock::now();
            for (Listener& l : listeners_) StartListening(l, now);
            std::vector<pollfd> fds;
            for (const Listener& l : listeners_)
                if (l.listening && now >= l.acceptAt) fds.push_back({l.fd, POLLIN, 0});
            const size_t firstConn = fds.size();
            // Taken before Accept adds to conns_: a connection accepted in this turn has no entry
            // in fds and must not be looked up there.
            const size_t nConns = conns_.size();
            for (const auto& c : conns_) {
                short ev = POLLIN;
                // Asks for POLLOUT only when something is due. An idle socket is nearly always
                // writable, so asking every time would make poll return at once and the loop spin.
                if (!c->out.empty() && c->out.front().due <= now) ev |= POLLOUT;
                fds.push_back({c->fd, ev, 0});
            }
            if (watchStdin) fds.push_back({0, POLLIN, 0});
            poll(fds.data(), fds.size(), NextWakeMs(now));
            size_t i = 0;
            for (Listener& l : listeners_)
                if (l.listening && now >= l.acceptAt && fds[i++].revents) Accept(l);
            // Connections are gathered here and closed after both loops, since Close erases from
            // conns_ and would shift the positions that match fds.
            std::vector<Connection*> closing;
            for (size_t k = firstConn; k < firstConn + nConns; ++k) {
                Connection* c = conns_[k - firstConn].get();
                if (fds[k].revents & (POLLIN | POLLHUP | POLLERR))
                    if (!Read(*c)) closing.push_back(c);
            }
            // Every connection is tried, whatever poll said, so replies queued by Read a moment
            // ago go out in this same turn. Those already in closing are passed over, which also
            // keeps a connection from being listed twice.
            for (auto& c : conns_)
                if (std::find(closing.begin(), closing.end(), c.get()) == closing.end() && !Flush(*c))
                    closing.push_back(c.get());
            for (Connection* c : closing) Close(c);
            if (watchStdin && (fds.back().revents & (POLLIN | POLLHUP))) {
                char buf[256];
                // What arrives is thrown away; only the end of input or an error matters.
                if (read(0, buf, sizeof buf) <= 0) break;
            }
        }
    }

private:
    void StartListening(Listener& l, Clock::time_point now)
    {
        if (l.listening || now < l.listenAt) return;
        // If acceptAt has passed by the time this runs, the link opens normally and needs no
        // filler.
        const bool hang = l.acceptAt > now;
        // A backlog of one: our own connect fills it, and a client's SYN waits.
        if (listen(l.fd, hang ? 0 : 64) != 0) return;
        l.listening = true;
        if (hang) {
            // The connect is non-blocking and its result is not awaited. getsockname then gives
            // the local port the system chose for it, which Accept compares with the peer's port.
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(uint16_t(l.port));
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            l.fillers.push_back(fd);
            l.fillerPorts.push_back(ntohs(a.sin_port));
        }
        Print(std::string("LISTENING ") + LinkName(l.link));
    }

    // The wait for poll: up to the nearest listener change or due reply, at most 200 ms. That cap
    // also bounds the delay when a signal lands between the test of g_stop and poll.
    int NextWakeMs(Clock::time_point now) const
    {
        Clock::time_point next = now + std::chrono::milliseconds(200);
        for (const Listener& l : listeners_) {
            if (!l.listening) next = std::min(next, l.listenAt);
            else if (l.acceptAt > now) next = std::min(next, l.acceptAt);
        }
        for (const auto& c : conns_)
            if (!c->out.empty()) next = std::min(next, c->out.front().due);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        // A due time already past gives a negative difference, and poll would take a negative
        // timeout as waiting for ever.
        return int(std::max<long long>(ms, 0));
    }

    void Accept(Listener& l)
    {
        if (!l.fillers.empty()) {
            // The backlog is let go: our own connects leave, the waiting ones come in.
            for (int fd : l.fillers) close(fd);
            l.fillers.clear();
            // A second listen on the same socket raises its backlog from 0 to the normal 64.
            listen(l.fd, 64);
        }
        // Takes all that wait, until accept4 fails, usually with EAGAIN on an empty queue.
        for (;;) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const int fd = accept4(l.fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            const uint16_t from = ntohs(peer.sin_port);
            if (std::find(l.fillerPorts.begin(), l.fillerPorts.end(), from) != l.fillerPorts.end()) {
                close(fd);
                continue;
            }
            auto c = std::make_unique<Connection>();
            c->link = l.link;
            c->fd = fd;
            c->id = ++l.accepted;
            Print(std::string("ACCEPTED ") + LinkName(l.link) + ' ' + std::to_string(c->id));
            conns_.push_back(std::move(c));
        }
    }

    // False when the peer closed.
    bool Read(Connection& c)
    {
        char buf[65536];
        const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
        if (n < 0) return true;
        const std::string bytes(buf, size_t(n));
        // Written before the bytes are cut into frames, so the transcript shows the reads as they
        // came, even a part of a request.
        if (transcript_) {
            std::fprintf(transcript_, "%s#%d ", LinkName(c.link), c.id);
            std::fwrite(bytes.data(), 1, bytes.size(), transcript_);
            std::fputc('\n', transcript_);
            std::fflush(transcript_);
        }
        c.cutter.Feed(bytes);
        std::string body;
        std::string merged;
        bool merge = false;
        // One read may complete several requests, or none; each is answered in the order it came.
        while (c.cutter.Next(body)) {
            const Request r = ParseRequest(body);
            Print(std::string("REQUEST ") + LinkName(c.link) + ' ' + r.kind + ' ' + r.id);
            for (const std::string& reply : Replies(script_, c.link, r)) {
                // Asked for once per reply, not per request, so two replies to one request can get
                // different faults.
                const std::vector<Fault> faults = TakeFaults(script_, c.link);
                auto has = [&](Fault f) { return std::find(faults.begin(), faults.end(), f) != faults.end(); };
                if (has(Fault::Drop)) {
                    // This reply and whatever else this read would have answered are left out.
                    // Flush sends what was queued earlier and then resets the link.
                    c.drop = true;
                    return true;
                }
                std::string text = reply;
                if (has(Fault::Short)) text = ShortReply(c.link, text);
                std::string before, after;
                for (Fault f : faults) {
                    before += FaultBefore(f);
                    after += FaultAfter(f);
                }
                Print(std::string("REPLIED ") + LinkName(c.link) + ' ' + r.id);
                if (has(Fault::Merge)) {
                    // The reply goes in twice, and all merged replies of this read are joined and
                    // queued after the loop, so they follow the other replies of the same read.
                    merge = true;
                    merged += before + text + text + after;
                } else if (has(Fault::Split)) {
                    const std::string all = before + text + after;
                    // A reply of 101 bytes goes as 50 bytes now and 51 bytes 100 ms later, so the
                    // client gets the frame in two reads.
                    const size_t half = all.size() / 2;
                    Queue(c, all.substr(0, half), 0);
                    Queue(c, all.substr(half), 100);
                } else {
                    Queue(c, before + text + after, 0);
                }
            }
        }
        if (merge) Queue(c, merged, 0);
        return true;
    }

    void Queue(Connection& c, std::string bytes, int delayMs)
    {
        const auto due = Clock::now() + std::chrono::milliseconds(delayMs);
        // Never due before the entry ahead of it, so the front is always the earliest and the only
        // one Flush and NextWakeMs look at. A reply queued 20 ms after a split one waits for the
        // second half, due at 100 ms, instead of being due at 20.
        c.out.push_back({std::max(due, c.out.empty() ? due : c.out.back().due), std::move(bytes)});
    }

    // False when the connection is to go.
    bool Flush(Connection& c)
    {
        const auto now = Clock::now();
        while (!c.out.empty() && c.out.front().due <= now) {
            std::string& b = c.out.front().bytes;
            const ssize_t n = send(c.fd, b.data(), b.size(), MSG_NOSIGNAL);
            // A full socket buffer is no failure: the entry stays at the front and is tried again
            // in a later turn.
            if (n < 0) return errno == EAGAIN || errno == EINTR;
            b.erase(0, size_t(n));
            if (!b.empty()) return true;
            c.out.pop_front();
        }
        if (c.drop && c.out.empty()) {
            // A reset, not a goodbye: the client sees the link fail.
            linger lg{1, 0};
            setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
            Print(std::string("DROPPED ") + LinkName(c.link) + ' ' + std::to_string(c.id));
            close(c.fd);
            c.fd = -1;
            return false;
        }
        return true;
    }

    // Frees the connection, so c must not be used afterwards. A link that Flush reset has printed
    // DROPPED and has no descriptor left, so it gets no CLOSED line.
    void Close(Connection* c)
    {
        if (c->fd >= 0) {
            Print(std::string("CLOSED ") + LinkName(c->link) + ' ' + std::to_string(c->id));
            close(c->fd);
        }
        conns_.erase(std::find_if(conns_.begin(), conns_.end(), [c](const auto& p) { return p.get() == c; }));
    }

    Script script_;
    FILE* transcript_;
    std::vector<Listener> listeners_;
    // Held by pointer so that a Connection keeps its address when Accept grows the vector or Close
    // erases another; Run keeps raw pointers across those erasures.
    std::vector<std::unique_ptr<Connection>> conns_;
};

int Usage()
{
    std::fprintf(stderr, "usage: quotesim [--stk PORT] [--estk PORT] [--ftr PORT] [--transcript FILE] [--prices FILE]"
                         " [SCRIPT | -]\n");
    return 2;
}

} // namespace

// Exits with 2 for bad arguments, script or prices, and with 1 when the transcript cannot be
// opened or a port cannot be bound.
int main(int argc, char** argv)
{
    std::map<Link, int> ports;
    std::string transcriptPath, scriptPath, pricesPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        static const std::pair<const char*, Link> options[] = {
            {"--stk", Link::Stk}, {"--estk", Link::EStk}, {"--ftr", Link::Ftr}};
        const auto opt =
            std::find_if(std::begin(options), std::end(options), [&](const auto& o) { return a == o.first; });
        if (opt != std::end(options)) {
            if (++i >= argc) return Usage();
            char* end = nullptr;
            const long port = std::strtol(argv[i], &end, 10);
            if (*end || port < 0 || port > 65535) return Usage();
            // An option given twice keeps its last port, as the map holds one per link.
            ports[opt->second] = int(port);
        } else if (a == "--transcript") {
            if (++i >= argc) return Usage();
            transcriptPath = argv[i];
        } else if (a == "--prices") {
            if (++i >= argc) return Usage();
            pricesPath = argv[i];
        } else if (scriptPath.empty() && (a == "-" || a.rfind("--", 0) != 0)) {
            scriptPath = a;
        } else {
            return Usage();
        }
    }
    if (ports.empty()) return Usage();
    Script script;
    std::string error;
    if (scriptPath == "-") {
        if (!ParseScript(std::cin, script, error)) {
            std::fprintf(stderr, "quotesim: script %s\n", error.c_str());
            return 2;
        }
    } else if (!scriptPath.empty()) {
        std::ifstream in(scriptPath);
        if (!in || !ParseScript(in, script, error)) {
            std::fprintf(stderr, "quotesim: script %s: %s\n", scriptPath.c_str(), in ? error.c_str() : "cannot read");
            return 2;
        }
    }
    if (!pricesPath.empty() && !script.prices.Load(pricesPath, &error)) {
        std::fprintf(stderr, "quotesim: %s\n", error.c_str());
        return 2;
    }
    FILE* transcript = nullptr;
    // Opened for appending, so several runs can share one transcript.
    if (!transcriptPath.empty() && !(transcript = std::fopen(transcriptPath.c_str(), "ab"))) {
        std::fprintf(stderr, "quotesim: transcript %s: %s\n", transcriptPath.c_str(), std::strerror(errno));
        return 1;
    }
    Server server(std::move(script), transcript);
    for (const auto& [link, port] : ports)
        if (!server.Add(link, port, error)) {
            std::fprintf(stderr, "quotesim: %s\n", error.c_str());
            return 1;
        }
    // No SA_RESTART, and poll is not restarted after a handler anyway: a signal during the wait
    // ends it at once and Run sees g_stop.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // Printed after every Add has succeeded, with the ports really bound, so a caller that passed
    // 0 learns the number here.
    for (const Listener& l : server.Listeners())
        Print(std::string("PORT ") + LinkName(l.link) + ' ' + std::to_string(l.port));
    Print("READY");
    // Standard input that is a pipe ends the run when it ends.
    struct stat st {};
    // A terminal, a regular file or /dev/null is not watched; /dev/null reads as ended at once and
    // would stop the run in its first turn. With the script from "-", standard input has already
    // been used for it.
    const bool watchStdin = scriptPath != "-" && fstat(0, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    server.Run(watchStdin);
    if (transcript) std::fclose(transcript);
    return 0;
}
