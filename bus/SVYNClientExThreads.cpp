// The bus engine's moving parts: the read handler, the packet splitter, the
// sender with its HTTP envelope, and the heartbeat.
#include <arpa/inet.h>
#include <chrono>
#include <cstring>

#include "bus/SVYNClientEx.h"

using namespace vynproto;

namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(1);
constexpr auto kBeatPoll = std::chrono::milliseconds(100);

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

void SVYNClientEx::OnSocketReadable(int sock)
{
    if (sock != CurrentSocket()) return;
    const uint32_t gen = connGen_;
    PoolPacket* chunk = pools_.TakeLarge();
    if (!chunk) {
        // No buffer: the data waits in the socket for the next look.
        SleepMs(1);
        return;
    }
    const int n = RecvTcp(sock, chunk->data, int(chunk->capacity));
    if (n == kErrWouldBlock) {
        VYNLOG("read data WSAEWOULDBLOCK", 0);
        pools_.Give(chunk);
        return;
    }
    if (n <= 0) {
        pools_.Give(chunk);
        if (connected_ && connGen_ == gen) {
            if (n < 0) {
                VYNLOG("read data error, socket_error=", LastSocketError());
            } else {
                SleepMs(1);
                VYNLOG("vyn client socket has been closed, socket_error=", LastSocketError());
            }
            CloseConnection(gen, true, true);
        } else if (n == 0 && !connected_) {
            // The peer hung up before the connect took the socket over: do not
            // spin on the end of the stream until it does.
            SleepMs(1);
        }
        return;
    }
    chunk->length = uint32_t(n);
    chunk->reserved = gen;
    bool inHere = false;
    const auto now = std::chrono::steady_clock::now();
    // A lone packet after a pause is split here; a stream's reads go on to
    // the splitter, so reading and deciphering overlap.
    const bool lone = now - lastReadEnd_ >= kBurstGap && uint32_t(n) <= kPacketBufSize;
    lastReadEnd_ = now;
    {
        // Back-pressure: a reader ahead of the splitter waits for it, and the
        // socket's own window then slows the server; nothing read is lost.
        std::unique_lock guard(chunkLock_);
        chunkSpace_.wait(guard,
                         [&] { return chunkQueue_.Count() < kMaxWaitingChunks || connGen_ != gen || !running_; });
        if (connGen_ == gen && running_) {
            if (lone && chunkQueue_.Empty() && !splitting_) {
                // Nothing before it: split here, sparing the splitter's
                // wake-up on the way in.
                splitting_ = inHere = true;
            } else {
                chunkQueue_.PushBack(chunk);
                chunk = nullptr;
            }
        }
    }
    if (inHere) {
        FeedChunk(chunk);
        pools_.Give(chunk);
        lastReadEnd_ = std::chrono::steady_clock::now();
        std::lock_guard guard(chunkLock_);
        splitting_ = false;
        return;
    }
    if (chunk) pools_.Give(chunk);
    else chunkReady_.notify_one();
}

void SVYNClientEx::SplitterLoop()
{
    while (running_) {
        PoolPacket* chunk;
        {
            std::unique_lock guard(chunkLock_);
            if (chunkQueue_.Empty() || splitting_) {
                chunkReady_.wait_for(guard, kIdleWait);
                continue;
            }
            chunk = chunkQueue_.PopFront();
            splitting_ = true;
        }
        chunkSpace_.notify_one();
        FeedChunk(chunk);
        pools_.Give(chunk);
        std::lock_guard guard(chunkLock_);
        splitting_ = false;
    }
}

void SVYNClientEx::FeedChunk(PoolPacket* chunk)
{
    const uint32_t gen = chunk->reserved;
    if (gen != connGen_) return; // read on a connection that is gone
    if (gen != splitGen_) {
        splitGen_ = gen;
        splitter_.Reset(httpMode_);
    }
    // The packets of one read enter the receive queue together: one lock
    // for the lot instead of one for each small packet.
    PacketQueue ready;
    size_t at = 0;
    while (at < chunk->length) {
        if (!current_) {
            current_ = pools_.TakeSmall();
            if (!current_) break; // no buffer: this read is lost, the framing breaks below
            splitter_.SetBuffer(current_->data);
        }
        size_t used = 0;
        const auto r = splitter_.Feed(chunk->data + at, chunk->length - at, used);
        at += used;
        if (r == PacketSplitter::Result::kPacket) {
            PoolPacket* done = current_;
            done->length = splitter_.PacketSize();
            current_ = pools_.TakeSmall();
            if (current_) {
                splitter_.SetBuffer(current_->data);
                HandlePacket(done, gen, ready);
            } else {
                current_ = done; // keeps its buffer; the packet is lost
            }
        } else if (r == PacketSplitter::Result::kFramingError) {
            DeliverPackets(ready, gen);
            ++reassemblyErrors_;
            VYNLOG("_PktDetachThreadProc failed", int(splitter_.FailedState()));
            // Parsing on from the next read would start in the middle of a
            // packet: the connection is out of step, so it ends here.
            CloseConnection(gen, true, true);
            return;
        }
    }
    DeliverPackets(ready, gen);
}

void SVYNClientEx::HandlePacket(PoolPacket* p, uint32_t gen, PacketQueue& ready)
{
    const uint16_t channel = GetLE16(p->data + kOffChannel);
    if (channel == kChanHeartbeat && p->length >= kHeartbeatSize) {
        const uint32_t arrival = BusTickMs();
        const uint32_t echoed = GetLE32(p->data + kHeaderSize + 1);
        roundTripMs_ = arrival == echoed ? 1 : int(arrival - echoed);
    }
    if (negotiated_) {
        ready.PushBack(p);
        return;
    }
    {
        std::lock_guard beat(beatLock_);
        missedBeats_ = 0;
    }
    {
        std::unique_lock guard(recvLock_);
        if (recvBytes_ + int(p->length) > recvLimit_) {
            ++recvQueueFull_;
            guard.unlock();
            pools_.Give(p);
            return;
        }
    }
    uint32_t first = 0, second = 0;
    const int r = SMsgIO::PraiseVYNNegotiateRes(p->data, p->length, &first, &second);
    pools_.Give(p);
    if (r != kOk) {
        VYNLOG("PraiseVYNNegotiateRes failed", r);
        return;
    }
    std::lock_guard guard(connLock_);
    if (gen != connGen_) return;
    {
        std::lock_guard info(infoLock_);
        seenAddress_ = second;
        in_addr a{second};
        inet_ntop(AF_INET, &a, seenText_, sizeof seenText_);
    }
    negotiated_ = true;
    VYNLOG("Recv VYNNegotiate Response", 0);
}

void SVYNClientEx::DeliverPackets(PacketQueue& ready, uint32_t gen)
{
    if (ready.Empty()) return;
    {
        // Every complete packet shows the connection alive.
        std::lock_guard beat(beatLock_);
        missedBeats_ = 0;
    }
    PacketQueue taken, dropped;
    {
        // Room is taken first, so only packets that will be queued are read.
        std::lock_guard guard(recvLock_);
        while (PoolPacket* p = ready.PopFront()) {
            if (recvBytes_ + int(p->length) > recvLimit_) {
                ++recvQueueFull_;
                dropped.PushBack(p);
                continue;
            }
            recvBytes_ += int(p->length);
            taken.PushBack(p);
        }
    }
    pools_.GiveAll(dropped);
    if (taken.Empty()) return;
    // Reading the packets here, beside the caller's thread, is what lets a
    // caller that sends and reads keep pace with the cipher.
    for (PoolPacket* p = taken.Front(); p; p = p->next) ReadAhead(p);
    int queued = 0;
    {
        std::lock_guard guard(recvLock_);
        // A close in between emptied the queue and its byte count: packets
        // of the connection that is gone must not outlive it.
        if (connGen_ == gen) {
            while (PoolPacket* p = taken.PopFront()) {
                recvQueue_.PushBack(p);
                ++received_;
                ++queued;
            }
        }
    }
    pools_.GiveAll(taken);
    if (queued == 0) return;
    MsgEventCallback fn;
    void* user;
    {
        std::lock_guard guard(callbackLock_);
        fn = callback_;
        user = callbackUser_;
    }
    if (fn)
        for (int i = 0; i < queued; ++i) fn(kEventMessage, user);
}

void SVYNClientEx::ReadAhead(PoolPacket* p)
{
    // Control packets are discarded by the reader unread; compressed ones
    // may grow past the packet's buffer and are read by the caller.
    if (IsControlChannel(GetLE16(p->data + kOffChannel)) || p->data[kOffCompressed]) return;
    VYNRecvPacket msg;
    const int n = aheadCodec_.ReadVYNPacketInPlace(p->data, p->length, msg);
    uint8_t* at = p->data + kSubjectOffset + p->data[kOffSubjectLen] + 1;
    if (n > 0 && msg.payload != at) memmove(at, msg.payload, size_t(n));
    p->reserved = kReadAheadMark | uint32_t(n > 0 ? n : 0);
}

PoolPacket* SVYNClientEx::WrapHttpPost(PoolPacket* p, bool countInSendBytes)
{
    if (!httpMode_) return p;
    PoolPacket* wrapped = pools_.TakeSmall();
    if (!wrapped) {
        pools_.Give(p);
        return nullptr;
    }
    const int head = SMsgIO::WriteHttpPostHeader(p->length, reinterpret_cast<char*>(wrapped->data), wrapped->capacity);
    if (head < 0 || uint32_t(head) + p->length > wrapped->capacity) {
        pools_.Give(wrapped);
        pools_.Give(p);
        return nullptr;
    }
    if (countInSendBytes) {
        std::lock_guard guard(sendLock_);
        sendBytes_ += head;
    }
    memcpy(wrapped->data + head, p->data, p->length);
    wrapped->length = uint32_t(head) + p->length;
    pools_.Give(p);
    return wrapped;
}

void SVYNClientEx::SenderLoop()
{
    PoolPacket* batch[kSendBatchPackets];
    iovec parts[kSendBatchPackets];
    while (running_) {
        size_t count = 0;
        {
            std::unique_lock guard(sendLock_);
            // A caller writing on its own thread tells when it is done.
            if (sendQueue_.Empty() || sendTaken_ != 0) {
                sendReady_.wait_for(guard, kIdleWait);
                continue;
            }
            // Everything waiting goes out in one write; the drain of a
            // disconnect waits for these too until they are written.
            while (count < kSendBatchPackets && !sendQueue_.Empty()) batch[count++] = sendQueue_.PopFront();
            sendTaken_ = int(count);
        }
        if (!connected_) {
            GiveBatch(batch, count);
            FinishSendBatch();
            SleepMs(1);
            continue;
        }
        const uint32_t gen = connGen_;
        const int sock = sock_;
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i)
            if (PoolPacket* p = WrapHttpPost(batch[i], true)) batch[kept++] = p;
        count = kept;
        sending_ = true;
        size_t first = 0;  // the first packet not wholly written
        uint32_t done = 0; // bytes of it written
        while (first < count) {
            if (!connected_ || !negotiated_ || !running_ || connGen_ != gen) break; // dropped with its connection
            int n = 0;
            for (size_t i = first; i < count; ++i) {
                const uint32_t skip = i == first ? done : 0;
                parts[n++] = iovec{batch[i]->data + skip, batch[i]->length - skip};
            }
            const int sent = SendTcpGather(sock, parts, n);
            if (sent == kErrWouldBlock) {
                SleepMs(1);
                continue;
            }
            if (sent < 0) {
                VYNLOG("_PopSendQueueThreadProc socket_error", LastSocketError());
                // That packet is lost; the ones behind it are tried on.
                ++first;
                done = 0;
                continue;
            }
            {
                std::lock_guard guard(sendLock_);
                // The queue may have been cleared under a packet in flight.
                sendBytes_ = std::max(0, sendBytes_ - sent);
            }
            uint32_t left = uint32_t(sent);
            while (first < count && left >= batch[first]->length - done) {
                left -= batch[first]->length - done;
                done = 0;
                ++first;
            }
            done += left;
            if (first < count && sent == 0) SleepMs(1);
        }
        sending_ = false;
        GiveBatch(batch, count);
        FinishSendBatch();
    }
}

void SVYNClientEx::GiveBatch(PoolPacket* const* batch, size_t count)
{
    PacketQueue done;
    for (size_t i = 0; i < count; ++i) done.PushBack(batch[i]);
    pools_.GiveAll(done);
}

void SVYNClientEx::FinishSendBatch()
{
    std::lock_guard guard(sendLock_);
    sendTaken_ = 0;
}

bool SVYNClientEx::SendDrained()
{
    std::lock_guard guard(sendLock_);
    return sendQueue_.Empty() && sendTaken_ == 0;
}

void SVYNClientEx::HeartbeatLoop()
{
    using clock = std::chrono::steady_clock;
    auto tick = clock::now();
    while (running_) {
        if (clock::now() - tick >= std::chrono::milliseconds(kHeartbeatTickMs)) {
            if (connected_ && negotiated_) HeartbeatTick();
            tick = clock::now();
            continue;
        }
        std::unique_lock guard(stopLock_);
        stopWake_.wait_for(guard, kBeatPoll, [this] { return !running_; });
    }
}

void SVYNClientEx::HeartbeatTick()
{
    uint32_t received;
    {
        std::lock_guard guard(recvLock_);
        received = received_;
    }
    const uint32_t gen = connGen_;
    bool timedOut = false;
    {
        std::lock_guard beat(beatLock_);
        if (received != receivedAtTick_) {
            receivedAtTick_ = received;
            missedBeats_ = 0;
            return;
        }
        timedOut = missedBeats_ > kMaxMissedBeats;
    }
    if (timedOut) {
        VYNLOG("Heartbeat over", 0);
        ++heartbeatTimeouts_;
        // As a disconnect, then told as the loss it is.
        for (int waited = 0; waited < kDisconnectDrainMs && connGen_ == gen && !SendDrained(); ++waited) SleepMs(1);
        if (CloseConnection(gen, false, false)) {
            while (sending_) SleepMs(1);
            Notify(kEventLost);
        }
        return;
    }
    PoolPacket* p = pools_.TakeSmall();
    if (!p) return;
    memcpy(p->data, beatTemplate_, kHeartbeatSize);
    const uint32_t stamp = BusTickMs();
    SetLE32(p->data + kHeaderSize + 1, stamp);
    p->length = kHeartbeatSize;
    {
        std::lock_guard guard(sendLock_);
        if (sendBytes_ + int(kHeartbeatSize) < sendLimit_) {
            {
                std::lock_guard beat(beatLock_);
                ++missedBeats_;
                lastBeatStamp_ = stamp;
            }
            ++queued_;
            sendQueue_.PushFront(p);
            sendBytes_ += int(kHeartbeatSize);
            p = nullptr;
        }
    }
    if (p) pools_.Give(p);
    else sendReady_.notify_one();
}
