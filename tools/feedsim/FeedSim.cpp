// feedsim: the service (requests, script answers, control port, faults)
// and its command line; the links to a bus live in FeedSimBus.cpp and
// FeedSimMqtt.cpp.
#include "tools/feedsim/FeedSim.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "tools/vynsim/SimWire.h"

namespace feedsim {

namespace {

// A lost bus is tried again this often; a dropped one when the command says.
constexpr int64_t kRetryMs = 1000;
// A script body's stand-in for the requested symbol (one block answers every
// month of a product).
const std::string kSymbolMark = "{sym}";

// The steady clock does not jump when the system time is set, so reopenAt_ can be compared with
// it.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The listener is non-blocking so that accept4 in Run cannot hang when a client has gone between
// poll and accept. Returns -1 with the reason in `error`.
int ListenLoopback(int port, std::string& error)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Lets a restarted program bind the port while connections of the previous run still linger in
    // TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0) {
        // The message is built before close, which may change errno.
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno);
        close(s);
        return -1;
    }
    return s;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Nine digits fit even a 32-bit long, so std::stol cannot throw. A sign is not a digit, so "-5"
// gives the fallback too; with the default of -1, callers need only test for a negative number.
long ToLong(const std::string& text, long fallback = -1)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
    return std::stol(text);
}

} // namespace

bool ParseOptions(int argc, char** argv, Options& out, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Each option takes a value, so a last word standing alone is refused here before its name
        // is looked at.
        if (i + 1 >= argc) {
            error = a + " needs a value";
            return false;
        }
        const std::string v = argv[++i];
        if (a == "--bus") {
            out.bus = v;
        } else if (a == "--mqtt") {
            out.mqtt = v;
        } else if (a == "--account") {
            out.account = v;
        } else if (a == "--password") {
            out.password = v;
        } else if (a == "--group") {
            out.group = v;
        } else if (a == "--script") {
            out.script = v;
        } else if (a == "--prices") {
            out.prices = v;
        } else if (a == "--transcript") {
            out.transcript = v;
        } else if (a == "--control") {
            // Text that is not a number becomes 0, and Open then sets up no control port.
            out.controlPort = int(ToLong(v, 0));
        } else if (a == "--name") {
            out.name = v;
        } else if (a == "--key") {
            out.key = vynsim::FromHex(v);
            if (out.key.size() != 24) {
                error = "--key takes 48 hexadecimal digits";
                return false;
            }
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // The two sides are equal when both addresses are given or neither is; exactly one must be.
    if (out.bus.empty() == out.mqtt.empty()) {
        error = "one of --bus ADDRESS:PORT and --mqtt ADDRESS:PORT";
        return false;
    }
    // Perform sends the length of the name in a single byte, which this limit keeps well in range.
    if (out.name.empty() || out.name.size() > 32) {
        error = "--name takes 1 to 32 characters";
        return false;
    }
    return true;
}

// ---- The service -----------------------------------------------------------

FeedService::FeedService(Options options, Script script, std::unique_ptr<Link> link)
    : opt_(std::move(options)),
      script_(std::move(script)),
      link_(std::move(link))
{
    // Stop writes to this descriptor and Run polls it, which ends a wait in poll at once.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FeedService::~FeedService()
{
    if (link_) link_->Close();
    for (const Control& c : controls_) close(c.fd);
    if (controlFd_ >= 0) close(controlFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    if (transcript_) fclose(transcript_);
}

void FeedService::Log(const std::string& text)
{
    if (!transcript_) return;
    fprintf(transcript_, "%s\n", text.c_str());
    // Flushed after each line, so a test that follows the transcript sees an event as soon as it
    // is logged.
    fflush(transcript_);
}

// The transcript is opened first so that a refused login or a missing bus can be written to it. On
// failure the descriptors opened so far stay with the object, and the destructor closes them.
bool FeedService::Open(std::string& error, bool& refused)
{
    refused = false;
    if (!opt_.transcript.empty()) {
        transcript_ = fopen(opt_.transcript.c_str(), "we");
        if (!transcript_) {
            error = "cannot write " + opt_.transcript;
            return false;
        }
    }
    if (opt_.controlPort > 0) {
        controlFd_ = ListenLoopback(opt_.controlPort, error);
        if (controlFd_ < 0) return false;
    }
    std::string detail;
    const Link::Opened r = link_->Open(detail);
    if (r != Link::Opened::kOk) {
        refused = r == Link::Opened::kRefused;
        Log(refused ? "login refused " + detail : "no bus: " + detail);
        error = (refused ? "login refused " : "no bus: ") + detail;
        return false;
    }
    up_ = true;
    Log("ready");
    return true;
}

// A bare write may be called from a signal handler, and an eventfd takes exactly eight bytes.
// Nothing reads the counter back, so a Stop that comes before Run still makes Run return in its
// first turn.
void FeedService::Stop()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

bool FeedService::Reopen()
{
    // The plan is cleared first, and only a plain failure makes a new one, 1000 ms ahead. A
    // refusal leaves it at 0 and sets refusedAgain_, which Run turns into its false result.
    reopenAt_ = 0;
    std::string detail;
    const Link::Opened r = link_->Open(detail);
    if (r == Link::Opened::kOk) {
        up_ = true;
        Log("ready");
        return true;
    }
    Log(r == Link::Opened::kRefused ? "login refused " + detail : "no bus: " + detail);
    refusedAgain_ = r == Link::Opened::kRefused;
    if (!refusedAgain_) reopenAt_ = NowMs() + kRetryMs;
    return false;
}

bool FeedService::Run()
{
    std::vector<pollfd> fds;
    std::vector<Incoming> incoming;
    for (;;) {
        // Reopen runs only while the bus is down and a time is planned. A failed attempt lets the
        // loop go on, so the control port is still served; only a refusal ends it.
        if (!up_ && reopenAt_ > 0 && NowMs() >= reopenAt_ && !Reopen() && refusedAgain_) return false;
        fds.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        // Without a control port the descriptor is -1, which poll skips with revents 0. The entry
        // is kept so that the indexes 0 and 1 stay fixed.
        fds.push_back({controlFd_, short(controlFd_ >= 0 ? POLLIN : 0), 0});
        const size_t firstControl = fds.size();
        // These entries stand in the order of controls_, so entry i belongs to controls_[i -
        // firstControl].
        for (const Control& c : controls_) fds.push_back({c.fd, POLLIN, 0});
        const size_t linkAt = fds.size();
        // The link comes last and only while it is up. POLLOUT is asked for only with bytes
        // queued, since a socket with room would otherwise wake poll at once in each turn.
        if (up_) fds.push_back({link_->Fd(), short(POLLIN | (link_->WantWrite() ? POLLOUT : 0)), 0});
        // At most 100 ms pass in poll, so Tick gets its turn on a quiet bus as well. With a
        // reopening due in 40 ms the wait is 40.
        int timeout = 100;
        if (!up_ && reopenAt_ > 0) timeout = int(std::clamp<int64_t>(reopenAt_ - NowMs(), 0, 100));
        const int r = poll(fds.data(), nfds_t(fds.size()), timeout);
        if (r < 0 && errno != EINTR) return true;
        if (fds[0].revents & POLLIN) return true;
        if (fds[1].revents & POLLIN) {
            const int c = accept4(controlFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            // The new connection has no entry in fds yet; the loop below stops at linkAt and so
            // leaves it for the next turn.
            if (c >= 0) controls_.push_back({c, {}});
        }
        for (size_t i = firstControl; i < linkAt; ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ReadControl(controls_[i - firstControl]);
        // ReadControl only marks a closed connection with fd -1. Erasing inside the loop above
        // would shift controls_ against fds.
        controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [](const Control& c) { return c.fd < 0; }),
                        controls_.end());
        // A drop command may just have closed the link, and then its revents belong to a
        // descriptor that is gone. The second test covers a turn in which the link was not polled.
        if (!up_ || linkAt >= fds.size()) continue;
        const short re = fds[linkAt].revents;
        bool alive = true;
        if (re & (POLLIN | POLLHUP | POLLERR)) {
            incoming.clear();
            alive = link_->Read(incoming);
            // Requests that Read delivered are handled even if it reported the connection gone,
            // because up_ changes only below.
            for (const Incoming& in : incoming) OnRequest(in);
        }
        if (alive && (re & POLLOUT)) alive = link_->Write();
        if (alive) link_->Tick();
        if (!alive && up_) {
            Log("bus connection lost");
            link_->Close();
            up_ = false;
            reopenAt_ = NowMs() + kRetryMs;
        }
    }
}

// Bytes gather in c.in until a newline comes, so a command may arrive in pieces: "dr" and then "op
// 500\n" make one line. Several lines in one read are run and answered in order.
void FeedService::ReadControl(Control& c)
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
    for (size_t end; (end = c.in.find('\n')) != std::string::npos;) {
        std::string line = c.in.substr(0, end);
        c.in.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string answer = Command(line) + "\n";
        // MSG_NOSIGNAL keeps a client that has hung up from ending the program with SIGPIPE.
        [[maybe_unused]] ssize_t w = send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    // Complete lines are gone by now, so this measures one unfinished line and bounds what a
    // client can make the service store.
    if (c.in.size() > 65536) {
        close(c.fd);
        c.fd = -1;
    }
}

void FeedService::OnRequest(const Incoming& in)
{
    // Set before the frame is read, so "reply last" also reaches the sender of a bad request.
    lastRequester_ = in.target;
    Log("request from=" + Escape(in.target) + " bytes=" + std::to_string(in.data.size()) + " frame=" + Escape(in.data));
    Request req;
    if (!ReadRequest(in.data, req)) {
        Log("bad-request from=" + Escape(in.target));
        return;
    }
    char what[64];
    snprintf(what, sizeof what, "type=0x%02X service=%d", unsigned(req.type), req.service);
    const std::string about = std::string(what) + " key=" + Escape(req.key);
    // Tested after the request is logged and read, so the transcript shows what silence left
    // unanswered.
    if (silent_) {
        Log("unanswered " + about + " (silence)");
        return;
    }
    const Answer* answer = script_.Find(req);
    if (!answer) {
        Log("unanswered " + about);
        return;
    }
    // The actions go out in script order, with the request's key as the symbol.
    for (const Action& a : answer->actions) Perform(a, in.target, req.service, req.key);
}

void FeedService::Perform(const Action& action, const std::string& target, int service, const std::string& subject)
{
    if (!up_) return;
    // A copy, because the script's action serves later requests and must keep its marks.
    std::vector<std::string> bodies = action.bodies;
    // The search goes on behind the inserted text, so a symbol that itself contained the mark
    // could not loop for ever. With "2330", "55={sym}" becomes "55=2330" and the search resumes at
    // position 7.
    for (std::string& body : bodies)
        for (size_t at = body.find(kSymbolMark); at != std::string::npos; at = body.find(kSymbolMark, at + subject.size()))
            body.replace(at, kSymbolMark.size(), subject);
    const std::string message = Carry(action.shape, bodies);
    if (action.broadcast) {
        // Service 5 goes out on channel 2053, with 2048 as the base.
        const auto channel = uint16_t(kBroadcastBase + service);
        const bool sent = link_->Send(channel, subject, message, true);
        Log(std::string(sent ? "" : "unsent ") + "bcast channel=" + std::to_string(channel) + " subject="
            + Escape(subject) + " shape=" + ShapeName(action.shape) + " bytes=" + std::to_string(message.size()));
        return;
    }
    // The transmit form: the sender's name behind its length byte, then the message.
    const std::string payload = char(opt_.name.size()) + opt_.name + message;
    const bool sent = link_->Send(kRequestChannel, target, payload, false);
    Log(std::string(sent ? "" : "unsent ") + "reply to=" + Escape(target) + " shape=" + ShapeName(action.shape)
        + " bytes=" + std::to_string(message.size()));
}

// Runs wholly inside the control command, on the thread of Run: until it returns, no request is
// read, no other command is taken and Stop is not noticed. The count in the answer is of messages
// Send accepted, which is lower than asked for if the link fails midway.
std::string FeedService::Flood(long count, int service, const std::string& subject, long size, long rate)
{
    if (count <= 0 || service < 0 || service > 8191 || size < 40 || size > 1200 || rate < 0 || subject.empty())
        return "error flood COUNT SERVICE SUBJECT SIZE [RATE]";
    if (!up_) return "error no bus";
    const auto channel = uint16_t(kBroadcastBase + service);
    const int64_t start = NowNs();
    long sent = 0;
    for (long n = 0; n < count; ++n) {
        if (rate > 0) {
            // Paced from the start, so a late message does not delay the rest.
            const int64_t due = start + int64_t(double(n) * 1e9 / double(rate));
            const int64_t left = due - NowNs();
            if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        }
        if (!link_->Send(channel, subject, SizedBroadcast(service, subject, n, NowNs(), size_t(size)), true)) break;
        ++sent;
    }
    // What is still queued goes out now, not at the next turn of the loop.
    for (int i = 0; i < 100000 && link_->WantWrite(); ++i)
        if (!link_->Write()) break;
    Log("flood channel=" + std::to_string(channel) + " subject=" + Escape(subject) + " count=" + std::to_string(sent)
        + " size=" + std::to_string(size));
    return "ok " + std::to_string(sent);
}

std::string FeedService::Command(const std::string& line)
{
    Log("control " + Escape(line));
    const std::vector<std::string> w = Words(line);
    if (w.empty()) return "error empty command";
    const std::string& cmd = w[0];
    if (cmd == "silence" && w.size() == 2) {
        // Any word but "0" turns silence on.
        silent_ = w[1] != "0";
        return "ok";
    }
    // The least counts cover the command, its target or its service and subject, the shape and one
    // body.
    if ((cmd == "reply" && w.size() >= 4) || (cmd == "bcast" && w.size() >= 5)) {
        Action action;
        action.broadcast = cmd == "bcast";
        std::string why;
        // The shape is word 3 after SERVICE SUBJECT and word 2 after TARGET. The words are checked
        // before the bus, so a bad shape is reported even while the bus is down.
        if (!ParseAction(w, action.broadcast ? 3 : 2, action, why)) return "error " + why;
        if (!up_) return "error no bus";
        if (action.broadcast) {
            const long service = ToLong(w[1]);
            if (service < 0 || service > 8191) return "error bad service";
            Perform(action, {}, int(service), Unescape(w[2]));
        } else {
            const std::string target = w[1] == "last" ? lastRequester_ : Unescape(w[1]);
            if (target.empty()) return "error no requester yet";
            // A reply uses neither service nor subject, and with the empty subject "{sym}" in a
            // body is replaced by nothing.
            Perform(action, target, 0, {});
        }
        return "ok";
    }
    // A word that is not a number becomes -1 here, which the range checks in Flood refuse.
    if (cmd == "flood" && (w.size() == 5 || w.size() == 6))
        return Flood(ToLong(w[1]), int(ToLong(w[2])), Unescape(w[3]), ToLong(w[4]), w.size() == 6 ? ToLong(w[5]) : 0);
    if (cmd == "drop" && w.size() == 2) {
        const long ms = ToLong(w[1]);
        if (ms < 0) return "error drop MS";
        if (up_) {
            link_->Close();
            up_ = false;
            Log("drop");
        }
        // Set even when the bus is already down, so a new drop replaces the earlier plan: "drop 0"
        // cancels the retries, and a later "drop 500" brings the login back after half a second.
        reopenAt_ = ms > 0 ? NowMs() + ms : 0;
        return "ok";
    }
    return "error unknown command";
}

} // namespace feedsim
