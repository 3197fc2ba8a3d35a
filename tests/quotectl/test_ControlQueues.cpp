// The control's request-flag set and packet queue.
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#include "quotectl/DataQueue.h"
#include "quotectl/RequestFlagSet.h"

namespace {

// Checks the two containers behind the control's requests and incoming packets. The flag set is
// tested for its key, made of service and symbol, and for a first-status flag that can be taken
// once per added key. The queue is tested for order, for its limits in packets and in bytes, for
// the life of peeked data, and for one thread adding while another takes. Consumers here peek at
// the head, use its bytes and only then remove it.
std::string Text(const DataQueue::DataPacket& p)
{
    return std::string(reinterpret_cast<const char*>(p.data), size_t(p.length));
}

int Add(DataQueue& q, const std::string& s)
{
    return q.AddPacket(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()));
}

} // namespace

TEST(RequestFlagSet, FlagsPerServiceAndSymbol)
{
    RequestFlagSet set;
    set.Add(1, "2330");
    set.Add(-2, "2330");
    struct Case {
        const char* step;
        bool got, expected;
    };
    // The initialisers run from top to bottom while the array is built, so the calls that clear a
    // flag take effect for the rows below them. Reordering the rows changes the results. Service
    // 65534 finds the key added as -2, since 65534 - 65536 = -2 in 16 bits.
    const Case cases[] = {
        {"flagged and kept", set.Contains(1, "2330"), true},
        {"first status once", set.TestAndClearFirstStatus(1, "2330"), true},
        {"then cleared", set.TestAndClearFirstStatus(1, "2330"), false},
        {"still in the set", set.Contains(1, "2330"), true},
        {"another service is another key", set.Contains(2, "2330"), false},
        {"signed 16-bit service", set.Contains(65534, "2330"), true},
        {"unknown symbol", set.TestAndClearFirstStatus(1, "2317"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.step;

    // Adding a key that is already present does not set its first-status flag again; it takes a
    // Remove and a new Add.
    set.Add(1, "2330");
    EXPECT_FALSE(set.TestAndClearFirstStatus(1, "2330")) << "an existing key keeps its cleared flag";
    set.Remove(1, "2330");
    EXPECT_FALSE(set.Contains(1, "2330"));
    set.Add(1, "2330");
    EXPECT_TRUE(set.TestAndClearFirstStatus(1, "2330")) << "added again after removal";
    set.Clear();
    EXPECT_FALSE(set.Contains(-2, "2330"));
    EXPECT_FALSE(set.Contains(1, "2330"));
}

TEST(DataQueue, FirstInFirstOutWithLimit)
{
    DataQueue q(3);
    EXPECT_EQ(q.GetLimit(), 3);
    DataQueue::DataPacket p;
    EXPECT_FALSE(q.PeekPacket(p));
    EXPECT_FALSE(q.RemovePacket());
    EXPECT_EQ(Add(q, "a"), 1);
    EXPECT_EQ(Add(q, std::string(1500, 'b')), 1) << "longer than a feed slot";
    EXPECT_EQ(Add(q, ""), 1);
    // Three packets, the empty one included, fill the limit of 3. The next two are refused with -1
    // and counted as discarded, and the waiting ones stay.
    EXPECT_EQ(Add(q, "d"), -1);
    EXPECT_EQ(Add(q, "e"), -1);
    EXPECT_EQ(q.GetCount(), 3);
    EXPECT_EQ(q.GetDiscardCount(), 2);
    const std::string expected[] = {"a", std::string(1500, 'b'), ""};
    for (const std::string& e : expected) {
        ASSERT_TRUE(q.PeekPacket(p));
        EXPECT_EQ(Text(p), e);
        EXPECT_TRUE(q.RemovePacket());
    }
    EXPECT_EQ(q.GetCount(), 0);
    EXPECT_EQ(Add(q, "f"), 1) << "room again";
    EXPECT_EQ(DataQueue().GetLimit(), 4194304);
}

// The queue is bounded in the bytes its waiting slots hold too: a flood of
// small packets cannot hold a feed slot's 1200 bytes each past the bound.
TEST(DataQueue, BoundedInBytes)
{
    // The byte bound is 3600, so three one-byte packets fill it at 1200 each although the packet
    // limit is 1000.
    DataQueue q(1000, 3 * 1200);
    EXPECT_EQ(Add(q, "a"), 1);
    EXPECT_EQ(Add(q, "b"), 1);
    EXPECT_EQ(Add(q, "c"), 1);
    EXPECT_EQ(Add(q, "d"), -1);
    EXPECT_EQ(q.GetDiscardCount(), 1);
    EXPECT_TRUE(q.RemovePacket());
    EXPECT_EQ(Add(q, "e"), 1) << "room again";
    EXPECT_EQ(Add(q, std::string(1500, 'f')), -1) << "a longer one needs more room";
    EXPECT_EQ(q.GetCount(), 3);
}

// A packet being handled keeps its bytes while the queue grows behind it.
TEST(DataQueue, PeekedBytesSurviveGrowth)
{
    DataQueue q;
    ASSERT_EQ(Add(q, "first"), 1);
    DataQueue::DataPacket head;
    // Peeked before the 5000 additions and compared after them, to show that growth leaves the
    // head's bytes in place.
    ASSERT_TRUE(q.PeekPacket(head));
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(Add(q, "p" + std::to_string(i)), 1);
    EXPECT_EQ(Text(head), "first");
    ASSERT_TRUE(q.RemovePacket());
    for (int i = 0; i < 5000; ++i) {
        DataQueue::DataPacket p;
        ASSERT_TRUE(q.PeekPacket(p));
        ASSERT_EQ(Text(p), "p" + std::to_string(i));
        q.RemovePacket();
    }
}

// One thread adds while another takes, wrapping the ring many times: every
// packet arrives once, in order.
TEST(DataQueue, ProducerAndConsumer)
{
    DataQueue q;
    constexpr int kPackets = 200000;
    std::thread producer([&] {
        for (int i = 0; i < kPackets; ++i) {
            char text[16];
            const int n = snprintf(text, sizeof text, "%d", i);
            // The result is not checked here: a refused packet would show up as a wrong number in
            // the consumer or in the discard count.
            q.AddPacket(reinterpret_cast<const uint8_t*>(text), n);
        }
    });
    int next = 0;
    // The deadline ends the loop if packets go missing, and the check of next then fails instead
    // of the test hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (next < kPackets && std::chrono::steady_clock::now() < end) {
        DataQueue::DataPacket p;
        if (!q.PeekPacket(p)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(Text(p), std::to_string(next));
        q.RemovePacket();
        ++next;
    }
    producer.join();
    EXPECT_EQ(next, kPackets);
    EXPECT_EQ(q.GetDiscardCount(), 0);
}
