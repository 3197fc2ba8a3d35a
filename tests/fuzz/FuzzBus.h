/*
 * Stands in for the network under the bus client. A target fills the in queue, the client takes
 * one message per Receive call, and whatever it passes to Send is copied into sent for the target
 * to inspect. Connect and Disconnect only flip a flag, and most other calls report success or
 * fixed figures, so the input alone decides what the client sees. BusCheck stops the process when
 * a target's expectation fails.
 */
#pragma once
// What the bus client's fuzz targets share: a connected transport whose
// receive hands over the messages an input queued, and that keeps what the
// client sends.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bus/VYNProtocol.h"
#include "bus/vyn/BusTransport.h"
#include "bus/vyn/vynObj.h"

namespace fuzz {

inline void BusCheck(bool ok)
{
    // Traps in every build, where an assert would vanish under NDEBUG.
    if (!ok) __builtin_trap();
}

struct BusMessage {
    uint16_t channel;
    std::string subject;
    std::vector<uint8_t> data;
};

// A connected transport whose receive hands over the queued messages.
class QueueTransport : public BusTransport {
public:
    explicit QueueTransport(bool dropClosed = false) : flavor_{"fuzz", false, false, false, 1000, 30, dropClosed} {}
    std::deque<BusMessage> in;
    std::vector<BusMessage> sent;
    bool connected = false;
    std::string directorySubject; // the client's own, from its subscription

    const BusFlavor& Flavor() const override { return flavor_; }
    bool Initialise(int, int) override { return true; }
    void Deinitialise() override {}
    bool HasTransport() const override { return true; }
    void SetProxy(int, const char*, int, const char*, const char*) override {}
    int Connect(const char*, int, bool) override
    {
        connected = true;
        return vynapi::kOk;
    }
    void Disconnect() override { connected = false; }
    int Send(uint16_t channel, const char* subject, const uint8_t* data, int len, int, int) override
    {
        // Copies the bytes, so the record outlives the caller's buffer.
        sent.push_back({channel, subject, {data, data + len}});
        return vynapi::kOk;
    }
    int Receive(uint16_t* channel, char* subject, uint8_t* buffer, int size) override
    {
        if (in.empty()) return 0;
        BusMessage m = std::move(in.front());
        in.pop_front();
        // The message has already left the queue, so one too large for the buffer is lost, and
        // channel, subject and buffer stay unwritten.
        if (int(m.data.size()) > size) return vynapi::kBuffer;
        *channel = m.channel;
        // The caller's subject buffer must hold 256 bytes; a longer subject is cut to 255
        // characters and a null.
        snprintf(subject, 256, "%s", m.subject.c_str());
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!m.data.empty()) memcpy(buffer, m.data.data(), m.data.size());
        return int(m.data.size());
    }
    int Subscribe(uint16_t channel, const char* subject, bool subscribe) override
    {
        // Only a subscription under the client's own prefix is remembered; unsubscribing doesn't
        // clear it.
        if (subscribe && channel == vynobj::kDirectoryChannel
            && strncmp(subject, vynobj::kOwnDirectoryPrefix, strlen(vynobj::kOwnDirectoryPrefix)) == 0)
            directorySubject = subject;
        return vynapi::kOk;
    }
    int SubscribeList(uint16_t, const std::vector<std::string>&, bool) override { return vynapi::kOk; }
    int ClientTail(uint8_t tail[4]) override
    {
        memset(tail, 1, 4);
        return vynapi::kOk;
    }
    void FillInfo(VYNINFO*) override {}
    int ResetCount() override { return 0; }
    int LastError() const override { return 0; }
    bool Connected() const override { return connected; }
    // Always reports 1048576 bytes free, so the client never meets a full send buffer.
    int SendBufFree() override { return 1 << 20; }
    int SendBufUsed() override { return 0; }
    int RecvBufFree() override { return 1 << 20; }
    int RecvBufUsed() override { return 0; }
    int RecvFullCount() override { return 0; }
    void FillIOInfo(VYN_IO_INFO*) override {}
    void ClearSendQueue() override {}
    void SetCallback(VYNMsgEventCallBack, void*) override {}
    int RecvLimit() const override { return 1 << 16; }
    int SendLimit() const override { return 1 << 16; }
    void SetLimits(int, int) override {}
    void Log(const char*, int, const char*, int) override {}

private:
    BusFlavor flavor_;
};

} // namespace fuzz
