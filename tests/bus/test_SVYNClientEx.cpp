// The bus engine against the bus server simulator on the loopback.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>

#include "bus/SVYNClientEx.h"
#include "tests/bus/VynSimPeer.h"

using namespace bustest;
using namespace vynproto;

namespace {

// 2053, the number the simulator's log lines show for this channel.
constexpr uint16_t kChan = 2048 + 5;

// What the message-event callback was told.
struct Events {
    // Runs on a thread of the engine while the test thread reads the counts, hence the lock. An
    // event other than kEventMessage adds to the losses, but the time is taken for kEventLost
    // alone.
    static void OnEvent(int event, void* user)
    {
        auto* self = static_cast<Events*>(user);
        std::lock_guard guard(self->lock);
        (event == SVYNClientEx::kEventMessage ? self->messages : self->losses)++;
        if (event == SVYNClientEx::kEventLost) self->lostAt = std::chrono::steady_clock::now();
        self->changed.notify_all();
    }
    // The predicate looks at the count, so a loss that came before the call is seen at once and is
    // not waited for again. Returns false when the time runs out.
    bool WaitLoss(int timeoutMs)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return losses > 0; });
    }
    int Losses()
    {
        std::lock_guard guard(lock);
        return losses;
    }
    std::mutex lock;
    std::condition_variable changed;
    int messages = 0;
    int losses = 0;
    // Tests read this without the lock, which holds only after WaitLoss has returned true and no
    // further loss can follow.
    std::chrono::steady_clock::time_point lostAt;
};

// A started engine with its callback.
struct Engine {
    // The start code is kept so that a test can check it, since a constructor cannot return it.
    // The callback is set before a connection is made, so no event of a connection goes unseen.
    explicit Engine(int recvLimit = SVYNClientEx::kDefaultRecvLimit, int sendLimit = SVYNClientEx::kDefaultSendLimit)
    {
        started = client.StartClient(recvLimit, sendLimit);
        client.SetMsgEventCallBack(&Events::OnEvent, &events);
    }
    int Connect(const VynSimPeer& sim) { return client.ConnectServer(sim.address().c_str(), sim.port(), 1); }

    // Sends a list of one entry. snprintf cuts a subject that is too long for the entry and still
    // terminates it.
    int Subscribe(uint16_t channel, const std::string& subject, uint32_t op = kSubscribe)
    {
        std::vector<VYNSubjectEntry> list(1);
        list[0].channel = channel;
        snprintf(list[0].subject, sizeof list[0].subject, "%s", subject.c_str());
        return client.SubscribeList(list, op);
    }

    // Kind 1, enciphered, not compressed, priority 8: the simulator's log lines are matched
    // against these values.
    int Send(const std::vector<uint8_t>& payload, const std::string& subject, uint16_t channel = kChan)
    {
        return client.SendBusMsg(payload.data(), int(payload.size()), subject.c_str(), channel, 1, true, false, 8);
    }

    // length is the raw result of the read: the message size, 0 if nothing came in time, or an
    // error code. data stays empty in the last two cases.
    struct Msg {
        int length = 0;
        uint16_t channel = 0;
        std::string subject;
        std::vector<uint8_t> data;
    };
    // The next message, waiting for it up to `timeoutMs`.
    Msg Read(int timeoutMs = 5000, int capacity = 2000)
    {
        Msg m;
        // At least one byte is allocated, so a capacity of 0 still goes in with a real buffer. The
        // engine is told the capacity the test asked for.
        std::vector<uint8_t> buf(size_t(std::max(capacity, 1)));
        char subject[256] = {};
        VynSimPeer::WaitUntil(
            [&] {
                // A result of 0 means that no message is waiting, so the polling goes on; a
                // message or an error code ends it.
                m.length = client.ReadVYNMsg(buf.data(), capacity, &m.channel, subject);
                return m.length != 0;
            },
            timeoutMs);
        if (m.length > 0) m.data.assign(buf.begin(), buf.begin() + m.length);
        m.subject = subject;
        return m;
    }

    // Must stay declared ahead of client: members are destroyed in reverse order, so the engine is
    // gone before the object its callback writes to.
    Events events;
    SVYNClientEx client;
    int started = 0;
};

// A test payload whose first four bytes carry n in little-endian order, so that a lost, doubled or
// swapped message can be named. Below four bytes only the low part fits: size 1 keeps n & 0xFF.
std::vector<uint8_t> Numbered(uint32_t n, size_t size)
{
    std::vector<uint8_t> out = Pattern(size);
    for (int i = 0; i < 4 && size_t(i) < size; ++i) out[size_t(i)] = uint8_t(n >> (8 * i));
    return out;
}

// The all-ones value stands for a message too short to hold a number. A read that timed out has
// empty data, so it fails the comparison instead of passing as number 0.
uint32_t NumberOf(const std::vector<uint8_t>& data) { return data.size() >= 4 ? GetLE32(data.data()) : ~0u; }

} // namespace

// Each call has a code for a stopped engine and another for one that runs without a connection, so
// both states are walked through in turn.
TEST(SVYNClientEx, CodesOutsideAConnection)
{
    SVYNClientEx client;
    uint8_t buf[16];
    EXPECT_EQ(client.ConnectServer("127.0.0.1", 1, 0), kErrNotRunning);
    EXPECT_EQ(client.DisconnectServer(), kErrNotRunning);
    EXPECT_EQ(client.SendBusMsg(buf, 4, "a", kChan, 1, true, false, 8), kErrNotRunning);
    EXPECT_EQ(client.StopClient(), kErrStopNotRunning);

    ASSERT_EQ(client.StartClient(SVYNClientEx::kDefaultRecvLimit, SVYNClientEx::kDefaultSendLimit), kOk);
    EXPECT_EQ(client.StartClient(1, 1), kErrAlreadyRunning);
    EXPECT_EQ(client.DisconnectServer(), kErrNotConnected);
    EXPECT_EQ(client.GetClientStatus(SVYNClientEx::kStatusRead), kErrNotConnected);
    EXPECT_EQ(client.SendBusMsg(buf, 4, "a", kChan, 1, true, false, 8), kErrNotConnected);
    EXPECT_EQ(client.ReadVYNMsg(buf, 16, nullptr, nullptr), kErrNotConnected);
    // One send failed before the start and one after it. Both count, so starting the engine does
    // not clear the counter.
    EXPECT_EQ(client.GetCounters().sendFailures, 2u);
    EXPECT_EQ(client.StopClient(), kOk);
    EXPECT_EQ(client.StopClient(), kErrStopNotRunning);
    EXPECT_EQ(client.StartClient(1, 1), kOk) << "starts again after a stop";
}

TEST(SVYNClientEx, ConnectFailures)
{
    Engine e;
    ASSERT_EQ(e.started, kOk);
    // The result tells the stage that failed and LastError the cause: no listener on the port
    // gives a refusal.
    EXPECT_EQ(e.client.ConnectServer("127.0.0.1", FreePort(), 0), kErrConnectServer);
    EXPECT_EQ(e.client.LastError(), kSockErrRefused);
    // Names under .invalid are reserved and do not resolve, so the failure does not depend on the
    // machine's name service.
    EXPECT_EQ(e.client.ConnectServer("no-such-host.invalid", 7000, 0), kErrResolve);
    EXPECT_EQ(e.client.LastError(), kSockErrHostNotFound);
    EXPECT_FALSE(e.client.IsConnected());
    // A connect that did not succeed had no connection to lose, so the callback must stay silent.
    EXPECT_EQ(e.events.Losses(), 0);
}

TEST(SVYNClientEx, NegotiationTellsTheAddressTheServerSaw)
{
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok()) << sim.Output();
    Engine e;
    ASSERT_EQ(e.Connect(sim), kOk);
    EXPECT_TRUE(e.client.IsConnected());
    EXPECT_EQ(e.Connect(sim), kErrAlreadyConnected);

    // server and port are what was asked for, seen is the client address the server reported, and
    // local is this end of the socket.
    char server[50] = {}, seen[16] = {}, local[50] = {};
    int port = 0, localPort = 0;
    e.client.GetServerInfo(server, &port, seen);
    e.client.LocalAddress(local, &localPort);
    EXPECT_STREQ(server, "127.0.0.1");
    EXPECT_EQ(port, sim.port());
    EXPECT_STREQ(seen, "127.0.0.1");
    EXPECT_STREQ(local, "127.0.0.1");
    // The request carried the local port; the server answered from the accepted socket.
    ASSERT_TRUE(sim.WaitLines("negotiate", 1));
    // The port in the request has to be that of the connected socket, which is why it is checked
    // against both the negotiation line and the accept line of the server.
    EXPECT_EQ(sim.Lines("negotiate")[0], "1 negotiate port=" + std::to_string(localPort) + " address=127.0.0.1");
    EXPECT_EQ(sim.Lines("accept 127.0.0.1:" + std::to_string(localPort)).size(), 1u);
    EXPECT_EQ(e.client.DisconnectServer(), kOk);
    EXPECT_EQ(e.client.DisconnectServer(), kErrNotConnected);
    EXPECT_EQ(e.events.Losses(), 0) << "a disconnect asked for is no loss";
}

TEST(SVYNClientEx, HostNamesResolve)
{
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    Engine e;
    // GetServerInfo gives the resolved address and not the name that was passed in; a caller may
    // pass null for the parts it does not want.
    ASSERT_EQ(e.client.ConnectServer("localhost", sim.port(), 0), kOk);
    char server[50] = {};
    e.client.GetServerInfo(server, nullptr, nullptr);
    EXPECT_STREQ(server, "127.0.0.1");
}

TEST(SVYNClientEx, MessagesComeBackToTheSenderInOrder)
{
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    Engine e;
    ASSERT_EQ(e.Connect(sim), kOk);
    ASSERT_EQ(e.Subscribe(kChan, "TXF.A"), kOk);
    // Waits until the server has logged the subscription, so a missing message below cannot be
    // blamed on a send that came too early.
    ASSERT_TRUE(sim.WaitLines("sub 2053 TXF.A", 1));

    // Sizes around the 8-byte block and up to the limit of 1200. Padding brings 7 bytes to 8, 8 to
    // 16, 1199 to 1200 and 1200 to 1208.
    const size_t sizes[] = {1, 7, 8, 64, 512, 1199, 1200};
    for (size_t i = 0; i < std::size(sizes); ++i) ASSERT_EQ(e.Send(Numbered(uint32_t(i), sizes[i]), "TXF.A"), kOk);
    ASSERT_EQ(e.Send(Numbered(99, 10), "TXF.B"), kOk) << "nobody takes this one";
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const auto m = e.Read();
        ASSERT_EQ(m.length, int(sizes[i])) << i;
        EXPECT_EQ(m.channel, kChan);
        EXPECT_EQ(m.subject, "TXF.A");
        auto expected = Numbered(uint32_t(i), sizes[i]);
        EXPECT_EQ(m.data, expected) << i;
    }
    // The message for TXF.B must not turn up: the server passes on what was subscribed to, and the
    // sender gets no copy of the rest.
    EXPECT_EQ(e.Read(300).length, 0);
    // Sent enciphered and checked by the server.
    ASSERT_TRUE(sim.WaitLines("data channel=2053", 8));
    const std::string line = "data channel=2053 subject=TXF.A length=";
    const std::string tail = " priority=8 kind=1 enciphered=1 compressed=0";
    EXPECT_EQ(sim.Lines(line + "8" + tail).size(), 2u) << "1 and 7 bytes padded to one block";
    EXPECT_EQ(sim.Lines(line + "16" + tail).size(), 1u) << "8 bytes gain a whole block";
    EXPECT_EQ(sim.Lines(line + "1208" + tail).size(), 1u);
    EXPECT_TRUE(sim.Lines("bad-checksum").empty());
    // Heartbeat echoes count too, should a tick have passed.
    const auto c = e.client.GetCounters();
    // The seven messages that came back and the eight that were sent are lower limits.
    EXPECT_GE(c.received, 7u);
    EXPECT_GE(c.queued, 8u);
    EXPECT_EQ(c.reassemblyErrors, 0u);
    std::lock_guard guard(e.events.lock);
    EXPECT_EQ(uint32_t(e.events.messages), c.received);
}

// A long list has to be cut into several packets. An entry takes 4 + 10 + 1 = 15 bytes after the 8
// bytes of operation and count, so 89 entries make 1343 bytes and a 90th would make 1358. 300
// entries go out as three times 89 and one of 33, which is 503 bytes.
TEST(SVYNClientEx, SubscriptionListsGoOutInBatches)
{
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    Engine e;
    ASSERT_EQ(e.Connect(sim), kOk);
    std::vector<VYNSubjectEntry> list(300);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].channel = 2048;
        snprintf(list[i].subject, sizeof list[i].subject, "SUBJ.%05zu", i); // 10 characters
    }
    ASSERT_EQ(e.client.SubscribeList(list, kSubscribe), kOk);
    EXPECT_EQ(e.client.CountSubscriptions(2048), 300);
    EXPECT_EQ(e.client.CountSubscriptions(2048 + 0x10000), 300) << "only the low 16 bits count";
    // The simulator logs in its own time, so the test waits for the fourth line before it looks at
    // the whole set.
    ASSERT_TRUE(sim.WaitLines("list op=1", 4));
    const auto lists = sim.Lines("list op=1");
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[0], "1 list op=1 count=89 bytes=1343");
    EXPECT_EQ(lists[1], "1 list op=1 count=89 bytes=1343");
    EXPECT_EQ(lists[2], "1 list op=1 count=89 bytes=1343");
    EXPECT_EQ(lists[3], "1 list op=1 count=33 bytes=503");
    ASSERT_TRUE(sim.WaitLines("sub 2048 SUBJ.", 300));
    EXPECT_EQ(sim.Lines("sub 2048 SUBJ.")[299], "1 sub 2048 SUBJ.00299") << "in list order";

    // Refusals: a pair twice, a pair never subscribed, a control channel.
    EXPECT_EQ(e.Subscribe(2048, "SUBJ.00007"), kErrSubscribeList);
    EXPECT_EQ(e.Subscribe(2048, "OTHER", kUnsubscribe), kErrSubscribeList);
    EXPECT_EQ(e.Subscribe(1000, "CTRL"), kErrSubscribeList);
    EXPECT_EQ(e.Subscribe(2048, "a..b"), kErrSubscribeList);
    EXPECT_EQ(e.client.SubscribeList(list, 2), kErrSubscribeList);

    list.resize(100);
    ASSERT_EQ(e.client.SubscribeList(list, kUnsubscribe), kOk);
    // 300 less the 100 just given up. The figure also shows that the refused lists above neither
    // added nor removed an entry.
    EXPECT_EQ(e.client.CountSubscriptions(2048), 200);
    ASSERT_TRUE(sim.WaitLines("list op=0", 2));
    EXPECT_EQ(sim.Lines("list op=0")[0], "1 list op=0 count=89 bytes=1343");
    // 11 entries of 15 bytes and the 8 bytes in front: 173.
    EXPECT_EQ(sim.Lines("list op=0")[1], "1 list op=0 count=11 bytes=173");
}

// The server writes a few bytes at a time, or holds its output and writes
// many packets at once: every message still arrives whole and in order.
TEST(SVYNClientEx, SplitAndMergedWritesArriveWholeInOrder)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // 5-byte writes split even the 13-byte header, 700-byte writes split the longer payloads, and
    // merging puts several packets into one read. The last case does both, so a cut can fall in
    // the middle of any packet of a burst.
    const Case cases[] = {
        {"split into 5-byte writes", {"--split", "5", "--split-pause", "1"}},
        {"split into 700-byte writes", {"--split", "700", "--split-pause", "2"}},
        {"merged for 30 ms", {"--merge", "30"}},
        {"merged and cut in 3000-byte writes", {"--merge", "30", "--split", "3000", "--split-pause", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VynSimPeer sim(c.args);
        ASSERT_TRUE(sim.ok());
        Engine e;
        ASSERT_EQ(e.Connect(sim), kOk);
        ASSERT_EQ(e.Subscribe(kChan, "S"), kOk);
        ASSERT_TRUE(sim.WaitLines("sub ", 1));
        const int count = 60;
        // The sizes run unevenly from 4 to 1200, so packet borders keep moving against the write
        // size: i = 12 gives 1168 and i = 13 gives 68. At least 4 bytes are needed to hold the
        // whole number.
        for (int i = 0; i < count; ++i) ASSERT_EQ(e.Send(Numbered(uint32_t(i), size_t(4 + (i * 97) % 1197)), "S"), kOk);
        for (int i = 0; i < count; ++i) {
            // A long limit, because the pauses between small writes make this slow.
            const auto m = e.Read(20000);
            ASSERT_EQ(m.length, 4 + (i * 97) % 1197) << i;
            ASSERT_EQ(m.data, Numbered(uint32_t(i), size_t(m.length))) << i;
        }
        EXPECT_EQ(e.client.GetCounters().reassemblyErrors, 0u);
        EXPECT_EQ(e.events.Losses(), 0);
    }
}

TEST(SVYNClientEx, HttpModeOnPort80)
{
    // Ports below 1024 normally need root to bind. Without it the test is skipped, so an ordinary
    // run does not cover this mode.
    if (geteuid() != 0) GTEST_SKIP() << "binding port 80 needs root; run the suite as root to cover the HTTP mode";
    // Another address of the loopback net, so the test does not collide with a web server bound to
    // 127.0.0.1. The client is not told to use HTTP: the port number 80 is what makes it wrap its
    // packets.
    VynSimPeer sim({}, "127.0.0.2", 80);
    ASSERT_TRUE(sim.ok()) << sim.Output();
    Engine e;
    ASSERT_EQ(e.Connect(sim), kOk);
    ASSERT_TRUE(sim.WaitLines("negotiate", 1));
    EXPECT_NE(sim.Lines("negotiate")[0].find(" http"), std::string::npos) << "the request came in an envelope";
    char seen[16] = {}, local[50] = {};
    e.client.GetServerInfo(nullptr, nullptr, seen);
    e.client.LocalAddress(local, nullptr);
    // No address translation lies between the two ends, so the address the server saw is the local
    // one.
    EXPECT_STREQ(seen, local);

    ASSERT_EQ(e.Subscribe(kChan, "H"), kOk);
    // One entry for "H" takes 4 + 1 + 1 = 6 bytes after the 8 bytes in front, hence 14. The
    // envelope is not part of that figure.
    ASSERT_TRUE(sim.WaitLines("list op=1 count=1 bytes=14 http", 1));
    for (int i = 0; i < 20; ++i) ASSERT_EQ(e.Send(Numbered(uint32_t(i), size_t(100 + i * 50)), "H"), kOk);
    for (int i = 0; i < 20; ++i) {
        const auto m = e.Read();
        ASSERT_EQ(m.data, Numbered(uint32_t(i), size_t(100 + i * 50))) << i;
    }
    const auto data = sim.Lines("data channel=2053 subject=H");
    EXPECT_EQ(data.size(), 20u);
    for (const std::string& line : data) EXPECT_NE(line.find(" http"), std::string::npos) << line;
}

// The TCP connection succeeds but the answer stays away, so ConnectServer must give up by itself,
// close the socket and leave the engine unconnected.
TEST(SVYNClientEx, WithheldNegotiationTimesOut)
{
    VynSimPeer sim({"--no-negotiate"});
    ASSERT_TRUE(sim.ok());
    Engine e;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(e.Connect(sim), kErrNegotiateTimeout);
    // The lower bound is a little under the 10 s limit to allow for timer error. It catches a
    // connect that fails early for some other reason.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9500));
    EXPECT_FALSE(e.client.IsConnected());
    EXPECT_EQ(e.client.Socket(), -1);
    EXPECT_TRUE(sim.WaitLines("close peer closed", 1)) << "the socket was closed";
}

TEST(SVYNClientEx, UnansweredHeartbeatsEndTheConnection)
{
    VynSimPeer sim({"--mute-heartbeat"});
    ASSERT_TRUE(sim.ok());
    Engine e;
    ASSERT_EQ(e.Connect(sim), kOk);
    const auto connected = std::chrono::steady_clock::now();
    // Three beats at ticks 3 s apart, the close at the tick after them.
    ASSERT_TRUE(e.events.WaitLoss(40000));
    // The ticks do not start with the connection: the first beat may come at once or 3 s later,
    // and the close follows 9 s after it. That makes 9 to 12 s, and 8 leaves some slack.
    EXPECT_GE(e.events.lostAt - connected, std::chrono::seconds(8));
    EXPECT_EQ(sim.Lines("beat").size(), 3u);
    EXPECT_EQ(e.client.GetCounters().heartbeatTimeouts, 1u);
    EXPECT_EQ(e.client.GetClientStatus(SVYNClientEx::kStatusSend), kErrNotConnected);
    EXPECT_EQ(e.Send({1, 2, 3}, "x"), kErrNotConnected);
    // The failed send above must not report the loss a second time.
    EXPECT_EQ(e.events.Losses(), 1);
    EXPECT_TRUE(sim.WaitLines("close", 1));
}

TEST(SVYNClientEx, AnsweredHeartbeatsKeepTheConnectionAndTimeTheRoundTrip)
{
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    Engine e;
    ASSERT_EQ(e.Connect(sim), kOk);
    // Two beats need one whole interval between them, so the connection has outlived at least one
    // answered beat.
    ASSERT_TRUE(VynSimPeer::WaitUntil([&] { return sim.Lines("beat").size() >= 2; }, 20000));
    // The figure must reach 1 even on the loopback, where an echo can be back in less than a
    // millisecond.
    EXPECT_TRUE(VynSimPeer::WaitUntil([&] { return e.client.RoundTripMs() >= 1; }, 5000));
    EXPECT_TRUE(e.client.IsConnected());
    EXPECT_EQ(e.Read(100).length, 0) << "echoes never reach the reader";
    EXPECT_EQ(e.client.GetCounters().heartbeatTimeouts, 0u);
}

// A length that cannot be right leaves no way to find where the next packet starts, so the stream
// is given up and the connection ends, unlike a bad checksum, which costs one packet.
TEST(SVYNClientEx, OversizedLengthEndsTheConnection)
{
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    Engine e;
    ASSERT_EQ(e.Connect(sim), kOk);
    ASSERT_EQ(e.Subscribe(kChan, "K"), kOk);
    ASSERT_EQ(sim.Command("oversize"), "ok");
    ASSERT_TRUE(e.events.WaitLoss(10000));
    EXPECT_EQ(e.client.GetCounters().reassemblyErrors, 1u);
    EXPECT_FALSE(e.client.IsConnected());
    EXPECT_EQ(e.client.CountSubscriptions(kChan), 0) << "subscriptions end with the connection";
    EXPECT_TRUE(sim.WaitLines("close peer closed", 1));
    // A new connection starts clean.
    ASSERT_EQ(e.Connect(sim), kOk);
    // The subscription went with the old connection, so the same pair is accepted again and is not
    // refused as a double.
    ASSERT_EQ(e.Subscribe(kChan, "K"), kOk);
    ASSERT_EQ(e.Send({9, 9, 9, 9}, "K"), kOk);
    // This also shows that no leftover bytes of the broken stream are put in front of the new one.
    EXPECT_EQ(e.Read().data, (std::vector<uint8_t>{9, 9, 9, 9}));
}

// A close by the server must be reported once, clear the subscriptions and turn later sends away.
TEST(SVYNClientEx, ServerHangUpIsALoss)
{
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    Engine e;
    ASSERT_EQ(e.Connect(sim), kOk);
    ASSERT_EQ(e.Subscribe(kChan, "L"), kOk);
    ASSERT_EQ(sim.Command("close"), "ok");
    ASSERT_TRUE(e.events.WaitLoss(10000));
    EXPECT_EQ(e.Send({1}, "L"), kErrNotConnected);
    EXPECT_EQ(e.client.CountSubscriptions(kChan), 0);
    EXPECT_EQ(e.events.Losses(), 1);
}

// A flood the reader does not take: the receive queue fills to its limit,
// everything after is counted as dropped, and nothing read from the socket
// is lost on the way (the first messages are all there, in order).
TEST(SVYNClientEx, FloodFillsTheReceiveQueueAndCountsTheDrops)
{
    // Heartbeat echoes add to the received count. With the echoes muted, received and dropped add
    // up to exactly the messages of the flood.
    VynSimPeer sim({"--mute-heartbeat"});
    ASSERT_TRUE(sim.ok());
    // 3000 messages of 1000 bytes are 3,000,000 bytes against a limit of 65536, so most of them
    // have to be dropped.
    const int limit = 65536;
    Engine e(limit);
    ASSERT_EQ(e.Connect(sim), kOk);
    ASSERT_EQ(e.Subscribe(kChan, "F"), kOk);
    ASSERT_TRUE(sim.WaitLines("sub ", 1));
    const uint32_t count = 3000;
    ASSERT_EQ(sim.Command("flood 3000 2053 F 1000"), "ok 1");
    // The test does not read while the flood comes in, so the queue can only fill. A message is
    // either queued or counted as dropped, and the sum tells when the last one was handled.
    ASSERT_TRUE(VynSimPeer::WaitUntil(
        [&] {
            const auto c = e.client.GetCounters();
            return c.received + c.recvQueueFull >= count;
        },
        30000));
    const auto c = e.client.GetCounters();
    EXPECT_EQ(c.received + c.recvQueueFull, count);
    EXPECT_GT(c.recvQueueFull, 0u);
    int qlimit = 0, qbytes = 0, full = 0;
    e.client.RecvQueueFigures(qlimit, qbytes, full);
    EXPECT_EQ(qlimit, limit);
    EXPECT_LE(qbytes, limit);
    EXPECT_EQ(uint32_t(full), c.recvQueueFull);
    // Because nothing was taken out during the flood, the messages that were kept are the first
    // ones, numbered from 0 without a gap.
    for (uint32_t i = 0; i < c.received; ++i) {
        const auto m = e.Read(1000);
        ASSERT_EQ(m.length, 1000);
        ASSERT_EQ(NumberOf(m.data), i);
    }
    EXPECT_EQ(e.Read(100).length, 0);
    // The drop counter is cleared on request, while the byte count must have come back to 0
    // through the reads alone. A rest here would slowly shrink the usable queue.
    e.client.ResetInQueueFull();
    e.client.RecvQueueFigures(qlimit, qbytes, full);
    EXPECT_EQ(full, 0);
    EXPECT_EQ(qbytes, 0);
}

// A message longer than the reader's buffer is dropped with -170, counted,
// and nothing is written past the buffer.
TEST(SVYNClientEx, MessageLongerThanTheBufferIsDroppedAndCounted)
{
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    Engine e;
    ASSERT_EQ(e.Connect(sim), kOk);
    ASSERT_EQ(e.Subscribe(kChan, "B"), kOk);
    ASSERT_EQ(e.Send(Numbered(1, 200), "B"), kOk);
    ASSERT_EQ(e.Send(Numbered(2, 100), "B"), kOk);
    // 64 bytes beyond the 100 the engine is told about act as a guard area.
    std::vector<uint8_t> buf(100 + 64, 0xEE);
    uint16_t channel = 0;
    char subject[256];
    int r = 0;
    ASSERT_TRUE(VynSimPeer::WaitUntil(
        [&] { return (r = e.client.ReadVYNMsg(buf.data(), 100, &channel, subject)) != 0; }, 5000));
    EXPECT_EQ(r, kErrReadBufferSmall);
    // The whole buffer is unchanged, the first 100 bytes included: a message that does not fit is
    // not delivered in part.
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 0xEE), long(buf.size()));
    EXPECT_EQ(e.client.GetCounters().shortBufferDrops, 1u);
    // The next message is exactly as long as the buffer and must pass, so the limit is inclusive.
    const auto m = e.Read(5000, 100);
    EXPECT_EQ(m.data, Numbered(2, 100)) << "the long one is gone, the next fits";
    EXPECT_EQ(e.client.ReadVYNMsg(nullptr, 10, nullptr, nullptr), kErrReadNoBuffer);
}

// Refused sends on a live connection: the subject rule, the length and the kind have different
// codes, and the three are all added to the failure counter.
TEST(SVYNClientEx, SendRefusals)
{
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    Engine e;
    ASSERT_EQ(e.Connect(sim), kOk);
    const std::vector<uint8_t> data(10, 1);
    EXPECT_EQ(e.Send(data, "a..b"), kErrSubjectRule);
    EXPECT_EQ(e.client.SendBusMsg(data.data(), 0, "a", kChan, 1, true, false, 8), kErrEmptyPayload);
    EXPECT_EQ(e.client.SendBusMsg(data.data(), 10, "a", kChan, 5, true, false, 8), kErrBadKind);
    EXPECT_EQ(e.client.GetCounters().sendFailures, 3u);
}

TEST(SVYNClientEx, ThroughASocks5ProxyNamedByHost)
{
    const std::string microsocks = FindProgram("microsocks");
    if (microsocks.empty()) GTEST_SKIP() << "microsocks is not installed (scripts/deps.sh installs it)";
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    // The port is free when it is asked for and the proxy binds it afterwards, so the test waits
    // until the proxy listens before it connects.
    const int proxyPort = FreePort();
    ChildProcess proxy({microsocks, "-i", "127.0.0.1", "-p", std::to_string(proxyPort)},
                       sim.folder() + "/microsocks.out");
    ASSERT_TRUE(proxy.WaitListening(proxyPort));
    Engine e;
    // Has to come before the connect. The proxy is given by name, so the engine must resolve it
    // first.
    e.client.SetProxyHost(PROXY_SOCKS5, "localhost", proxyPort, "", "");
    ASSERT_EQ(e.Connect(sim), kOk);
    ASSERT_EQ(e.Subscribe(kChan, "P"), kOk);
    ASSERT_EQ(e.Send(Numbered(5, 300), "P"), kOk);
    EXPECT_EQ(e.Read().data, Numbered(5, 300));
}

// A proxy that cannot be found must make the connect fail. Falling back to a direct connection
// would go around the route the user asked for, so the server's log is checked for the absence of
// an accept.
TEST(SVYNClientEx, ProxyThatCannotBeResolvedIsNotBypassed)
{
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    Engine e;
    e.client.SetProxyHost(PROXY_SOCKS5, "no-such-proxy.invalid", 1080, "", "");
    EXPECT_EQ(e.Connect(sim), kErrConnectServer);
    EXPECT_TRUE(sim.Lines("accept").empty()) << "nothing went to the server directly";
    // Choosing no proxy removes the old setting, and the same engine then connects directly.
    e.client.SetProxyHost(PROXY_NONE, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(e.Connect(sim), kOk);
}

// A splitter held up (here by a slow callback, which runs on its thread)
// makes the reader wait at a bounded queue of raw reads; once it moves on,
// every message sent arrives or is counted, none is lost unseen.
TEST(SVYNClientEx, ReaderWaitsForASlowSplitter)
{
    // Holds its caller until released is set. The flag stays set, so calls after the release pass
    // straight through. It is declared before the engine and therefore outlives it.
    struct Gate {
        static void OnEvent(int event, void* user)
        {
            auto* self = static_cast<Gate*>(user);
            std::unique_lock guard(self->lock);
            self->open.wait(guard, [self] { return self->released; });
        }
        std::mutex lock;
        std::condition_variable open;
        bool released = false;
    } gate;
    VynSimPeer sim({"--mute-heartbeat"});
    ASSERT_TRUE(sim.ok());
    // 8 MiB is more than the 7,200,000 payload bytes of the flood, so that the queue of raw reads
    // fills and not the message queue. Drops are still allowed for in the sums below.
    Engine e(8 << 20);
    ASSERT_EQ(e.Connect(sim), kOk);
    ASSERT_EQ(e.Subscribe(kChan, "W"), kOk);
    ASSERT_TRUE(sim.WaitLines("sub ", 1));
    // Replaces the callback of Engine after the setup, so the first message of the flood blocks
    // the splitter and the earlier steps run freely.
    e.client.SetMsgEventCallBack(&Gate::OnEvent, &gate);
    const uint32_t count = 6000;
    ASSERT_EQ(sim.Command("flood 6000 2053 W 1200"), "ok 1");
    // The highest number of waiting reads seen. The loop waits until the limit is reached, and the
    // 50 further samples over at least 100 ms would show a queue that grows beyond it.
    size_t most = 0;
    EXPECT_TRUE(VynSimPeer::WaitUntil(
        [&] {
            most = std::max(most, e.client.WaitingChunks());
            return most >= SVYNClientEx::kMaxWaitingChunks;
        },
        20000));
    for (int i = 0; i < 50; ++i) {
        most = std::max(most, e.client.WaitingChunks());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(most, SVYNClientEx::kMaxWaitingChunks);
    {
        // The flag is changed under the lock, or a callback between its check and its wait could
        // miss the wake-up.
        std::lock_guard guard(gate.lock);
        gate.released = true;
    }
    gate.open.notify_all();
    ASSERT_TRUE(VynSimPeer::WaitUntil(
        [&] {
            const auto c = e.client.GetCounters();
            return c.received + c.recvQueueFull >= count;
        },
        30000));
    const auto c = e.client.GetCounters();
    // An equal sum means that the reader paused while the queue was full and threw nothing away;
    // the missing reassembly errors say the same of the bytes.
    EXPECT_EQ(c.received + c.recvQueueFull, count);
    EXPECT_EQ(c.reassemblyErrors, 0u);
    for (uint32_t i = 0; i < c.received; ++i) ASSERT_EQ(NumberOf(e.Read(1000).data), i);
}

namespace {

// The packet a codec of its own builds for these arguments.
std::vector<uint8_t> BuiltPacket(SMsgIO& codec, const std::vector<uint8_t>& payload, const std::string& subject,
                                 uint16_t channel, int kind, bool enciphered, bool compressed, uint8_t priority)
{
    // Serves as the reference for what the engine puts on the wire, which works because the same
    // arguments and key give the same bytes.
    std::vector<uint8_t> buf(kPacketBufSize);
    VYNPktBuf out{buf.data(), uint32_t(buf.size()), 0, 0};
    // EXPECT and not ASSERT, since a fatal assertion can be used only in a function that returns
    // void.
    EXPECT_EQ(codec.PacketVYNPSData(&out, payload.data(), int(payload.size()), subject.c_str(), channel, kind,
                                    enciphered, compressed, priority),
              kOk);
    buf.resize(out.length);
    return buf;
}

// The negotiation answer of a server that saw 127.0.0.1.
const std::vector<uint8_t>& NegotiationAnswer()
{
    static const std::vector<uint8_t> answer = Hex("0800 0100 01 000000 00000000 00 00 05000000 7F000001");
    return answer;
}

// The bytes of `stream` without the heartbeats the engine may have slipped
// in between whole packets.
std::vector<uint8_t> WithoutBeats(const std::vector<uint8_t>& stream)
{
    // The stream has to begin at a packet border, so callers cut off the negotiation request
    // first.
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at + kHeaderSize <= stream.size()) {
        // A packet is header, subject, terminator and payload, so a heartbeat is 13 + 0 + 1 + 4 =
        // 18 bytes. The walk needs no other mark between packets.
        const size_t size = kHeaderSize + stream[at + kOffSubjectLen] + 1 + GetLE16(stream.data() + at + kOffLength);
        // A last packet that is cut off ends at the end of the stream, which keeps the copy within
        // the data.
        const size_t end = std::min(stream.size(), at + size);
        if (GetLE16(stream.data() + at + kOffChannel) != kChanHeartbeat)
            out.insert(out.end(), stream.begin() + long(at), stream.begin() + long(end));
        at = end;
    }
    // A tail shorter than a header is kept, so stray bytes show up in the comparison.
    out.insert(out.end(), stream.begin() + long(at), stream.end());
    return out;
}

} // namespace

TEST(SVYNClientEx, BurstGoesOutByteForByteAndADisconnectWaitsForItsEnd)
{
    SMsgIO codec;
    std::vector<uint8_t> expected;
    struct Send {
        std::vector<uint8_t> payload;
        std::string subject;
        uint16_t channel;
        int kind;
        bool enciphered, compressed;
        uint8_t priority;
    };
    std::vector<Send> sends;
    // Index and remainder combine sizes, subjects, channels, kinds and flags in many ways. There
    // are seven sizes, so i % 7 == 2, which turns on compression, also picks the payload of 64
    // bytes.
    const size_t sizes[] = {1, 8, 64, 300, 1200, 63, 9};
    for (uint32_t i = 0; i < 200; ++i) {
        Send s{Numbered(i, sizes[i % std::size(sizes)]),
               "S" + std::to_string(i % 13),
               uint16_t(kChan + i % 3),
               int(i % 5),
               i % 4 != 3,
               i % 7 == 2,
               uint8_t(i % 9)};
        const auto packet =
            BuiltPacket(codec, s.payload, s.subject, s.channel, s.kind, s.enciphered, s.compressed, s.priority);
        // The reference stream is built in the order of the sends, so a swapped or doubled packet
        // breaks the comparison as surely as a wrong byte.
        expected.insert(expected.end(), packet.begin(), packet.end());
        sends.push_back(std::move(s));
    }
    std::vector<uint8_t> request(64);
    // The server answers after this many bytes. The port fills a fixed 4 bytes, so the 1 used here
    // gives the same size as the real port; only the length of the address text matters.
    const size_t requestSize = size_t(SMsgIO::BuildVYNNegotiateReq("127.0.0.1", 1, request.data(), 64));
    ScriptedPeer server({ScriptedPeer::Step{requestSize, {NegotiationAnswer()}}});
    // Room for the whole burst: 200 packets stay far below 4 MiB, so no send is refused for a full
    // queue.
    Engine e(SVYNClientEx::kDefaultRecvLimit, 4 << 20);
    ASSERT_EQ(e.client.ConnectServer("127.0.0.1", server.port(), 1), kOk);
    for (const Send& s : sends)
        ASSERT_EQ(e.client.SendBusMsg(s.payload.data(), int(s.payload.size()), s.subject.c_str(), s.channel, s.kind,
                                      s.enciphered, s.compressed, s.priority),
                  kOk);
    // At once: the disconnect lets everything queued go out first, the
    // last packet too, and only then closes.
    ASSERT_EQ(e.client.DisconnectServer(), kOk);
    ASSERT_TRUE(VynSimPeer::WaitUntil([&] { return server.Received().size() >= requestSize + expected.size(); }, 5000));
    const std::vector<uint8_t> received = server.Received();
    // The engine's request is skipped by its size, and heartbeats are taken out because their
    // number depends on timing.
    EXPECT_EQ(WithoutBeats(std::vector<uint8_t>(received.begin() + long(requestSize), received.end())), expected);
}

TEST(SVYNClientEx, PacedSendsIntoAPeerThatStopsReadingGoOutWholeInOrder)
{
    // Sends one at a time are written on the caller's thread; once the peer
    // stops reading the socket fills, and what it did not take of a packet
    // must still go out first, before the packets queued behind it.
    std::vector<uint8_t> request(64);
    const size_t requestSize = size_t(SMsgIO::BuildVYNNegotiateReq("127.0.0.1", 1, request.data(), 64));
    // The peer answers, then reads nothing for a while, with a small window:
    // well within the heartbeats' patience, which drops a peer silent for
    // 9 to 12 s, and what is still queued with it.
    ScriptedPeer server({ScriptedPeer::Step{requestSize, {NegotiationAnswer(), {}}, 5000}}, false, 4096);
    Engine e(SVYNClientEx::kDefaultRecvLimit, 8 << 20);
    ASSERT_EQ(e.client.ConnectServer("127.0.0.1", server.port(), 1), kOk);
    SMsgIO codec;
    std::vector<uint8_t> expected;
    // Stays at -1 until bytes are seen waiting in the send queue, then counts the sends that
    // follow. The loop ends 20 packets later, so the rest of a half-written packet has several
    // whole ones behind it.
    int sentAfterFull = -1;
    for (uint32_t i = 0; i < 20000 && sentAfterFull < 20; ++i) {
        // Lengths change between 1194 and 1200, so a packet written twice or out of place shifts
        // the stream and cannot go unnoticed.
        const auto payload = Numbered(i, 1200 - i % 7);
        const auto packet = BuiltPacket(codec, payload, "PACED", kChan, 1, false, false, 8);
        expected.insert(expected.end(), packet.begin(), packet.end());
        ASSERT_EQ(e.client.SendBusMsg(payload.data(), int(payload.size()), "PACED", kChan, 1, false, false, 8), kOk);
        int limit = 0, bytes = 0;
        e.client.SendQueueFigures(limit, bytes);
        // Once the queue has been seen in use, the count goes on even if it runs empty in between.
        if (sentAfterFull >= 0 || bytes > 0) ++sentAfterFull;
        // A pause, so the next send is written on this thread again.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_GE(sentAfterFull, 0) << "the socket never filled: the test proves nothing";
    // The limit has to cover the pause of the peer and then the slow draining through its small
    // window.
    ASSERT_TRUE(VynSimPeer::WaitUntil([&] { return server.Received().size() >= requestSize + expected.size(); }, 60000));
    const std::vector<uint8_t> received = server.Received();
    EXPECT_EQ(WithoutBeats(std::vector<uint8_t>(received.begin() + long(requestSize), received.end())), expected);
}

TEST(SVYNClientEx, ReceivedPacketsOfEveryFormReadAsSent)
{
    SMsgIO codec;
    // The payload numbers differ, so a wrong message can be told from a late one. Between them the
    // forms cover enciphered, enciphered and deflated, and plain packets.
    const auto a = Numbered(1, 64), b = Numbered(2, 700), c = Numbered(3, 20), d = Numbered(4, 30),
               f = Numbered(6, 1200);
    std::vector<uint8_t> burst;
    auto add = [&](const std::vector<uint8_t>& packet) { burst.insert(burst.end(), packet.begin(), packet.end()); };
    add(BuiltPacket(codec, a, "A", kChan, 1, true, false, 8));
    add(BuiltPacket(codec, b, "BB", kChan, 1, true, true, 8)); // enciphered, then deflated
    add(BuiltPacket(codec, c, "C", kChan, 1, false, false, 8));
    auto bad = BuiltPacket(codec, d, "D", kChan, 1, true, false, 8);
    // Length and subject are untouched, so the splitter still finds the packet after it: only D is
    // lost and F must arrive.
    bad.back() ^= 1; // the checksum no longer matches: dropped
    add(bad);
    add(BuiltPacket(codec, f, "F", kChan, 1, true, false, 8));
    std::vector<uint8_t> request(64);
    const size_t requestSize = size_t(SMsgIO::BuildVYNNegotiateReq("127.0.0.1", 1, request.data(), 64));
    std::vector<uint8_t> answer = NegotiationAnswer();
    // The messages stand directly behind the negotiation answer in the same write, so bytes read
    // together with the answer must be kept for the splitter.
    answer.insert(answer.end(), burst.begin(), burst.end());
    ScriptedPeer server({ScriptedPeer::Step{requestSize, {answer}}});
    Engine e;
    // No subscription is made in this test: the engine delivers what the server sends and does not
    // filter by its own list.
    ASSERT_EQ(e.client.ConnectServer("127.0.0.1", server.port(), 1), kOk);
    const std::pair<std::vector<uint8_t>, std::string> want[] = {{a, "A"}, {b, "BB"}, {c, "C"}, {f, "F"}};
    for (const auto& [payload, subject] : want) {
        const auto m = e.Read();
        ASSERT_EQ(m.length, int(payload.size())) << subject;
        EXPECT_EQ(m.data, payload) << subject;
        EXPECT_EQ(m.subject, subject);
        EXPECT_EQ(m.channel, kChan);
    }
    // D must not appear late, and no message may come twice.
    EXPECT_EQ(e.Read(200).length, 0);
    // Too small a buffer still loses the message with its own code.
    ScriptedPeer second(
        {ScriptedPeer::Step{requestSize, {NegotiationAnswer(), BuiltPacket(codec, f, "F", kChan, 1, true, false, 8)}}});
    // The first connection has to be closed, as a second connect on a live one is refused. The
    // same engine then meets a 1200-byte message with a 100-byte buffer.
    ASSERT_EQ(e.client.DisconnectServer(), kOk);
    ASSERT_EQ(e.client.ConnectServer("127.0.0.1", second.port(), 1), kOk);
    EXPECT_EQ(e.Read(5000, 100).length, kErrReadBufferSmall);
}
