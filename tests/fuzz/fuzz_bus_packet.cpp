// Fuzz target: the bus packet reader (header checks, inflate, decipher) and
// the negotiation answer reader.
//
// Input: one mode byte, then the packet. With bit 0 of the mode set the
// length field and the checksum word are made to agree with the bytes, so
// the fuzzer gets past them into the inflate and decipher steps.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bus/NetIO/SMsgIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SMsgIO codec;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> packet(data + 1, data + size);

    if ((mode & 1) && packet.size() > vynproto::kHeaderSize) {
        const uint32_t subjectLen = packet[vynproto::kOffSubjectLen];
        const size_t payloadAt = vynproto::kHeaderSize + 1 + subjectLen;
        if (payloadAt <= packet.size()) {
            const size_t len = packet.size() - payloadAt;
            SetLE16(packet.data() + vynproto::kOffLength, uint16_t(len));
            SetLE32(packet.data() + vynproto::kOffChecksum,
                    SMsgIO::ComputeCheckSum(0, packet.data() + payloadAt, uint32_t(len)));
        }
    }

    VYNRecvPacket msg;
    const int n = codec.ReadVYNPacket(packet.data(), uint32_t(packet.size()), msg);
    if (n > 0) {
        // Every delivered byte must be readable and the subject terminated.
        volatile uint32_t sum = 0;
        for (int i = 0; i < n; ++i) sum = sum + msg.payload[i];
        if (n > int(vynproto::kPacketBufSize) || strlen(msg.subject) > vynproto::kMaxSubjectLen) __builtin_trap();
    }

    uint32_t first = 0, second = 0;
    SMsgIO::PraiseVYNNegotiateRes(packet.data(), uint32_t(packet.size()), &first, &second);
    return 0;
}
