// The feed objects against the feed service simulator, on vynsim and on an
// MQTT broker: requests as the service reads them, answers of every kind and
// shape in order, the service's faults, floods, lost connections and
// refused logins.
#include <gtest/gtest.h>

#include "feed/PlavFrame.h"
#include "tests/feed/FeedObjSupport.h"
#include "tests/feed/FeedSimPeer.h"
#include "tests/support/platform/MosquittoBroker.h"

using namespace bustest;
using namespace feedtest;

namespace {

int Request(PLAVOBJ& obj, std::string frame)
{
    return obj.plav_request(reinterpret_cast<unsigned char*>(frame.data()), int(frame.size()));
}

long StatusValue(PLAVOBJ& obj, int index)
{
    long v[12] = {};
    obj.plav_GetAPIStatus(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
    return v[index];
}

// A vynsim, the simulator logged in on it, and a connected feed object.
struct Road {
    explicit Road(const std::string& script, int size = 16384)
        : sim(StartSim(accounts)),
          service(StartFeedSim(sim, script))
    {
        if (sim.ok() && service.ok() && obj.plav_initialize(size) == 0) connected = Connect(obj, sim) == 0;
    }
    Accounts accounts;
    VynSimPeer sim;
    FeedSimPeer service;
    PLAVOBJ obj;
    bool connected = false;
};

const char kQuoteScript[] = R"(# the worked example's request
when 0x03 1 ABC
reply plain 35=0x04^36=0x01^55=ABC^125=100^
)";

} // namespace

// The frame of the format's worked example reaches the service byte for byte.
TEST(PLAVOBJFeedSim, WorkedExampleFrameInTranscript)
{
    Road road(kQuoteScript);
    ASSERT_TRUE(road.connected) << road.service.Output();
    const std::string frame = Wire("8=PLAV1.0^9=28^12=1^35=0x03^36=0x01^55=ABC^10=161^");
    ASSERT_EQ(frame.size(), 50u);
    ASSERT_EQ(Request(road.obj, frame), 50);
    ASSERT_TRUE(road.service.WaitLines("request from=", 1, kDeadlineMs));
    const std::string line = road.service.Lines("request from=").front();
    EXPECT_NE(
        line.find(" bytes=50 frame=8=PLAV1.0\\x019=28\\x0112=1\\x0135=0x03\\x0136=0x01\\x0155=ABC\\x0110=161\\x01"),
        std::string::npos)
        << line;
    EXPECT_EQ(line.substr(line.size() - 10), "10=161\\x01") << "nothing after the frame";
    const Received r = RecvFeed(road.obj);
    EXPECT_EQ(r.data, MakeRequestFrame("35=0x04^36=0x01^55=ABC^125=100^"));
}

// Every kind of request gets its scripted answers, each shape decoded, in
// the order the service sent them; garbage and bad blocks yield nothing.
TEST(PLAVOBJFeedSim, EveryMessageShapeInOrder)
{
    const char script[] = R"(
when 0x03 1 2330
reply plain 35=0x04^36=0x01^55=2330^125=100^
reply garbage no\x20shape\x20at\x20all^
bcast compressed 35=0x01^36=0x01^55=2330^125=101^
bcast raw 35=0x02^36=0x01^55=2330^404=7^
bcast badblock 35=0x01^55=lost^ 35=0x01^55=lost^
reply block 34=1^35=0x08^36=0x01^59=1101|1102^ 34=2^35=0x08^36=0x01^59=2330^
when 0x09 * *
reply compressed 35=0x0A^36=0x01^55=2330^61=90000|1|2|100|5^
when 0x0B 1 *
reply plain 35=0x05^36=0x01^50=*^51=20261215^52=1^
when 0x0E 0x11 TX
reply raw 34=1^35=0x0F^36=0x11^50=TX^59=TXF1|TXO1^
when 0x15 15 NEWS
reply plain 35=0x15^36=15^55=NEWS^row-one^
)";
    Road road(script);
    ASSERT_TRUE(road.connected) << road.service.Output();
    char symbol[] = "2330";
    ASSERT_EQ(road.obj.plav_subscribe(1, symbol), 4);
    ASSERT_TRUE(road.sim.WaitLines("sub 2049 2330", 1, kDeadlineMs));

    const char* const requests[] = {
        "12=1^35=0x03^36=0x01^55=2330^", "12=1^35=0x09^36=0x01^55=2330^", "12=1^35=0x0B^36=0x01^50=*^",
        "12=1^35=0x0E^36=0x11^50=TX^",   "12=7^35=0x15^36=15^55=NEWS^",
    };
    for (const char* body : requests) ASSERT_GT(Request(road.obj, MakeRequestFrame(body)), 0) << body;
    const char* const expected[] = {
        "35=0x04^36=0x01^55=2330^125=100^",       "35=0x01^36=0x01^55=2330^125=101^",
        "35=0x02^36=0x01^55=2330^404=7^",         "34=1^35=0x08^36=0x01^59=1101|1102^",
        "34=2^35=0x08^36=0x01^59=2330^",          "35=0x0A^36=0x01^55=2330^61=90000|1|2|100|5^",
        "35=0x05^36=0x01^50=*^51=20261215^52=1^", "34=1^35=0x0F^36=0x11^50=TX^59=TXF1|TXO1^",
        "35=0x15^36=15^55=NEWS^row-one^",
    };
    for (const char* body : expected) {
        const Received r = RecvFeed(road.obj);
        EXPECT_EQ(r.data, MakeRequestFrame(body)) << body;
    }
    EXPECT_EQ(RecvFeed(road.obj, 300).result, 0) << "nothing else";
    EXPECT_EQ(road.service.Lines("request from=").size(), 5u);
    EXPECT_EQ(road.service.Lines("unanswered").size(), 0u);
}

// The service's own faults: silence, garbage to the requester, a dropped
// connection that comes back.
TEST(PLAVOBJFeedSim, ServiceFaults)
{
    Road road(kQuoteScript);
    ASSERT_TRUE(road.connected) << road.service.Output();
    const std::string request = MakeRequestFrame("12=1^35=0x03^36=0x01^55=ABC^");
    const std::string answer = MakeRequestFrame("35=0x04^36=0x01^55=ABC^125=100^");

    ASSERT_EQ(road.service.Command("silence 1"), "ok");
    ASSERT_GT(Request(road.obj, request), 0);
    ASSERT_TRUE(road.service.WaitLines("unanswered type=0x03 service=1 key=ABC (silence)", 1, kDeadlineMs));
    ASSERT_EQ(road.service.Command("silence 0"), "ok");
    ASSERT_EQ(road.service.Command("reply last garbage 8=\\x01"), "ok") << "a bare tag 8 is one feed message";
    ASSERT_EQ(road.service.Command("reply last garbage 99=x^"), "ok");
    ASSERT_GT(Request(road.obj, request), 0);
    EXPECT_EQ(RecvFeed(road.obj).data, Wire("8=^"));
    EXPECT_EQ(RecvFeed(road.obj).data, answer) << "the other garbage is dropped";

    ASSERT_EQ(road.service.Command("drop 0"), "ok");
    ASSERT_TRUE(road.sim.WaitLines("close peer closed", 1, kDeadlineMs));
    ASSERT_GT(Request(road.obj, request), 0) << "the bus takes it; nobody hears it";
    EXPECT_EQ(RecvFeed(road.obj, 500).result, 0);
    ASSERT_EQ(road.service.Command("drop 1"), "ok");
    ASSERT_TRUE(road.service.WaitLines("ready", 2, kDeadlineMs));
    ASSERT_TRUE(road.sim.WaitLines("sub 16454 PLAV", 2, kDeadlineMs));
    ASSERT_GT(Request(road.obj, request), 0);
    EXPECT_EQ(RecvFeed(road.obj).data, answer);
}

// The bus closes every connection: the object says -3 and counts one loss;
// the service logs in again by itself and answers the next connection.
TEST(PLAVOBJFeedSim, DroppedConnection)
{
    Road road(kQuoteScript);
    ASSERT_TRUE(road.connected) << road.service.Output();
    const long before = StatusValue(road.obj, 9);
    ASSERT_EQ(road.sim.Command("close"), "ok");
    unsigned char buf[1200];
    ASSERT_TRUE(VynSimPeer::WaitUntil([&] { return road.obj.plav_recv(buf, sizeof buf) == -3; }, kDeadlineMs));
    EXPECT_EQ(StatusValue(road.obj, 9), before + 1);
    EXPECT_EQ(Request(road.obj, MakeRequestFrame("35=0x03^")), -3);
    ASSERT_TRUE(road.service.WaitLines("ready", 2, kDeadlineMs)) << "the service is back";
    ASSERT_EQ(Connect(road.obj, road.sim), 0);
    ASSERT_GT(Request(road.obj, MakeRequestFrame("12=1^35=0x03^36=0x01^55=ABC^")), 0);
    EXPECT_EQ(RecvFeed(road.obj).data, MakeRequestFrame("35=0x04^36=0x01^55=ABC^125=100^"));
    EXPECT_EQ(StatusValue(road.obj, 9), before + 1);
}

// The service floods faster than anyone reads: the queue keeps its 16
// slots' worth and counts the rest as discards.
TEST(PLAVOBJFeedSim, FloodCountedAsDiscards)
{
    Road road("");
    ASSERT_TRUE(road.connected) << road.service.Output();
    char symbol[] = "TXF";
    ASSERT_EQ(road.obj.plav_subscribe(4, symbol), 3);
    ASSERT_TRUE(road.sim.WaitLines("sub 2052 TXF", 1, kDeadlineMs));
    ASSERT_EQ(road.service.Command("flood 200 4 TXF 200"), "ok 200");
    ASSERT_TRUE(VynSimPeer::WaitUntil([&] { return road.obj.plav_getFullCnt() == 184; }, kDeadlineMs))
        << road.obj.plav_getFullCnt();
    EXPECT_EQ(StatusValue(road.obj, 7), 16);
    EXPECT_EQ(StatusValue(road.obj, 8), 184);
    // The first sixteen wait, in order, each of the size asked for.
    for (int n = 0; n < 16; ++n) {
        const Received r = RecvFeed(road.obj, 2000);
        ASSERT_EQ(r.data.size(), 200u) << n;
        EXPECT_NE(r.data.find(Wire("^34=" + std::to_string(n) + "^")), std::string::npos) << n;
    }
    EXPECT_EQ(RecvFeed(road.obj, 300).result, 0);
}

// A wrong password gives -33 and leaves nothing open; the next connect goes
// to the other bus it names, where that bus's service answers.
TEST(PLAVOBJFeedSim, WrongPasswordThenSecondVynsim)
{
    Accounts accounts;
    VynSimPeer first = StartSim(accounts);
    VynSimPeer second = StartSim(accounts);
    ASSERT_TRUE(first.ok() && second.ok());
    FeedSimPeer firstService = StartFeedSim(first, "when 0x03 * * \nreply plain 55=first^\n");
    FeedSimPeer secondService = StartFeedSim(second, "when 0x03 * * \nreply plain 55=second^\n");
    ASSERT_TRUE(firstService.ok() && secondService.ok());
    PLAVOBJ obj;
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    EXPECT_EQ(Connect(obj, first, "alice", "wrong"), -33);
    ASSERT_TRUE(first.WaitLines("login-answer account=alice status=FE", 1, kDeadlineMs));
    EXPECT_EQ(Request(obj, MakeRequestFrame("35=0x03^")), -3);
    ASSERT_EQ(Connect(obj, second), 0);
    ASSERT_GT(Request(obj, MakeRequestFrame("12=1^35=0x03^36=0x01^55=X^")), 0);
    EXPECT_EQ(RecvFeed(obj).data, MakeRequestFrame("55=second^"));
    EXPECT_EQ(firstService.Lines("request from=").size(), 0u);
    EXPECT_EQ(first.Lines("login account=alice").size(), 1u);
}

// The simulator's own login refused, by vynsim or by the broker: it says
// so and ends.
TEST(PLAVOBJFeedSim, ServiceLoginRefused)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    mqtttest::MosquittoBroker broker(mqtttest::MosquittoBroker::Users{{"feed", "feed-pw"}});
    ASSERT_TRUE(broker.ok()) << broker.Output();
    struct Case {
        std::string bus, address, line;
    };
    const Case cases[] = {
        {"--bus", sim.address() + ":" + std::to_string(sim.port()), "login refused status=FE"},
        {"--mqtt", "127.0.0.1:" + std::to_string(broker.port()), "login refused status=5"},
    };
    for (const Case& c : cases) {
        FeedSimPeer service(c.bus, c.address, "",
                            {"--account", c.bus == "--bus" ? "bob" : "feed", "--password", "wrong"});
        EXPECT_FALSE(service.ok()) << c.bus;
        EXPECT_TRUE(service.WaitLines(c.line, 1, kDeadlineMs)) << c.bus << service.Output();
        EXPECT_TRUE(VynSimPeer::WaitUntil([&] { return !service.Running(); }, kDeadlineMs)) << c.bus;
    }
}
