#pragma once
// The multicast receiver (RUDPX) of the quote board: a UDP socket bound to a
// port, joined to a group in "MTC" mode, a select thread that waits for the
// first datagram and then a reading thread that hands every datagram to
// OnRcvdDaTa, on that thread. Open and Close run on the main thread; set-up
// failures are shown through the prompts.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <thread>
#include <vector>

class RUDPX;

// Called for every datagram on the reading thread; the bytes live for the call.
using TRcvdDataEvent = std::function<void(const char* buf, int len)>;

// The group of both receivers until the settings name one.
inline const QString kDefaultMcastGroup = QStringLiteral("239.255.58.87");

class TRUDPSocket;

// Waits for the first datagram (3-second waits), then starts the reader.
class TSelectThread {
public:
    explicit TSelectThread(TRUDPSocket& s);
    ~TSelectThread();
    void Terminate();

private:
    void Execute();
    TRUDPSocket& FRUDPSocket;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

// Reads datagrams until closed; real-time priority only when the receiver's
// RealTime grants it.
class TReadThread {
public:
    explicit TReadThread(TRUDPSocket& s);
    ~TReadThread();

private:
    void Execute();
    TRUDPSocket& FRUDPSocket;
    std::thread thread_;
};

class TRUDPSocket {
public:
    // The socket's receive buffer and the largest datagram read whole.
    static constexpr int kRecvBuffer = 165536;
    static constexpr int kInBuf = 165537;

    explicit TRUDPSocket(RUDPX& Aw);
    ~TRUDPSocket();
    TRUDPSocket(const TRUDPSocket&) = delete;
    TRUDPSocket& operator=(const TRUDPSocket&) = delete;

    // Nothing when open already; a failure leaves it closed.
    void Open();
    void Close();

    RUDPX& FOwner;
    int FLastError = 0;
    bool FOpened = false;
    std::atomic<bool> DoClose{false};
    int FPort = 0;
    QString FGroupIP, FUdPmtc, FIfIP;
    std::atomic<bool> FHaveSelected{false};
    int FSocket = -1;
    // Written by the select thread, joined before it is read.
    std::unique_ptr<TReadThread> FReadThread;
    std::unique_ptr<TSelectThread> FSelectThread;
    std::vector<char> achInBuf;
    // Wakes both threads when the socket closes.
    int FWakeFd = -1;
    // Real-time scheduling of the reader, copied from the owner at Open.
    bool FRealTime = false;

    // How the reader receives and waits after a receive error (tests put
    // their own): recv's signature; the wait gets the milliseconds of its
    // back-off and is true when woken to stop.
    using TRecv = ssize_t (*)(int sock, void* buf, size_t len, int flags);
    static TRecv RecvFn;
    static std::function<void(int)> OnBackOff;
    // Milliseconds the select thread waits before it looks again (3 s; tests
    // lengthen it to show that a close wakes the thread).
    static int SelectWaitMs;

private:
    void Fail(const QString& message);
};

class RUDPX {
public:
    RUDPX();
    ~RUDPX();
    RUDPX(const RUDPX&) = delete;
    RUDPX& operator=(const RUDPX&) = delete;

    int Port = 10002;
    QString GroupIP = kDefaultMcastGroup;
    // "MTC" joins the group; anything else only binds the port.
    QString UDPMTC = QStringLiteral("MTC");
    // IPv4 address of the interface that joins; empty: any (interface 0).
    QString IfIP;
    // The reader runs at real-time priority only when this is set.
    bool RealTime = false;
    TRcvdDataEvent OnRcvdDaTa;

    TRUDPSocket& RUDP() { return *rudp_; }
    void Open();
    void Close();
    bool Opened() const { return rudp_->FOpened; }
    // The port bound, 0 when closed (a Port of 0 binds a free one).
    int BoundPort() const;

private:
    std::unique_ptr<TRUDPSocket> rudp_;
};
