#include "tools/feedsim/FeedSim.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tools/vynsim/SimWire.h"

namespace feedsim {

namespace {

// A lost bus is tried again this often; a dropped one when the command says.
constexpr int64_t kRetryMs = 1000;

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

int ListenLoopback(int port, std::string& error)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0) {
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
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

long ToLong(const std::string& text, long fallback = -1)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    return std::stol(text);
}

} // namespace

bool ParseOptions(int argc, char** argv, Options& out, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
        } else if (a == "--transcript") {
            out.transcript = v;
        } else if (a == "--control") {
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
    if (out.bus.empty() == out.mqtt.empty()) {
        error = "one of --bus ADDRESS:PORT and --mqtt ADDRESS:PORT";
        return false;
    }
    if (out.name.empty() || out.name.size() > 32) {
        error = "--name takes 1 to 32 characters";
        return false;
    }
    return true;
}

// ---- The service -----------------------------------------------------------

FeedService::FeedService(Options options, Script script, std::unique_ptr<Link> link)
    : opt_(std::move(options)), script_(std::move(script)), link_(std::move(link))
{
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FeedService::~FeedService()
{
    if (link_)
        link_->Close();
    for (const Control& c : controls_)
        close(c.fd);
    if (controlFd_ >= 0)
        close(controlFd_);
    if (wakeFd_ >= 0)
        close(wakeFd_);
    if (transcript_)
        fclose(transcript_);
}

void FeedService::Log(const std::string& text)
{
    if (!transcript_)
        return;
    fprintf(transcript_, "%s\n", text.c_str());
    fflush(transcript_);
}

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
        if (controlFd_ < 0)
            return false;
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

void FeedService::Stop()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

bool FeedService::Reopen()
{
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
    if (!refusedAgain_)
        reopenAt_ = NowMs() + kRetryMs;
    return false;
}

bool FeedService::Run()
{
    std::vector<pollfd> fds;
    std::vector<Incoming> incoming;
    for (;;) {
        if (!up_ && reopenAt_ > 0 && NowMs() >= reopenAt_ && !Reopen() && refusedAgain_)
            return false;
        fds.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        fds.push_back({controlFd_, short(controlFd_ >= 0 ? POLLIN : 0), 0});
        const size_t firstControl = fds.size();
        for (const Control& c : controls_)
            fds.push_back({c.fd, POLLIN, 0});
        const size_t linkAt = fds.size();
        if (up_)
            fds.push_back({link_->Fd(), short(POLLIN | (link_->WantWrite() ? POLLOUT : 0)), 0});
        int timeout = 100;
        if (!up_ && reopenAt_ > 0)
            timeout = int(std::clamp<int64_t>(reopenAt_ - NowMs(), 0, 100));
        const int r = poll(fds.data(), nfds_t(fds.size()), timeout);
        if (r < 0 && errno != EINTR)
            return true;
        if (fds[0].revents & POLLIN)
            return true;
        if (fds[1].revents & POLLIN) {
            const int c = accept4(controlFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c >= 0)
                controls_.push_back({c, {}});
        }
        for (size_t i = firstControl; i < linkAt; ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ReadControl(controls_[i - firstControl]);
        controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [](const Control& c) { return c.fd < 0; }),
                        controls_.end());
        if (!up_ || linkAt >= fds.size())
            continue;
        const short re = fds[linkAt].revents;
        bool alive = true;
        if (re & (POLLIN | POLLHUP | POLLERR)) {
            incoming.clear();
            alive = link_->Read(incoming);
            for (const Incoming& in : incoming)
                OnRequest(in);
        }
        if (alive && (re & POLLOUT))
            alive = link_->Write();
        if (alive)
            link_->Tick();
        if (!alive && up_) {
            Log("bus connection lost");
            link_->Close();
            up_ = false;
            reopenAt_ = NowMs() + kRetryMs;
        }
    }
}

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
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string answer = Command(line) + "\n";
        [[maybe_unused]] ssize_t w = send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    if (c.in.size() > 65536) {
        close(c.fd);
        c.fd = -1;
    }
}

void FeedService::OnRequest(const Incoming& in)
{
    lastRequester_ = in.target;
    Log("request from=" + Escape(in.target) + " bytes=" + std::to_string(in.data.size()) + " frame="
        + Escape(in.data));
    Request req;
    if (!ReadRequest(in.data, req)) {
        Log("bad-request from=" + Escape(in.target));
        return;
    }
    char what[64];
    snprintf(what, sizeof what, "type=0x%02X service=%d", unsigned(req.type), req.service);
    const std::string about = std::string(what) + " key=" + Escape(req.key);
    if (silent_) {
        Log("unanswered " + about + " (silence)");
        return;
    }
    const Answer* answer = script_.Find(req);
    if (!answer) {
        Log("unanswered " + about);
        return;
    }
    for (const Action& a : answer->actions)
        Perform(a, in.target, req.service, req.key);
}

void FeedService::Perform(const Action& action, const std::string& target, int service,
                          const std::string& subject)
{
    if (!up_)
        return;
    const std::string message = Carry(action.shape, action.bodies);
    if (action.broadcast) {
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

std::string FeedService::Flood(long count, int service, const std::string& subject, long size, long rate)
{
    if (count <= 0 || service < 0 || service > 8191 || size < 40 || size > 1200 || rate < 0 || subject.empty())
        return "error flood COUNT SERVICE SUBJECT SIZE [RATE]";
    if (!up_)
        return "error no bus";
    const auto channel = uint16_t(kBroadcastBase + service);
    const int64_t start = NowNs();
    long sent = 0;
    for (long n = 0; n < count; ++n) {
        if (rate > 0) {
            // Paced from the start, so a late message does not delay the rest.
            const int64_t due = start + int64_t(double(n) * 1e9 / double(rate));
            const int64_t left = due - NowNs();
            if (left > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        }
        if (!link_->Send(channel, subject, SizedBroadcast(service, subject, n, NowNs(), size_t(size)), true))
            break;
        ++sent;
    }
    // What is still queued goes out now, not at the next turn of the loop.
    for (int i = 0; i < 100000 && link_->WantWrite(); ++i)
        if (!link_->Write())
            break;
    Log("flood channel=" + std::to_string(channel) + " subject=" + Escape(subject) + " count="
        + std::to_string(sent) + " size=" + std::to_string(size));
    return "ok " + std::to_string(sent);
}

std::string FeedService::Command(const std::string& line)
{
    Log("control " + Escape(line));
    const std::vector<std::string> w = Words(line);
    if (w.empty())
        return "error empty command";
    const std::string& cmd = w[0];
    if (cmd == "silence" && w.size() == 2) {
        silent_ = w[1] != "0";
        return "ok";
    }
    if ((cmd == "reply" && w.size() >= 4) || (cmd == "bcast" && w.size() >= 5)) {
        Action action;
        action.broadcast = cmd == "bcast";
        std::string why;
        if (!ParseAction(w, action.broadcast ? 3 : 2, action, why))
            return "error " + why;
        if (!up_)
            return "error no bus";
        if (action.broadcast) {
            const long service = ToLong(w[1]);
            if (service < 0 || service > 8191)
                return "error bad service";
            Perform(action, {}, int(service), Unescape(w[2]));
        } else {
            const std::string target = w[1] == "last" ? lastRequester_ : Unescape(w[1]);
            if (target.empty())
                return "error no requester yet";
            Perform(action, target, 0, {});
        }
        return "ok";
    }
    if (cmd == "flood" && (w.size() == 5 || w.size() == 6))
        return Flood(ToLong(w[1]), int(ToLong(w[2])), Unescape(w[3]), ToLong(w[4]),
                     w.size() == 6 ? ToLong(w[5]) : 0);
    if (cmd == "drop" && w.size() == 2) {
        const long ms = ToLong(w[1]);
        if (ms < 0)
            return "error drop MS";
        if (up_) {
            link_->Close();
            up_ = false;
            Log("drop");
        }
        reopenAt_ = ms > 0 ? NowMs() + ms : 0;
        return "ok";
    }
    return "error unknown command";
}

// ---- vynsim ----------------------------------------------------------------

namespace {

using vynsim::Frame;

constexpr int kOpenWaitMs = 30000;
constexpr uint8_t kLoginRecord = 0x21;
constexpr uint8_t kLoginAnswer = 0xA1;
constexpr const char* kAccountSubject = "_CMD_ACC";
constexpr uint8_t kKindBroadcast = 1;
constexpr uint8_t kKindTransmit = 2;
constexpr uint8_t kPriority = 8;

bool SplitAddress(const std::string& text, std::string& host, int& port)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    host = text.substr(0, colon);
    port = int(ToLong(text.substr(colon + 1), 0));
    return !host.empty() && port > 0 && port < 65536;
}

void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    out.push_back(uint8_t(std::min<size_t>(text.size(), 255)));
    out.insert(out.end(), text.begin(), text.begin() + long(std::min<size_t>(text.size(), 255)));
}

class BusLink : public Link {
public:
    explicit BusLink(const Options& o) : opt_(o), cipher_(o.key) {}
    ~BusLink() override { Close(); }

    Opened Open(std::string& detail) override
    {
        Close();
        std::string host;
        int port = 0;
        if (!SplitAddress(opt_.bus, host, port)) {
            detail = "bad address " + opt_.bus;
            return Opened::kFailed;
        }
        in_addr address{};
        if (inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address) != 1) {
            detail = "bad address " + host;
            return Opened::kFailed;
        }
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr = address;
        a.sin_port = htons(uint16_t(port));
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            detail = "cannot connect to " + opt_.bus + ": " + strerror(errno);
            Close();
            return Opened::kFailed;
        }
        const int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const Opened r = Greet(detail);
        if (r != Opened::kOk) {
            Close();
            return r;
        }
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        return Opened::kOk;
    }

    void Close() override
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        in_.clear();
        out_.clear();
        outAt_ = 0;
    }

    int Fd() const override { return fd_; }
    bool WantWrite() override { return outAt_ < out_.size(); }

    bool Read(std::vector<Incoming>& out) override
    {
        uint8_t buf[65536];
        for (;;) {
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                in_.insert(in_.end(), buf, buf + n);
                if (size_t(n) < sizeof buf)
                    break;
                continue;
            }
            if (n == 0)
                return false;
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            return false;
        }
        size_t at = 0;
        for (;;) {
            Frame f;
            size_t used = 0;
            const auto r = vynsim::ParseFrame(in_.data() + at, in_.size() - at, f, used);
            if (r == vynsim::ParseResult::kBad)
                return false;
            if (r == vynsim::ParseResult::kNeedMore)
                break;
            at += used;
            Incoming in;
            if (f.channel == kRequestChannel && f.subject == opt_.name && Request(f, in))
                out.push_back(std::move(in));
        }
        in_.erase(in_.begin(), in_.begin() + long(at));
        return true;
    }

    bool Write() override
    {
        while (outAt_ < out_.size()) {
            const ssize_t w = send(fd_, out_.data() + outAt_, out_.size() - outAt_, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            outAt_ += size_t(w);
        }
        out_.clear();
        outAt_ = 0;
        return true;
    }

    bool Send(uint16_t channel, const std::string& subject, const std::string& payload, bool broadcast) override
    {
        if (fd_ < 0 || subject.empty() || subject.size() > 255)
            return false;
        const std::vector<uint8_t> plain(payload.begin(), payload.end());
        const auto frame = vynsim::BuildFrame(channel, subject, cipher_.Encrypt(plain), kPriority,
                                              broadcast ? kKindBroadcast : kKindTransmit, true);
        out_.insert(out_.end(), frame.begin(), frame.end());
        return Write();
    }

private:
    // The payload as sent: inflated, deciphered.
    bool Plain(const Frame& f, std::vector<uint8_t>& out)
    {
        std::vector<uint8_t> body = f.payload, plain;
        if (f.compressed) {
            if (!vynsim::Inflate(body, plain))
                return false;
            body.swap(plain);
        }
        if (f.enciphered) {
            if (!cipher_.Decrypt(body, plain))
                return false;
            body.swap(plain);
        }
        out.swap(body);
        return true;
    }

    // A request in transmit form: the requester's id behind its length byte.
    bool Request(const Frame& f, Incoming& in)
    {
        std::vector<uint8_t> p;
        if (!Plain(f, p) || p.empty() || size_t(1 + p[0]) > p.size())
            return false;
        in.target.assign(reinterpret_cast<const char*>(p.data() + 1), p[0]);
        in.data.assign(reinterpret_cast<const char*>(p.data() + 1 + p[0]), p.size() - 1 - p[0]);
        return true;
    }

    bool SendNow(const std::vector<uint8_t>& frame)
    {
        size_t done = 0;
        while (done < frame.size()) {
            const ssize_t w = send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            done += size_t(w);
        }
        return true;
    }

    // The next frame on `channel`, waiting at most until the deadline.
    bool Await(uint16_t channel, Frame& out, int64_t deadline)
    {
        for (;;) {
            size_t used = 0;
            const auto r = vynsim::ParseFrame(in_.data(), in_.size(), out, used);
            if (r == vynsim::ParseResult::kBad)
                return false;
            if (r == vynsim::ParseResult::kFrame) {
                in_.erase(in_.begin(), in_.begin() + long(used));
                if (out.channel == channel)
                    return true;
                continue;
            }
            const int64_t left = deadline - NowMs();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, int(left)) <= 0)
                return false;
            uint8_t buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            in_.insert(in_.end(), buf, buf + n);
        }
    }

    Opened Greet(std::string& detail)
    {
        const int64_t deadline = NowMs() + kOpenWaitMs;
        sockaddr_in local{};
        socklen_t len = sizeof local;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        std::vector<uint8_t> hello;
        vynsim::PutLe32(hello, ntohs(local.sin_port));
        hello.insert(hello.end(), text, text + strlen(text) + 1);
        Frame f;
        if (!SendNow(vynsim::BuildFrame(vynsim::kChanNegotiate, "", hello, 1, 0))
            || !Await(vynsim::kChanNegotiate, f, deadline)) {
            detail = "no negotiation answer";
            return Opened::kFailed;
        }
        std::vector<uint8_t> record = {kLoginRecord, 0};
        PutText(record, opt_.account);
        PutText(record, opt_.password);
        PutText(record, opt_.group);
        PutText(record, "_feedsim_" + opt_.name);
        if (!SendNow(vynsim::BuildFrame(vynsim::kChanAccount, kAccountSubject, cipher_.Encrypt(record), kPriority,
                                        0, true))) {
            detail = "the login was not sent";
            return Opened::kFailed;
        }
        std::fill(record.begin(), record.end(), 0);
        std::vector<uint8_t> answer;
        if (!Await(vynsim::kChanAccount, f, deadline) || !Plain(f, answer) || answer.size() < 2
            || answer[0] != kLoginAnswer) {
            detail = "no login answer";
            return Opened::kFailed;
        }
        if (answer[1] != 0) {
            char status[16];
            snprintf(status, sizeof status, "status=%02X", answer[1]);
            detail = status;
            return Opened::kRefused;
        }
        // The requests, then a heartbeat: its echo tells the subscription is in.
        std::vector<uint8_t> list;
        vynsim::PutLe32(list, 1);
        vynsim::PutLe32(list, 1);
        vynsim::PutLe32(list, kRequestChannel);
        list.insert(list.end(), opt_.name.begin(), opt_.name.end());
        list.push_back(0);
        if (!SendNow(vynsim::BuildFrame(vynsim::kChanList, "", list, 1, 0))
            || !SendNow(vynsim::BuildFrame(vynsim::kChanBeat, "", {0, 0, 0, 0}, 1, 0))
            || !Await(vynsim::kChanBeat, f, deadline)) {
            detail = "the subscription was not confirmed";
            return Opened::kFailed;
        }
        return Opened::kOk;
    }

    const Options opt_;
    vynsim::Cipher cipher_;
    int fd_ = -1;
    std::vector<uint8_t> in_;
    std::vector<uint8_t> out_;
    size_t outAt_ = 0;
};

} // namespace

std::unique_ptr<Link> MakeBusLink(const Options& options)
{
    return std::make_unique<BusLink>(options);
}

} // namespace feedsim
