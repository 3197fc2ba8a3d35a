// Opening exchanges with HTTP CONNECT, SOCKS4 and SOCKS5 proxies. Replies
// are read exactly to their end, so nothing of the tunnelled stream that
// follows is taken from the socket here.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

#include "bus/NetIO/STcpClient.h"

using namespace vynproto;

namespace {

// Sends the opening request of the configured proxy type, then waits for the socket and hands each
// arrival of bytes to that protocol's reader. A reader makes one pass per wait and returns 0 to be
// called again, a success code or an error, and the first non-zero value ends the handshake. Bytes
// of a partial reply are kept between passes in buffers that live as long as the ProxyHandshake
// call. Exchange carries the socket and one deadline shared by sending, waiting and each protocol
// round. SOCKS5 needs several rounds, so its class also remembers the step it is in.
constexpr const char* kHttpHeaderEnd = "\r\n\r\n";
constexpr size_t kMaxHttpReply = 16384;
constexpr size_t kMaxCredentials = 2048;
constexpr uint8_t kSocks4 = 0x04, kSocks5 = 0x05;
constexpr uint8_t kCmdConnect = 0x01;
constexpr uint8_t kSocks4Granted = 0x5A;
constexpr uint8_t kMethodNone = 0x00, kMethodLogin = 0x02;
constexpr uint8_t kLoginVersion = 0x01;
constexpr uint8_t kAtypIpv4 = 0x01, kAtypName = 0x03, kAtypIpv6 = 0x04;

// One socket and the time left for the whole exchange.
class Exchange {
public:
    // The deadline is fixed here once, so later waits share what is left instead of starting
    // afresh. The steady clock keeps it unaffected by changes of the system time.
    Exchange(int sock, int limitMs) : sock_(sock), deadline_(Clock::now() + std::chrono::milliseconds(limitMs)) {}

    int LeftMs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        // Clamped at 0 because a negative time-out makes poll wait without end; with 0, poll only
        // tests the socket and returns.
        return int(std::max<int64_t>(0, left.count()));
    }

    bool Wait(short events)
    {
        for (;;) {
            pollfd p{sock_, events, 0};
            const int r = poll(&p, 1, LeftMs());
            // An error or hang-up also counts as ready, so true means only that the next send or
            // recv will not have to wait; that call then reports the failure.
            if (r > 0) return true;
            // After a signal the loop polls again with the remaining time recomputed, so repeated
            // signals cannot stretch the limit.
            if (r == 0 || errno != EINTR) return false;
        }
    }

    bool SendAll(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            // Waits before each piece, because the socket may take only part of the data. A send
            // that would block comes back here and so stays under the deadline. With size 0 the
            // method returns true without waiting.
            if (!Wait(POLLOUT)) return false;
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE could end the process.
            const ssize_t n = send(sock_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return false;
            }
            p += n;
            size -= size_t(n);
        }
        return true;
    }
    bool SendAll(const std::string& text) { return SendAll(text.data(), text.size()); }
    bool SendAll(const std::vector<uint8_t>& bytes) { return SendAll(bytes.data(), bytes.size()); }

    // > 0 bytes read, 0 the proxy closed, < 0 nothing readable or a failure.
    ssize_t Recv(void* buf, size_t size, int flags = 0)
    {
        const ssize_t n = recv(sock_, buf, size, flags | MSG_DONTWAIT);
        return n < 0 ? -1 : n;
    }

private:
    using Clock = std::chrono::steady_clock;
    int sock_;
    Clock::time_point deadline_;
};

// Adds to `buf` up to `want` bytes in all; false when the read fails.
bool Fill(Exchange& x, std::vector<uint8_t>& buf, size_t want)
{
    // Does a single recv and never asks for more than is missing, which keeps bytes after the
    // reply in the socket. True does not mean complete: with want 8, 3 bytes held and 2 arriving,
    // it returns true with 5, and the caller must check the size and return 0.
    const size_t have = buf.size();
    if (have >= want) return true;
    buf.resize(want);
    const ssize_t n = x.Recv(buf.data() + have, want - have);
    // Cuts off the zero bytes that the resize added but recv did not fill; otherwise the size
    // would count them as received.
    buf.resize(have + size_t(n > 0 ? n : 0));
    return n > 0;
}

// ---- HTTP CONNECT ----

std::string HttpConnectRequest(const ProxySettings& proxy, const ProxyTarget& target, int& result)
{
    const std::string hostPort = target.addressText + ":" + std::to_string(target.port);
    std::string req = "CONNECT " + hostPort + " HTTP/1.1\r\nHOST: " + hostPort + "\r\n";
    // An empty user name means no login at all, even when a password is set. The added line break
    // forms the blank line that ends the request.
    if (proxy.user.empty()) return req + "\r\n";
    const std::string token = BasicLoginToken(proxy.user, proxy.password);
    if (token.empty()) {
        // `result` is written only on this failure, so the caller must set it to kOk beforehand.
        result = kErrProxyCredentials;
        return {};
    }
    req += "Proxy-Connection: keep-alive\r\n";
    req += "Authorization: Basic " + token + "\r\n";
    // The doubled line break here ends the header. A header line added later must go before it, or
    // the proxy would take it as tunnelled data.
    req += "Proxy-Authorization: Basic " + token + "\r\n\r\n";
    return req;
}

// 1 on a 2xx status once the header is complete, 0 to wait for more, -135.
int ReadHttpReply(Exchange& x, std::string& reply)
{
    char buf[4096];
    // Peeks first because the end of the header is not known in advance; the bytes stay queued
    // until the second Recv takes exactly those belonging to the reply.
    const ssize_t peeked = x.Recv(buf, sizeof buf, MSG_PEEK);
    if (peeked <= 0) return kErrProxyReply;
    const size_t before = reply.size();
    const std::string seen = reply + std::string(buf, size_t(peeked));
    // Starts three bytes back, since the four-byte terminator may be split between two arrivals.
    const size_t end = seen.find(kHttpHeaderEnd, before >= 3 ? before - 3 : 0);
    // With 100 bytes held and the terminator found at 98, take is 98 + 4 - 100 = 2. It is at least
    // 1, because a terminator wholly inside the earlier bytes would already have ended the
    // handshake.
    const size_t take = end == std::string::npos ? size_t(peeked) : end + 4 - before;
    if (x.Recv(buf, take) != ssize_t(take)) return kErrProxyReply;
    reply.append(buf, take);
    // The limit stops a proxy that sends header bytes without ever ending them. It is tested only
    // while the terminator is missing and after appending, so `reply` can exceed it by up to one
    // buffer.
    if (end == std::string::npos) return reply.size() > kMaxHttpReply ? kErrProxyReply : 0;
    const size_t space = reply.find(' ');
    // A space before the terminator guarantees that a character follows it, so the index below is
    // in range. In "HTTP/1.1 200 OK" the space is at 8 and the character at 9 is the '2' tested.
    if (reply.compare(0, 5, "HTTP/") != 0 || space == std::string::npos || space >= end) return kErrProxyReply;
    return reply[space + 1] == '2' ? kOk : kErrProxyReply;
}

// ---- SOCKS4 ----

std::vector<uint8_t> Socks4Request(const ProxyTarget& target)
{
    std::vector<uint8_t> req = {kSocks4, kCmdConnect};
    // Port and address are held in network order already, so their bytes are copied as they lie in
    // memory; converting them again would swap them on a little-endian machine. The finished
    // request has 2 + 2 + 4 + 1 = 9 bytes.
    const auto* port = reinterpret_cast<const uint8_t*>(&target.portNet);
    const auto* addr = reinterpret_cast<const uint8_t*>(&target.addressNet);
    req.insert(req.end(), port, port + 2);
    req.insert(req.end(), addr, addr + 4);
    req.push_back(0); // empty user id
    return req;
}

int ReadSocks4Reply(Exchange& x, std::vector<uint8_t>& reply)
{
    // The reply has a fixed length of 8. Its last six bytes are not examined but must be consumed,
    // or they would appear at the start of the tunnelled stream.
    if (!Fill(x, reply, 8)) return kErrProxyReply;
    if (reply.size() < 8) return 0;
    return reply[0] == 0x00 && reply[1] == kSocks4Granted ? kOk : kErrProxyReply;
}

// ---- SOCKS5 ----

class Socks5 {
public:
    // Keeps references, not copies, so both arguments must outlive this object.
    Socks5(const ProxySettings& proxy, const ProxyTarget& target) : proxy_(proxy), target_(target) {}

    // The bytes are version, number of methods, methods. Login is offered only with a user name,
    // and "none" is offered beside it, leaving the choice to the proxy.
    std::vector<uint8_t> Greeting() const
    {
        if (proxy_.user.empty()) return {kSocks5, 1, kMethodNone};
        return {kSocks5, 2, kMethodLogin, kMethodNone};
    }

    // Handles one step per call. A step that sends the next message returns 0, so the caller waits
    // for the answer before the next call.
    int Read(Exchange& x)
    {
        switch (step_) {
        case 1: return ReadMethod(x);
        case 2: return ReadLogin(x);
        default: return ReadConnect(x);
        }
    }

private:
    int ReadMethod(Exchange& x)
    {
        if (!Fill(x, reply_, 2)) return kErrProxyReply;
        if (reply_.size() < 2) return 0;
        if (reply_[0] != kSocks5) return kErrSocks5Version;
        // A proxy that wants no login skips step 2 and gets the connect request at once.
        if (reply_[1] == kMethodNone) return SendConnect(x);
        if (reply_[1] != kMethodLogin) return kErrSocks5NoMethod;
        // Reached when the proxy picks login although the greeting offered only "none".
        if (proxy_.user.empty()) return kErrSocks5NoCredentials;
        // Each length travels in one byte; 256 would wrap to 0 and misalign the rest of the
        // message.
        if (proxy_.user.size() > 255 || proxy_.password.size() > 255) return kErrProxyCredentials;
        // Layout is version, user length, user, password length, password. A 3-byte user and a
        // 4-byte password give 1 + 1 + 3 + 1 + 4 = 10 bytes.
        std::vector<uint8_t> login = {kLoginVersion, uint8_t(proxy_.user.size())};
        login.insert(login.end(), proxy_.user.begin(), proxy_.user.end());
        login.push_back(uint8_t(proxy_.password.size()));
        login.insert(login.end(), proxy_.password.begin(), proxy_.password.end());
        const bool sent = x.SendAll(login);
        std::fill(login.begin(), login.end(), 0);
        if (!sent) return kErrProxyReply;
        Next(2);
        return 0;
    }

    int ReadLogin(Exchange& x)
    {
        // A proxy that closes the connection instead of answering the login counts as a refusal.
        // Running out of time is caught earlier, by the wait in ProxyHandshake, and gives
        // kErrProxyReply.
        if (!Fill(x, reply_, 2)) return kErrSocks5AuthRefused;
        if (reply_.size() < 2) return 0;
        if (reply_[1] != 0) return kErrSocks5AuthRefused;
        return SendConnect(x);
    }

    int SendConnect(Exchange& x)
    {
        std::vector<uint8_t> req = {kSocks5, kCmdConnect, 0x00};
        // A zero address means the text was not a dotted IPv4 address. The text is then sent as a
        // name for the proxy to resolve, with a one-byte length that explains the limit of 255.
        if (target_.addressNet != 0) {
            req.push_back(kAtypIpv4);
            const auto* addr = reinterpret_cast<const uint8_t*>(&target_.addressNet);
            req.insert(req.end(), addr, addr + 4);
        } else {
            if (target_.addressText.size() > 255) return kErrProxyReply;
            req.push_back(kAtypName);
            req.push_back(uint8_t(target_.addressText.size()));
            req.insert(req.end(), target_.addressText.begin(), target_.addressText.end());
        }
        const auto* port = reinterpret_cast<const uint8_t*>(&target_.portNet);
        req.insert(req.end(), port, port + 2);
        if (!x.SendAll(req)) return kErrProxyReply;
        Next(3);
        return 0;
    }

    int ReadConnect(Exchange& x)
    {
        // The reply's length shows in its fourth and fifth bytes.
        if (!Fill(x, reply_, expected_ ? expected_ : 5)) return kErrProxyReply;
        // The first pass asks for 5 bytes, which is less than the shortest full reply, so it
        // cannot read past the end.
        if (reply_.size() < 5) return 0;
        if (expected_ == 0) {
            if (reply_[0] != kSocks5 || reply_[1] != 0) return kErrProxyReply;
            // Four fixed bytes, the address and a two-byte port: 4 + 4 + 2 = 10 for IPv4 and 4 +
            // 16 + 2 = 22 for IPv6. Otherwise the fifth byte is taken as a name length, so a
            // 9-byte name gives 9 + 7 = 16.
            expected_ = reply_[3] == kAtypIpv4 ? 10 : reply_[3] == kAtypIpv6 ? 22 : size_t(reply_[4]) + 7;
        }
        return reply_.size() == expected_ ? kOk : 0;
    }

    void Next(int step)
    {
        step_ = step;
        // Without this, Fill would find the previous answer still in the buffer and return without
        // reading the new one.
        reply_.clear();
    }

    const ProxySettings& proxy_;
    const ProxyTarget& target_;
    int step_ = 1;
    std::vector<uint8_t> reply_;
    // 0 until the first five bytes of the connect reply have shown its full length.
    size_t expected_ = 0;
};

} // namespace

// Returns an empty string when the login is too long or encoding fails. A valid token is never
// empty, since the colon is encoded even with both parts empty.
std::string BasicLoginToken(const std::string& user, const std::string& password)
{
    std::string plain = user + ":" + password;
    if (plain.size() > kMaxCredentials) return {};
    // One line whatever the length: a folded token breaks long logins.
    std::string token(4 * ((plain.size() + 2) / 3) + 1, '\0');
    // EVP_EncodeBlock writes a terminating NUL that its return value leaves out, hence the one
    // extra byte in the buffer. For 10 plain bytes that is 4 * 4 + 1 = 17, cut back to 16 below.
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(token.data()),
                                  reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    std::fill(plain.begin(), plain.end(), '\0');
    if (n < 0) return {};
    token.resize(size_t(n));
    return token;
}

// The limit covers the whole exchange, not each message. The socket stays the caller's: it is not
// closed here on failure.
int ProxyHandshake(const ProxySettings& proxy, const ProxyTarget& target, int limitMs)
{
    Exchange x(target.socket, limitMs);
    std::string httpReply;
    std::vector<uint8_t> socks4Reply;
    Socks5 socks5(proxy, target);

    bool sent = false;
    switch (proxy.type) {
    case PROXY_HTTP: {
        int result = kOk;
        std::string req = HttpConnectRequest(proxy, target, result);
        if (result != kOk) return result;
        sent = x.SendAll(req);
        std::fill(req.begin(), req.end(), '\0');
        break;
    }
    case PROXY_SOCKS4:
    case PROXY_SOCKS4A: sent = x.SendAll(Socks4Request(target)); break;
    case PROXY_SOCKS5: sent = x.SendAll(socks5.Greeting()); break;
    default: return kErrProxyReply;
    }
    if (!sent) return kErrProxySend;

    for (;;) {
        // Needed before each reader call, because the readers use a non-blocking recv and treat
        // "nothing there yet" as a failure.
        if (!x.Wait(POLLIN)) return kErrProxyReply;
        int r;
        switch (proxy.type) {
        case PROXY_HTTP: r = ReadHttpReply(x, httpReply); break;
        case PROXY_SOCKS5: r = socks5.Read(x); break;
        // Only the two SOCKS4 types arrive here, as the first switch has already turned unknown
        // types away.
        default: r = ReadSocks4Reply(x, socks4Reply); break;
        }
        if (r != 0) return r;
    }
}
