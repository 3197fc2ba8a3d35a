/*
 * Receives UDP datagrams on a thread of its own and hands them to a callback. Opening copies the
 * settings into the socket object, binds and, in MTC mode, joins the group, then starts a select
 * thread. That thread waits for the first datagram, makes the socket non-blocking and starts the
 * reader, which drains the socket and sleeps in poll when it is empty. Both threads also watch one
 * eventfd, and closing writes to it, joins the select thread and then the reader, and only then
 * closes the descriptors.
 */
#include "marketdata/mcast/RUDP.h"

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include "marketdata/dispatch/Qinterface.h"
#include "shell/mainwindow/Prompts.h"

namespace {

constexpr int kMaxBackOffMs = 100;

const QString kSocketCreateError = QStringLiteral("Socket create error");
const QString kRecvBufferFail = QStringLiteral("Set Recv Buffer Fail");
const QString kBindFail = QStringLiteral("Can not bind socket");

// Accepts dotted IPv4 text only and leaves addr untouched otherwise, so an interface that does not
// parse stays INADDR_ANY.
bool ToAddr(const QString& text, in_addr& addr) { return inet_pton(AF_INET, text.toLatin1().constData(), &addr) == 1; }

// Waits for the socket or the wake-up; true when the socket is readable (or failed).
bool WaitReadable(int sock, int wakeFd, int timeoutMs, bool& woken)
{
    // Any returned event counts, including error and hang-up, so that the following recv can
    // report the error. A timeout of -1 waits without limit; a timeout or an interrupted poll
    // leaves both results false and the callers look again.
    pollfd fds[2] = {{sock, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int n = poll(fds, 2, timeoutMs);
    woken = n > 0 && fds[1].revents != 0;
    return n > 0 && fds[0].revents != 0;
}

} // namespace

// ---- TSelectThread --------------------------------------------------------------------

TSelectThread::TSelectThread(TRUDPSocket& s) : FRUDPSocket(s), thread_([this] { Execute(); }) {}

// Terminate alone is noticed only when the current poll ends, up to SelectWaitMs later.
// TRUDPSocket::Close writes the wake-up event first, so there the join is quick.
TSelectThread::~TSelectThread()
{
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void TSelectThread::Terminate() { terminated_.store(true); }

void TSelectThread::Execute()
{
    TRUDPSocket& s = FRUDPSocket;
    while (!terminated_.load() && !s.FHaveSelected.load()) {
        bool woken = false;
        const bool readable = WaitReadable(s.FSocket, s.FWakeFd, TRUDPSocket::SelectWaitMs, woken);
        if (woken || terminated_.load()) return;
        if (!readable) continue;
        // The datagram is only seen here, not read, so the reader receives it as its first. The
        // socket must be non-blocking before the reader starts: a reader stuck in recv would not
        // notice the wake-up event.
        s.FHaveSelected.store(true);
        const int flags = fcntl(s.FSocket, F_GETFL, 0);
        fcntl(s.FSocket, F_SETFL, flags | O_NONBLOCK);
        s.FReadThread = std::make_unique<TReadThread>(s);
    }
}

// ---- TReadThread ----------------------------------------------------------------------

TReadThread::TReadThread(TRUDPSocket& s) : FRUDPSocket(s), thread_([this] { Execute(); }) {}

// Only joins: DoClose and the wake-up event must be set beforehand, or the join would wait for a
// reader that has no reason to stop.
TReadThread::~TReadThread()
{
    if (thread_.joinable()) thread_.join();
}

TRUDPSocket::TRecv TRUDPSocket::RecvFn = &::recv;
std::function<void(int)> TRUDPSocket::OnBackOff;
int TRUDPSocket::SelectWaitMs = 3000;

void TReadThread::Execute()
{
    TRUDPSocket& s = FRUDPSocket;
    // Real-time priority only where a setting grants it: at that priority a
    // reader that cannot stop would starve the machine.
    if (s.FRealTime) {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        // Where the system refuses the priority, the call fails and the reader goes on at its
        // ordinary one.
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    // Receive errors in a row; a received datagram or an empty socket sets it back to 0. The waits
    // run 2, 4, 8, 16, 32 and 64 ms and then stay at 100, since the shift stops at 128 and the cap
    // cuts that.
    int failures = 0;
    while (!s.DoClose.load()) {
        const ssize_t n = TRUDPSocket::RecvFn(s.FSocket, s.achInBuf.data(), s.achInBuf.size(), 0);
        if (n >= 0) {
            failures = 0;
            // An empty datagram is read and goes no further.
            if (n > 0 && s.FOwner.OnRcvdDaTa) s.FOwner.OnRcvdDaTa(s.achInBuf.data(), int(n));
            continue;
        }
        // Kept at once, since later calls may change errno.
        const int error = errno;
        if (error == EINTR) continue;
        bool woken = false;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            failures = 0;
            // The socket is drained, so the reader sleeps without a limit until a datagram or the
            // close.
            WaitReadable(s.FSocket, s.FWakeFd, -1, woken);
            if (woken) return;
            continue;
        }
        // A receive error may leave the socket readable: each one in a row
        // waits longer, up to a tenth of a second, and only the close ends
        // the wait early.
        const int backOffMs = std::min(kMaxBackOffMs, 1 << std::min(++failures, 7));
        if (TRUDPSocket::OnBackOff) TRUDPSocket::OnBackOff(backOffMs);
        // Only the wake-up is polled: a socket in error may count as ready all the time and would
        // end the wait at once.
        pollfd wake{s.FWakeFd, POLLIN, 0};
        if (poll(&wake, 1, backOffMs) > 0) return;
    }
}

// ---- TRUDPSocket ----------------------------------------------------------------------

TRUDPSocket::TRUDPSocket(RUDPX& Aw) : FOwner(Aw) {}

TRUDPSocket::~TRUDPSocket() { Close(); }

// Takes errno before close can change it. FOpened is still false at this point, so a later Open
// starts over.
void TRUDPSocket::Fail(const QString& message)
{
    FLastError = errno;
    ::close(FSocket);
    FSocket = -1;
    Prompts().ShowMessage(message);
}

void TRUDPSocket::Open()
{
    if (FOpened) return;
    DoClose.store(false);
    FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0) {
        FLastError = errno;
        Prompts().ShowMessage(kSocketCreateError);
        return;
    }
    const bool mtc = FUdPmtc.toUpper() == u"MTC";
    ip_mreq imr{};
    if (mtc) {
        ToAddr(FGroupIP, imr.imr_multiaddr);
        imr.imr_interface.s_addr = htonl(INADDR_ANY);
        if (!FIfIP.isEmpty()) ToAddr(FIfIP, imr.imr_interface);
        // Reuse is switched off, so the bind below fails when another socket already holds the
        // port.
        const int reuse = 0;
        setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    }
    const int size = kRecvBuffer;
    // Linux silently cuts a size above the system's limit, so success does not mean the full size
    // was granted.
    if (setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
        Fail(kRecvBufferFail);
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(FPort));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Fail(kBindFail);
        return;
    }
    // A failed join is logged but does not end the opening: the socket stays bound and the threads
    // start.
    if (mtc && setsockopt(FSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &imr, sizeof imr) != 0 && Qface())
        Qface()->Log(QStringLiteral("MTC Join Fail ") + FGroupIP + QStringLiteral(" on ")
                     + (FIfIP.isEmpty() ? QStringLiteral("0") : FIfIP) + QStringLiteral(": ")
                     + QString::fromLocal8Bit(strerror(errno)));
    // The buffer and the wake-up descriptor must be ready before the select thread starts, because
    // it and the reader use them without a lock.
    achInBuf.resize(kInBuf);
    FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    FHaveSelected.store(false);
    FSelectThread = std::make_unique<TSelectThread>(*this);
    FOpened = true;
}

void TRUDPSocket::Close()
{
    if (!FOpened) return;
    DoClose.store(true);
    const uint64_t one = 1;
    // Nothing reads the event back, so it stays readable and wakes both threads, whichever reaches
    // its poll first.
    if (FWakeFd >= 0 && write(FWakeFd, &one, sizeof one) < 0) FLastError = errno;
    // The select thread is joined first because it may still be creating the reader; after the
    // join FReadThread is final. The descriptors are closed only when both threads are gone, so
    // neither can poll a number the system has given to something else.
    FSelectThread.reset();
    FReadThread.reset();
    ::close(FSocket);
    if (FWakeFd >= 0) ::close(FWakeFd);
    FWakeFd = -1;
    FSocket = -1;
    FHaveSelected.store(false);
    FOpened = false;
}

// ---- RUDPX ----------------------------------------------------------------------------

RUDPX::RUDPX() : rudp_(std::make_unique<TRUDPSocket>(*this)) {}

RUDPX::~RUDPX() { Close(); }

// The settings are copied here, so a change to them afterwards takes effect only after a Close and
// another Open.
void RUDPX::Open()
{
    rudp_->FPort = Port;
    rudp_->FGroupIP = GroupIP;
    rudp_->FUdPmtc = UDPMTC;
    rudp_->FIfIP = IfIP;
    rudp_->FRealTime = RealTime;
    rudp_->Open();
}

void RUDPX::Close() { rudp_->Close(); }

// Asks the system rather than returning Port, so a Port of 0 yields the number that was really
// assigned.
int RUDPX::BoundPort() const
{
    if (rudp_->FSocket < 0) return 0;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(rudp_->FSocket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}
