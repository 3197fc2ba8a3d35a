// Control packets: negotiation, subscription lists, heartbeat, and the HTTP
// envelope used on ports 80 and 443. None of them is enciphered or checksummed.
#include <cstring>

#include "bus/NetIO/SMsgIO.h"

using namespace vynproto;

namespace {

// Header of a control packet with an empty subject; returns the payload start.
uint8_t* WriteControlHeader(uint8_t* p, uint16_t channel, uint16_t payloadLen)
{
    // Clears one byte beyond the header, which is the terminator of the empty subject. The flags,
    // checksum and subject length become 0 as well. Callers must check the capacity first, as
    // nothing is checked here.
    memset(p, 0, kHeaderSize + 1);
    SetLE16(p + kOffLength, payloadLen);
    SetLE16(p + kOffChannel, channel);
    p[kOffPriority] = kControlPriority;
    return p + kHeaderSize + 1;
}

} // namespace

int SMsgIO::BuildVYNNegotiateReq(const char* text, uint32_t value, uint8_t* out, uint32_t capacity)
{
    const size_t textLen = text ? strnlen(text, kMaxNegotiateText + 1) : 0;
    // The 5 is the four-byte value plus the text's terminator. A 12-character text gives a payload
    // of 17 and a packet of 13 + 1 + 17 = 31 bytes.
    const uint32_t payloadLen = uint32_t(textLen) + 5;
    const uint32_t total = kHeaderSize + 1 + payloadLen;
    if (!out || textLen > kMaxNegotiateText || capacity < total) return kErrNoRoom;
    uint8_t* p = WriteControlHeader(out, kChanNegotiate, uint16_t(payloadLen));
    SetLE32(p, value);
    if (textLen) memcpy(p + 4, text, textLen);
    p[4 + textLen] = 0;
    return int(total);
}

int SMsgIO::PraiseVYNNegotiateRes(const uint8_t* packet, uint32_t size, uint32_t* first, uint32_t* second)
{
    if (!packet || size < kHeaderSize + 1) return kErrNegotiateMalformed;
    const size_t subjectLen = strnlen(reinterpret_cast<const char*>(packet + kSubjectOffset), size - kSubjectOffset);
    if (packet[kOffSubjectLen] != subjectLen || GetLE16(packet + kOffLength) != size - kHeaderSize - 1
        || GetLE16(packet + kOffChannel) != kChanNegotiate)
        return kErrNegotiateMalformed;
    const uint8_t* body = packet + kHeaderSize + 1;
    // A short answer is not an error: missing words are reported as 0 and the result is still kOk.
    // An 18-byte packet fills `first` only; `second` needs 22. Either pointer may be null.
    if (first) *first = size >= kHeaderSize + 1 + 4 ? GetLE32(body) : 0;
    if (second) *second = size >= kHeaderSize + 1 + 8 ? GetLE32(body + 4) : 0;
    return kOk;
}

int SMsgIO::BuildSubjectListPacket(const std::vector<VYNSubjectEntry>& list, uint32_t operation, uint8_t* out,
                                   uint32_t capacity)
{
    uint32_t payloadLen = 8;
    // Eight bytes hold the operation and the count; each entry adds a four-byte channel, its
    // subject and a terminator. Subjects of 3 and 6 characters give 8 + 8 + 11 = 27.
    for (const VYNSubjectEntry& e : list) payloadLen += uint32_t(strnlen(e.subject, kMaxSubjectLen)) + 5;
    const uint32_t total = kHeaderSize + 1 + payloadLen;
    // The header's length field has 16 bits, so a larger list must be split by the caller.
    if (!out || total > capacity || payloadLen > 0xFFFF) return kErrNoRoom;
    uint8_t* p = WriteControlHeader(out, kChanSubjectList, uint16_t(payloadLen));
    SetLE32(p, operation);
    SetLE32(p + 4, uint32_t(list.size()));
    p += 8;
    for (const VYNSubjectEntry& e : list) {
        // Must measure exactly as the sizing loop above does, because the capacity was checked
        // against that sum.
        const size_t len = strnlen(e.subject, kMaxSubjectLen);
        SetLE32(p, e.channel);
        memcpy(p + 4, e.subject, len);
        p[4 + len] = 0;
        p += len + 5;
    }
    return int(total);
}

int SMsgIO::BuildHeartbeat(uint32_t stamp, uint8_t* out, uint32_t capacity)
{
    if (!out || capacity < kHeartbeatSize) return kErrNoRoom;
    uint8_t* p = WriteControlHeader(out, kChanHeartbeat, 4);
    SetLE32(p, stamp);
    return int(kHeartbeatSize);
}

int SMsgIO::WriteHttpPostHeader(uint32_t packetSize, char* out, uint32_t capacity)
{
    if (!out) return kErrNoRoom;
    const int n = snprintf(out, capacity, kHttpPostEnvelope, int(packetSize));
    // snprintf returns the length the full text needs. A value equal to `capacity` already means
    // the last character was cut to make room for the terminator.
    return n < 0 || uint32_t(n) >= capacity ? kErrNoRoom : n;
}
