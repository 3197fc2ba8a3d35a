/*
 * Exercises the bus packet codec from both ends: what it writes is compared with hand-made hex,
 * and what it reads comes from good, spoilt and independently encoded packets. A data packet is a
 * 13-byte header, the subject, a zero byte and the payload. The sender enciphers first, then
 * deflates, and takes the checksum over the bytes as carried; the reader undoes this in reverse.
 * Packets that fail the format checks read as length 0, a failed inflate gives an error code, and
 * counters on the codec record refused cipher lengths and odd padding.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/bus/BusTestSupport.h"
#include "bus/NetIO/SMsgIO.h"

using bustest::Bytes;
using bustest::Hex;
using namespace vynproto;

namespace {

// An output packet with its own memory. storage must stay declared before buf, because members are
// initialised in that order and buf takes the pointer from storage. A copy of a Packet would still
// point at the storage of the original.
struct Packet {
    std::vector<uint8_t> storage = std::vector<uint8_t>(kPacketBufSize);
    VYNPktBuf buf{storage.data(), kPacketBufSize, 0, 0};
    // Takes the first buf.length bytes, so the unused rest of the buffer does not enter a
    // comparison.
    std::vector<uint8_t> bytes() const { return {storage.begin(), storage.begin() + buf.length}; }
};

std::vector<uint8_t> Payload(const VYNRecvPacket& msg) { return {msg.payload, msg.payload + msg.length}; }

} // namespace

// The sum starts from the low byte of the initial value, adds the data bytes, then folds the high
// part onto the low byte until bits 8 to 15 are clear. The cases sit where a plain 16-bit sum or a
// full 32-bit fold would give another answer.
TEST(SMsgIO, CheckSum)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t initial;
        uint8_t sum;
    };
    // 257 bytes of 0xFF add up to 0xFFFF, and the 6 makes 0x10005; 258 of them give 0x100FE, and
    // the 7 makes 0x10105. Cutting the second sum to 16 bits first would fold to 6 instead of 7.
    std::vector<uint8_t> to10005(257, 0xFF), to10105(258, 0xFF);
    to10005.push_back(6);
    to10105.push_back(7);
    const Case cases[] = {
        {{}, 0, 0x00},           {Bytes("hello"), 0, 0x16}, // 0x214 folds to 0x02 + 0x14
        {{0xFF, 0x01}, 0, 0x01},                            // 0x100 folds to 0x01
        {to10005, 0, 0x05},                                 // bits above 15 alone end the fold
        {to10105, 0, 0x07},                                 // 0x101 + 0x05 = 0x106, then 0x01 + 0x06
        {{0x10}, 0x1F2, 0x03},                              // only the low byte 0xF2 counts: 0x102 folds to 3
    };
    for (const Case& c : cases)
        EXPECT_EQ(SMsgIO::ComputeCheckSum(c.initial, c.bytes.data(), uint32_t(c.bytes.size())), c.sum)
            << c.bytes.size() << " bytes";
}

// Fixes the layout: payload length 5 and channel 2049 (0x0801) in little-endian order, priority 8,
// kind 1, the enciphered and compressed flags, the checksum 0x16 at offset 8, three zero bytes,
// the subject length 3, the subject, its terminator and the payload: 13 + 3 + 1 + 5 = 22 bytes.
TEST(SMsgIO, PlainDataPacket)
{
    SMsgIO codec(bustest::NistKey().data());
    Packet out;
    const auto payload = Bytes("hello");
    ASSERT_EQ(codec.PacketVYNPSData(&out.buf, payload.data(), 5, "a.b", 2049, 1, false, false, 8), kOk);
    EXPECT_EQ(out.bytes(), Hex("0500 0108 08 01 00 00 16 000000 03 612E62 00 68656C6C6F"));
}

// A payload that already fills its blocks still gains a block of padding, so the reader can find
// padding in the last byte whatever the length: 8 bytes travel as 16, and the length field holds
// the padded size.
TEST(SMsgIO, EncipheredPacketCarriesAWholePaddingBlock)
{
    SMsgIO codec(bustest::NistKey().data());
    Packet out;
    const auto payload = Bytes("12345678");
    ASSERT_EQ(codec.PacketVYNPSData(&out.buf, payload.data(), 8, "s", 0x4000, 2, true, false, 8), kOk);
    const auto bytes = out.bytes();
    ASSERT_EQ(bytes.size(), 14u + 1 + 16);
    EXPECT_EQ(GetLE16(bytes.data()), 16);
    EXPECT_EQ(bytes[kOffEnciphered], 1);
    EXPECT_EQ(bytes[kOffCompressed], 0);

    Des3Cipher cipher;
    cipher.SetDes3Key(bustest::NistKey().data());
    // Both buffers have room for the 8 bytes and the padding block, while the length passed to the
    // cipher stays 8.
    std::vector<uint8_t> in = payload, expected(16);
    in.resize(16);
    cipher.Des3BufEncrypt(in.data(), expected.data(), 8);
    // The cipher text begins at 15: 13 header bytes, the one-character subject and its terminator.
    // The checksum below covers the cipher text and not the plain payload.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 15, bytes.end()), expected);
    EXPECT_EQ(bytes[kOffChecksum], SMsgIO::ComputeCheckSum(0, expected.data(), 16));
}

// The order of the two transforms is part of the wire format: a packet deflated before enciphering
// would still carry both flags, but the inflate step below would not yield cipher text of 1208
// bytes.
TEST(SMsgIO, EncipherThenDeflateRoundTrip)
{
    SMsgIO sender(bustest::NistKey().data()), receiver(bustest::NistKey().data());
    std::vector<uint8_t> payload(1200);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t("quote tick "[i % 11]);
    Packet out;
    ASSERT_EQ(
        sender.PacketVYNPSData(&out.buf, payload.data(), int(payload.size()), "feed.TXF", 2048 + 7, 1, true, true, 8),
        kOk);
    const auto bytes = out.bytes();
    EXPECT_EQ(bytes[kOffEnciphered], 1);
    EXPECT_EQ(bytes[kOffCompressed], 1);

    // Deflated after enciphering: inflating the carried bytes gives the cipher text.
    std::vector<uint8_t> inflated(kPacketBufSize);
    const uint32_t carried = GetLE16(bytes.data());
    // The payload starts after the header and terminator (14) and the 8 characters of "feed.TXF".
    // 1200 is a multiple of 8, so a padding block brings the cipher text to 1208.
    ASSERT_EQ(SMsgIO::UnCompress(inflated.data(), kPacketBufSize, bytes.data() + 14 + 8, carried), 1208);

    VYNRecvPacket msg;
    ASSERT_EQ(receiver.ReadVYNPacket(bytes.data(), uint32_t(bytes.size()), msg), 1200);
    EXPECT_EQ(Payload(msg), payload);
    EXPECT_STREQ(msg.subject, "feed.TXF");
    EXPECT_EQ(msg.channel, 2048 + 7);
    EXPECT_EQ(msg.priority, 8);
    EXPECT_EQ(msg.kind, 1);
    EXPECT_EQ(receiver.PaddingMismatches(), 0u);
}

// Arguments the packet builder must turn down, each with its neighbour that still passes where a
// limit is involved. Kinds run up to 4, and a zero or negative length counts as an empty payload.
TEST(SMsgIO, BuildRefusals)
{
    SMsgIO codec(bustest::NistKey().data());
    const std::vector<uint8_t> data(1400, 'z');
    // 255 is the longest subject because its length travels in a single header byte; 256 would
    // wrap to 0 there.
    const std::string s255(255, 's'), s256(256, 's');
    struct Case {
        const char* name;
        int length;
        const char* subject;
        int kind;
        int result;
    };
    const Case cases[] = {
        {"empty payload", 0, "a", 0, kErrEmptyPayload},
        {"negative length", -1, "a", 0, kErrEmptyPayload},
        {"subject of 255", 10, s255.c_str(), 0, kOk},
        {"subject of 256", 10, s256.c_str(), 0, kErrSubjectTooLong},
        {"kind 4", 10, "a", 4, kOk},
        {"kind 5", 10, "a", 5, kErrBadKind},
        {"more than the wire carries", 1382, "a", 0, kErrNoRoom},
    };
    for (const Case& c : cases) {
        Packet out;
        EXPECT_EQ(codec.PacketVYNPSData(&out.buf, data.data(), c.length, c.subject, 2048, c.kind, false, false, 1),
                  c.result)
            << c.name;
    }
    EXPECT_EQ(codec.PacketVYNPSData(nullptr, data.data(), 10, "a", 2048, 0, false, false, 1), kErrNoPacket);
    // The packet needs 13 + 1 + 1 + 10 = 25 bytes and the buffer has 20. The length must stay 0,
    // so a caller that sends buf.length bytes sends nothing after a refusal.
    std::vector<uint8_t> small(20);
    VYNPktBuf tight{small.data(), uint32_t(small.size()), 0, 0};
    EXPECT_EQ(codec.PacketVYNPSData(&tight, data.data(), 10, "a", 2048, 0, false, false, 1), kErrNoRoom);
    EXPECT_EQ(tight.length, 0u);
}

// The request travels on channel 1 with no subject. Its 14 payload bytes are the port as a 32-bit
// little-endian number (4), the address text (9) and a terminator (1); with the 14 bytes in front
// that is 28, so 27 is one short.
TEST(SMsgIO, NegotiationRequest)
{
    std::vector<uint8_t> out(64);
    ASSERT_EQ(SMsgIO::BuildVYNNegotiateReq("127.0.0.1", 0x1234, out.data(), 64), 28);
    out.resize(28);
    EXPECT_EQ(out, Hex("0E00 0100 01 000000 00000000 00 00 34120000 3132372E302E302E31 00"));
    std::vector<uint8_t> tight(27);
    EXPECT_EQ(SMsgIO::BuildVYNNegotiateReq("127.0.0.1", 1, tight.data(), 27), kErrNoRoom);
}

// The response is a 14-byte frame, then up to two 32-bit values. A missing value reads as 0 and is
// no error, but a wrong channel, a subject, or a length field that disagrees with the bytes
// present is malformed. The address keeps its network byte order in memory, so 7F000001 reads as
// 0x0100007F.
TEST(SMsgIO, NegotiationResponse)
{
    struct Case {
        const char* name;
        std::string hex;
        int result;
        uint32_t first, second;
    };
    const Case cases[] = {
        {"address answer", "0800 0100 01 000000 00000000 00 00 05000000 7F000001", kOk, 5, 0x0100007F},
        {"18 bytes: address 0", "0400 0100 01 000000 00000000 00 00 05000000", kOk, 5, 0},
        {"header only", "0000 0100 01 000000 00000000 00 00", kOk, 0, 0},
        {"wrong channel", "0400 0200 01 000000 00000000 00 00 05000000", kErrNegotiateMalformed, 0, 0},
        {"length disagrees", "0500 0100 01 000000 00000000 00 00 05000000", kErrNegotiateMalformed, 0, 0},
        {"has a subject", "0400 0100 01 000000 00000000 01 41 00 05000000", kErrNegotiateMalformed, 0, 0},
        {"too short", "0000 0100 01 000000 00000000", kErrNegotiateMalformed, 0, 0},
    };
    for (const Case& c : cases) {
        const auto bytes = Hex(c.hex);
        // The 99 shows that absent fields are really written as 0 and not left as they were. After
        // an error the two values are not checked.
        uint32_t first = 99, second = 99;
        const int r = SMsgIO::PraiseVYNNegotiateRes(bytes.data(), uint32_t(bytes.size()), &first, &second);
        EXPECT_EQ(r, c.result) << c.name;
        if (r == kOk) {
            EXPECT_EQ(first, c.first) << c.name;
            EXPECT_EQ(second, c.second) << c.name;
        }
    }
}

// The payload is the operation (1 subscribes, 0 unsubscribes), the number of entries, then for
// each entry a 32-bit channel, the subject and a terminator. One entry "x" takes 4 + 1 + 1 = 6
// bytes, so the packet is 14 + 8 + 6 = 28.
TEST(SMsgIO, SubjectListPacket)
{
    VYNSubjectEntry e{2048, "x"};
    std::vector<uint8_t> out(64);
    ASSERT_EQ(SMsgIO::BuildSubjectListPacket({e}, kSubscribe, out.data(), 64), 28);
    out.resize(28);
    EXPECT_EQ(out, Hex("0E00 0200 01 000000 00000000 00 00 01000000 01000000 00080000 78 00"));

    VYNSubjectEntry f{34816 + 3, "ab.c"};
    std::vector<uint8_t> two(64);
    // The second entry adds 4 + 4 + 1 = 9 bytes; its channel 34819 is 0x8803 and goes out as 03 88
    // 00 00.
    ASSERT_EQ(SMsgIO::BuildSubjectListPacket({e, f}, kUnsubscribe, two.data(), 64), 28 + 9);
    two.resize(37);
    EXPECT_EQ(two, Hex("1700 0200 01 000000 00000000 00 00 00000000 02000000"
                       " 00080000 78 00 03880000 61622E63 00"));
    // One byte less than the 37 needed. The room must be checked before the first write, or a
    // refused call would leave half a list in the caller's buffer.
    std::vector<uint8_t> tight(36, 0xEE);
    EXPECT_EQ(SMsgIO::BuildSubjectListPacket({e, f}, kSubscribe, tight.data(), 36), kErrNoRoom);
    EXPECT_EQ(tight, std::vector<uint8_t>(36, 0xEE)) << "nothing written";
}

// A heartbeat is an 18-byte packet on channel 10 that carries one 32-bit value in little-endian
// order. The HTTP header announces the length of the body that follows it, without the header
// itself.
TEST(SMsgIO, HeartbeatAndHttpEnvelope)
{
    std::vector<uint8_t> beat(18);
    ASSERT_EQ(SMsgIO::BuildHeartbeat(0x11223344, beat.data(), 18), 18);
    EXPECT_EQ(beat, Hex("0400 0A00 01 000000 00000000 00 00 44332211"));

    char head[128];
    const int n = SMsgIO::WriteHttpPostHeader(1477, head, sizeof head);
    EXPECT_EQ(std::string(head, size_t(n)), "POST / HTTP/1.1\r\nContent-Type: text/plain\r\nContent-length: 1477\r\n"
                                            "Connection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(n, 91);
    // The header is 91 characters long, and a buffer of exactly 91 is refused: the result must
    // stay below the buffer size.
    EXPECT_EQ(SMsgIO::WriteHttpPostHeader(1477, head, 91), kErrNoRoom);
}

// A damaged packet gives length 0 and a null payload rather than an error code, so a caller can
// skip it and go on. The good packet read at the end shows that the failures leave the codec
// usable.
TEST(SMsgIO, ReaderDropsBadPackets)
{
    SMsgIO codec(bustest::NistKey().data());
    Packet good;
    const auto payload = Bytes("payload!");
    ASSERT_EQ(codec.PacketVYNPSData(&good.buf, payload.data(), 8, "ab", 2048, 1, false, false, 8), kOk);
    const auto base = good.bytes(); // 14 + 2 + 8 bytes

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // Each entry spoils a fresh copy of the 24-byte packet. Offset 0 is the low byte of the
    // payload length, 8 the checksum, 9 a reserved byte and 12 the subject length. With 9 or 7 in
    // place of 8, the sizes no longer add up to the bytes given.
    const Case cases[] = {
        {"reserved byte set", [](auto& b) { b[9] = 1; }},
        {"checksum wrong", [](auto& b) { b[8] ^= 0xFF; }},
        {"length field too long", [](auto& b) { b[0] = 9; }},
        {"length field too short", [](auto& b) { b[0] = 7; }},
        {"subject length disagrees", [](auto& b) { b[12] = 1; }},
        {"no terminator",
         [](auto& b) {
             b.resize(15);
             b[12] = 0;
             b[13] = 'x';
             b[14] = 'y';
         }},
        {"header only", [](auto& b) { b.resize(13); }},
        {"empty", [](auto& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        auto bytes = base;
        c.spoil(bytes);
        VYNRecvPacket msg;
        EXPECT_EQ(codec.ReadVYNPacket(bytes.data(), uint32_t(bytes.size()), msg), 0) << c.name;
        EXPECT_EQ(msg.payload, nullptr) << c.name;
    }
    VYNRecvPacket msg;
    ASSERT_EQ(codec.ReadVYNPacket(base.data(), uint32_t(base.size()), msg), 8);
    EXPECT_EQ(Payload(msg), payload);
}

// An enciphered packet whose checksum is right but whose payload is not whole blocks.
static std::vector<uint8_t> EncipheredPacket(const std::vector<uint8_t>& carried)
{
    // Channel 2048, priority 8, kind 2, enciphered, subject "s". Length and checksum are patched
    // in afterwards, so a test that uses this meets no earlier failure than the one it is after.
    // The carried bytes may also be whole blocks, as in the padding test.
    std::vector<uint8_t> p = Hex("0000 0008 08 02 01 00 00 000000 01 73 00");
    SetLE16(p.data(), uint16_t(carried.size()));
    p[kOffChecksum] = SMsgIO::ComputeCheckSum(0, carried.data(), uint32_t(carried.size()));
    p.insert(p.end(), carried.begin(), carried.end());
    return p;
}

// None of these lengths is a multiple of 8, so there is no whole number of blocks to decipher. The
// checksum is right, which leaves the length as the reason for the refusal, and the counter must
// record all four.
TEST(SMsgIO, ReaderRefusesPartialCipherBlocks)
{
    SMsgIO codec(bustest::NistKey().data());
    for (size_t len : {1u, 7u, 12u, 17u}) {
        const auto p = EncipheredPacket(std::vector<uint8_t>(len, 0x33));
        VYNRecvPacket msg;
        EXPECT_EQ(codec.ReadVYNPacket(p.data(), uint32_t(p.size()), msg), 0) << len;
    }
    EXPECT_EQ(codec.RefusedCipherLengths(), 4u);
}

// The last byte alone decides how much is cut: 1 to 8 removes that many bytes, other values remove
// nothing. Padding bytes that disagree are counted but do not cost the message.
TEST(SMsgIO, ReaderKeepsLoosePaddingAndCountsIt)
{
    Des3Cipher cipher;
    cipher.SetDes3Key(bustest::NistKey().data());
    struct Case {
        std::vector<uint8_t> plain; // two whole blocks, padding included
        int delivered;
        bool mismatch;
    };
    // Each plain text is 16 bytes. A final 03 leaves 13 of them whether the bytes before it are 03
    // 03 or 01 02; a final 09 or 00 leaves all 16.
    const Case cases[] = {
        {Hex("41414141414141 41 4242424242 030303"), 13, false},
        {Hex("41414141414141 41 4242424242 010203"), 13, true}, // only the last byte is read
        {Hex("41414141414141 41 42424242424242 09"), 16, true}, // not a padding value
        {Hex("41414141414141 41 42424242424242 00"), 16, true},
    };
    SMsgIO codec(bustest::NistKey().data());
    uint32_t expectedMismatches = 0;
    for (const Case& c : cases) {
        // 16 bytes in give 24 out, since the cipher appends its own padding block. Cutting the
        // result back to 16 makes the hand-made ending the last thing the reader sees.
        std::vector<uint8_t> in = c.plain, enc(24);
        in.resize(24);
        // Encipher the two blocks as they stand; the padding block is left off.
        ASSERT_EQ(cipher.Des3BufEncrypt(in.data(), enc.data(), 16), 24);
        enc.resize(16);
        const auto p = EncipheredPacket(enc);
        VYNRecvPacket msg;
        EXPECT_EQ(codec.ReadVYNPacket(p.data(), uint32_t(p.size()), msg), c.delivered);
        EXPECT_EQ(Payload(msg), std::vector<uint8_t>(c.plain.begin(), c.plain.begin() + c.delivered));
        expectedMismatches += c.mismatch ? 1 : 0;
        // The counter belongs to the codec and adds up over its packets, so the expected value is
        // carried along too.
        EXPECT_EQ(codec.PaddingMismatches(), expectedMismatches);
    }
}

// Once the checksum has passed, a stream that zlib cannot read and one that inflates to too much
// are told apart by their codes, unlike the damaged packets above, which read as 0.
TEST(SMsgIO, ReaderReportsInflateFailures)
{
    SMsgIO codec(bustest::NistKey().data());
    auto p = Hex("0000 0008 08 02 00 01 00 000000 00 00");
    const auto garbage = Hex("0102030405060708");
    SetLE16(p.data(), uint16_t(garbage.size()));
    p[kOffChecksum] = SMsgIO::ComputeCheckSum(0, garbage.data(), uint32_t(garbage.size()));
    p.insert(p.end(), garbage.begin(), garbage.end());
    VYNRecvPacket msg;
    EXPECT_EQ(codec.ReadVYNPacket(p.data(), uint32_t(p.size()), msg), kErrZlibOther);

    // More than a packet buffer once inflated.
    std::vector<uint8_t> big(4000, 'a'), deflated(200);
    // 4000 equal bytes deflate into far less than 200, so the carried packet is small and the
    // failure can come only from the inflated size.
    const int n = SMsgIO::Compress(deflated.data(), 200, big.data(), 4000);
    ASSERT_GT(n, 0);
    deflated.resize(size_t(n));
    auto q = Hex("0000 0008 08 02 00 01 00 000000 00 00");
    SetLE16(q.data(), uint16_t(n));
    q[kOffChecksum] = SMsgIO::ComputeCheckSum(0, deflated.data(), uint32_t(n));
    q.insert(q.end(), deflated.begin(), deflated.end());
    EXPECT_EQ(codec.ReadVYNPacket(q.data(), uint32_t(q.size()), msg), kErrZlibBuffer);
}

TEST(SMsgIO, DefaultCodecUsesTheBusKey)
{
    SMsgIO withBusKey, explicitKey(BusKey());
    const auto payload = Bytes("same bytes");
    Packet a, b;
    ASSERT_EQ(withBusKey.PacketVYNPSData(&a.buf, payload.data(), 10, "k", 2048, 1, true, false, 8), kOk);
    ASSERT_EQ(explicitKey.PacketVYNPSData(&b.buf, payload.data(), 10, "k", 2048, 1, true, false, 8), kOk);
    EXPECT_EQ(a.bytes(), b.bytes());
}

// Seeds of the fuzz corpus were made by an independent encoder (zlib and the
// openssl command) with the default bus key; the reader must agree with it.
TEST(SMsgIO, ReadsPacketsOfAnIndependentEncoder)
{
    // The key is written out instead of taken from BusKey(), so this test ties the reader to the
    // stored packets and would not notice a change of BusKey() by itself.
    const auto key = Hex("DA5DF81FB077E119B554DBE3440439FF08F07D4DC3F81E36");
    struct Case {
        const char* seed;
        std::string payload;
        const char* subject;
        uint16_t channel;
    };
    std::string txf;
    // These must match the texts the seeds were made from: 40 times 10 characters is 400 bytes,
    // and 60 times 5 is 300.
    for (int i = 0; i < 40; ++i) txf += "TXF 17500 ";
    std::string ticks;
    for (int i = 0; i < 60; ++i) ticks += "tick ";
    const Case cases[] = {
        {"plain_data", "hello", "a.b", 2049},
        {"enciphered", "quote 2330 612.00", "feed.stk", 2048 + 5},
        {"compressed", ticks, "feed.ftr", 34816},
        {"enciphered_compressed", txf, "feed.TXF", 34817},
    };
    SMsgIO codec(key.data());
    for (const Case& c : cases) {
        const std::string file = bustest::ReadFile(std::string(QEL_BUS_PACKET_CORPUS) + "/" + c.seed);
        // A missing or empty seed has to stop here, because the packet pointer skips one byte and
        // the size is reduced by one.
        ASSERT_GT(file.size(), 1u) << c.seed;
        const auto* packet = reinterpret_cast<const uint8_t*>(file.data()) + 1; // mode byte
        VYNRecvPacket msg;
        ASSERT_EQ(codec.ReadVYNPacket(packet, uint32_t(file.size() - 1), msg), int(c.payload.size())) << c.seed;
        EXPECT_EQ(std::string(msg.payload, msg.payload + msg.length), c.payload) << c.seed;
        EXPECT_STREQ(msg.subject, c.subject) << c.seed;
        EXPECT_EQ(msg.channel, c.channel) << c.seed;
    }
    EXPECT_EQ(codec.PaddingMismatches(), 0u);
}
