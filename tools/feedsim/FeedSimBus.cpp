// feedsim on vynsim: a client of the bus server speaking its packets
// through vynsimcore's codec; data payloads enciphered with the bus key.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/feedsim/FeedSim.h"
#include "tools/vynsim/SimWire.h"

namespace feedsim {

namespace {

using vynsim::Frame;

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One limit for the whole of Greet, not for each answer it waits for.
constexpr int kOpenWaitMs = 30000;
// First bytes of the login record and of its answer; the second byte of the answer is the status,
// 0 when the login is accepted.
constexpr uint8_t kLoginRecord = 0x21;
constexpr uint8_t kLoginAnswer = 0xA1;
constexpr const char* kAccountSubject = "_CMD_ACC";
constexpr uint8_t kKindBroadcast = 1;
constexpr uint8_t kKindTransmit = 2;
constexpr uint8_t kPriority = 8;

// Splits at the last colon. atoi gives 0 for text that is not a number, and the port check refuses
// that.
bool SplitAddress(const std::string& text, std::string& host, int& port)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    port = atoi(text.c_str() + colon + 1);
    return !host.empty() && port > 0 && port < 65536;
}

// Length byte and text are cut alike: 300 characters become the byte 255 and the first 255
// characters, so the next field still starts where a reader expects it.
void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    out.push_back(uint8_t(std::min<size_t>(text.size(), 255)));
    out.insert(out.end(), text.begin(), text.begin() + long(std::min<size_t>(text.size(), 255)));
}

// One connection to the bus. The socket blocks while Open logs in and is non-blocking afterwards,
// when the poll loop of the service drives Read and Write. Received bytes wait in in_ until a
// frame is complete, bytes to send wait in out_, and Close empties both.
class BusLink : public Link {
public:
    explicit BusLink(const Options& o) : opt_(o), cipher_(o.key) {}
    ~BusLink() override { Close(); }

    Opened Open(std::string& detail) override
    {
        // Open is called again after a loss, so it starts from a closed state whatever came
        // before.
        Close();
        std::string host;
        int port = 0;
        if (!SplitAddress(opt_.bus, host, port)) {
            detail = "bad address " + opt_.bus;
            return Opened::kFailed;
        }
        in_addr address{};
        // inet_pton takes dotted numbers only and looks up no names, hence the special case for
        // localhost.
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
        // Small frames go out at once instead of waiting for earlier ones to be acknowledged.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const Opened r = Greet(detail);
        if (r != Opened::kOk) {
            Close();
            return r;
        }
        // Only now, because SendNow and Await in Greet count on a blocking socket. Bytes that came
        // in behind the last awaited frame stay in in_ for Read.
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        return Opened::kOk;
    }

    void Close() override
    {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        // Half a frame from the old connection must not be joined to the first bytes of the next
        // one.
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
                // A read that does not fill the buffer has most likely emptied the socket; if not,
                // poll reports the rest in the next turn.
                if (size_t(n) < sizeof buf) break;
                continue;
            }
            if (n == 0) return false;
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            return false;
        }
        size_t at = 0;
        // One read may bring several frames and a part of another. `at` moves over the complete
        // ones, and the unfinished tail stays in in_ for the next call.
        for (;;) {
            Frame f;
            size_t used = 0;
            const auto r = vynsim::ParseFrame(in_.data() + at, in_.size() - at, f, used);
            if (r == vynsim::ParseResult::kBad) return false;
            if (r == vynsim::ParseResult::kNeedMore) break;
            at += used;
            Incoming in;
            // Frames on other channels or for other names are dropped, as are requests that cannot
            // be unpacked; none of these ends the connection.
            if (f.channel == kRequestChannel && f.subject == opt_.name && Request(f, in)) out.push_back(std::move(in));
        }
        in_.erase(in_.begin(), in_.begin() + long(at));
        return true;
    }

    bool Write() override
    {
        while (outAt_ < out_.size()) {
            const ssize_t w = send(fd_, out_.data() + outAt_, out_.size() - outAt_, MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full socket is no failure: outAt_ marks where to go on, and WantWrite makes the
            // service poll for room.
            if (w < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            outAt_ += size_t(w);
        }
        out_.clear();
        outAt_ = 0;
        return true;
    }

    bool Send(uint16_t channel, const std::string& subject, const std::string& payload, bool broadcast) override
    {
        // Refusing here, before anything is queued, leaves the connection as it was.
        if (fd_ < 0 || subject.empty() || subject.size() > 255) return false;
        const std::vector<uint8_t> plain(payload.begin(), payload.end());
        const auto frame = vynsim::BuildFrame(channel, subject, cipher_.Encrypt(plain), kPriority,
                                              broadcast ? kKindBroadcast : kKindTransmit, true);
        out_.insert(out_.end(), frame.begin(), frame.end());
        // True means queued and perhaps partly sent, not delivered; what did not fit goes out with
        // later calls of Write.
        return Write();
    }

private:
    // The payload as sent: inflated, deciphered.
    bool Plain(const Frame& f, std::vector<uint8_t>& out)
    {
        // Inflating comes before deciphering, since compression is the outer layer. Each step runs
        // only if the frame's flag asks for it.
        std::vector<uint8_t> body = f.payload, plain;
        if (f.compressed) {
            if (!vynsim::Inflate(body, plain)) return false;
            body.swap(plain);
        }
        if (f.enciphered) {
            if (!cipher_.Decrypt(body, plain)) return false;
            body.swap(plain);
        }
        out.swap(body);
        return true;
    }

    // A request in transmit form: the requester's id behind its length byte.
    bool Request(const Frame& f, Incoming& in)
    {
        std::vector<uint8_t> p;
        // With a length byte of 5 at least 6 bytes are needed; exactly 6 give an empty message.
        // The sum is made in int, so a length of 255 gives 256 and does not wrap to 0.
        if (!Plain(f, p) || p.empty() || size_t(1 + p[0]) > p.size()) return false;
        in.target.assign(reinterpret_cast<const char*>(p.data() + 1), p[0]);
        in.data.assign(reinterpret_cast<const char*>(p.data() + 1 + p[0]), p.size() - 1 - p[0]);
        return true;
    }

    // For the login only: it bypasses out_ and loops because send may take just a part of the
    // frame. On the non-blocking socket of later a full buffer would count as a failure.
    bool SendNow(const std::vector<uint8_t>& frame)
    {
        size_t done = 0;
        while (done < frame.size()) {
            const ssize_t w = send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
            if (w <= 0) return false;
            done += size_t(w);
        }
        return true;
    }

    // The next frame on `channel`, waiting at most until the deadline.
    bool Await(uint16_t channel, Frame& out, int64_t deadline)
    {
        for (;;) {
            size_t used = 0;
            // Parsing comes before waiting, as the last recv may already have brought the wanted
            // frame.
            const auto r = vynsim::ParseFrame(in_.data(), in_.size(), out, used);
            if (r == vynsim::ParseResult::kBad) return false;
            if (r == vynsim::ParseResult::kFrame) {
                in_.erase(in_.begin(), in_.begin() + long(used));
                if (out.channel == channel) return true;
                // Frames on other channels that arrive during the login are thrown away.
                continue;
            }
            const int64_t left = deadline - NowMs();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, int(left)) <= 0) return false;
            uint8_t buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return false;
            in_.insert(in_.end(), buf, buf + n);
        }
    }

    // The steps have a fixed order: negotiation, login, subscription, heartbeat. Each answer is
    // awaited before the next step, and all share one deadline. Only a non-zero login status gives
    // kRefused; any other trouble gives kFailed, which the service tries again while running.
    Opened Greet(std::string& detail)
    {
        const int64_t deadline = NowMs() + kOpenWaitMs;
        sockaddr_in local{};
        socklen_t len = sizeof local;
        // The negotiation carries this end's own port and address, which are known only once the
        // socket is connected.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        std::vector<uint8_t> hello;
        vynsim::PutLe32(hello, ntohs(local.sin_port));
        // The added 1 takes the closing zero byte along.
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
        if (!SendNow(vynsim::BuildFrame(vynsim::kChanAccount, kAccountSubject, cipher_.Encrypt(record), kPriority, 0,
                                        true))) {
            detail = "the login was not sent";
            return Opened::kFailed;
        }
        std::fill(record.begin(), record.end(), 0);
        std::vector<uint8_t> answer;
        // The tests run left to right, so the answer's bytes are looked at only once two of them
        // are known to be there.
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
        // The channel and the name listed here are the ones Read filters by, so the two places
        // must agree.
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

    // A copy, so the link does not depend on the caller's Options staying alive; Open needs the
    // address, the login and the name again at each reconnection.
    const Options opt_;
    vynsim::Cipher cipher_;
    int fd_ = -1;
    std::vector<uint8_t> in_;
    std::vector<uint8_t> out_;
    // Bytes of out_ before this position are already sent; it never passes the end of out_, and
    // both are reset together.
    size_t outAt_ = 0;
};

} // namespace

// BusLink is local to this file, so others get one here. Nothing connects until Open is called.
std::unique_ptr<Link> MakeBusLink(const Options& options) { return std::make_unique<BusLink>(options); }

} // namespace feedsim
