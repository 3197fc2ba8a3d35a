// The socket layer: one non-blocking TCP socket, its reader thread, and the
// send and receive calls the engine builds on.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "bus/NetIO/STcpClient.h"

using namespace vynproto;

namespace {

// Keeps one connected TCP socket and a thread that polls it and calls OnSocketReadable when data,
// a hang-up or an error shows. OpenTcp starts the thread, and a connect passes its finished socket
// over through Watch. Send and receive calls run on their callers' threads and enclose their use
// of the socket in BeginUse and EndUse. Closing first makes the socket unavailable to new calls,
// then waits for the running ones before releasing its number. The lock setLock_ guards that
// hand-over, and an eventfd interrupts the thread's poll when something has changed.
struct ErrnoMap {
    int err;
    int sockErr;
};

// The interface reports socket errors with the numbers its callers know.
// clang-format off
constexpr ErrnoMap kErrnoMap[] = {
    {EINTR, 10004},        {EBADF, 10009},         {EACCES, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},        {EMFILE, 10024},
    {EWOULDBLOCK, kSockErrWouldBlock},             {EINPROGRESS, 10036},
    {EALREADY, 10037},     {ENOTSOCK, 10038},      {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},  {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, kSockErrAddrNotAvail},         {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},     {ECONNABORTED, 10053},
    {ECONNRESET, kSockErrReset},                   {EPIPE, kSockErrReset},
    {ENOBUFS, 10055},      {EISCONN, 10056},       {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},  {ETIMEDOUT, kSockErrTimedOut},
    {ECONNREFUSED, kSockErrRefused},               {ELOOP, 10062},
    {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},     {EHOSTUNREACH, 10065},
};
// clang-format on

constexpr int kSockErrNotSocket = 10038;

// The two names have the same value on Linux, but POSIX lets them differ.
bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// poll that resumes after signals until `limitMs` has passed in all.
int PollFor(pollfd* fds, nfds_t count, int limitMs)
{
    using clock = std::chrono::steady_clock;
    // Fixed once before the loop, so a signal shortens the next wait instead of restarting it.
    const auto deadline = clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        const int r = poll(fds, count, int(std::max<int64_t>(0, left.count())));
        if (r >= 0 || errno != EINTR) return r;
    }
}

// Accepts dotted IPv4 text only; a host name gives false. `out` must not be used after false,
// since an out-of-range port has already been cut to 16 bits in it.
bool ToSockAddr(const std::string& address, int port, sockaddr_in& out)
{
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(uint16_t(port));
    return port >= 0 && port <= 0xFFFF && inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

} // namespace

int SocketErrorFromErrno(int err)
{
    for (const ErrnoMap& m : kErrnoMap)
        if (m.err == err) return m.sockErr;
    // A number missing from the table is passed on unchanged.
    return err;
}

STcpClient::STcpClient() = default;

STcpClient::~STcpClient()
{
    if (opened_) CloseTcp();
}

int STcpClient::OpenTcp()
{
    if (opened_) return kErrAlreadyOpened;
    // Must be cleared before the thread starts, or after an earlier close the new loop would end
    // at once.
    stop_ = false;
    // Created before the thread because the reader polls it from its first round.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        VYNLOG("STcpClient::OpenTcp - 2  , Error=", SocketErrorFromErrno(errno));
        return kErrStart;
    }
    try {
        // A lambda keeps the thread's state type local to this library.
        reader_ = std::thread([this] { ReaderLoop(); });
    } catch (const std::system_error&) {
        // Puts the object back as it was, so that OpenTcp can be tried again.
        close(wakeFd_);
        wakeFd_ = -1;
        return kErrReaderThread;
    }
    opened_ = true;
    return kOk;
}

int STcpClient::CloseTcp()
{
    if (!opened_) return kErrNotOpened;
    opened_ = false;
    // The order matters: set the flag, wake the thread out of poll, wait for it to end, and only
    // then close what it polls.
    stop_ = true;
    Wake();
    if (reader_.joinable()) {
        // OnSocketReadable may lead here on the reader thread itself, and a thread cannot join
        // itself. It is detached instead and leaves its loop when it sees stop_.
        if (reader_.get_id() == std::this_thread::get_id()) reader_.detach();
        else reader_.join();
    }
    CloseSocket(socket_.load());
    // Closed after the socket, because CloseSocket still signals through it.
    close(wakeFd_);
    wakeFd_ = -1;
    return kOk;
}

void STcpClient::Wake()
{
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        // The result can be ignored: the write would block only if the counter were full, and then
        // the descriptor is readable anyway. Several wakes add up and are cleared by one read.
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
}

void STcpClient::ReaderLoop()
{
    std::vector<pollfd> fds;
    while (!stop_) {
        // Rebuilt every round, with the wake descriptor always in slot 0; sockets therefore start
        // at index 1 below.
        fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
        int current = -1;
        if (active_) {
            // The lock covers only the copying, not the poll, so Watch and CloseSocket need not
            // wait until the poll ends.
            std::lock_guard guard(setLock_);
            for (int s : watched_) fds.push_back(pollfd{s, POLLIN, 0});
            current = socket_.load();
        }
        const int r = poll(fds.data(), nfds_t(fds.size()), kReaderWaitMs);
        if (r < 0) {
            // The pause keeps a lasting poll error from turning the loop into a busy one. A signal
            // needs none.
            if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size() && !stop_; ++i) {
            // The socket may have been closed or replaced while poll waited, so it is compared
            // again with the present one. The stop test in the loop head covers a handler that
            // closed the client.
            if (fds[i].fd == current && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && active_
                && socket_.load() == current)
                OnSocketReadable(current);
        }
    }
}

void STcpClient::Watch(int sock)
{
    {
        std::lock_guard guard(setLock_);
        socket_ = sock;
        if (watched_.size() < kMaxWatched && std::find(watched_.begin(), watched_.end(), sock) == watched_.end())
            watched_.push_back(sock);
        active_ = true;
    }
    // Without the wake the reader would poll its old list until its time-out and notice the new
    // socket only then. It is sent after the lock is released, since the reader's next step is to
    // take it.
    Wake();
}

// Must not be called between BeginUse and EndUse on the same thread: it would wait for a use that
// cannot end.
void STcpClient::CloseSocket(int sock)
{
    if (sock < 0) return;
    {
        std::unique_lock guard(setLock_);
        watched_.erase(std::remove(watched_.begin(), watched_.end(), sock), watched_.end());
        // If two threads close the same socket, the second finds the number changed and returns,
        // so close runs once.
        if (socket_.load() != sock) return;
        // From here BeginUse refuses this socket, so the user count can only fall and the wait
        // below comes to an end.
        socket_ = -1;
        active_ = false;
        // Wakes a call waiting on the socket; the number stays ours until it is out.
        shutdown(sock, SHUT_RDWR);
        // The wait releases the lock while sleeping, which lets EndUse take it and lower the
        // count. Closing earlier would let the system give the same number to a new descriptor
        // while a call still used it.
        unused_.wait(guard, [this] { return users_ == 0; });
        close(sock);
    }
    Wake();
}

// The comparison and the count happen under one lock, so a close cannot slip between them. EndUse
// must follow exactly when this returned true.
bool STcpClient::BeginUse(int sock)
{
    std::lock_guard guard(setLock_);
    if (sock != socket_.load()) return false;
    ++users_;
    return true;
}

void STcpClient::EndUse()
{
    std::lock_guard guard(setLock_);
    if (--users_ == 0) unused_.notify_all();
}

void STcpClient::CloseBusSocket(int sock)
{
    // An outdated number is ignored, so a late caller cannot close the connection that replaced
    // its own.
    if (sock >= 0 && sock == socket_.load()) CloseSocket(sock);
}

// Values take effect at the next NonBlockingConnectTcp, which reads them, so set them before
// connecting. Null strings become empty, and an empty user name means no proxy login.
void STcpClient::SetProxyInfo(int type, const char* address, int port, const char* user, const char* password)
{
    proxy_.type = type;
    proxy_.address = address ? address : "";
    proxy_.port = port;
    proxy_.user = user ? user : "";
    proxy_.password = password ? password : "";
}

// The socket is non-blocking but this call is not: it waits for the connection and then for any
// proxy handshake, each with its own limit. It returns the socket number or kErrConnect.
int STcpClient::NonBlockingConnectTcp(const char* address, int port)
{
    lastProxyResult_ = kOk;
    // Only one socket is kept, so the old connection is gone even if the new attempt fails.
    if (socket_.load() >= 0) CloseSocket(socket_.load());

    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        lastSocketError_ = SocketErrorFromErrno(errno);
        VYNLOG("NonBlockingConnectTcp Create sock failed socket_error", lastSocketError_);
        return kErrConnect;
    }

    ProxyTarget target;
    target.socket = s;
    target.addressText = address ? address : "";
    target.port = port;
    target.portNet = htons(uint16_t(port));
    in_addr parsed{};
    // A target that is not dotted text is not an error yet: a SOCKS5 proxy can be given the name
    // instead.
    if (inet_pton(AF_INET, target.addressText.c_str(), &parsed) == 1) target.addressNet = parsed.s_addr;

    const bool viaProxy = proxy_.type != PROXY_NONE;
    const char* failure = nullptr;
    sockaddr_in to;
    // Through a proxy only the proxy's own address must be dotted text; a direct connection
    // requires it of the target.
    if (!(viaProxy ? ToSockAddr(proxy_.address, proxy_.port, to) : ToSockAddr(target.addressText, port, to))) {
        lastSocketError_ = kSockErrAddrNotAvail;
        failure = "NonBlockingConnectTcp failed socket_error";
    } else if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect; its outcome is known only
        // after the socket turns writable.
        if (errno != EINPROGRESS) {
            lastSocketError_ = SocketErrorFromErrno(errno);
            failure = "NonBlockingConnectTcp failed socket_error";
        } else {
            pollfd p{s, POLLOUT, 0};
            const int n = PollFor(&p, 1, kConnectLimitMs);
            int soError = 0;
            socklen_t len = sizeof soError;
            if (n < 0) {
                lastSocketError_ = SocketErrorFromErrno(errno);
                failure = "NonBlockingConnectTcp select failed socket_error";
            } else if (n == 0) {
                lastSocketError_ = kSockErrTimedOut;
                failure = "NonBlockingConnectTcp select failed socket_error";
            } else if (getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
                // A refused connect turns writable at once: its error tells,
                // so the caller hears of it now rather than at the time-out.
                lastSocketError_ = SocketErrorFromErrno(soError ? soError : errno);
                failure = "NonBlockingConnectTcp failed socket_error";
            }
        }
    }
    if (!failure && viaProxy) {
        const int h = ProxyHandshake(proxy_, target, handshakeLimitMs_);
        // A handshake failure is recorded here and not in lastSocketError_, since it need not stem
        // from a socket error.
        lastProxyResult_ = h;
        if (h != kOk) {
            VYNLOG("ProxyHandshake failed", h);
            failure = "NonBlockingConnectTcp failed socket_error";
        }
    }
    if (failure) {
        // The socket has not been given to Watch, so the reader and other calls do not know it and
        // it can be closed directly.
        shutdown(s, SHUT_RDWR);
        close(s);
        VYNLOG(failure, lastSocketError_);
        return kErrConnect;
    }
    // Comes after the handshake, or the reader thread could take the proxy's replies from the
    // socket.
    Watch(s);
    return s;
}

int STcpClient::SendTcp(int sock, const uint8_t* data, int count)
{
    if (sock <= 0) return kErrSendBadSocket;
    if (count < 0 || (!data && count > 0)) return kErrSendFailed;
    if (!BeginUse(sock)) return kErrSendBadSocket;
    // Waits for room and then writes once, so fewer bytes than `count` may go out; the caller
    // continues from the returned number.
    const int result = SendOnce(sock, data, count);
    EndUse();
    return result;
}

int STcpClient::SendTcpNow(int sock, const uint8_t* data, int count)
{
    if (sock <= 0) return kErrSendBadSocket;
    if (count < 0 || (!data && count > 0)) return kErrSendFailed;
    if (!BeginUse(sock)) return kErrSendBadSocket;
    const iovec part{const_cast<uint8_t*>(data), size_t(count)};
    // Skips the wait: a full socket gives kErrWouldBlock at once.
    const int result = SendGatherNow(sock, &part, 1);
    EndUse();
    return result;
}

int STcpClient::SendTcpGather(int sock, const iovec* parts, int count)
{
    if (sock <= 0) return kErrSendBadSocket;
    if (count < 0 || (!parts && count > 0)) return kErrSendFailed;
    if (!BeginUse(sock)) return kErrSendBadSocket;
    // Writing first spares the wait while the socket has room, as it
    // mostly has; a full socket is waited for as a single send waits.
    int result = SendGatherNow(sock, parts, count);
    if (result == kErrWouldBlock) {
        result = WaitWritable(sock);
        // Tried a second time only when nothing was sent and the socket has since become ready. A
        // partial first write is returned as it is.
        if (result == 1) result = SendGatherNow(sock, parts, count);
    }
    EndUse();
    return result;
}

int STcpClient::SendGatherNow(int sock, const iovec* parts, int count)
{
    msghdr m{};
    m.msg_iov = const_cast<iovec*>(parts);
    m.msg_iovlen = size_t(count);
    const ssize_t sent = sendmsg(sock, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
        // Saved at once, because later calls may change errno.
        const int err = errno;
        lastSocketError_ = SocketErrorFromErrno(err);
        // An interrupted call has sent nothing, so it is reported like a full socket and the
        // caller may try the same bytes again.
        return WouldBlock(err) || err == EINTR ? kErrWouldBlock : kErrSendFailed;
    }
    return int(sent);
}

int STcpClient::WaitWritable(int sock)
{
    pollfd p{sock, POLLOUT, 0};
    const int n = poll(&p, 1, kSendWaitMs);
    if (n < 0) {
        const int err = errno;
        lastSocketError_ = SocketErrorFromErrno(err);
        if (WouldBlock(err) || err == EINTR) return kErrWouldBlock;
        VYNLOG("select error", lastSocketError_);
        return kErrSendBadSocket;
    }
    if (n == 0) return kErrWouldBlock;
    // The number is not an open descriptor, so a send could not succeed.
    if (p.revents & POLLNVAL) {
        lastSocketError_ = kSockErrNotSocket;
        return kErrSendBadSocket;
    }
    // An error or hang-up passes as ready on purpose: the send that follows fetches the actual
    // error.
    if (!(p.revents & (POLLOUT | POLLERR | POLLHUP))) return 0;
    return 1;
}

int STcpClient::SendOnce(int sock, const uint8_t* data, int count)
{
    const int ready = WaitWritable(sock);
    if (ready != 1) return ready;
    const ssize_t sent = send(sock, data, size_t(count), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
        const int err = errno;
        lastSocketError_ = SocketErrorFromErrno(err);
        return WouldBlock(err) ? kErrWouldBlock : kErrSendFailed;
    }
    return int(sent);
}

// Returns the bytes read, which may be fewer than `capacity`, or 0 when the peer has ended its
// sending. That 0 does not close the socket here; a hard error does.
int STcpClient::RecvTcp(int sock, uint8_t* buffer, int capacity)
{
    if (sock <= 0) return kErrRecvBadSocket;
    if (!buffer || capacity <= 0) return kErrRecvNoBuffer;
    if (!BeginUse(sock)) return kErrRecvBadSocket;
    const ssize_t n = recv(sock, buffer, size_t(capacity), MSG_DONTWAIT);
    // Read before EndUse, whose locking could overwrite errno.
    const int err = errno;
    // Has to come before CloseBusSocket below, which waits for the user count to reach zero and
    // would otherwise wait for this very call.
    EndUse();
    if (n < 0) {
        lastSocketError_ = SocketErrorFromErrno(err);
        if (WouldBlock(err) || err == EINTR) return kErrWouldBlock;
        VYNLOG("Disconnect, recv socket_error", lastSocketError_);
        CloseBusSocket(sock);
        return kErrRecvFailed;
    }
    return int(n);
}

int STcpClient::SetNoDelay(int sock)
{
    const int on = 1;
    // Turns off Nagle's algorithm, so small packets go out without waiting for earlier data to be
    // acknowledged.
    if (setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        lastSocketError_ = SocketErrorFromErrno(errno);
        VYNLOG("disable nagle failed:", lastSocketError_);
        return -1;
    }
    return kOk;
}

// `address` must have room for INET_ADDRSTRLEN bytes, 16 for IPv4 with its terminator. Either
// pointer may be null when that part is not wanted, and on -1 neither is written.
int STcpClient::GetSocketLocalAddr(int sock, char* address, int* port)
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        lastSocketError_ = SocketErrorFromErrno(errno);
        return -1;
    }
    if (address && !inet_ntop(AF_INET, &local.sin_addr, address, INET_ADDRSTRLEN)) address[0] = 0;
    if (port) *port = ntohs(local.sin_port);
    return kOk;
}
