// The two slot queues and their lock: order, limits, counters, and one
// thread putting while another takes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "feed/QueueLock.h"
#include "feed/RecvQueue.h"
#include "feed/VynRecvQueue.h"
#include "tests/feed/FeedTestSupport.h"

using feedtest::Drain;

namespace {

constexpr int kSlot = plav::kSlotSize;

// Returns PutData's code unchanged: 0 for stored, -1 for a full queue, -2 for a length that a slot
// can't take.
int Put(CRecvQueue& q, const std::string& s) { return q.PutData(s.data(), int(s.size())); }

TEST(RecvQueue, MessagesComeOutInArrivalOrder)
{
    CRecvQueue q(kSlot, 4);
    EXPECT_EQ(q.GetSlotCount(), 4);
    char buf[kSlot];
    EXPECT_EQ(q.GetData(buf, kSlot), 0) << "empty";
    for (const char* m : {"one", "two", "three"}) EXPECT_EQ(Put(q, m), 0);
    EXPECT_EQ(q.GetUsedCount(), 3);
    // A successful GetData returns the message's length, here 3, and writes no closing null, so
    // the text is built from buf with that count.
    EXPECT_EQ(q.GetData(buf, kSlot), 3);
    EXPECT_EQ(std::string(buf, 3), "one");
    // Slots go round: the freed slots take the next messages.
    EXPECT_EQ(Put(q, "m0"), 0);
    EXPECT_EQ(Put(q, "m1"), 0);
    // Two messages were left after the first was taken, and m0 and m1 bring the count back to
    // four, the slot limit.
    EXPECT_EQ(Put(q, "full"), -1);
    EXPECT_EQ(Drain(q), (std::vector<std::string>{"two", "three", "m0", "m1"}));
    // Five messages have already gone through four slots, so this second filling starts partway
    // round the ring and has to wrap.
    for (const char* m : {"m2", "m3", "m4", "m5"}) EXPECT_EQ(Put(q, m), 0);
    EXPECT_EQ(Drain(q), (std::vector<std::string>{"m2", "m3", "m4", "m5"}));
}

TEST(RecvQueue, FullQueueCountsEveryRefusalWhateverTheLength)
{
    CRecvQueue q(kSlot, 8192);
    const std::string full(kSlot, 'f');
    for (int i = 0; i < 8192; ++i) ASSERT_EQ(Put(q, full), 0) << i;
    EXPECT_EQ(q.GetUsedCount(), 8192);
    EXPECT_EQ(Put(q, "x"), -1);
    // The full test comes before the length test: the same over-long message gives -1 and is
    // counted here, but gives -2 and is not counted once a slot is free.
    EXPECT_EQ(q.PutData(full.data(), kSlot + 1), -1);
    EXPECT_EQ(q.GetDiscardCount(), 2);

    char buf[kSlot];
    EXPECT_EQ(q.GetData(buf, kSlot), kSlot);
    const std::string over(kSlot + 1, 'o');
    EXPECT_EQ(Put(q, over), -2);
    EXPECT_EQ(q.GetDiscardCount(), 2) << "an over-long message is not counted";
    EXPECT_EQ(Put(q, full), 0);
    EXPECT_EQ(q.GetUsedCount(), 8192);
}

TEST(RecvQueue, ResetDropsWaitingMessagesAndKeepsTheDiscardCount)
{
    CRecvQueue q(kSlot, 3);
    for (const char* m : {"a", "b", "c", "d"}) Put(q, m);
    // Three slots take a, b and c; d is the one refusal.
    EXPECT_EQ(q.GetDiscardCount(), 1);
    q.Reset();
    EXPECT_EQ(q.GetUsedCount(), 0);
    EXPECT_EQ(q.GetDiscardCount(), 1);
    char buf[kSlot];
    EXPECT_EQ(q.GetData(buf, kSlot), 0);
    // Every slot is free again.
    for (const char* m : {"e", "f", "g"}) EXPECT_EQ(Put(q, m), 0);
    EXPECT_EQ(Drain(q), (std::vector<std::string>{"e", "f", "g"}));
}

TEST(RecvQueue, ShortDestinationDropsTheMessageAndWritesNothing)
{
    CRecvQueue q(kSlot, 4);
    Put(q, "0123456789");
    Put(q, "next");
    char buf[16];
    // The '#' filling makes any stray write visible in the comparison below.
    std::memset(buf, '#', sizeof buf);
    // Nine bytes can't hold the ten waiting. The message is still removed and counted as
    // discarded, so a retry with a larger buffer gets the next message, not this one.
    EXPECT_EQ(q.GetData(buf, 9), -2);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(16, '#'));
    EXPECT_EQ(q.GetDiscardCount(), 1);
    EXPECT_EQ(q.GetUsedCount(), 1);
    // A destination of exactly the message's length is enough.
    EXPECT_EQ(q.GetData(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "next");
}

TEST(RecvQueue, LengthsAtTheEdges)
{
    CRecvQueue q(kSlot, 4);
    const std::string full(kSlot, 'f');
    EXPECT_EQ(Put(q, full), 0);
    // An empty message is valid and takes up a slot; Drain returns it as an entry of its own.
    EXPECT_EQ(Put(q, ""), 0);
    // A negative length is refused like an over-long one, with -2 and no count.
    EXPECT_EQ(q.PutData("x", -1), -2);
    EXPECT_EQ(q.GetDiscardCount(), 0);
    EXPECT_EQ(Drain(q), (std::vector<std::string>{full, ""}));
}

TEST(VynRecvQueue, KeepsChannelAndSubject)
{
    CVynRecvQueue q(kSlot, 4);
    EXPECT_EQ(q.GetSlotCount(), 4);
    EXPECT_EQ(q.PutData("news", 4, 5, "NEWS.TW"), 0);
    EXPECT_EQ(q.PutData("more", 4, 0x12345, "X"), 0);
    EXPECT_EQ(q.GetUsedCount(), 2);

    char data[kSlot];
    char subject[plav::kSubjectSize];
    // Starts with all bits set so that the half GetData leaves alone shows up: 5 in the low 16
    // bits gives 0xFFFF0005. A caller has to clear the variable first, as the next read does.
    int channel = -1;
    EXPECT_EQ(q.GetData(data, kSlot, channel, subject), 4);
    EXPECT_EQ(std::string(data, 4), "news");
    EXPECT_EQ(unsigned(channel), 0xFFFF0005u) << "only the low half is written";
    EXPECT_STREQ(subject, "NEWS.TW");

    channel = 0;
    EXPECT_EQ(q.GetData(data, kSlot, channel, subject), 4);
    EXPECT_EQ(channel, 0x2345) << "the channel is kept in 16 bits";
    EXPECT_STREQ(subject, "X");
    EXPECT_EQ(q.GetData(data, kSlot, channel, subject), 0);
}

TEST(VynRecvQueue, RefusesWhatASlotCannotHold)
{
    CVynRecvQueue q(kSlot, 2);
    // kSubjectSize includes the closing null, so the longest subject that fits is one character
    // shorter.
    const std::string longest(plav::kSubjectSize - 1, 's');
    const std::string tooLong(plav::kSubjectSize, 's');
    const std::string over(kSlot + 1, 'o');

    EXPECT_EQ(q.PutData(over.data(), int(over.size()), 1, "S"), -2);
    EXPECT_EQ(q.GetDiscardCount(), 0);
    EXPECT_EQ(q.PutData("d", 1, 1, tooLong.c_str()), -2);
    EXPECT_EQ(q.GetDiscardCount(), 1) << "a subject the bus allows is lost: counted";
    EXPECT_EQ(q.GetUsedCount(), 0);

    EXPECT_EQ(q.PutData("d", 1, 1, longest.c_str()), 0);
    EXPECT_EQ(q.PutData("e", 1, 2, ""), 0);
    EXPECT_EQ(q.PutData("f", 1, 3, "S"), -1);
    // One count for the long subject and one for the put into the full queue; the over-long data
    // added none.
    EXPECT_EQ(q.GetDiscardCount(), 2);

    char data[kSlot];
    char subject[plav::kSubjectSize];
    int channel = 0;
    EXPECT_EQ(q.GetData(data, kSlot, channel, subject), 1);
    EXPECT_EQ(std::string(subject), longest);
}

TEST(VynRecvQueue, ShortDestinationAndReset)
{
    CVynRecvQueue q(kSlot, 4);
    q.PutData("0123456789", 10, 7, "LONG");
    q.PutData("ok", 2, 8, "SHORT");
    char data[9];
    char subject[plav::kSubjectSize] = "untouched";
    int channel = -1;
    EXPECT_EQ(q.GetData(data, sizeof data, channel, subject), -2);
    // On a short destination the outputs keep their old values, so the caller must test the result
    // before reading the channel or subject.
    EXPECT_EQ(channel, -1);
    EXPECT_STREQ(subject, "untouched");
    EXPECT_EQ(q.GetDiscardCount(), 1);
    EXPECT_EQ(q.GetData(data, sizeof data, channel, subject), 2);
    EXPECT_STREQ(subject, "SHORT");

    q.PutData("a", 1, 1, "A");
    q.PutData("b", 1, 1, "B");
    q.Reset();
    EXPECT_EQ(q.GetUsedCount(), 0);
    EXPECT_EQ(q.GetDiscardCount(), 1);
    EXPECT_EQ(q.GetData(data, sizeof data, channel, subject), 0);
}

// Whether another thread can take the lock now.
bool FreeElsewhere(std::mutex& m)
{
    // The attempt has to come from a second thread, because calling try_lock on a std::mutex that
    // the same thread already holds is undefined. launch::async forces a new thread, and get()
    // waits for its answer.
    return std::async(std::launch::async,
                      [&m] {
                          if (!m.try_lock()) return false;
                          m.unlock();
                          return true;
                      })
        .get();
}

TEST(QueueLock, HoldsUntilReleasedOrDestroyed)
{
    std::mutex m;
    {
        CQueueLock hold(m);
        EXPECT_FALSE(FreeElsewhere(m));
    }
    EXPECT_TRUE(FreeElsewhere(m));
    {
        CQueueLock hold(m);
        hold.Release();
        EXPECT_TRUE(FreeElsewhere(m));
        // A second Release does nothing, and neither does the destructor after it; unlocking a
        // std::mutex that isn't held would be undefined.
        hold.Release();
    }
    EXPECT_TRUE(FreeElsewhere(m));
}

// The receive thread puts while the caller's thread takes: every message
// arrives once, in order, and every refusal is counted.
TEST(RecvQueue, OneThreadPutsAnotherTakes)
{
    // Some hundred times round the ring: enough for the two ends to meet at
    // every slot, few enough for a starved pair of threads.
    constexpr int kMessages = 50000;
    CRecvQueue q(kSlot, 64);
    // Needs no atomic: only the producer writes it, and the main thread reads it after the join.
    int refused = 0;
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        for (int i = 0; i < kMessages && !stop; ++i) {
            // The number gives the order and the changing length, 0 to 299 extra bytes, exposes a
            // mixed-up or cut message. Message 301 is "301" and one 'p'.
            const std::string m = std::to_string(i) + std::string(size_t(i % 300), 'p');
            // Only a full queue is retried. A message refused for its length would be passed over
            // and show up as a break in the order.
            while (!stop && Put(q, m) == -1) {
                ++refused;
                std::this_thread::yield();
            }
        }
    });
    // Bounds the wait, so a lost message fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    char buf[kSlot];
    int next = 0;
    bool inOrder = true;
    while (next < kMessages && std::chrono::steady_clock::now() < deadline) {
        const int n = q.GetData(buf, kSlot);
        // Zero can only mean an empty queue here, since every message has at least one digit.
        if (n == 0) {
            std::this_thread::yield();
            continue;
        }
        const std::string expected = std::to_string(next) + std::string(size_t(next % 300), 'p');
        if (std::string(buf, size_t(n)) != expected) {
            inOrder = false;
            break;
        }
        ++next;
    }
    // Must come before the join: if the reader left early, the producer would otherwise go on
    // retrying against a full queue and never end.
    stop = true;
    producer.join();
    EXPECT_TRUE(inOrder) << "at message " << next;
    EXPECT_EQ(next, kMessages);
    EXPECT_EQ(q.GetDiscardCount(), refused);
}

} // namespace
