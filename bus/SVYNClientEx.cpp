// The bus engine's calls: start and stop, connect with its negotiation,
// disconnect, send, read and the subscription lists.
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netdb.h>

#include "bus/SVYNClientEx.h"

using namespace vynproto;

namespace {

// Turns a getaddrinfo code into the socket layer's lookup codes. An answer of 0 with an empty
// result list also ends in the default case, so the caller still records an error. EAI_NODATA is
// guarded because it isn't defined on every platform.
int LookupError(int eai)
{
    switch (eai) {
    case EAI_NONAME: return kSockErrHostNotFound;
    case EAI_AGAIN: return kSockErrTryAgain;
#ifdef EAI_NODATA
    case EAI_NODATA: return kSockErrNoData;
#endif
    default: return kSockErrNoRecovery;
    }
}

// The channel goes in first as raw bytes of fixed size, so two different pairs can never give the
// same key. The whole channel counts here: 5 and 0x10005 are separate keys, though
// CountSubscriptions treats them as one channel.
std::string PairKey(const VYNSubjectEntry& e)
{
    std::string key(reinterpret_cast<const char*>(&e.channel), sizeof e.channel);
    key += e.subject;
    return key;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

SVYNClientEx::SVYNClientEx()
{
    current_ = pools_.TakeSmall();
    if (current_) splitter_.SetBuffer(current_->data);
}

SVYNClientEx::~SVYNClientEx()
{
    if (running_) StopClient();
    // The reader calls into this object: it stops before the members go.
    CloseTcp();
    pools_.Give(current_);
}

// Everything the threads need is set before the first one is created. Both queue locks are held at
// once, receive before send; other code that needs both must keep that order.
int SVYNClientEx::StartClient(int recvLimit, int sendLimit)
{
    if (running_) return kErrAlreadyRunning;
    const int r = OpenTcp();
    if (r != kOk) return r;
    {
        std::lock_guard recv(recvLock_);
        std::lock_guard send(sendLock_);
        recvLimit_ = recvLimit;
        sendLimit_ = sendLimit;
        running_ = true;
        SMsgIO::BuildHeartbeat(0, beatTemplate_, sizeof beatTemplate_);
    }
    try {
        splitterThread_ = std::thread([this] { SplitterLoop(); });
        senderThread_ = std::thread([this] { SenderLoop(); });
        heartbeatThread_ = std::thread([this] { HeartbeatLoop(); });
    } catch (const std::system_error&) {
        // A thread can fail to start after others are already running. If the third fails, the
        // first two are joined here and the third is skipped as not joinable. Leaving a thread
        // unjoined would end the process when its std::thread is next assigned or destroyed.
        running_ = false;
        WakeWaiters();
        for (std::thread* t : {&splitterThread_, &senderThread_, &heartbeatThread_})
            if (t->joinable()) t->join();
        CloseTcp();
        return kErrThreadStart;
    }
    return kOk;
}

// Joins the three engine threads, so it must not be called from one of them, for example from a
// callback that runs there.
int SVYNClientEx::StopClient()
{
    if (!running_) return kErrStopNotRunning;
    // Must come before running_ drops: DisconnectServer refuses a stopped engine and would leave
    // the connection open. It also gives queued sends their time to drain.
    DisconnectServer();
    running_ = false;
    WakeWaiters();
    for (std::thread* t : {&splitterThread_, &senderThread_, &heartbeatThread_})
        if (t->joinable()) t->join();
    // Emptied only after the joins, so no engine thread can put a packet back afterwards.
    EmptyQueues();
    FreeSubscriptions();
    CloseTcp();
    return kOk;
}

// Call this after changing running_ or connGen_, and without holding chunkLock_, sendLock_ or
// stopLock_: they are not recursive, so the call would deadlock.
void SVYNClientEx::WakeWaiters()
{
    // Taking each lock once orders the flag change before the waiters'
    // next look, so no wake-up is lost.
    {
        std::lock_guard g(chunkLock_);
    }
    chunkReady_.notify_all();
    chunkSpace_.notify_all();
    {
        std::lock_guard g(sendLock_);
    }
    sendReady_.notify_all();
    {
        std::lock_guard g(stopLock_);
    }
    stopWake_.notify_all();
}

int SVYNClientEx::ResolveServerHost(const char* host, int port, char* out)
{
    in_addr parsed{};
    if (host && inet_aton(host, &parsed)) {
        inet_ntop(AF_INET, &parsed, out, INET_ADDRSTRLEN);
        return kOk;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A null or empty host counts as an unknown name without asking the resolver.
    const int e = host && *host ? getaddrinfo(host, nullptr, &hints, &found) : EAI_NONAME;
    if (e != 0 || !found) {
        SetLastSocketError(LookupError(e));
        return kErrResolve;
    }
    // Only the first address found is used; the others are not tried if connecting to it fails. It
    // is copied out before the list is freed.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, out, INET_ADDRSTRLEN);
    freeaddrinfo(found);
    VYNLOGF("gethostbyname - IP = %s, Port = %d  ", out, port);
    return kOk;
}

void SVYNClientEx::SetProxyHost(int type, const char* host, int port, const char* user, const char* password)
{
    char address[INET_ADDRSTRLEN] = {};
    if (type != PROXY_NONE && ResolveServerHost(host, port, address) != kOk) address[0] = 0;
    SetProxyInfo(type, address, port, user, password);
}

// Runs in steps on the caller's thread: resolve, take a new connection number, connect, write the
// negotiation request, then wait for the answer. The slow steps hold no lock, so another thread
// can close the connection meanwhile; `gen` is how this call notices.
int SVYNClientEx::ConnectServer(const char* host, int port, int noDelay)
{
    if (!running_) return kErrNotRunning;
    if (connected_) return kErrAlreadyConnected;
    VYNLOGF("Connect - IP = %s, Port = %d  ", host ? host : "", port);
    char address[INET_ADDRSTRLEN] = {};
    if (ResolveServerHost(host, port, address) != kOk) return kErrResolve;

    uint32_t gen;
    {
        std::lock_guard guard(connLock_);
        {
            std::lock_guard info(infoLock_);
            serverAddress_ = address;
            serverPort_ = port;
        }
        negotiated_ = false;
        // Ports 80 and 443 select HTTP mode, in which SendBusMsg never writes directly but leaves
        // each packet to the sender.
        httpMode_ = port == 80 || port == 443;
        // From here on, work that carries an older number is stale. The waiters are woken next so
        // that they look at the new number, and leftovers of the previous connection are dropped
        // before the socket opens.
        gen = ++connGen_;
    }
    WakeWaiters();
    EmptyQueues();
    FreeSubscriptions();

    const int sock = NonBlockingConnectTcp(address, port);
    if (sock < 0) return kErrConnectServer;
    {
        std::lock_guard guard(connLock_);
        if (gen != connGen_) {
            // Closed by another thread already; nothing of it remains ours.
            return kErrConnectServer;
        }
        sock_ = sock;
        // Set before the negotiation is finished, so SendBusMsg already accepts messages. They
        // wait in the queue, because a direct write also needs negotiated_.
        connected_ = true;
    }
    if (noDelay == 1) SetNoDelay(sock);
    VYNLOGF("Set SendNodelay = %d  ", noDelay);
    {
        std::lock_guard info(infoLock_);
        GetSocketLocalAddr(sock, localAddress_, &localPort_);
    }

    const int w = WriteNegotiation(sock, gen);
    if (w != kOk) {
        CloseConnection(gen, true, false);
        return w;
    }
    VYNLOG("Send VYNNegotiate Request OK!", 0);

    const auto start = std::chrono::steady_clock::now();
    while (!negotiated_) {
        // Another thread closed the connection. CloseConnection then usually finds the number
        // changed and returns without clearing anything, so the queues and subscriptions are
        // emptied here explicitly.
        if (!connected_ || connGen_ != gen) {
            CloseConnection(gen, true, false);
            EmptyQueues();
            FreeSubscriptions();
            VYNLOG("NegotiateResponsed Failed - Disconnect", 0);
            return kErrConnectServer;
        }
        // The limit counts from the end of the request's write, not from the start of the call,
        // and the steady clock keeps it independent of changes to the system time.
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kNegotiateLimitMs)) {
            CloseConnection(gen, true, false);
            VYNLOG("NegotiateResponsed Failed - over 300 ", 0);
            return kErrNegotiateTimeout;
        }
        SleepMs(1);
    }
    VYNLOG("Connect OK ", 0);
    return kOk;
}

// Writes the request straight to the socket, past the send queue and without counting it in
// sendBytes_, so it goes out ahead of messages queued in the meantime.
int SVYNClientEx::WriteNegotiation(int sock, uint32_t gen)
{
    PoolPacket* p = pools_.TakeSmall();
    if (!p) return kErrNoPacket;
    char local[50];
    int localPort;
    {
        std::lock_guard info(infoLock_);
        memcpy(local, localAddress_, sizeof local);
        localPort = localPort_;
    }
    const int size = SMsgIO::BuildVYNNegotiateReq(local, uint32_t(localPort), p->data, p->capacity);
    if (size < 0) {
        VYNLOG("BuildVYNNegotiateReq error", size);
        pools_.Give(p);
        return size;
    }
    p->length = uint32_t(size);
    // The returned packet replaces p, and it alone is given back at the end. On null there is
    // nothing left here to give back.
    p = WrapHttpPost(p, false);
    if (!p) return kErrNoPacket;
    uint32_t done = 0;
    int result = kOk;
    while (done < p->length) {
        // Looked at on each turn, because a full socket only makes the loop sleep and retry.
        // Without it the loop could go on with a socket that another thread has closed.
        if (connGen_ != gen) {
            result = kErrConnectServer;
            break;
        }
        const int n = SendTcp(sock, p->data + done, int(p->length - done));
        if (n == kErrWouldBlock || n == 0) {
            SleepMs(1);
            continue;
        }
        if (n < 0) {
            VYNLOG("Write Negotiate failed", n);
            result = kErrConnectServer;
            break;
        }
        // A write may take only part: if 50 of 120 bytes went out, the next turn sends 70 from
        // offset 50.
        done += uint32_t(n);
    }
    pools_.Give(p);
    return result;
}

// Several threads may find the same connection dead, but only one closes it. If two come with
// number 7, the first raises it to 8 and the second gets false, so a loss is reported once.
bool SVYNClientEx::CloseConnection(uint32_t gen, bool emptyQueues, bool lost)
{
    {
        std::lock_guard guard(connLock_);
        // During a connect both connected_ and sock_ are still unset, so the socket layer's own
        // socket is checked too before deciding that there is nothing to close.
        if (gen != connGen_ || (!connected_ && sock_ < 0 && CurrentSocket() < 0)) return false;
        connected_ = false;
        negotiated_ = false;
        ++connGen_;
        const int sock = sock_.exchange(-1);
        // The socket layer's current socket is the one to close even when the
        // connect has not handed it over yet.
        CloseBusSocket(sock >= 0 ? sock : CurrentSocket());
    }
    WakeWaiters();
    if (emptyQueues) {
        EmptyQueues();
        FreeSubscriptions();
    }
    {
        std::lock_guard beat(beatLock_);
        missedBeats_ = 0;
    }
    // Comes last, with none of this function's locks held, so the callback can call the engine and
    // finds the old connection already closed.
    if (lost) Notify(kEventLost);
    return true;
}

// The callback runs outside callbackLock_, so it may itself call SetMsgEventCallBack. In return, a
// call already under way can still reach the old function after it was replaced, so its user data
// must live long enough.
void SVYNClientEx::Notify(int event)
{
    MsgEventCallback fn;
    void* user;
    {
        std::lock_guard guard(callbackLock_);
        fn = callback_;
        user = callbackUser_;
    }
    if (fn) fn(event, user);
}

int SVYNClientEx::DisconnectServer()
{
    // Gives queued packets up to 500 sleeps of 1 ms to go out; whatever remains after that is not
    // waited for.
    for (int waited = 0; waited < kDisconnectDrainMs && !SendDrained(); ++waited) SleepMs(1);
    if (!running_) return kErrNotRunning;
    // Neither the callback nor the queues are touched on a wanted disconnect. Leftover packets and
    // subscriptions stay until StopClient or the next ConnectServer clears them. The loop below
    // then waits until no write is under way.
    if (!connected_ || !CloseConnection(connGen_, false, false)) return kErrNotConnected;
    while (sending_) SleepMs(1);
    int full, received;
    {
        std::lock_guard guard(recvLock_);
        full = int(recvQueueFull_.load());
        received = int(received_.load());
    }
    VYNLOGF("DisConnect OK , InQueueFull = %d, Recv =%d", full, received);
    return kOk;
}

int SVYNClientEx::GetClientStatus(int caller)
{
    if (!running_) return kErrNotRunning;
    if (!connected_) {
        VYNLOGF("GetClientStatus - Disconnect %d", caller);
        return kErrNotConnected;
    }
    return kOk;
}

// Takes the queue locks one after another, so the three queues are not emptied at a single moment.
// Each byte count is reset under the same lock as its queue, to keep the two in step.
void SVYNClientEx::EmptyQueues()
{
    {
        std::lock_guard guard(chunkLock_);
        pools_.GiveAll(chunkQueue_);
    }
    // Frees a reader that waits because the chunk queue was full.
    chunkSpace_.notify_all();
    {
        std::lock_guard guard(recvLock_);
        pools_.GiveAll(recvQueue_);
        recvBytes_ = 0;
    }
    ClearSendQueue();
}

void SVYNClientEx::ClearSendQueue()
{
    std::lock_guard guard(sendLock_);
    pools_.GiveAll(sendQueue_);
    // Also forgets bytes of packets taken out but not yet written, which is why WriteNow keeps its
    // subtraction from going below zero.
    sendBytes_ = 0;
}

void SVYNClientEx::ResetInQueueFull()
{
    std::lock_guard guard(recvLock_);
    recvQueueFull_ = 0;
}

// Builds the packet, then either writes it on this thread or queues it for the sender. The packet
// belongs to this function until the queue or WriteNow takes it; each failure before that gives it
// back to the pool. A result of 1 means accepted, not delivered.
int SVYNClientEx::SendBusMsg(const uint8_t* payload, int length, const char* subject, uint16_t channel, int kind,
                             bool enciphered, bool compressed, uint8_t priority)
{
    const int status = GetClientStatus(kStatusSend);
    if (status != kOk) {
        ++sendFailures_;
        return status;
    }
    if (!IsValidSubject(subject)) {
        ++sendFailures_;
        return kErrSubjectRule;
    }
    PoolPacket* p = pools_.TakeSmall();
    if (!p) {
        ++sendFailures_;
        return kErrNoPacket;
    }
    int r;
    {
        std::lock_guard guard(dataCodecLock_);
        r = dataCodec_.PacketVYNPSData(p, payload, length, subject, channel, kind, enciphered, compressed, priority);
    }
    if (r < 0) {
        ++sendFailures_;
        pools_.Give(p);
        return r;
    }
    bool wake = false, direct = false;
    {
        std::lock_guard guard(sendLock_);
        const auto now = std::chrono::steady_clock::now();
        // With a gap of 100 microseconds, a message 40 after the last one goes to the sender,
        // while one 300 after it may be written directly.
        const bool paused = now - lastSendEnd_ >= kBurstGap;
        lastSendEnd_ = now;
        // The sum must stay below the limit: with a limit of 131072 and 131000 bytes waiting, a
        // packet of 71 bytes fits and one of 72 is refused.
        if (sendBytes_ + int(p->length) < sendLimit_) {
            ++queued_;
            sendBytes_ += int(p->length);
            // An empty queue and no write under way keep messages in order. HTTP mode is left out
            // because WriteNow sends the packet as it was built, without WrapHttpPost.
            if (paused && sendQueue_.Empty() && sendTaken_ == 0 && !httpMode_ && negotiated_) {
                // Nothing ahead of it and no write under way: this thread
                // writes it, sparing the sender's wake-up on the way out.
                sendTaken_ = 1;
                direct = true;
            } else {
                // The sender only waits on an empty queue: behind other
                // packets this one needs no wake-up of its own.
                wake = sendQueue_.Empty();
                sendQueue_.PushBack(p);
                // Null marks the packet as handed over; one still held below, with no direct
                // write, was refused for space.
                p = nullptr;
            }
        }
    }
    if (direct) {
        WriteNow(p);
        return kOk;
    }
    if (p) {
        ++sendQueueFull_;
        ++sendFailures_;
        pools_.Give(p);
        return kErrSendQueueFull;
    }
    if (wake) sendReady_.notify_one();
    return kOk;
}

// The caller must have set sendTaken_ under sendLock_. It is cleared here on each path, or no
// later message could be written directly.
void SVYNClientEx::WriteNow(PoolPacket* p)
{
    const uint32_t gen = connGen_;
    const int sock = sock_;
    const int length = int(p->length);
    int sent = 0;
    // Raised before connected_ is read. DisconnectServer lowers connected_ first and then reads
    // sending_, so either this write doesn't start or the disconnect waits for it.
    sending_ = true;
    if (connected_ && negotiated_ && running_) {
        sent = SendTcpNow(sock, p->data, length);
        if (sent < 0 && sent != kErrWouldBlock) {
            VYNLOG("_PopSendQueueThreadProc socket_error", LastSocketError());
            sent = length; // lost, as the sender loses a packet it cannot write
        }
        sent = std::max(sent, 0);
    }
    sending_ = false;
    bool wake = false;
    {
        std::lock_guard guard(sendLock_);
        // Clamped because the count may have been reset to 0 while the write ran.
        sendBytes_ = std::max(0, sendBytes_ - sent);
        if (sent < length && connGen_ == gen) {
            // The socket is full: what is left goes first, by the sender.
            memmove(p->data, p->data + sent, size_t(length - sent));
            // If the socket took 120 of 300 bytes, the other 180 move to the start of the packet
            // and stay counted in sendBytes_ until written. They must go to the front, or another
            // packet would land in the middle of this one.
            p->length = uint32_t(length - sent);
            sendQueue_.PushFront(p);
            p = nullptr;
        } else if (sent < length) {
            // The connection changed during the write, so the rest is dropped and its bytes leave
            // the count too.
            sendBytes_ = std::max(0, sendBytes_ - (length - sent));
        }
        sendTaken_ = 0;
        // Messages queued during the write may have woken the sender while this thread still held
        // the right to write, so it is woken again.
        wake = !sendQueue_.Empty();
        lastSendEnd_ = std::chrono::steady_clock::now();
    }
    if (p) pools_.Give(p);
    if (wake) sendReady_.notify_one();
}

// The message leaves the queue before it is checked, so a failure after that point loses it. The
// outputs are written only when the result is positive.
int SVYNClientEx::ReadVYNMsg(uint8_t* buffer, int capacity, uint16_t* channel, char* subject)
{
    const int status = GetClientStatus(kStatusRead);
    if (status != kOk) return status;
    if (!buffer) return kErrReadNoBuffer;
    PoolPacket* p;
    {
        std::lock_guard guard(recvLock_);
        p = recvQueue_.PopFront();
        if (!p) return 0;
        recvBytes_ -= int(p->length);
    }
    const uint16_t chan = GetLE16(p->data + kOffChannel);
    if (IsControlChannel(chan)) {
        pools_.Give(p);
        // A control packet gives 0 although messages may be waiting behind it, so 0 does not prove
        // the queue is empty.
        return 0;
    }
    int result;
    if (p->reserved & kReadAheadMark) {
        // Read already by the splitter: the payload sits in the packet.
        result = int(p->reserved & ~kReadAheadMark);
        if (result > capacity) {
            ++shortBufferDrops_;
            VYNLOG("ReadVYNMsg-Buffer too small", result);
            result = kErrReadBufferSmall;
        } else if (result > 0) {
            const uint32_t subjectLen = p->data[kOffSubjectLen];
            // The payload follows the subject and its zero byte: a subject of 3 characters puts it
            // 4 bytes after kSubjectOffset.
            memcpy(buffer, p->data + kSubjectOffset + subjectLen + 1, size_t(result));
            if (subject) memcpy(subject, p->data + kSubjectOffset, subjectLen + 1);
            if (channel) *channel = chan;
        }
        pools_.Give(p);
        return result;
    }
    {
        // Callers share readCodec_, so the lock covers copying the result out as well as decoding
        // it. A negative codec code matches neither branch below and is returned unchanged.
        std::lock_guard guard(readCodecLock_);
        VYNRecvPacket msg;
        result = readCodec_.ReadVYNPacket(p->data, p->length, msg);
        if (result > capacity) {
            // Dropped as before, but said and counted: a caller whose buffer is
            // too small otherwise loses messages without a trace.
            ++shortBufferDrops_;
            VYNLOG("ReadVYNMsg-Buffer too small", result);
            result = kErrReadBufferSmall;
        } else if (result > 0) {
            memcpy(buffer, msg.payload, size_t(result));
            if (subject) memcpy(subject, msg.subject, strlen(msg.subject) + 1);
            if (channel) *channel = chan;
        }
    }
    pools_.Give(p);
    return result;
}

// This and the next two functions expect subsLock_ to be held. The list and the counts must change
// together, since look-ups use only the counts.
bool SVYNClientEx::HasPairLocked(const VYNSubjectEntry& e) const { return pairCount_.count(PairKey(e)) != 0; }

void SVYNClientEx::AddPairLocked(const VYNSubjectEntry& e)
{
    subscriptions_.push_back(e);
    ++pairCount_[PairKey(e)];
}

// Removes one occurrence only: a pair held twice goes from 2 to 1 and still counts as subscribed.
// An unknown pair is answered from the map without searching the list.
bool SVYNClientEx::RemovePairLocked(const VYNSubjectEntry& e)
{
    const auto key = pairCount_.find(PairKey(e));
    if (key == pairCount_.end()) return false;
    for (auto it = subscriptions_.begin(); it != subscriptions_.end(); ++it) {
        if (it->channel == e.channel && strcmp(it->subject, e.subject) == 0) {
            subscriptions_.erase(it);
            break;
        }
    }
    if (--key->second == 0) pairCount_.erase(key);
    return true;
}

void SVYNClientEx::FreeSubscriptions()
{
    std::lock_guard guard(subsLock_);
    subscriptions_.clear();
    // clear() alone would keep the memory of a long list.
    subscriptions_.shrink_to_fit();
    pairCount_.clear();
}

int SVYNClientEx::CountSubscriptions(uint32_t channel)
{
    std::lock_guard guard(subsLock_);
    int n = 0;
    for (const VYNSubjectEntry& e : subscriptions_) n += (e.channel & 0xFFFF) == (channel & 0xFFFF);
    return n;
}

// Checks the whole list first and then sends it in batches, so a refused list changes nothing.
// Subscribing needs each pair to be new, unsubscribing needs each to be present.
int SVYNClientEx::SubscribeList(const std::vector<VYNSubjectEntry>& list, uint32_t operation)
{
    {
        std::lock_guard guard(subsLock_);
        bool ok = (operation == kSubscribe || operation == kUnsubscribe) && IsValidSubjectList(list);
        for (size_t i = 0; ok && i < list.size(); ++i) ok = HasPairLocked(list[i]) == (operation == kUnsubscribe);
        if (!ok) return kErrSubscribeList;
    }

    size_t next = 0;
    while (next < list.size()) {
        std::vector<VYNSubjectEntry> batch;
        uint32_t total = 0;
        while (next < list.size()) {
            const uint32_t add = uint32_t(strnlen(list[next].subject, kMaxSubjectLen)) + 5;
            // An entry costs its subject length plus 5. Subjects of 20 characters cost 25, so 53
            // of them make 1325, and the 54th would reach 1350 and starts a new batch. The first
            // entry is taken whatever its size, so the loop always advances.
            if (!batch.empty() && total + add >= kListBatchBytes) break;
            total += add;
            batch.push_back(list[next++]);
        }
        int r;
        if (operation == kSubscribe) {
            // Held while the packet is queued, which takes sendLock_ inside. Code holding
            // sendLock_ must therefore never ask for subsLock_.
            std::lock_guard guard(subsLock_);
            for (const VYNSubjectEntry& e : batch) AddPairLocked(e);
            r = QueueListPacket(batch, kSubscribe);
        } else {
            std::vector<VYNSubjectEntry> removed;
            {
                std::lock_guard guard(subsLock_);
                // The first check released the lock, so another caller may have removed a pair
                // since. Only pairs really removed here go to the server, and with none left no
                // packet is sent.
                for (const VYNSubjectEntry& e : batch)
                    if (RemovePairLocked(e)) removed.push_back(e);
            }
            r = removed.empty() ? kOk : QueueListPacket(removed, kUnsubscribe);
        }
        // Stops at the first failure; batches queued before it stay queued.
        if (r != kOk) return r;
        if (next < list.size()) SleepMs(kListBatchPauseMs);
    }
    return kOk;
}

int SVYNClientEx::QueueListPacket(const std::vector<VYNSubjectEntry>& batch, uint32_t operation)
{
    // Maps the operation to the caller codes: unsubscribe 0 becomes 3, subscribe 1 becomes 4.
    const int status = GetClientStatus(int(operation) + 3);
    if (status != kOk) return status;
    PoolPacket* p = pools_.TakeSmall();
    if (!p) return kErrNoPacket;
    const int size = SMsgIO::BuildSubjectListPacket(batch, operation, p->data, p->capacity);
    if (size < 0) {
        pools_.Give(p);
        return size;
    }
    p->length = uint32_t(size);
    {
        std::lock_guard guard(sendLock_);
        // The same strict limit as for messages, but a list always goes through the sender and is
        // not included in queued_.
        if (sendBytes_ + size < sendLimit_) {
            sendQueue_.PushBack(p);
            sendBytes_ += size;
            p = nullptr;
        }
    }
    if (p) {
        pools_.Give(p);
        return kErrSendQueueFull;
    }
    sendReady_.notify_one();
    return kOk;
}

void SVYNClientEx::GetServerInfo(char* address, int* port, char* seenAddress)
{
    std::lock_guard info(infoLock_);
    // Cut to 49 characters and a zero byte. Each output pointer may be null.
    if (address) snprintf(address, 50, "%s", serverAddress_.c_str());
    if (port) *port = serverPort_;
    if (seenAddress) memcpy(seenAddress, seenText_, sizeof seenText_);
}

void SVYNClientEx::LocalAddress(char* address, int* port)
{
    std::lock_guard info(infoLock_);
    if (address) memcpy(address, localAddress_, sizeof localAddress_);
    if (port) *port = localPort_;
}

void SVYNClientEx::SetMsgEventCallBack(MsgEventCallback fn, void* user)
{
    std::lock_guard guard(callbackLock_);
    // Function and user data change under one lock, so Notify never pairs a new function with old
    // data.
    callback_ = fn;
    callbackUser_ = user;
}

size_t SVYNClientEx::WaitingChunks()
{
    std::lock_guard guard(chunkLock_);
    return chunkQueue_.Count();
}

void SVYNClientEx::SendQueueFigures(int& limit, int& bytes)
{
    std::lock_guard guard(sendLock_);
    limit = sendLimit_;
    bytes = sendBytes_;
}

void SVYNClientEx::RecvQueueFigures(int& limit, int& bytes, int& full)
{
    std::lock_guard guard(recvLock_);
    limit = recvLimit_;
    bytes = recvBytes_;
    full = int(recvQueueFull_.load());
}

SVYNClientEx::Counters SVYNClientEx::GetCounters() const
{
    // Each counter is read on its own without a common lock, so the figures may come from slightly
    // different moments.
    Counters c;
    c.received = received_;
    c.reassemblyErrors = reassemblyErrors_;
    c.recvQueueFull = recvQueueFull_;
    c.queued = queued_;
    c.sendQueueFull = sendQueueFull_;
    c.sendFailures = sendFailures_;
    c.heartbeatTimeouts = heartbeatTimeouts_;
    c.shortBufferDrops = shortBufferDrops_;
    return c;
}
