#pragma once
// The bus engine of vynapips: one connection to one bus server, with the
// socket layer's reader thread and three threads of its own (splitter,
// sender, heartbeat). Callers only queue sends and take received messages;
// every call returns 1 (or a length) or a code of VYNProtocol.h.
//
// Threads and what they own: the reader cuts nothing, it queues raw reads
// (and waits while the splitter is behind, so no read is ever dropped); the
// splitter owns the packet being assembled, and checks and deciphers data
// packets before they enter the receive queue, so the caller's thread only
// copies them out; the sender owns the packets being written, everything
// queued at once in one write. Each connection carries a number, so a thread
// that finds the number changed knows its work belongs to a connection that
// is gone.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bus/PacketPool.h"
#include "bus/PacketSplitter.h"
#include "bus/NetIO/SMsgIO.h"
#include "bus/NetIO/STcpClient.h"

class SVYNClientEx : public STcpClient {
public:
    using MsgEventCallback = void (*)(int event, void* user);
    // Callback events: a message was queued, or the connection was lost.
    static constexpr int kEventMessage = 1;
    static constexpr int kEventLost = -1;

    static constexpr int kDefaultRecvLimit = 2097152;
    static constexpr int kDefaultSendLimit = 131072;
    static constexpr int kNegotiateLimitMs = 10000;
    static constexpr int kHeartbeatTickMs = 3000;
    // A beat more than this many times unanswered ends the connection.
    static constexpr int kMaxMissedBeats = 2;
    // Subscription lists are cut below this many entry bytes.
    static constexpr uint32_t kListBatchBytes = 1350;
    static constexpr int kListBatchPauseMs = 10;
    // Raw reads waiting for the splitter before the reader waits too.
    static constexpr size_t kMaxWaitingChunks = 64;
    static constexpr int kDisconnectDrainMs = 500;
    // A send or a read this soon after the last one is part of a burst: it
    // goes through the sender or the splitter thread, which batch; one
    // after a pause is handled on the thread that has it, sparing a wake-up.
    static constexpr std::chrono::microseconds kBurstGap{100};
    // Packets the sender takes for one write at most.
    static constexpr size_t kSendBatchPackets = 64;

    // Callers' codes for GetClientStatus (they name the caller in the log).
    enum StatusCaller { kStatusRead = 0, kStatusSend = 1, kStatusUnsubscribe = 3, kStatusSubscribe = 4 };

    struct Counters {
        uint32_t received = 0; // packets put into the receive queue
        uint32_t reassemblyErrors = 0;
        uint32_t recvQueueFull = 0; // packets dropped for a full receive queue
        uint32_t queued = 0;        // packets queued for sending, beats included
        uint32_t sendQueueFull = 0;
        uint32_t sendFailures = 0;
        uint32_t heartbeatTimeouts = 0;
        uint32_t shortBufferDrops = 0; // messages longer than the reader's buffer
    };

    SVYNClientEx();
    ~SVYNClientEx() override;

    // 1, -195 already running, the socket layer's open codes, -173 a thread
    // could not start.
    int StartClient(int recvLimit, int sendLimit);
    // 1, -196 not running. No engine thread runs once it returns.
    int StopClient();
    // Resolves `host` and keeps the proxy for the next connect. A proxy
    // whose name cannot be resolved is kept without an address, so the
    // connect fails instead of quietly going direct.
    void SetProxyHost(int type, const char* host, int port, const char* user, const char* password);
    // 1, -177 not running, -565 already connected, -566 name not resolved,
    // -193 connect, handshake or request failed or the connection dropped
    // while waiting, -176 no negotiation answer within 10 s, or a codec code.
    int ConnectServer(const char* host, int port, int noDelay);
    // 1, -177 not running, -567 not connected.
    int DisconnectServer();
    // 1 connected, -177 not running, -567 not connected.
    int GetClientStatus(int caller);

    // Queues one message: 1, -177, -567, -158 subject refused, a codec code,
    // -150 no packet buffer, -564 send queue full.
    int SendBusMsg(const uint8_t* payload, int length, const char* subject, uint16_t channel, int kind, bool enciphered,
                   bool compressed, uint8_t priority);
    // Takes one message: its length, 0 when nothing waits or the message
    // was dropped, -177, -567, -172 no buffer, -170 the message is longer
    // than `capacity` (it is gone), or a zlib code. `subject` has room for
    // 256 bytes.
    int ReadVYNMsg(uint8_t* buffer, int capacity, uint16_t* channel, char* subject);
    // Operation 1 subscribes, 0 unsubscribes: 1, -181 list refused, -177,
    // -567, -564, -155.
    int SubscribeList(const std::vector<VYNSubjectEntry>& list, uint32_t operation);
    // Pairs subscribed on `channel` (its low 16 bits).
    int CountSubscriptions(uint32_t channel);

    void ClearSendQueue();
    void ResetInQueueFull();
    // `address` has room for 50 bytes, `seenAddress` for 16.
    void GetServerInfo(char* address, int* port, char* seenAddress);
    void SetMsgEventCallBack(MsgEventCallback fn, void* user);

    void SendQueueFigures(int& limit, int& bytes);
    void RecvQueueFigures(int& limit, int& bytes, int& full);
    Counters GetCounters() const;
    int RoundTripMs() const { return roundTripMs_.load(); }
    bool IsConnected() const { return connected_.load(); }
    bool IsRunning() const { return running_.load(); }
    int Socket() const { return sock_.load(); }
    int LastError() const { return LastSocketError(); }
    // Raw reads waiting for the splitter (never more than kMaxWaitingChunks).
    size_t WaitingChunks();
    // The local address and port (host order) of the connection.
    void LocalAddress(char* address, int* port);

protected:
    void OnSocketReadable(int sock) override;

private:
    // Connection handling (SVYNClientEx.cpp).
    int ResolveServerHost(const char* host, int port, char* out);
    int WriteNegotiation(int sock, uint32_t gen);
    int QueueListPacket(const std::vector<VYNSubjectEntry>& batch, uint32_t operation);
    bool HasPairLocked(const VYNSubjectEntry& e) const;
    void AddPairLocked(const VYNSubjectEntry& e);
    bool RemovePairLocked(const VYNSubjectEntry& e);
    void FreeSubscriptions();
    void EmptyQueues();
    // Closes connection `gen` when it is still the current one; false when
    // it was gone already. `emptyQueues` also drops everything queued and
    // the subscriptions; `lost` tells the callback.
    bool CloseConnection(uint32_t gen, bool emptyQueues, bool lost);
    void Notify(int event);
    void WakeWaiters();

    // Threads (SVYNClientExThreads.cpp).
    void SplitterLoop();
    void SenderLoop();
    void HeartbeatLoop();
    void FeedChunk(PoolPacket* chunk);
    // Queued packets are appended to `ready`; DeliverPackets puts them into
    // the receive queue and tells the callback.
    void HandlePacket(PoolPacket* p, uint32_t gen, PacketQueue& ready);
    void DeliverPackets(PacketQueue& ready, uint32_t gen);
    // Checks and deciphers a queued data packet in place; its `reserved`
    // then holds kReadAheadMark and the payload length (0: dropped).
    void ReadAhead(PoolPacket* p);
    static bool IsControlChannel(uint16_t channel)
    {
        return channel == vynproto::kChanServer9 || channel == vynproto::kChanHeartbeat
               || channel == vynproto::kChanServer11;
    }
    static constexpr uint32_t kReadAheadMark = 0x80000000u;
    // Writes a packet on the caller's thread while it holds the right to
    // write (sendTaken_); what the socket does not take goes to the sender.
    void WriteNow(PoolPacket* p);
    PoolPacket* WrapHttpPost(PoolPacket* p, bool countInSendBytes);
    void GiveBatch(PoolPacket* const* batch, size_t count);
    void FinishSendBatch();
    // Nothing queued and nothing taken by the sender but not yet written.
    bool SendDrained();
    void HeartbeatTick();

    PacketPools pools_;

    // Flags and the connection's number; the number changes at every
    // connect and every close.
    std::atomic<bool> running_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> negotiated_{false};
    std::atomic<bool> sending_{false};
    std::atomic<bool> httpMode_{false};
    std::atomic<uint32_t> connGen_{0};
    std::atomic<int> sock_{-1};
    std::mutex connLock_; // connect set-up, negotiation answer, every close

    std::string serverAddress_;
    int serverPort_ = 0;
    char localAddress_[50] = {};
    int localPort_ = 0;
    uint32_t seenAddress_ = 0;
    char seenText_[16] = {};
    std::mutex infoLock_;

    // Raw reads on their way to the splitter.
    std::mutex chunkLock_;
    std::condition_variable chunkReady_;
    std::condition_variable chunkSpace_;
    PacketQueue chunkQueue_;
    bool splitting_ = false; // a thread feeds the splitter (the reader or the splitter's own)
    std::chrono::steady_clock::time_point lastReadEnd_; // the reader's own

    // Complete packets waiting for ReadVYNMsg.
    mutable std::mutex recvLock_;
    PacketQueue recvQueue_;
    int recvLimit_ = kDefaultRecvLimit;
    int recvBytes_ = 0;

    // Packets waiting for the sender; beats enter at the front.
    mutable std::mutex sendLock_;
    std::condition_variable sendReady_;
    PacketQueue sendQueue_;
    // Packets taken out of the queue but not yet written, by the sender or
    // by a caller writing on its own thread; only one of them writes at once.
    int sendTaken_ = 0;
    std::chrono::steady_clock::time_point lastSendEnd_;
    int sendLimit_ = kDefaultSendLimit;
    int sendBytes_ = 0;

    std::atomic<uint32_t> received_{0}, reassemblyErrors_{0}, recvQueueFull_{0}, queued_{0}, sendQueueFull_{0},
        sendFailures_{0}, heartbeatTimeouts_{0}, shortBufferDrops_{0};

    // Splitter state, owned by the splitter thread.
    PacketSplitter splitter_;
    PoolPacket* current_ = nullptr;
    uint32_t splitGen_ = 0;

    // Codecs: one for data packets built on callers' threads, one for
    // reading, each used under its own lock; the splitter reads ahead with
    // its own.
    std::mutex dataCodecLock_;
    SMsgIO dataCodec_;
    std::mutex readCodecLock_;
    SMsgIO readCodec_;
    SMsgIO aheadCodec_;

    // Subscriptions of this connection, in order, with a count per pair so
    // look-ups stay cheap however many there are.
    std::mutex subsLock_;
    std::vector<VYNSubjectEntry> subscriptions_;
    std::unordered_map<std::string, int> pairCount_;

    // Heartbeat.
    std::mutex beatLock_;
    int missedBeats_ = 0;
    uint32_t lastBeatStamp_ = 0;
    uint32_t receivedAtTick_ = 0;
    std::atomic<int> roundTripMs_{0};
    uint8_t beatTemplate_[vynproto::kHeartbeatSize] = {};
    std::mutex stopLock_;
    std::condition_variable stopWake_;

    std::mutex callbackLock_;
    MsgEventCallback callback_ = nullptr;
    void* callbackUser_ = nullptr;

    std::thread splitterThread_, senderThread_, heartbeatThread_;
};
