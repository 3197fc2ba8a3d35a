// The feed object over vynapips against the bus server simulator: its
// result codes, its queues, requests, replies and broadcasts, lost
// connections, copies, and the plain and handle functions.
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>

#include "feed/PlavFrame.h"
#include "tests/feed/FeedObjSupport.h"

using namespace bustest;
using namespace feedtest;

namespace {

// The twelve values of plav_GetAPIStatus in argument order. The tests below rely on index 3 for
// bus slots, 6 for feed slots, 7 for waiting feed messages, 8 for discards, 9 for lost
// connections, and 10 and 11 for the start date and time.
struct Status {
    long v[12];
};
Status StatusOf(PLAVOBJ& obj)
{
    Status s;
    // A value the object leaves unwritten stays at -12345, which is how the tests tell "no queues"
    // from a queue with zero entries.
    for (long& x : s.v) x = -12345;
    obj.plav_GetAPIStatus(&s.v[0], &s.v[1], &s.v[2], &s.v[3], &s.v[4], &s.v[5], &s.v[6], &s.v[7], &s.v[8], &s.v[9],
                          &s.v[10], &s.v[11]);
    return s;
}

std::string RequestFrame(const std::string& body) { return MakeRequestFrame(body); }

// Takes the frame by value because plav_request wants a non-const pointer; the caller's string
// stays intact for comparing with what the service hears.
int Request(PLAVOBJ& obj, std::string frame)
{
    return obj.plav_request(reinterpret_cast<unsigned char*>(frame.data()), int(frame.size()));
}

// A clock stopped at 14 December 2026, 09:05:07. struct tm counts years from 1900 and months from
// 0, so month 11 is December.
bool FixedClock(struct tm* out)
{
    *out = {};
    out->tm_year = 2026 - 1900;
    out->tm_mon = 11;
    out->tm_mday = 14;
    out->tm_hour = 9;
    out->tm_min = 5;
    out->tm_sec = 7;
    return true;
}

} // namespace

// Accepted sizes run from 16384 to 8388608 bytes. The feed queue gets one slot per full 1024 bytes
// and the bus queue twice that: 20000 / 1024 gives 19 feed slots and 38 bus slots.
TEST(PLAVOBJ, InitialiseSizesAndSlots)
{
    struct Case {
        int size, result, feedSlots, busSlots;
    };
    const Case cases[] = {
        {16383, -8, -12345, -12345}, {8388609, -8, -12345, -12345}, {16384, 0, 16, 32}, {16384, 0, 16, 32},
        {20000, 0, 19, 38},          {8388608, 0, 8192, 16384},
    };
    PLAVOBJ obj;
    for (const Case& c : cases) {
        PLAVOBJ fresh;
        // Accepted sizes all go to one object, so each after the first initialises it again, once
        // with the same size. Refused sizes get a fresh object, where the untouched marker shows
        // that no queue was made.
        PLAVOBJ& target = c.result == 0 ? obj : fresh;
        EXPECT_EQ(target.plav_initialize(c.size), c.result) << c.size;
        const Status s = StatusOf(target);
        EXPECT_EQ(s.v[6], c.feedSlots) << c.size;
        EXPECT_EQ(s.v[3], c.busSlots) << c.size;
        EXPECT_EQ(s.v[0], 8388608) << "a constant in this build";
    }
    obj.plav_deinitialize();
    const Status s = StatusOf(obj);
    EXPECT_EQ(s.v[6], -12345) << "no queues after deinitialise";
    // Without queues these two answer 0, not an error code.
    EXPECT_EQ(obj.plav_checkqueue(), 0);
    EXPECT_EQ(obj.plav_getFullCnt(), 0);
}

TEST(PLAVOBJ, StartStampsFromTheClock)
{
    PLAVOBJ obj(&FixedClock);
    // No initialise is needed first: the stamps are already there after construction. The time is
    // one number without a leading zero, 9 * 10000 + 5 * 100 + 7 = 90507.
    const Status s = StatusOf(obj);
    EXPECT_EQ(s.v[10], 20261214);
    EXPECT_EQ(s.v[11], 90507);
    EXPECT_EQ(s.v[9], 0);
}

TEST(PLAVOBJ, CallsBeforeAConnection)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok()) << sim.Output();
    PLAVOBJ obj;
    // The simulator is already up, so -9 comes from the missing initialise and not from an
    // unreachable server. Once initialised, the calls below give -3 until a connect succeeds.
    EXPECT_EQ(Connect(obj, sim), -9) << "not initialised";
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    unsigned char buf[1200];
    int channel = 0;
    char subject[255];
    char sym[] = "TXF";
    std::string frame = RequestFrame("35=03^");
    EXPECT_EQ(Request(obj, frame), -3);
    EXPECT_EQ(obj.plav_recv(buf, sizeof buf), -3);
    EXPECT_EQ(obj.plav_vynrecv(channel, subject, buf, sizeof buf), -3);
    EXPECT_EQ(obj.plav_vynsend(1, sym, buf, 10), -3);
    EXPECT_EQ(obj.plav_subscribe(1, sym), -3);
    EXPECT_EQ(obj.plav_unsubscribe(1, sym), -3);
    EXPECT_EQ(obj.plav_vynsubscribe(1, sym), -3);
    EXPECT_EQ(obj.plav_vynunsubscribe(1, sym), -3);
}

// The checks of every call once connected, in the order the object makes
// them, and what reaches the bus.
TEST(PLAVOBJ, ResultCodesWhenConnected)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok()) << sim.Output();
    FeedService service;
    // The service must be subscribed before the object sends its request, or the request would
    // have no listener.
    ASSERT_TRUE(service.Start(sim));
    PLAVOBJ obj;
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    ASSERT_EQ(Connect(obj, sim), 0);

    std::string good = RequestFrame("35=03^55=TXF^");
    std::string badSum = good;
    // Changes the second-last byte, a checksum digit, and keeps it a digit: '4' becomes '5', while
    // '9' becomes '8'.
    badSum[badSum.size() - 2] = char(badSum[badSum.size() - 2] == '9' ? '8' : badSum[badSum.size() - 2] + 1);
    // The body alone is over 1024 bytes, and the frame is otherwise valid, so the result can only
    // come from the length check.
    std::string longFrame = RequestFrame("35=03^58=" + std::string(1024, 'x') + "^");
    std::string empty;
    unsigned char buf[1200] = {};
    unsigned char data[1100] = {};
    int channel = 0;
    char subject[255];
    char sym[] = "TXF", star[] = "*", none[] = "";
    std::string longSubject(300, 's');

    struct Case {
        const char* name;
        int result, expected;
    };
    // The calls run while this array is built, and a braced list is evaluated from first to last.
    // Rows therefore depend on those above them: the second "*" subscription is refused because
    // the first is still held, and the unsubscribe then finds it. The loop below only compares
    // stored results.
    const Case cases[] = {
        {"request of 0 bytes", obj.plav_request(data, 0), -7},
        {"request of -1 bytes", obj.plav_request(data, -1), -7},
        {"request of 1025 bytes, well framed", Request(obj, longFrame), -2},
        {"request with a wrong checksum", Request(obj, badSum), -7},
        {"request that is no frame", obj.plav_request(data, 20), -7},
        {"recv with 1023 bytes", obj.plav_recv(buf, 1023), -6},
        {"recv with no buffer", obj.plav_recv(nullptr, 1200), -6},
        {"recv of nothing", obj.plav_recv(buf, 1024), 0},
        {"vynrecv with 1023 bytes", obj.plav_vynrecv(channel, subject, buf, 1023), -6},
        {"vynrecv with no buffer", obj.plav_vynrecv(channel, subject, nullptr, 1200), -6},
        {"vynsend on 8192", obj.plav_vynsend(8192, sym, data, 10), -34},
        {"vynsend on -1", obj.plav_vynsend(-1, sym, data, 10), -34},
        {"vynsend with no subject", obj.plav_vynsend(1, none, data, 10), -30},
        {"vynsend of 1025 bytes", obj.plav_vynsend(1, sym, data, 1025), -2},
        {"vynsend of a subject too long", obj.plav_vynsend(1, longSubject.data(), data, 10), -30},
        {"subscribe service -1", obj.plav_subscribe(-1, sym), -10},
        {"subscribe no symbol", obj.plav_subscribe(2, none), -5},
        {"subscribe every symbol", obj.plav_subscribe(2, star), 1},
        {"subscribe it again", obj.plav_subscribe(2, star), -5},
        {"subscribe service 8192", obj.plav_subscribe(8192, sym), 0},
        {"unsubscribe every symbol", obj.plav_unsubscribe(2, star), 1},
        {"vynsubscribe channel 8192", obj.plav_vynsubscribe(8192, sym), -34},
        {"vynsubscribe no subject", obj.plav_vynsubscribe(3, none), -30},
        {"vynsubscribe", obj.plav_vynsubscribe(3, sym), 3},
        {"vynsubscribe a subject too long", obj.plav_vynsubscribe(3, longSubject.data()), -30},
        {"vynunsubscribe", obj.plav_vynunsubscribe(3, sym), 3},
        {"vynunsubscribe channel -1", obj.plav_vynunsubscribe(-1, sym), -34},
        {"request", Request(obj, good), int(good.size())},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
    // A feed service number appears on the bus as 2048 plus the number, so service 2 is 2050.
    EXPECT_TRUE(sim.WaitLines("sub 2050 0xFFFF", 1, kDeadlineMs)) << "\"*\" is every symbol";
    EXPECT_TRUE(sim.WaitLines("unsub 2050 0xFFFF", 1, kDeadlineMs));
    // Only the good request went out: the service hears it alone.
    const Bus::Msg m = service.bus.Recv(kDeadlineMs);
    ASSERT_EQ(m.result, int(good.size()));
    EXPECT_EQ(m.data, good);
    EXPECT_EQ(m.subject, "PLAV");
    // The refused requests were made before the good one and would have arrived first; this short
    // wait also rules out a duplicate after it.
    EXPECT_EQ(service.bus.Recv(300).result, 0);
    EXPECT_EQ(sim.Lines("channel=16454 subject=PLAV").size(), 1u);
    obj.plav_disconnect();
    EXPECT_EQ(Request(obj, good), -3);
}

// A refused login closes the bus connection: the next connect, to another
// server, lands there.
TEST(PLAVOBJ, RefusedLoginLeavesNothingOpen)
{
    Accounts accounts;
    VynSimPeer first = StartSim(accounts);
    VynSimPeer second = StartSim(accounts);
    ASSERT_TRUE(first.ok() && second.ok());
    PLAVOBJ obj;
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    EXPECT_EQ(Connect(obj, first, "alice", "wrong"), -33);
    EXPECT_TRUE(first.WaitLines("close", 1, kDeadlineMs)) << "the bus connection is closed";
    EXPECT_EQ(Connect(obj, second), 0);
    EXPECT_TRUE(second.WaitLines("login-answer account=alice status=00", 1, kDeadlineMs));
    EXPECT_TRUE(second.WaitLines("sub 16454 ", 1, kDeadlineMs)) << "the reply subscription";
    // One attempt only. The simulator's "login-answer account=" lines do not contain this text, so
    // they are not counted.
    EXPECT_EQ(first.Lines("login account=").size(), 1u);
    obj.plav_disconnect();
}

// Every shape of received message reaches plav_recv in the order sent.
TEST(PLAVOBJ, RepliesAndBroadcastsInOrder)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    FeedService service;
    ASSERT_TRUE(service.Start(sim));
    PLAVOBJ obj;
    std::atomic<int> calls{0};
    // The callback adds the id it is given, so the later check reads a sum of ids. The counter is
    // atomic because the test polls it while messages may still be arriving.
    obj.plav_SetMsgEventCallBack([](int id, void* user) { *static_cast<std::atomic<int>*>(user) += id; }, &calls);
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    ASSERT_EQ(Connect(obj, sim), 0);
    char star[] = "*";
    ASSERT_EQ(obj.plav_subscribe(3, star), 1);
    // A broadcast sent before the server has the subscription would be missed, so the test waits
    // for it here.
    ASSERT_TRUE(sim.WaitLines("sub 2051 0xFFFF", 1, kDeadlineMs));

    // The id the replies go to, from the request the service heard.
    std::string frame = RequestFrame("35=03^55=TXF^");
    ASSERT_GT(Request(obj, frame), 0);
    const Bus::Msg req = service.bus.Recv(kDeadlineMs);
    ASSERT_GT(req.result, 0);
    // The sender's alias in the request is the address for replies; the test takes it from there
    // because the object does not hand it out in any call used here.
    const std::string id = req.alias;
    ASSERT_FALSE(id.empty());

    const std::string plain = Wire("8=PLAV1.0^35=4^55=TXF^");
    // A block of several messages: a count of 2, their lengths 11 and 9, then the texts with
    // nothing between them. One bus message thus comes out of plav_recv as two.
    const std::string block = CompressedMessage(Deflate("5=2,11,9," + std::string("abcdefghijk") + "123456789"));
    // Compressed content that is itself a plain message is delivered whole, as one message.
    const std::string single = CompressedMessage(Deflate(Wire("8=PLAV1.0^35=1^55=TXF^")));
    // The uncompressed form: the marker gives the length 5, and only the 5 bytes after it are
    // delivered.
    const std::string raw = Wire("6=5,N^") + "HELLO";
    ASSERT_EQ(service.Reply(id, plain), 0);
    ASSERT_EQ(service.Reply(id, block), 0);
    ASSERT_EQ(service.Broadcast(3, "0xFFFF", single), 0);
    // Matches none of the shapes, so it yields nothing, and the raw message sent after it must
    // still arrive.
    ASSERT_EQ(service.Broadcast(3, "0xFFFF", Wire("99=nothing^")), 0);
    ASSERT_EQ(service.Broadcast(3, "0xFFFF", raw), 0);
    // Five messages from five sends: the block gives two and the unknown shape none.
    const std::string expected[] = {plain, "abcdefghijk", "123456789", Wire("8=PLAV1.0^35=1^55=TXF^"), "HELLO"};
    for (const std::string& e : expected) {
        const Received r = RecvFeed(obj);
        EXPECT_EQ(r.data, e);
    }
    EXPECT_TRUE(VynSimPeer::WaitUntil([&] { return calls.load() >= 5; }, kDeadlineMs)) << calls.load();

    // Free bus messages come with their channel and subject.
    char sym[] = "NEWS";
    ASSERT_EQ(obj.plav_vynsubscribe(77, sym), 4);
    ASSERT_TRUE(sim.WaitLines("sub 34893 NEWS", 1, kDeadlineMs));
    ASSERT_EQ(service.bus.Send(107, 77, "NEWS", "headline"), 0);
    unsigned char buf[1200];
    char subject[255];
    // Starts with all bits set so that the check below can show which half is written. A caller
    // who wants the plain channel number must start from 0, as other tests here do.
    int channel = -1;
    int n = 0;
    // The lambda leaves the last result in n, so the wait ends on a message or on an error code,
    // and the length check after it tells them apart.
    VynSimPeer::WaitUntil([&] { return (n = obj.plav_vynrecv(channel, subject, buf, sizeof buf)) != 0; }, kDeadlineMs);
    ASSERT_EQ(n, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "headline");
    EXPECT_EQ(unsigned(channel), 0xFFFF0000u + 77) << "only the low half is written";
    EXPECT_STREQ(subject, "NEWS");
}

// A message longer than a 1024-byte buffer is dropped and counted; nothing
// is written past the buffer.
TEST(PLAVOBJ, ShortBufferDropsALongMessage)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    FeedService service;
    ASSERT_TRUE(service.Start(sim));
    PLAVOBJ obj;
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    ASSERT_EQ(Connect(obj, sim), 0);
    char star[] = "*";
    ASSERT_EQ(obj.plav_subscribe(1, star), 1);
    ASSERT_TRUE(sim.WaitLines("sub 2049 0xFFFF", 1, kDeadlineMs));
    const std::string longMsg = Wire("8=PLAV1.0^58=" + std::string(1100, 'x') + "^");
    const std::string shortMsg = Wire("8=PLAV1.0^35=1^");
    ASSERT_EQ(service.Broadcast(1, "0xFFFF", longMsg), 0);
    ASSERT_EQ(service.Broadcast(1, "0xFFFF", shortMsg), 0);
    // Both messages must be queued first; otherwise the first receive could find an empty queue
    // and return 0.
    ASSERT_TRUE(VynSimPeer::WaitUntil([&] { return StatusOf(obj).v[7] == 2; }, kDeadlineMs));
    // The 64 bytes past the stated buffer size hold a known pattern, so a write beyond 1024 would
    // show.
    std::vector<unsigned char> buf(1024 + 64, 0xEE);
    EXPECT_EQ(obj.plav_recv(buf.data(), 1024), -6);
    for (size_t i = 1024; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << i;
    // The dropped message is counted by the same counter as messages lost to a full queue.
    EXPECT_EQ(obj.plav_getFullCnt(), 1);
    // The long message has left the queue, so a caller who gets -6 here can simply go on
    // receiving.
    EXPECT_EQ(obj.plav_recv(buf.data(), 1024), int(shortMsg.size()));
}

// A connect while connected. To the same server the bus keeps its
// connection and logs in on it again, and the reply subscription it holds
// already is refused (-1): that ends the connection. To another server, or
// another port, the old connection goes first.
TEST(PLAVOBJ, ConnectWhileConnected)
{
    Accounts accounts;
    VynSimPeer first = StartSim(accounts);
    VynSimPeer second = StartSim(accounts);
    ASSERT_TRUE(first.ok() && second.ok());
    PLAVOBJ obj;
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    ASSERT_EQ(Connect(obj, first), 0);
    ASSERT_TRUE(first.WaitLines("sub 16454 ", 1, kDeadlineMs));
    EXPECT_EQ(Connect(obj, first), -1);
    EXPECT_TRUE(first.WaitLines("close", 1, kDeadlineMs)) << "the connection ends";
    EXPECT_EQ(first.Lines("accept").size(), 1u) << "no second connection was made";
    EXPECT_EQ(first.Lines("login account=alice").size(), 2u) << "logged in again on the same one";
    unsigned char buf[1200];
    // After the failed connect the object is unconnected, not back on its earlier session, so the
    // caller has to connect again.
    EXPECT_EQ(obj.plav_recv(buf, sizeof buf), -3);

    ASSERT_EQ(Connect(obj, first), 0) << "then connects afresh";
    ASSERT_EQ(Connect(obj, second), 0);
    EXPECT_TRUE(first.WaitLines("logout account=alice", 1, kDeadlineMs)) << "the old connection went first";
    EXPECT_TRUE(second.WaitLines("sub 16454 ", 1, kDeadlineMs));
    obj.plav_disconnect();
}

// A lost connection: the object says -3 and counts it; the caller decides.
TEST(PLAVOBJ, DroppedConnection)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    PLAVOBJ obj;
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    ASSERT_EQ(Connect(obj, sim), 0);
    // The loss counter is compared with its value before the drop, so the test does not depend on
    // where it starts.
    const long before = StatusOf(obj).v[9];
    ASSERT_EQ(sim.Command("close"), "ok");
    unsigned char buf[1200];
    // The loss is noticed some time after the server closes, so the test polls until the result
    // changes from 0 to -3.
    ASSERT_TRUE(VynSimPeer::WaitUntil([&] { return obj.plav_recv(buf, sizeof buf) == -3; }, kDeadlineMs));
    EXPECT_EQ(StatusOf(obj).v[9], before + 1);
    // The object connects again without a second initialise.
    EXPECT_EQ(Connect(obj, sim), 0) << "connects again when asked";
    obj.plav_disconnect();
    EXPECT_EQ(StatusOf(obj).v[9], before + 1) << "a disconnect by the caller is not counted";
}

// More than the queue holds: the rest is counted as discards.
TEST(PLAVOBJ, FloodCountedAsDiscards)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    PLAVOBJ obj;
    // This size gives 16 feed slots. Nothing is received until all 40 broadcasts are handled, so
    // 16 stay queued and 40 - 16 = 24 are discarded.
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    ASSERT_EQ(Connect(obj, sim), 0);
    char star[] = "*";
    ASSERT_EQ(obj.plav_subscribe(4, star), 1);
    ASSERT_TRUE(sim.WaitLines("sub 2052 0xFFFF", 1, kDeadlineMs));
    // vynsim's flood payloads start with a counter, then bytes no feed
    // shape matches; a plain message needs tag 8 first, so send those.
    FeedService service;
    ASSERT_TRUE(service.Start(sim));
    const std::string msg = Wire("8=PLAV1.0^35=2^");
    for (int i = 0; i < 40; ++i) ASSERT_EQ(service.Broadcast(4, "0xFFFF", msg), 0);
    ASSERT_TRUE(VynSimPeer::WaitUntil([&] { return obj.plav_getFullCnt() == 24; }, kDeadlineMs))
        << obj.plav_getFullCnt();
    const Status s = StatusOf(obj);
    EXPECT_EQ(s.v[7], 16);
    EXPECT_EQ(s.v[8], 24);
    // The 200 ms limit ends the loop once the queue is empty, as RecvFeed then returns a result of
    // 0.
    int taken = 0;
    while (RecvFeed(obj, 200).result > 0) ++taken;
    EXPECT_EQ(taken, 16);
}

// A copy is a new object: it shares nothing with its source.
TEST(PLAVOBJ, CopyIsNewAndUninitialised)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    PLAVOBJ obj(&FixedClock);
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    ASSERT_EQ(Connect(obj, sim), 0);
    {
        // The copy keeps the clock but takes neither the queues nor the connection, so it needs
        // its own initialise and connect.
        PLAVOBJ copy(obj);
        unsigned char buf[1200];
        EXPECT_EQ(copy.plav_recv(buf, sizeof buf), -3);
        EXPECT_EQ(StatusOf(copy).v[6], -12345) << "no queues";
        EXPECT_EQ(StatusOf(copy).v[10], 20261214) << "the same clock";
        // A different size from the source's 16384, so that shared queues would show in the
        // source's slot count at the end.
        EXPECT_EQ(copy.plav_initialize(32768), 0);
        EXPECT_EQ(Connect(copy, sim, "ann", "secret-n", "G1"), 0);
        PLAVOBJ assigned;
        // Assigns from an object that is connected at this moment; the target must still answer as
        // unconnected.
        assigned = copy;
        EXPECT_EQ(assigned.plav_recv(buf, sizeof buf), -3);
    }
    // The copies are gone with their own threads; the source still works.
    unsigned char buf[1200];
    // 0 means connected with nothing waiting; a source harmed by the copies' destruction would
    // give -3.
    EXPECT_EQ(obj.plav_recv(buf, sizeof buf), 0);
    EXPECT_EQ(StatusOf(obj).v[6], 16);
}

// Destroying an initialised, connected object stops its thread.
TEST(PLAVOBJ, DestroyedWhileConnected)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    // Each round connects with the same account, so the next object starts right after the
    // previous one was destroyed; the three logouts below show that each destructor ended its
    // session.
    for (int i = 0; i < 3; ++i) {
        auto obj = std::make_unique<PLAVOBJ>();
        ASSERT_EQ(obj->plav_initialize(16384), 0);
        ASSERT_EQ(Connect(*obj, sim), 0);
        obj.reset();
    }
    EXPECT_TRUE(sim.WaitLines("logout account=alice", 3, kDeadlineMs));
}

// The plain functions over the library's object, and the handles.
TEST(PLAVOBJ, PlainAndHandleFunctions)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    std::string host = sim.address(), account = "cid", password = "secret-c", group = "G1";
    // The plain functions work on one object shared by the whole process, so the test disconnects
    // and deinitialises it when done.
    ASSERT_EQ(plav_initialize(16384), 0);
    ASSERT_EQ(plav_connect(host.data(), sim.port(), account.data(), password.data(), group.data()), 0);
    long v[12];
    for (int i = 0; i < 12; ++i) v[i] = -1;
    plav_GetAPIStatus(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
    const long expected[] = {8388608, 0, 0, 32, 0, 0, 16, 0, 0, 0};
    // Only the first ten values are fixed. The last two are the start date and time from the real
    // clock, so they get range checks.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], expected[i]) << "value " << i + 1;
    EXPECT_GT(v[10], 20000000);
    EXPECT_GE(v[11], 0);
    plav_disconnect();
    plav_deinitialize();

    PLAVOBJ* h = plavobj_CreateClass();
    ASSERT_NE(h, nullptr);
    // A new handle starts uninitialised, just like a directly constructed object.
    EXPECT_EQ(plavobj_connect(h, host.data(), sim.port(), account.data(), password.data(), group.data()), -9);
    EXPECT_EQ(plavobj_initialize(h, 16384), 0);
    EXPECT_EQ(plavobj_connect(h, host.data(), sim.port(), account.data(), password.data(), group.data()), 0);
    unsigned char buf[1200];
    EXPECT_EQ(plavobj_recv(h, buf, sizeof buf), 0);
    EXPECT_EQ(plavobj_checkqueue(h), 0);
    plavobj_DisposeClass(h);
    // Two logouts for this account: the first from plav_disconnect above, the second from
    // disposing the handle.
    EXPECT_TRUE(sim.WaitLines("logout account=cid", 2, kDeadlineMs)) << "disposing disconnected it";
    PLAVOBJ other;
    struct Case {
        const char* name;
        PLAVOBJ* handle;
    };
    // The disposed handle is a dangling pointer and the last one points to a real object that
    // plavobj_CreateClass did not make. The library must recognise its own live handles without
    // reading through the pointer it is given.
    for (const Case& c : {Case{"null", nullptr}, Case{"disposed", h}, Case{"not made here", &other}}) {
        EXPECT_EQ(plavobj_initialize(c.handle, 16384), -9) << c.name;
        EXPECT_EQ(plavobj_recv(c.handle, buf, sizeof buf), -9) << c.name;
        EXPECT_EQ(plavobj_getFullCnt(c.handle), -9) << c.name;
        EXPECT_EQ(plavobj_checkqueue(c.handle), -9) << c.name;
        // These two return no code, so the test is that they do nothing. Disposing "other" for
        // real would destroy a local object that its scope destroys again.
        plavobj_deinitialize(c.handle);
        plavobj_DisposeClass(c.handle);
    }
}
