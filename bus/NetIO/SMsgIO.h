#pragma once
// The bus packet codec: builds data and control packets and reads received
// ones. Packet: 13-byte header, subject, 0, payload; all fields little-endian.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "bus/VYNInternal.h"

// The unit the engine's queues and pools carry.
struct VYNPktBuf {
    uint8_t* data;
    uint32_t capacity;
    uint32_t length;
    uint32_t reserved;
};

// A received packet as the reader leaves it. `payload` points into the
// codec (or into the packet) and holds until the codec's next read.
struct VYNRecvPacket {
    uint16_t channel = 0;
    uint8_t priority = 0;
    uint8_t kind = 0;
    char subject[vynproto::kMaxSubjectLen + 1] = {};
    const uint8_t* payload = nullptr;
    int length = 0;
};

// One codec serves one thread at a time: its work buffers live in it.
class SMsgIO {
public:
    SMsgIO(); // keyed with the bus key
    explicit SMsgIO(const uint8_t key[vynproto::kBusKeySize]);

    // Builds a data packet into an empty `out`: enciphers, then deflates.
    // 1, or -154 empty payload, -151 subject above 255, -156 kind above 4,
    // -155 payload or packet too large for the wire or for `out`, -150 no
    // `out`, a zlib code (-165..-167) or -168 cipher failure.
    int PacketVYNPSData(VYNPktBuf* out, const uint8_t* payload, int length, const char* subject, uint16_t channel,
                        int kind, bool enciphered, bool compressed, uint8_t priority);

    // Reads a complete packet: subject, size and checksum checks, then
    // inflate, then decipher. The payload length (0 when the packet was
    // dropped, each drop logged), or a zlib code when the inflate fails.
    int ReadVYNPacket(const uint8_t* packet, uint32_t size, VYNRecvPacket& out);
    // As ReadVYNPacket, an uncompressed packet deciphered where it lies: the
    // payload then starts where the cipher text did, with no copy.
    int ReadVYNPacketInPlace(uint8_t* packet, uint32_t size, VYNRecvPacket& out);

    // The end-around byte sum of a carried payload.
    static uint8_t ComputeCheckSum(uint32_t initial, const uint8_t* bytes, uint32_t count);
    // zlib one-call functions; the output length or -165, -166, -167.
    static int Compress(uint8_t* dest, uint32_t capacity, const uint8_t* src, uint32_t length);
    static int UnCompress(uint8_t* dest, uint32_t capacity, const uint8_t* src, uint32_t length);

    // Channel 1 request: the local port and dotted address. Size or -155.
    static int BuildVYNNegotiateReq(const char* text, uint32_t value, uint8_t* out, uint32_t capacity);
    // Channel 1 answer: 1, or -262 when malformed. `second` is the address
    // the server sees (network order); 0 when the answer is too short.
    static int PraiseVYNNegotiateRes(const uint8_t* packet, uint32_t size, uint32_t* first, uint32_t* second);
    // Channel 2 list, operation 1 subscribe or 0 unsubscribe. Size or -155.
    static int BuildSubjectListPacket(const std::vector<VYNSubjectEntry>& list, uint32_t operation, uint8_t* out,
                                      uint32_t capacity);
    // Channel 10 beat carrying the sender's millisecond stamp. 18 or -155.
    static int BuildHeartbeat(uint32_t stamp, uint8_t* out, uint32_t capacity);
    // The HTTP POST head sent before each packet on ports 80 and 443.
    // Its length (without terminator), or -155.
    static int WriteHttpPostHeader(uint32_t packetSize, char* out, uint32_t capacity);

    // Packets dropped for a cipher length that is not whole blocks, and
    // packets whose padding did not check out (those are still delivered).
    uint32_t RefusedCipherLengths() const { return refusedCipherLengths_; }
    uint32_t PaddingMismatches() const { return paddingMismatches_; }

private:
    int ReadPacket(const uint8_t* packet, uint32_t size, VYNRecvPacket& out, uint8_t* inPlace);
    // The packet's head for a payload written at body already.
    static void WriteHead(VYNPktBuf* out, const uint8_t* body, uint32_t len, const char* subject, size_t subjectLen,
                          uint16_t channel, int kind, bool enciphered, bool compressed, uint8_t priority);

    using WorkBuf = std::array<uint8_t, vynproto::kPacketBufSize>;
    Des3Cipher cipher_;
    WorkBuf payloadBuf_{};
    WorkBuf cipherBuf_{};
    WorkBuf zipBuf_{};
    std::atomic<uint32_t> refusedCipherLengths_{0};
    std::atomic<uint32_t> paddingMismatches_{0};
};
