// Fuzz target: the packet splitter over a stream cut into reads, then the
// packet reader on every packet it yields.
//
// Input: one mode byte (bit 0: HTTP mode), then reads, each a length byte
// and that many bytes (the last one may run short).
#include <cstdint>
#include <cstring>
#include <vector>

#include "bus/PacketSplitter.h"
#include "bus/NetIO/SMsgIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SMsgIO codec;
    if (size < 1) return 0;
    PacketSplitter splitter;
    std::vector<uint8_t> packet(vynproto::kPacketBufSize);
    splitter.Reset(data[0] & 1);
    splitter.SetBuffer(packet.data());
    size_t at = 1;
    while (at < size) {
        const size_t len = std::min<size_t>(data[at], size - at - 1);
        const uint8_t* read = data + at + 1;
        at += 1 + len;
        size_t done = 0;
        while (done < len) {
            size_t used = 0;
            const auto r = splitter.Feed(read + done, len - done, used);
            if (used > len - done) __builtin_trap();
            done += used;
            if (r == PacketSplitter::Result::kFramingError) break; // the rest of the read goes with the connection
            if (r != PacketSplitter::Result::kPacket) continue;
            const uint32_t n = splitter.PacketSize();
            const uint32_t expected =
                vynproto::kHeaderSize + 1 + packet[vynproto::kOffSubjectLen] + GetLE16(packet.data());
            if (n > vynproto::kPacketBufSize || n != expected) __builtin_trap();
            VYNRecvPacket msg;
            codec.ReadVYNPacket(packet.data(), n, msg);
        }
    }
    return 0;
}
