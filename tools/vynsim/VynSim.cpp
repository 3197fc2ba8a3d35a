/*
 * Runs a message bus server on a single poll loop: it accepts connections, cuts their bytes into
 * frames, acts on the control channels and copies other frames with a good checksum to the
 * connections subscribed to their channel and subject. Handlers only append to a connection's
 * output; the loop sends it later in the pass, which is where split and merged writes are timed.
 * Subscribed traffic reaches a connection only after its negotiation was answered. Open has to
 * succeed before Run, and Stop ends Run. Commands on the control port change the fault settings or
 * inject frames between reads.
 */
#include "tools/vynsim/VynSim.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vynsim {

namespace {

// A client that reads nothing is cut off before the simulator's memory goes.
constexpr size_t kMaxPendingOut = 256u << 20;
// A format for snprintf, filled with the frame's size. Queue puts one before each frame for an
// HTTP client, whether or not a request is waiting for it.
constexpr const char* kHttpReply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %zu\r\n\r\n";

// The steady clock, so that setting the system's time cannot stretch or cut a hold, a pause or a
// stall.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Takes a numeric IPv4 address only, as inet_pton looks up no names. Returns -1 with `error` set
// on failure. The socket does not block, so an accept whose client has gone meanwhile cannot hang
// the loop.
int Listen(const std::string& address, int port, std::string& error)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Lets a restarted simulator bind its port again while old connections still sit in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        error = "bad address " + address;
        close(s);
        return -1;
    }
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 64) != 0) {
        // Built before close(), which may change errno.
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + strerror(errno);
        close(s);
        return -1;
    }
    return s;
}

// Escapes the space as well, so a text stays one word in a transcript line: "a b" becomes
// "a\x20b". The backslash is escaped too, which keeps an escape distinct from the same characters
// in the text.
std::string Printable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c > 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// The channel type whose range holds a channel, and the offset in it.
std::pair<int, int> TypeAndOffset(uint16_t channel)
{
    // The first channel of each type in rising order, so the last base not above the channel wins:
    // 2050 is past 2048 but below 10240 and gives type 102, offset 2. Channels from 43008 up all
    // belong to type 108.
    static const uint16_t kBases[] = {0, 1024, 2048, 10240, 18432, 22528, 26624, 34816, 43008};
    int type = 0;
    for (int i = 0; i < 9; ++i)
        if (channel >= kBases[i]) type = i;
    return {100 + type, channel - kBases[type]};
}

// A text behind its length byte at `at`; false when it runs past the data.
bool TextAt(const std::vector<uint8_t>& p, size_t& at, std::string& out)
{
    // The first test keeps p[at] from being read past the end. On failure `at` and `out` stay as
    // they were; on success `at` stands behind the text, ready for the next one.
    if (at >= p.size() || at + 1 + p[at] > p.size()) return false;
    out.assign(reinterpret_cast<const char*>(p.data() + at + 1), p[at]);
    at += 1 + p[at];
    return true;
}

// The counterpart of TextAt; a text may have at most 255 bytes, as its length takes one.
void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A filter text of a request: "-" stands for an empty one.
std::string FilterText(const std::string& word) { return word == "-" ? std::string() : word; }

} // namespace

// One client's buffers and protocol state. A closed one stays in conns_ until the end of the
// loop's pass, so the pointers and references that handlers hold remain valid after CloseConn.
struct BusServer::Conn {
    int id = 0;
    int fd = -1;
    bool http = false;
    std::string peer;
    int peerPort = 0;
    // Bytes received that do not yet make a whole frame or request.
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    // Where the unsent part of `out` begins; sent bytes are dropped later, not at each write.
    size_t outAt = 0;
    // Both times are on NowMs's clock, and output waits until both have passed; 0 means no wait.
    int64_t holdUntil = 0; // merged writes
    int64_t nextWrite = 0; // split writes
    // Set when the negotiation is answered. Subscribers passes over connections without it.
    bool negotiated = false;
    bool closed = false;
    // Channel and subject pairs. Being a set, a repeated subscription does not double the
    // delivery.
    std::set<std::pair<uint16_t, std::string>> subs;
    // The last login record: its texts, whether it waits for its answer,
    // and whether it was accepted.
    std::string account, password, group, reply;
    bool loginWaiting = false;
    bool loggedIn = false;
};

bool ParseOptions(int argc, char** argv, Options& out, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves `i` on to the option's value. When none is left it can only set `error` and return
        // an empty text, so the caller has to look at `error`.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return {};
            }
            return argv[++i];
        };
        if (a == "--listen") {
            const std::string v = value();
            // The last colon divides address and port.
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos) {
                error = "--listen takes ADDRESS:PORT";
                return false;
            }
            out.listen.emplace_back(v.substr(0, colon), atoi(v.c_str() + colon + 1));
        } else if (a == "--http") {
            out.forceHttp = true;
        } else if (a == "--transcript") {
            out.transcript = value();
        } else if (a == "--control") {
            out.controlPort = atoi(value().c_str());
        } else if (a == "--mute-heartbeat") {
            out.muteHeartbeat = true;
        } else if (a == "--no-negotiate") {
            out.withholdNegotiation = true;
        } else if (a == "--split") {
            out.splitBytes = size_t(atoi(value().c_str()));
        } else if (a == "--split-pause") {
            out.splitPauseMs = atoi(value().c_str());
        } else if (a == "--merge") {
            out.mergeMs = atoi(value().c_str());
        } else if (a == "--accounts") {
            out.accounts = value();
        } else if (a == "--redirect") {
            out.redirect = value();
        } else if (a == "--hold-logins") {
            out.holdLogins = true;
        } else if (a == "--key") {
            out.key = FromHex(value());
            // FromHex returns nothing for a bad text, so this one test catches wrong digits as
            // well as a wrong length; 48 digits make 24 bytes.
            if (out.key.size() != 24) {
                error = "--key takes 48 hexadecimal digits";
                return false;
            }
        } else {
            error = "unknown option " + a;
            return false;
        }
        // Catches a missing value reported by value(). It also means that `error` has to be empty
        // on entry, or the first option fails.
        if (!error.empty()) return false;
    }
    if (out.listen.empty()) {
        error = "no --listen ADDRESS:PORT";
        return false;
    }
    return true;
}

// The key is read from opt_, because the parameter has been moved from by then. Members are
// initialized in the order of their declaration, so opt_ has to be declared before cipher_.
BusServer::BusServer(Options options) : opt_(std::move(options)), cipher_(opt_.key)
{
    // Made here and not in Open, so a Stop that comes before Run is remembered and ends Run at its
    // first poll.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

BusServer::~BusServer()
{
    for (auto& [id, c] : conns_)
        if (c->fd >= 0) close(c->fd);
    for (const Listener& l : listeners_) close(l.fd);
    for (const Control& c : controls_) close(c.fd);
    if (controlFd_ >= 0) close(controlFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    if (transcript_) fclose(transcript_);
}

// Stops at the first failure and leaves what is already open to the destructor.
bool BusServer::Open(std::string& error)
{
    if (!opt_.transcript.empty()) {
        transcript_ = fopen(opt_.transcript.c_str(), "we");
        if (!transcript_) {
            error = "cannot write " + opt_.transcript;
            return false;
        }
    }
    if (!LoadAccounts(error)) return false;
    for (const auto& [address, port] : opt_.listen) {
        const int fd = Listen(address, port, error);
        if (fd < 0) return false;
        // Connections of this listener speak HTTP when forced to or when the port is 80 or 443;
        // the bytes are read as plain HTTP text on 443 too.
        listeners_.push_back({fd, opt_.forceHttp || port == 80 || port == 443});
    }
    if (opt_.controlPort > 0) {
        // Bound to the loopback address, so commands come from this machine only.
        controlFd_ = Listen("127.0.0.1", opt_.controlPort, error);
        if (controlFd_ < 0) return false;
    }
    return true;
}

// A single write to the event descriptor, so another thread or a signal handler can call it. Run
// does not read the value back, so a later Run on the same object would return at once as well.
void BusServer::Stop()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void BusServer::Log(const Conn* c, const std::string& text)
{
    if (!transcript_) return;
    // Lines that belong to no connection carry the id 0. Each line is flushed, so a reader
    // following the file sees it at once.
    fprintf(transcript_, "%d %s\n", c ? c->id : 0, text.c_str());
    fflush(transcript_);
}

// The time poll may sleep: until the earliest due write, at most 100 ms. With now = 1000 and
// output held until 1030 it gives 30. The end of a stall is not considered here, so it may be
// noticed up to 100 ms late.
int BusServer::NextTimeoutMs(int64_t now) const
{
    int64_t next = now + 100;
    for (const auto& [id, c] : conns_) {
        if (c->outAt >= c->out.size()) continue;
        next = std::min(next, std::max(c->holdUntil, c->nextWrite));
    }
    return int(std::max<int64_t>(0, next - now));
}

void BusServer::Run()
{
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (;;) {
        const int64_t now = NowMs();
        fds.clear();
        ids.clear();
        // The order matters: wake descriptor, listeners, control listener, control connections,
        // clients. The code after poll walks the same order by index, so a new kind of descriptor
        // has to be added in both places.
        fds.push_back({wakeFd_, POLLIN, 0});
        for (const Listener& l : listeners_) fds.push_back({l.fd, POLLIN, 0});
        if (controlFd_ >= 0) fds.push_back({controlFd_, POLLIN, 0});
        for (const Control& c : controls_) fds.push_back({c.fd, POLLIN, 0});
        const size_t firstConn = fds.size();
        for (const auto& [id, c] : conns_) {
            // During a stall no input is asked for, so clients' bytes pile up in the kernel. Poll
            // reports hang-ups and errors all the same.
            short events = now >= stallUntil_ ? POLLIN : 0;
            // Writability is asked for only when output is due; a socket with room would otherwise
            // end every poll at once during a hold or pause.
            if (c->outAt < c->out.size() && now >= c->holdUntil && now >= c->nextWrite) events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
            ids.push_back(id);
        }
        const int r = poll(fds.data(), nfds_t(fds.size()), NextTimeoutMs(now));
        // An interrupted poll goes on through the pass, harmlessly, as all revents were set to 0
        // above.
        if (r < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        size_t at = 1;
        for (const Listener& l : std::vector<Listener>(listeners_)) {
            if (fds[at++].revents & POLLIN) Accept(l);
        }
        if (controlFd_ >= 0 && (fds[at++].revents & POLLIN)) AcceptControl();
        // AcceptControl may just have added a connection that has no pollfd. The bound at
        // firstConn keeps it from taking a client's entry: with one listener and one control
        // connection firstConn is 4, and the new one would be index 4.
        const size_t controls = controls_.size();
        for (size_t i = 0; i < controls && at < firstConn; ++i, ++at) {
            if (fds[at].revents & (POLLIN | POLLHUP | POLLERR)) ReadControl(controls_[i]);
        }
        // Removed only after the loop, because erasing inside it would shift the connections
        // against their poll entries.
        controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [](const Control& c) { return c.fd < 0; }),
                        controls_.end());
        for (size_t i = 0; i < ids.size(); ++i) {
            // Found by id, since conns_ may have grown since `ids` was filled. Clients accepted in
            // this pass have no poll entry and are read in the next.
            const auto it = conns_.find(ids[i]);
            if (it == conns_.end()) continue;
            Conn& c = *it->second;
            const short re = fds[firstConn + i].revents;
            // A command or another client's frame may have closed this one earlier in the pass,
            // and its descriptor is gone then.
            if (!c.closed && (re & (POLLIN | POLLHUP | POLLERR))) ReadConn(c);
        }
        // Every open connection is tried, not just those poll found writable, so answers queued in
        // this pass leave without another poll. The clock is read again because the reads took
        // time.
        const int64_t after = NowMs();
        for (auto& [id, c] : conns_)
            if (!c->closed) WriteConn(*c, after);
        // The only place where connections leave conns_. CloseConn can run while a handler is
        // looping over the map, so it just marks them.
        for (auto it = conns_.begin(); it != conns_.end();) {
            if (it->second->closed) it = conns_.erase(it);
            else ++it;
        }
    }
}

void BusServer::Accept(const Listener& l)
{
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = accept4(l.fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    const int on = 1;
    // Without this the kernel could join small writes and undo what the split setting keeps apart.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto c = std::make_unique<Conn>();
    c->id = nextId_++;
    c->fd = fd;
    c->http = l.http;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    c->peer = text;
    c->peerPort = ntohs(peer.sin_port);
    sockaddr_in local{};
    len = sizeof local;
    // A listener may be bound to a wildcard address; this gives the one the client really reached.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    char localText[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, localText, sizeof localText);
    Log(c.get(), "accept " + c->peer + ":" + std::to_string(c->peerPort) + " on " + localText + ":"
                     + std::to_string(ntohs(local.sin_port)) + (c->http ? " http" : ""));
    conns_[c->id] = std::move(c);
}

void BusServer::AcceptControl()
{
    const int fd = accept4(controlFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) controls_.push_back({fd, {}});
}

// Reads once per call; poll reports again if more is waiting. Whole lines are run and answered in
// order, and a partial line stays in c.in until its end arrives. A closed connection gets fd -1,
// by which Run removes it.
void BusServer::ReadControl(Control& c)
{
    char buf[4096];
    const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            close(c.fd);
            c.fd = -1;
        }
        return;
    }
    c.in.append(buf, size_t(n));
    size_t eol;
    while ((eol = c.in.find('\n')) != std::string::npos) {
        std::string line = c.in.substr(0, eol);
        c.in.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string answer = Command(line) + "\n";
        [[maybe_unused]] ssize_t w = send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
}

// A connection is listed once even when it holds both the subject and the catch-all. The sender of
// a frame is not left out, so it hears itself if it subscribed. The pointers hold until the end of
// the loop's pass.
std::vector<BusServer::Conn*> BusServer::Subscribers(uint16_t channel, const std::string& subject)
{
    std::vector<Conn*> out;
    for (auto& [id, c] : conns_) {
        if (c->closed || !c->negotiated) continue;
        if (c->subs.count({channel, subject}) || c->subs.count({channel, kAnySubject})) out.push_back(c.get());
    }
    return out;
}

// Runs one control line and returns the answer without its line end: "ok", "ok N" with the number
// of connections addressed, or "error" and a reason. Frames are only queued here, so "ok" does not
// mean they were sent.
std::string BusServer::Command(const std::string& line)
{
    std::istringstream words(line);
    std::string cmd;
    words >> cmd;
    Log(nullptr, "control " + line);
    if (cmd == "mute") {
        // A missing number leaves the default in place, so a bare "mute" switches muting on. The
        // other switches read theirs the same way.
        int on = 1;
        words >> on;
        opt_.muteHeartbeat = on != 0;
    } else if (cmd == "negotiate") {
        int on = 1;
        words >> on;
        // The setting is the reverse of the word: 0 withholds the answers, and a bare "negotiate"
        // gives them again.
        opt_.withholdNegotiation = on == 0;
    } else if (cmd == "split") {
        // A bare "split" leaves 0, which ends splitting, and keeps the pause as it was.
        size_t n = 0;
        int pause = opt_.splitPauseMs;
        words >> n >> pause;
        opt_.splitBytes = n;
        opt_.splitPauseMs = pause;
    } else if (cmd == "merge") {
        words >> opt_.mergeMs;
    } else if (cmd == "oversize") {
        // A header that announces 1382 bytes (0x66, 0x05), one more than the wire carries, on
        // channel 2048 with an empty subject. Just 64 bytes follow it, so a client that waits for
        // the announced length takes later frames for payload.
        std::vector<uint8_t> bad(kHead + 1 + 64, 0x55);
        bad[0] = uint8_t(kMaxCarried + 1);
        bad[1] = uint8_t((kMaxCarried + 1) >> 8);
        bad[2] = 0x00;
        bad[3] = 0x08;
        bad[12] = 0;
        bad[13] = 0;
        for (auto& [id, c] : conns_)
            if (c->negotiated && !c->closed) Queue(*c, bad);
    } else if (cmd == "flood") {
        long count = 0, size = 0;
        unsigned channel = 0;
        std::string subject;
        words >> count >> channel >> subject >> size;
        // The size is at least 4 because each payload starts with its number.
        if (count <= 0 || size < 4 || size > long(kMaxCarried) || subject.empty())
            return "error flood COUNT CHANNEL SUBJECT SIZE";
        std::vector<uint8_t> payload(static_cast<size_t>(size));
        for (size_t i = 4; i < payload.size(); ++i) payload[i] = uint8_t(i * 7);
        // Chosen once for the whole flood. Queue ignores those that are closed while it runs.
        const auto targets = Subscribers(uint16_t(channel), subject);
        for (long n = 0; n < count; ++n) {
            // The message's number from 0, little-endian, so a receiver can find gaps and swaps:
            // number 258 is 02 01 00 00. The bytes behind it are the same in each message.
            payload[0] = uint8_t(n);
            payload[1] = uint8_t(n >> 8);
            payload[2] = uint8_t(n >> 16);
            payload[3] = uint8_t(n >> 24);
            const auto frame = BuildFrame(uint16_t(channel), subject, payload, 8, 1);
            for (Conn* c : targets) Queue(*c, frame);
        }
        return "ok " + std::to_string(targets.size());
    } else if (cmd == "send") {
        unsigned channel = 0;
        std::string subject, hex;
        words >> channel >> subject >> hex;
        const auto payload = FromHex(hex);
        if (payload.empty()) return "error send CHANNEL SUBJECT HEX";
        const auto targets = Subscribers(uint16_t(channel), subject);
        for (Conn* c : targets) Queue(*c, BuildFrame(uint16_t(channel), subject, payload, 8, 1));
        return "ok " + std::to_string(targets.size());
    } else if (cmd == "sendto") {
        unsigned channel = 0;
        std::string account, subject, hex;
        words >> account >> channel >> subject >> hex;
        const auto payload = FromHex(hex);
        if (payload.empty()) return "error sendto ACCOUNT CHANNEL SUBJECT HEX";
        // Goes to the account's connections whether or not they subscribed to the channel, unlike
        // "send".
        const auto targets = OfAccount(account);
        for (Conn* c : targets) SendDirect(*c, uint16_t(channel), subject, payload, false);
        return "ok " + std::to_string(targets.size());
    } else if (cmd == "kick") {
        std::string account;
        words >> account;
        const auto targets = OfAccount(account);
        for (Conn* c : targets) SendDirect(*c, kChanKick, "Kick", {'K'}, false);
        return "ok " + std::to_string(targets.size());
    } else if (cmd == "version") {
        std::string product, group;
        words >> product >> group;
        std::vector<uint8_t> payload = {0x10, 0x4D, 0x01};
        PutText(payload, FilterText(product));
        PutText(payload, FilterText(group));
        const auto targets = Subscribers(kChanVersion, kRequestSubject);
        for (Conn* c : targets) SendDirect(*c, kChanVersion, kRequestSubject, payload, true);
        return "ok " + std::to_string(targets.size());
    } else if (cmd == "usage") {
        int op = 0;
        std::string product, group;
        words >> op >> product >> group;
        std::vector<uint8_t> payload = {0x10, 0x4D, uint8_t(op)};
        // Without a product the request is just its three bytes; with one, both filter texts
        // follow, and a missing group is sent as an empty text.
        if (!product.empty()) {
            PutText(payload, FilterText(product));
            PutText(payload, FilterText(group));
        }
        const auto targets = Subscribers(kChanUsage, kRequestSubject);
        for (Conn* c : targets) SendDirect(*c, kChanUsage, kRequestSubject, payload, true);
        return "ok " + std::to_string(targets.size());
    } else if (cmd == "login-hold") {
        int on = 1;
        words >> on;
        opt_.holdLogins = on != 0;
        // Ending the hold answers at once the logins that are still waiting, by the redirect and
        // accounts in force now, not those of the time they came in.
        if (!opt_.holdLogins)
            for (auto& [id, c] : conns_)
                if (!c->closed && c->loginWaiting) AnswerLogin(*c);
    } else if (cmd == "redirect") {
        std::string to;
        words >> to;
        // Affects answers given from now on; connections already logged in stay.
        opt_.redirect = to == "off" ? "" : to;
    } else if (cmd == "stall") {
        int ms = 0;
        words >> ms;
        // Replaces a stall still running, so "stall 0" ends it.
        stallUntil_ = NowMs() + ms;
    } else if (cmd == "close") {
        for (auto& [id, c] : conns_)
            if (!c->closed) CloseConn(*c, "closed by command");
    } else {
        return "error unknown command";
    }
    return "ok";
}

void BusServer::ReadConn(Conn& c)
{
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.in.insert(c.in.end(), buf, buf + n);
            // A short read means the socket was emptied, which saves a recv that would only say
            // EAGAIN. Bytes arriving after it are reported by the next poll.
            if (size_t(n) < sizeof buf) break;
            continue;
        }
        if (n == 0) {
            CloseConn(c, "peer closed");
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
        CloseConn(c, strerror(errno));
        return;
    }
    size_t at = 0;
    Frame f; // its buffers serve every frame of this read
    // Handling a frame can close this very connection, when its output has grown too large; the
    // frames behind it are dropped then.
    while (!c.closed && at < c.in.size()) {
        const uint8_t* p = c.in.data() + at;
        const size_t left = c.in.size() - at;
        size_t used = 0;
        if (c.http) {
            size_t body = 0;
            const long head = ParseHttpHead(p, left, body);
            if (head < 0) {
                CloseConn(c, "bad http head");
                return;
            }
            // Waits for the head and the whole body. Nothing is consumed until then, so the head
            // is parsed anew at the next read.
            if (head == 0 || left < size_t(head) + body) break;
            // The body is complete here, so a frame that needs more is as wrong as a bad one, and
            // so is a frame shorter than the body.
            if (ParseFrame(p + head, body, f, used) != ParseResult::kFrame || used != body) {
                CloseConn(c, "http body is no single packet");
                return;
            }
            at += size_t(head) + body;
            HandleFrame(c, f, true);
            continue;
        }
        const ParseResult r = ParseFrame(p, left, f, used);
        if (r == ParseResult::kNeedMore) break;
        if (r == ParseResult::kBad) {
            CloseConn(c, "bad frame");
            return;
        }
        at += used;
        HandleFrame(c, f, false);
    }
    // All handled bytes go in one erase after the loop, which moves the unfinished rest once and
    // not once per frame.
    c.in.erase(c.in.begin(), c.in.begin() + long(std::min(at, c.in.size())));
}

// Sorts a frame by channel. Branches that return keep the frame to the simulator; whatever reaches
// the end is forwarded to its subscribers.
void BusServer::HandleFrame(Conn& c, const Frame& f, bool viaHttp)
{
    const std::string how = viaHttp ? " http" : "";
    if (f.channel == kChanNegotiate) {
        // The payload is a port in four bytes and then a text, which ends at a 0 or, failing that,
        // at the payload's end.
        const uint32_t port = f.payload.size() >= 4 ? Le32(f.payload.data()) : 0;
        std::string text;
        if (f.payload.size() > 4)
            text.assign(reinterpret_cast<const char*>(f.payload.data() + 4),
                        strnlen(reinterpret_cast<const char*>(f.payload.data() + 4), f.payload.size() - 4));
        Log(&c, "negotiate port=" + std::to_string(port) + " address=" + Printable(text) + how);
        // The connection is not marked as negotiated, so it gets no subscribed traffic either.
        if (opt_.withholdNegotiation) return;
        in_addr seen{};
        inet_pton(AF_INET, c.peer.c_str(), &seen);
        std::vector<uint8_t> payload;
        // The answer tells the client its port and address as seen from here; port 50000 goes out
        // as 50 C3 00 00.
        PutLe32(payload, uint32_t(c.peerPort));
        const auto* raw = reinterpret_cast<const uint8_t*>(&seen.s_addr);
        payload.insert(payload.end(), raw, raw + 4); // network order, as it sits in memory
        auto frame = BuildFrame(kChanNegotiate, "", payload, 1, 0);
        // BuildFrame wrote a checksum into this word, but a control packet carries none.
        memset(frame.data() + 8, 0, 4);
        c.negotiated = true;
        Queue(c, frame);
        return;
    }
    if (f.channel == kChanList) {
        HandleList(c, f, how);
        return;
    }
    if (f.channel == kChanBeat) {
        Log(&c, "beat" + how);
        // The heartbeat goes back just as it came; muted, it is only logged.
        if (!opt_.muteHeartbeat) Queue(c, f.raw);
        return;
    }
    if (f.channel == kChanReset) {
        Log(&c, "reset-count subject=" + Printable(f.subject) + how);
        return;
    }
    // This test has to come after the channels above, whose packets carry no checksum. A frame
    // that fails it is logged and not forwarded, and the connection stays open.
    if (!f.checksumOk) {
        Log(&c, "bad-checksum channel=" + std::to_string(f.channel));
        return;
    }
    if (f.channel == kChanAccount && f.subject == "_CMD_ACC") {
        HandleAccount(c, f);
        return;
    }
    if (f.channel == kChanDirectory && f.subject == kDirectorySubject) {
        HandleDirectory(c, f);
        return;
    }
    if (f.channel == kChanVersion && f.subject == kVersionReportSubject) {
        LogVersionReport(c, f);
        return;
    }
    if (f.channel == kChanUsage && f.subject == kUsageReportSubject) {
        LogUsageReport(c, f);
        return;
    }
    // No return here: a group status is written down and still forwarded, even when its payload
    // cannot be read.
    if (f.channel == kChanGroup) LogGroupStatus(c, f);
    if (transcript_) {
        // Only written down: a busy forwarder does not format what nobody reads.
        std::ostringstream line;
        line << "data channel=" << f.channel << " subject=" << Printable(f.subject) << " length=" << f.payload.size()
             << " priority=" << int(f.priority) << " kind=" << int(f.kind) << " enciphered=" << int(f.enciphered)
             << " compressed=" << int(f.compressed) << how;
        Log(&c, line.str());
    }
    Forward(f);
}

bool BusServer::LoadAccounts(std::string& error)
{
    // Without a file no account is known, so AnswerLogin refuses each login unless a redirect is
    // set.
    if (opt_.accounts.empty()) return true;
    FILE* f = fopen(opt_.accounts.c_str(), "re");
    if (!f) {
        error = "cannot read " + opt_.accounts;
        return false;
    }
    char line[512];
    while (fgets(line, sizeof line, f)) {
        std::istringstream words(line);
        std::string account;
        Account a;
        // Blank lines and those starting with '#' are passed over.
        if (!(words >> account) || account[0] == '#') continue;
        words >> a.password >> a.group;
        // A later line for the same account replaces the earlier one.
        accounts_[account] = a;
    }
    fclose(f);
    return true;
}

// Goes by the last login record a connection sent, so it also finds logins that were refused, are
// still waiting, or have since logged out.
std::vector<BusServer::Conn*> BusServer::OfAccount(const std::string& account)
{
    std::vector<Conn*> out;
    for (auto& [id, c] : conns_)
        if (!c->closed && c->account == account) out.push_back(c.get());
    return out;
}

// Queues a frame for one connection without looking at its subscriptions or its negotiation.
void BusServer::SendDirect(Conn& c, uint16_t channel, const std::string& subject, const std::vector<uint8_t>& payload,
                           bool enciphered)
{
    Queue(c, BuildFrame(channel, subject, enciphered ? cipher_.Encrypt(payload) : payload, 8, 0, enciphered));
}

// Undoes what the frame's flags name: inflating comes first, as the cipher was applied before the
// compression. On failure `out` is left alone.
bool BusServer::Plain(const Frame& f, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> body = f.payload, plain;
    if (f.compressed) {
        if (!Inflate(body, plain)) return false;
        body.swap(plain);
    }
    if (f.enciphered) {
        if (!cipher_.Decrypt(body, plain)) return false;
        body.swap(plain);
    }
    out.swap(body);
    return true;
}

// Login and logout records: kind, 0, then account, password, group and the
// reply subject, each behind its length byte; enciphered with the bus key.
void BusServer::HandleAccount(Conn& c, const Frame& f)
{
    std::vector<uint8_t> body;
    if (!Plain(f, body)) {
        Log(&c, "bad-account-record payload");
        return;
    }
    std::vector<std::string> texts;
    // Skips the kind and the 0 behind it, which are checked below once the size is known to reach
    // them.
    size_t at = 2;
    while (body.size() >= 2 && texts.size() < 4 && at < body.size()) {
        const size_t n = body[at];
        if (at + 1 + n > body.size()) break;
        texts.emplace_back(reinterpret_cast<const char*>(body.data() + at + 1), n);
        at += 1 + n;
    }
    // Exactly four texts have to fill the record; a text running past the end or bytes left over
    // make it bad.
    if (texts.size() != 4 || at != body.size() || body[1] != 0) {
        Log(&c, "bad-account-record");
        return;
    }
    if (body[0] == 0x22) {
        Log(&c, "logout account=" + Printable(texts[0]) + " group=" + Printable(texts[2]));
        // A logout gets no answer, and c.account keeps its value.
        c.loggedIn = false;
        return;
    }
    if (body[0] != 0x21) {
        Log(&c, "bad-account-record kind=" + std::to_string(body[0]));
        return;
    }
    // Kept on the connection because the answer may come much later, when a hold ends. A second
    // login record before that replaces the first, and just one answer is given.
    c.account = texts[0];
    c.password = texts[1];
    c.group = texts[2];
    c.reply = texts[3];
    c.loginWaiting = true;
    Log(&c, "login account=" + Printable(c.account) + " group=" + Printable(c.group) + " reply=" + Printable(c.reply));
    if (!opt_.holdLogins) AnswerLogin(c);
}

void BusServer::AnswerLogin(Conn& c)
{
    c.loginWaiting = false;
    std::vector<uint8_t> answer = {0xA1};
    // A redirect goes before any check of account or password and does not log the client in. The
    // answer is A1 FD, the host behind its length byte, then the port in two bytes: 8000 is 40 1F.
    if (!opt_.redirect.empty()) {
        const size_t colon = opt_.redirect.rfind(':');
        const std::string host = opt_.redirect.substr(0, colon);
        const int port = atoi(opt_.redirect.c_str() + colon + 1);
        answer.push_back(0xFD);
        answer.push_back(uint8_t(host.size()));
        answer.insert(answer.end(), host.begin(), host.end());
        PutLe16(answer, uint16_t(port));
    } else {
        // The first failed check gives the status: FF for an unknown account, FE for a wrong
        // password, FC for another group, else 00. A group of "*" in the accounts file fits every
        // group.
        const auto it = accounts_.find(c.account);
        answer.push_back(it == accounts_.end()                                    ? 0xFF
                         : it->second.password != c.password                      ? 0xFE
                         : it->second.group != "*" && it->second.group != c.group ? 0xFC
                                                                                  : 0x00);
    }
    // Needed only for the comparison above, so it is not kept longer.
    c.password.clear();
    char status[8];
    snprintf(status, sizeof status, "%02X", answer[1]);
    Log(&c, "login-answer account=" + Printable(c.account) + " status=" + status);
    if (answer[1] == 0x00) {
        // The account's earlier connections hear of the new login.
        for (auto& [id, other] : conns_) {
            if (other.get() == &c || other->closed || !other->loggedIn || other->account != c.account) continue;
            SendDirect(*other, kChanAccount, other->reply, {0x23, 0xFB}, true);
            Log(other.get(), "multi-login notice");
            // Marked as logged out, so a third login of the account sends its notice to the second
            // one only.
            other->loggedIn = false;
        }
        c.loggedIn = true;
    }
    SendDirect(c, kChanAccount, c.reply, answer, true);
}

// Directory payloads: target text, then op, value, channel (2 bytes), name
// (17 bytes, NUL-terminated), subject length and subject.
void BusServer::HandleDirectory(Conn& c, const Frame& f)
{
    std::vector<uint8_t> p;
    std::string target;
    size_t at = 0;
    // Behind the target stand 22 fixed bytes: op 1, value 1, channel 2, name 17, subject length 1.
    // Their presence is tested before the length at offset 21 is read, and then the subject has to
    // fit as well.
    if (!Plain(f, p) || !TextAt(p, at, target) || at + 22 > p.size() || at + 22 + p[at + 21] > p.size()) {
        Log(&c, "bad-directory-record");
        return;
    }
    const uint8_t op = p[at];
    const uint8_t value = p[at + 1];
    const uint16_t channel = Le16(p.data() + at + 2);
    const auto* nameField = reinterpret_cast<const char*>(p.data() + at + 4);
    const std::string name(nameField, strnlen(nameField, 17));
    const std::string subject(reinterpret_cast<const char*>(p.data() + at + 22), p[at + 21]);
    // The same name, channel and subject make the same service, so registering it again replaces
    // the value and the owner.
    const std::string key = name + "\n" + std::to_string(channel) + "\n" + subject;
    std::ostringstream line;
    line << "directory op=" << int(op) << " name=" << Printable(name) << " channel=" << channel
         << " subject=" << Printable(subject) << " value=" << int(value) << " target=" << Printable(target);
    Log(&c, line.str());
    if (op == 1) {
        services_[key] = {name, channel, subject, value, c.id};
        std::vector<Query> waiting;
        // The list is taken out first because AnswerQuery may append to pendingQueries_. The
        // service is already stored at this point, so queries for its name find it; the others go
        // back in their old order.
        waiting.swap(pendingQueries_);
        for (const Query& q : waiting) {
            if (q.name == name) AnswerQuery(q.connId, q.target, name);
            else pendingQueries_.push_back(q);
        }
    } else if (op == 0) {
        // The test matters, as CloseService would create an empty entry for an unknown key and
        // announce it.
        if (services_.count(key)) CloseService(key, 0);
    } else if (op == 2) {
        AnswerQuery(c.id, target, name);
    }
}

// Answers with a service of this name, the first one found if several share it. Without one the
// query waits until such a service registers or the asking connection closes.
void BusServer::AnswerQuery(int connId, const std::string& target, const std::string& name)
{
    const Service* found = nullptr;
    for (const auto& [key, s] : services_)
        if (s.name == name) {
            found = &s;
            break;
        }
    if (!found) {
        pendingQueries_.push_back({connId, target, name});
        return;
    }
    std::vector<uint8_t> payload;
    PutText(payload, target);
    payload.push_back(1);
    payload.push_back(found->value);
    PutLe16(payload, found->channel);
    char field[17] = {};
    // At most 16 bytes of the name are copied, so the 17-byte field always ends in a 0.
    memcpy(field, found->name.data(), std::min<size_t>(found->name.size(), 16));
    payload.insert(payload.end(), field, field + sizeof field);
    PutText(payload, found->subject);
    // The answer goes to whoever subscribed to the target subject on the directory channel, not to
    // connId, so a client has to subscribe before it asks.
    const auto targets = Subscribers(kChanDirectory, target);
    for (Conn* t : targets) SendDirect(*t, kChanDirectory, target, payload, true);
    Log(nullptr, "directory-answer name=" + Printable(name) + " to=" + Printable(target)
                     + " heard=" + std::to_string(targets.size()));
}

void BusServer::CloseService(const std::string& key, uint8_t why)
{
    // Copied, because the entry is erased before the notice is built from it.
    const Service s = services_[key];
    services_.erase(key);
    const auto [type, offset] = TypeAndOffset(s.channel);
    // The notice is itself the subject, so clients subscribe to the service they watch: name N on
    // channel 2050 with subject S gives "N.102.2.S". The payload holds only the reason, 0 for a
    // close by request and 1 for a lost connection.
    const std::string notice = s.name + "." + std::to_string(type) + "." + std::to_string(offset) + "." + s.subject;
    const auto targets = Subscribers(kChanDirectory, notice);
    for (Conn* t : targets) Queue(*t, BuildFrame(kChanDirectory, notice, {why}, 8, 0));
    Log(nullptr, "directory-close name=" + Printable(s.name) + " notice=" + Printable(notice)
                     + " why=" + std::to_string(why) + " heard=" + std::to_string(targets.size()));
}

// Version report: 0x10, 0x4D, 0x81, then product, group, client name, three
// texts, platform and API version.
void BusServer::LogVersionReport(Conn& c, const Frame& f)
{
    static const char* kNames[] = {"product", "group", "client", "text3", "text4", "text5", "platform", "api"};
    std::vector<uint8_t> p;
    std::ostringstream line;
    line << "version-report";
    size_t at = 3;
    bool ok = Plain(f, p) && p.size() >= 3 && p[0] == 0x10 && p[1] == 0x4D && p[2] == 0x81;
    for (const char* name : kNames) {
        std::string text;
        // The first text that does not fit ends the reading and leaves `ok` false.
        if (!ok || !(ok = TextAt(p, at, text))) break;
        line << " " << name << "=" << Printable(text);
    }
    // Bytes left over behind the last text also make the report bad, and nothing of it is logged
    // then.
    Log(&c, ok && at == p.size() ? line.str() : "bad-version-report");
}

// Usage report: 0x10, 0x4D, 0x81, product, group, then (name, count) pairs.
void BusServer::LogUsageReport(Conn& c, const Frame& f)
{
    std::vector<uint8_t> p;
    std::string product, group;
    size_t at = 3;
    if (!Plain(f, p) || p.size() < 3 || p[0] != 0x10 || p[1] != 0x4D || p[2] != 0x81 || !TextAt(p, at, product)
        || !TextAt(p, at, group)) {
        Log(&c, "bad-usage-report");
        return;
    }
    std::ostringstream line;
    line << "usage-report bytes=" << p.size() << " product=" << Printable(product) << " group=" << Printable(group);
    while (at < p.size()) {
        std::string name;
        // Each pair is a text and a two-byte count: 01 41 05 00 reads as A=5. An unfinished pair
        // discards the whole line, not just itself.
        if (!TextAt(p, at, name) || at + 2 > p.size()) {
            Log(&c, "bad-usage-report");
            return;
        }
        line << " " << Printable(name) << "=" << Le16(p.data() + at);
        at += 2;
    }
    Log(&c, line.str());
}

// Group status: 0x10, member id (10 bytes), status, connect time, milliseconds.
void BusServer::LogGroupStatus(Conn& c, const Frame& f)
{
    std::vector<uint8_t> p;
    // 1 + 10 + 1 + 4 + 2 = 18 bytes, which fixes the offsets 1, 11, 12 and 16 read below.
    if (!Plain(f, p) || p.size() != 18 || p[0] != 0x10) {
        Log(&c, "bad-group-status group=" + Printable(f.subject));
        return;
    }
    // Twenty digits and the final 0. Each snprintf writes its own 0, which the next one
    // overwrites.
    char member[21];
    for (int i = 0; i < 10; ++i) snprintf(member + 2 * i, 3, "%02X", p[1 + i]);
    std::ostringstream line;
    line << "group-status group=" << Printable(f.subject) << " member=" << member << " status=" << int(p[11])
         << " time=" << Le32(p.data() + 12) << " ms=" << Le16(p.data() + 16);
    Log(&c, line.str());
}

// Reads the whole list before it touches the subscriptions, so a bad one changes nothing. The
// payload is op and count in four bytes each, then for each entry a channel in four bytes and a
// subject ended by a 0.
void BusServer::HandleList(Conn& c, const Frame& f, const std::string& how)
{
    const auto& p = f.payload;
    if (p.size() < 8) {
        Log(&c, "bad-list");
        return;
    }
    const uint32_t op = Le32(p.data());
    const uint32_t count = Le32(p.data() + 4);
    size_t at = 8;
    std::vector<std::pair<uint16_t, std::string>> entries;
    // The smallest entry is five bytes: a channel and the 0 of an empty subject.
    while (at + 5 <= p.size() && entries.size() < count) {
        const uint32_t channel = Le32(p.data() + at);
        const auto* s = reinterpret_cast<const char*>(p.data() + at + 4);
        const size_t len = strnlen(s, p.size() - at - 4);
        // No 0 was found before the end. The entry is not taken, so the check below refuses the
        // list.
        if (at + 4 + len >= p.size()) break;
        entries.emplace_back(uint16_t(channel), std::string(s, len));
        at += 4 + len + 1;
    }
    if (entries.size() != count || at != p.size()) {
        Log(&c, "bad-list count=" + std::to_string(count));
        return;
    }
    Log(&c, "list op=" + std::to_string(op) + " count=" + std::to_string(count) + " bytes=" + std::to_string(p.size())
                + how);
    for (const auto& e : entries) {
        Log(&c, std::string(op ? "sub " : "unsub ") + std::to_string(e.first) + " " + Printable(e.second));
        // Any op but 0 subscribes.
        if (op) c.subs.insert(e);
        else c.subs.erase(e);
    }
}

void BusServer::Forward(const Frame& f)
{
    // The bytes go out as they came, with the sender's flags and checksum; the payload is not
    // opened.
    for (Conn* target : Subscribers(f.channel, f.subject)) Queue(*target, f.raw);
}

// Appends a frame to a connection's output. It may close the connection, so a caller that goes on
// using it has to look at `closed`.
void BusServer::Queue(Conn& c, const std::vector<uint8_t>& frame)
{
    if (c.closed) return;
    // Measured before appending, so the output may pass the limit by one frame.
    if (c.out.size() - c.outAt > kMaxPendingOut) {
        CloseConn(c, "reads nothing");
        return;
    }
    // Only the first frame into an empty buffer starts a hold; later ones join it and do not
    // extend it. With a merge of 50 ms, frames queued at 1000 and 1020 both leave at 1050.
    if (c.outAt == c.out.size()) {
        c.out.clear();
        c.outAt = 0;
        c.holdUntil = opt_.mergeMs > 0 ? NowMs() + opt_.mergeMs : 0;
    }
    if (c.http) {
        char head[128];
        const int n = snprintf(head, sizeof head, kHttpReply, frame.size());
        c.out.insert(c.out.end(), head, head + n);
    }
    c.out.insert(c.out.end(), frame.begin(), frame.end());
}

// Sends what is due until the socket takes no more. What remains stays in `out` for a later pass.
void BusServer::WriteConn(Conn& c, int64_t now)
{
    while (c.outAt < c.out.size() && now >= c.holdUntil && now >= c.nextWrite) {
        size_t n = c.out.size() - c.outAt;
        if (opt_.splitBytes > 0) n = std::min(n, opt_.splitBytes);
        const ssize_t w = send(c.fd, c.out.data() + c.outAt, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0) {
            // A full socket or an interruption is no failure; other errors end the connection.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) CloseConn(c, strerror(errno));
            return;
        }
        c.outAt += size_t(w);
        // One piece a pass: 25 bytes split by 10 go out as 10, 10 and 5 at most, with at least the
        // pause between them.
        if (opt_.splitBytes > 0) {
            // Each write apart, so the client reads them one by one.
            c.nextWrite = now + opt_.splitPauseMs;
            return;
        }
    }
    if (c.outAt == c.out.size()) {
        c.out.clear();
        c.outAt = 0;
    } else if (c.outAt > (1u << 20)) {
        // Sent bytes are cut off only beyond 1 MiB. A buffer that never quite empties thus does
        // not keep them all, and the rest is not moved after each write.
        c.out.erase(c.out.begin(), c.out.begin() + long(c.outAt));
        c.outAt = 0;
    }
}

void BusServer::CloseConn(Conn& c, const char* why)
{
    // Closing can come round again through the notices below, and a second call has to do nothing.
    if (c.closed) return;
    Log(&c, std::string("close ") + why);
    shutdown(c.fd, SHUT_RDWR);
    close(c.fd);
    c.fd = -1;
    // Set before the services are closed: their notices go through Subscribers and Queue, which
    // both pass over closed connections.
    c.closed = true;
    // Its services are gone with it, and nobody waits for its answers.
    std::vector<std::string> gone;
    // Keys are collected first, because CloseService erases from services_ and would break a loop
    // over it.
    for (const auto& [key, s] : services_)
        if (s.connId == c.id) gone.push_back(key);
    for (const std::string& key : gone) CloseService(key, 1);
    pendingQueries_.erase(std::remove_if(pendingQueries_.begin(), pendingQueries_.end(),
                                         [&](const Query& q) { return q.connId == c.id; }),
                          pendingQueries_.end());
}

} // namespace vynsim
