#pragma once
// Cuts the bytes a bus connection delivers into whole packets, skipping the
// HTTP response head before each packet when the bus runs over HTTP. Owned
// by one thread; the packet it fills is a buffer of 1650 bytes given by its
// owner, so a packet is never copied twice.
#include <cstddef>
#include <cstdint>

class PacketSplitter {
public:
    enum State : int { kHeader = 0, kSubject = 1, kPayload = 2, kHttpHeader = 3 };
    enum class Result { kNeedMore, kPacket, kFramingError };

    // Largest HTTP response head before a packet.
    static constexpr uint32_t kMaxHttpHeader = 2000;

    // Starts afresh: an HTTP response head is expected first in HTTP mode.
    void Reset(bool httpMode);
    // The buffer the next packet is written into (1650 bytes).
    void SetBuffer(uint8_t* packet) { packet_ = packet; }

    // Reads from `data` until a packet is complete, the bytes run out or the
    // framing breaks; `used` tells how many bytes were taken. After kPacket
    // the packet is PacketSize() bytes in the buffer and the owner gives a
    // fresh buffer; after kFramingError the splitter has started afresh.
    Result Feed(const uint8_t* data, size_t size, size_t& used);

    uint32_t PacketSize() const { return packetSize_; }
    State state() const { return state_; }
    // What broke the framing last: the state it was in.
    State FailedState() const { return failedState_; }

private:
    void StartPacket();

    uint8_t* packet_ = nullptr;
    bool http_ = false;
    State state_ = kHeader;
    State failedState_ = kHeader;
    uint32_t headerIndex_ = 0;
    uint32_t subjectLen_ = 0;
    uint32_t subjectIndex_ = 0;
    uint32_t payloadLen_ = 0;
    uint32_t payloadIndex_ = 0;
    uint32_t httpCount_ = 0;
    uint32_t packetSize_ = 0;
    char httpHead_[kMaxHttpHeader + 2] = {};
};
