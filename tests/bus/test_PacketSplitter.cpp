// The packet splitter on its own: reads cut anywhere, reads that hold many
// packets, HTTP heads, and the framing errors.
#include <gtest/gtest.h>
#include <random>

#include "tests/bus/BusTestSupport.h"
#include "bus/PacketPool.h"
#include "bus/PacketSplitter.h"
#include "bus/NetIO/SMsgIO.h"

using namespace vynproto;

namespace {

// A wire packet built by hand: header, subject, 0, payload.
std::vector<uint8_t> WirePacket(uint16_t channel, const std::string& subject, size_t payloadLen, uint8_t seed = 0)
{
    // The total size is kHeaderSize + subject + 1 + payload. The length field counts the payload
    // alone, so neither the subject nor its 0 is included in it.
    std::vector<uint8_t> p(kHeaderSize);
    SetLE16(p.data(), uint16_t(payloadLen));
    SetLE16(p.data() + 2, channel);
    // The subject length is a single byte, so a subject may have at most 255 characters.
    p[kOffSubjectLen] = uint8_t(subject.size());
    p.insert(p.end(), subject.begin(), subject.end());
    p.push_back(0);
    // The seed shifts the pattern so that packets differ: seed 1 gives 1, 32, 63 and so on,
    // wrapping at 256.
    for (size_t i = 0; i < payloadLen; ++i) p.push_back(uint8_t(seed + i * 31));
    return p;
}

std::string HttpHead(size_t bodyLen)
{
    // The body length given here is that of the whole wire packet, header and subject included,
    // not just its payload.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(bodyLen) + "\r\n\r\n";
}

// Feeds reads of the given sizes and keeps what comes out.
struct SplitRun {
    explicit SplitRun(bool http)
    {
        splitter.Reset(http);
        // The splitter writes into buf, so buf must keep its size and place for as long as the run
        // feeds it. Both members are already built when this body runs.
        splitter.SetBuffer(buf.data());
    }

    void Feed(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts)
    {
        size_t at = 0;
        for (size_t i = 0; at < bytes.size(); ++i) {
            // A cut larger than what is left is shortened to fit, and when the cuts run out the
            // remaining bytes go in as one read. Cuts therefore need not add up to the stream's
            // size.
            const size_t n = i < cuts.size() ? std::min(cuts[i], bytes.size() - at) : bytes.size() - at;
            FeedRead(bytes.data() + at, n);
            at += n;
        }
    }

    // One read, as the engine gives it: a framing error drops its rest.
    void FeedRead(const uint8_t* data, size_t size)
    {
        ++reads;
        size_t at = 0;
        // One read can hold several packets. Feed stops at the end of a packet and reports in used
        // how far it got, so the loop hands it the rest until the read is used up.
        while (at < size) {
            size_t used = 0;
            const auto r = splitter.Feed(data + at, size - at, used);
            at += used;
            if (r == PacketSplitter::Result::kPacket) {
                // The packet is copied out before the next Feed call, which builds the following
                // packet in the same buffer.
                packets.emplace_back(buf.begin(), buf.begin() + splitter.PacketSize());
                // Stores the number of the read that completed the packet, counted from 1, so a
                // test can tell whether it came out too early or too late.
                packetAfterRead.push_back(reads);
            } else if (r == PacketSplitter::Result::kFramingError) {
                ++errors;
                return;
            }
        }
    }

    PacketSplitter splitter;
    std::vector<uint8_t> buf = std::vector<uint8_t>(kPacketBufSize);
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int> packetAfterRead;
    int reads = 0;
    int errors = 0;
};

} // namespace

TEST(PacketSplitter, TwoPacketsInOneReadArriveInOrder)
{
    const auto a = WirePacket(2048, "a.b", 5, 1), b = WirePacket(2049, "", 300, 2);
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    SplitRun run(false);
    run.Feed(both, {both.size()});
    ASSERT_EQ(run.packets.size(), 2u);
    EXPECT_EQ(run.packets[0], a);
    EXPECT_EQ(run.packets[1], b);
}

TEST(PacketSplitter, PacketOverThreeReadsArrivesOnceAtItsLastByte)
{
    const auto p = WirePacket(3000, "feed.TXF", 200);
    SplitRun run(false);
    // The three cuts add up to the packet exactly: 5 + 100 + (size - 105). The packet must
    // therefore come out in read 3 and not before.
    run.Feed(p, {5, 100, p.size() - 105});
    ASSERT_EQ(run.packets.size(), 1u);
    EXPECT_EQ(run.packets[0], p);
    EXPECT_EQ(run.packetAfterRead[0], 3);
}

TEST(PacketSplitter, LargestPacketFillsTheBuffer)
{
    // Longest subject and longest payload together: header + 255 + 1 + kMaxWirePayload must equal
    // kPacketBufSize. Raising one of these limits without the buffer size breaks the next check.
    const auto p = WirePacket(2048, std::string(255, 's'), kMaxWirePayload);
    ASSERT_EQ(p.size(), size_t(kPacketBufSize));
    SplitRun run(false);
    run.Feed(p, {p.size()});
    ASSERT_EQ(run.packets.size(), 1u);
    EXPECT_EQ(run.packets[0], p);
}

TEST(PacketSplitter, FramingErrors)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        PacketSplitter::State failed;
    };
    auto tooLong = WirePacket(2048, "x", 10);
    // Only the length field is changed; ten payload bytes still follow. The packet has to be
    // refused on the field's value of 1382, while the splitter is still in the header state.
    SetLE16(tooLong.data(), uint16_t(kMaxWirePayload + 1));
    auto unterminated = WirePacket(2048, "abc", 10);
    // The subject takes three bytes after the header, so index kHeaderSize + 3 is its terminating
    // 0.
    unterminated[kHeaderSize + 3] = 'd';
    const Case cases[] = {
        {"length above 1381", tooLong, PacketSplitter::kHeader},
        {"subject without its 0", unterminated, PacketSplitter::kSubject},
    };
    for (const Case& c : cases) {
        SplitRun run(false);
        // Everything goes in as a single read, so the bytes behind the error are dropped with it
        // and cannot be taken for another header, which would raise the error count.
        run.FeedRead(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(run.errors, 1) << c.name;
        EXPECT_EQ(run.splitter.FailedState(), c.failed) << c.name;
        EXPECT_TRUE(run.packets.empty()) << c.name;
        // It starts afresh: the next read is a new header.
        const auto next = WirePacket(2050, "ok", 3);
        run.FeedRead(next.data(), next.size());
        ASSERT_EQ(run.packets.size(), 1u) << c.name;
        EXPECT_EQ(run.packets[0], next) << c.name;
    }
}

TEST(PacketSplitter, EmptyPayloadEndsAtTheTerminator)
{
    // With no payload the terminating 0 is the packet's last byte. A splitter that waited for one
    // more byte would swallow the start of the next packet.
    const auto empty = WirePacket(1, "", 0), next = WirePacket(2048, "n", 4);
    std::vector<uint8_t> both = empty;
    both.insert(both.end(), next.begin(), next.end());
    SplitRun run(false);
    run.Feed(both, {both.size()});
    ASSERT_EQ(run.packets.size(), 2u);
    EXPECT_EQ(run.packets[0], empty);
    EXPECT_EQ(run.packets[1], next);
}

TEST(PacketSplitter, HttpHeadBeforeEveryPacket)
{
    const auto a = WirePacket(2048, "a", 20), b = WirePacket(2048, "b", 40);
    std::vector<uint8_t> stream;
    for (const auto* p : {&a, &b}) {
        const std::string head = HttpHead(p->size());
        stream.insert(stream.end(), head.begin(), head.end());
        stream.insert(stream.end(), p->begin(), p->end());
    }
    SplitRun run(true);
    // With a two-digit Content-Length a head is 65 bytes long. The first cut then falls inside the
    // head and the second, ending at byte 67, two bytes into the packet.
    run.Feed(stream, {7, 60, 3, 1000});
    ASSERT_EQ(run.packets.size(), 2u);
    EXPECT_EQ(run.packets[0], a);
    EXPECT_EQ(run.packets[1], b);
    EXPECT_EQ(run.errors, 0);
}

TEST(PacketSplitter, HttpHeadWithoutEndFailsAfter2001Bytes)
{
    // The limit is tested from both sides: 2001 bytes without the blank line are still accepted,
    // and byte 2002 is the one that fails.
    std::vector<uint8_t> head(2001, 'h');
    SplitRun run(true);
    run.FeedRead(head.data(), head.size());
    EXPECT_EQ(run.errors, 0) << "2001 bytes of head are still waited on";
    const uint8_t more = 'h';
    run.FeedRead(&more, 1);
    EXPECT_EQ(run.errors, 1);
    EXPECT_EQ(run.splitter.FailedState(), PacketSplitter::kHttpHeader);
}

// Streams of random packets cut into random reads (many packets in one
// read, one packet over many) come out whole and in order, in both modes.
TEST(PacketSplitter, RandomCutsReplay)
{
    // The fixed seed lets a failing round be repeated with the same build.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 200; ++round) {
        // Every fourth round runs in HTTP mode, which makes 50 of the 200.
        const bool http = round % 4 == 3;
        std::vector<std::vector<uint8_t>> sent;
        std::vector<uint8_t> stream;
        const int count = 1 + int(rng() % 40);
        for (int i = 0; i < count; ++i) {
            // About a third of the subjects may use the full range of 0 to 255 characters; the
            // others stay below 20, so that many packets fit into one read.
            const size_t subjectLen = rng() % 3 == 0 ? rng() % 256 : rng() % 20;
            // The + 1 lets the largest allowed payload occur, and 0 is possible in both branches.
            const size_t payloadLen = rng() % 5 == 0 ? rng() % (kMaxWirePayload + 1) : rng() % 64;
            sent.push_back(WirePacket(uint16_t(1024 + rng() % 60000), std::string(subjectLen, char('a' + i % 26)),
                                      payloadLen, uint8_t(rng())));
            if (http) {
                const std::string head = HttpHead(sent.back().size());
                stream.insert(stream.end(), head.begin(), head.end());
            }
            stream.insert(stream.end(), sent.back().begin(), sent.back().end());
        }
        std::vector<size_t> cuts;
        for (size_t left = stream.size(); left > 0;) {
            // A cut is at least 1 byte, so the loop ends, and at most what is left, so the cuts
            // add up to the stream. About a third are 1 to 8 bytes, short enough to split headers.
            const size_t n = std::min(left, size_t(rng() % 3 == 0 ? 1 + rng() % 8 : 1 + rng() % 5000));
            cuts.push_back(n);
            left -= n;
        }
        SplitRun run(http);
        run.Feed(stream, cuts);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(run.errors, 0);
        EXPECT_EQ(run.packets, sent);
    }
}

TEST(PacketPool, BuffersGoHomeBySizeAndPoolsGrow)
{
    PacketPools pools;
    EXPECT_EQ(pools.Small().FreeCount(), 750u);
    EXPECT_EQ(pools.Large().FreeCount(), 250u);
    std::vector<PoolPacket*> taken;
    // One more than the 750 buffers ready at the start, so the last take forces the pool to grow
    // by 75 and leaves 74 of them free.
    for (int i = 0; i < 751; ++i) taken.push_back(pools.TakeSmall());
    EXPECT_EQ(pools.Small().Blocks(), 2u) << "one growth block of 75";
    EXPECT_EQ(pools.Small().FreeCount(), 74u);
    PoolPacket* large = pools.TakeLarge();
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->capacity, kLargeBufSize);
    EXPECT_EQ(large->length, 0u);
    large->data[kLargeBufSize - 1] = 1; // the whole capacity is ours
    // Small and large buffers are returned through the same call; the free counts at the end show
    // that each went back to its own pool.
    pools.Give(large);
    for (PoolPacket* p : taken) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->capacity, kPacketBufSize);
        pools.Give(p);
    }
    // 750 + 75: a growth block stays in the pool after its buffers come back.
    EXPECT_EQ(pools.Small().FreeCount(), 825u);
    EXPECT_EQ(pools.Large().FreeCount(), 250u);
}
