#pragma once
// The socket layer under the bus engine: one TCP connection, opened without
// blocking (directly or through an HTTP CONNECT, SOCKS4 or SOCKS5 proxy),
// watched by one reader thread that calls OnSocketReadable when data waits.
// Results are 1 (or a byte count) or a code of VYNProtocol.h; the last
// socket error keeps the interface's numbering (10060 time-out, 10061
// refused, 10054 reset, ...).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/uio.h>
#include <thread>
#include <vector>

#include "bus/VYNInternal.h"
#include "bus/vyntypes.h"

// Where and as whom the next connect goes through a proxy.
struct ProxySettings {
    int type = PROXY_NONE;
    std::string address; // dotted IPv4
    int port = 0;
    std::string user; // empty: no login
    std::string password;
};

// The target of one proxied connect, and the socket it runs on.
struct ProxyTarget {
    int socket = -1;
    uint32_t addressNet = 0; // 0 when the text is no dotted IPv4 address
    uint16_t portNet = 0;
    std::string addressText;
    int port = 0;
};

// Runs the opening exchange of the proxy on a connected socket, within
// `limitMs` in all. 1, or -135 reply missing, malformed or refusing, -136
// SOCKS5 version, -137 no usable SOCKS5 method, -138 SOCKS5 login refused,
// -139 SOCKS5 login asked for but no user set, -145 request not sent,
// -146 credentials cannot be encoded.
int ProxyHandshake(const ProxySettings& proxy, const ProxyTarget& target, int limitMs);

// The Basic login token of user ":" password, on one line.
std::string BasicLoginToken(const std::string& user, const std::string& password);

// errno of a socket call → the interface's socket error number.
int SocketErrorFromErrno(int err);

class STcpClient {
public:
    static constexpr int kConnectLimitMs = 10000;
    static constexpr int kHandshakeLimitMs = 5000;
    static constexpr int kSendWaitMs = 1000;
    static constexpr int kReaderWaitMs = 1000;
    static constexpr size_t kMaxWatched = 64;

    STcpClient();
    // A derived class stops the layer (CloseTcp) in its own destructor, so
    // the reader thread never calls into a half-destroyed object.
    virtual ~STcpClient();
    STcpClient(const STcpClient&) = delete;
    STcpClient& operator=(const STcpClient&) = delete;

    // 1, -131 already opened, -126 the wake-up channel could not be made,
    // -120 the reader thread could not start.
    int OpenTcp();
    // 1, -130 not opened.
    int CloseTcp();

    void SetProxyInfo(int type, const char* address, int port, const char* user, const char* password);
    // The connected (and tunnelled) socket, or -1: the last socket error
    // and, for a proxy, LastProxyResult() tell why.
    int NonBlockingConnectTcp(const char* address, int port);

    // Bytes sent (may be fewer), 0 not writable, -133 would block or not
    // writable within 1 s, -129 send failed, -132 bad socket (or not the
    // current one) or wait failed.
    int SendTcp(int sock, const uint8_t* data, int count);
    // As SendTcp without waiting: -133 at once when the socket is full.
    int SendTcpNow(int sock, const uint8_t* data, int count);
    // As SendTcp, for the buffers of `parts` written in one call, in order.
    int SendTcpGather(int sock, const iovec* parts, int count);
    // Bytes received, 0 peer closed, -133 nothing now, -128 failed (the
    // socket is closed), -121 bad socket (or not the current one), -122 no
    // buffer.
    int RecvTcp(int sock, uint8_t* buffer, int capacity);
    void CloseBusSocket(int sock);
    // 1 or -1.
    int SetNoDelay(int sock);
    // 1, or -1 when getsockname fails; `address` has room for 16 bytes.
    int GetSocketLocalAddr(int sock, char* address, int* port);

    int LastSocketError() const { return lastSocketError_.load(); }
    // What the last proxied connect's handshake gave (1 when it passed or
    // no proxy was used).
    int LastProxyResult() const { return lastProxyResult_.load(); }
    int CurrentSocket() const { return socket_.load(); }
    bool IsActive() const { return active_.load(); }

protected:
    // Called on the reader thread whenever the current socket can be read.
    virtual void OnSocketReadable(int sock) {}
    void SetLastSocketError(int err) { lastSocketError_.store(err); }
    // Test peers on a busy machine answer a proxy login in seconds.
    void SetHandshakeLimitMs(int ms) { handshakeLimitMs_ = ms; }

private:
    void ReaderLoop();
    int SendOnce(int sock, const uint8_t* data, int count);
    int SendGatherNow(int sock, const iovec* parts, int count);
    // 1 writable, 0 not writable, or -133, -132 as SendTcp.
    int WaitWritable(int sock);
    void Wake();
    void Watch(int sock);
    void CloseSocket(int sock);
    // A send or receive holds the current socket open: a close from another
    // thread shuts it down at once but frees the number only once no call
    // is inside, so no call ever reaches a reused descriptor.
    bool BeginUse(int sock);
    void EndUse();

    std::atomic<int> socket_{-1};
    std::atomic<bool> active_{false};
    std::mutex setLock_; // guards watched_, users_ and the switch of the current socket
    std::condition_variable unused_;
    int users_ = 0;
    std::vector<int> watched_;
    std::thread reader_;
    int wakeFd_ = -1;
    ProxySettings proxy_;
    int handshakeLimitMs_ = kHandshakeLimitMs;
    std::atomic<bool> opened_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> lastSocketError_{0};
    std::atomic<int> lastProxyResult_{1};
};
