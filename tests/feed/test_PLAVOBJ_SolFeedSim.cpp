// PLAVOBJ_Sol against the feed service simulator on an MQTT broker.
#include <gtest/gtest.h>

#include "feed/PlavFrame.h"
#include "feed/api/plavapiSol.h"
#include "tests/feed/FeedSimPeer.h"
#include "tests/support/platform/MosquittoBroker.h"
#include "tools/feedsim/FeedWire.h"

using namespace feedtest;

namespace {

constexpr int kDeadlineMs = 20000;

} // namespace

// PLAVOBJ_Sol through the broker: the request as the service read it, and
// replies and broadcasts of every shape in the order sent.
TEST(PLAVOBJFeedSim, SolThroughTheBroker)
{
    // The session login "Solace.ini" gives when the program folder has none.
    mqtttest::MosquittoBroker broker({{"plenor_user", "morvan_zq"}, {"feed", "feed-pw"}});
    ASSERT_TRUE(broker.ok()) << broker.Output();
    const char script[] = R"(
when 0x03 2 TXF
reply plain 35=0x04^36=0x02^55=TXF^125=100^
bcast compressed 35=0x01^36=0x02^55=TXF^125=101^
bcast garbage 1=2^
reply block 55=a^ 55=b^
bcast raw 35=0x02^36=0x02^55=TXF^404=9^
)";
    FeedSimPeer service("--mqtt", "127.0.0.1:" + std::to_string(broker.port()), script,
                        {"--account", "feed", "--password", "feed-pw"});
    ASSERT_TRUE(service.ok()) << service.Output();
    PLAVOBJ_Sol obj;
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    std::string host = "127.0.0.1", account = "alice", password = "x", group = "G1";
    ASSERT_EQ(obj.plav_connect(host.data(), broker.port(), account.data(), password.data(), group.data()), 0);
    char symbol[] = "TXF";
    ASSERT_EQ(obj.plav_subscribe(2, symbol), 3);
    std::string frame = MakeRequestFrame("12=1^35=0x03^36=0x02^55=TXF^");
    ASSERT_EQ(obj.plav_request(reinterpret_cast<unsigned char*>(frame.data()), int(frame.size())), int(frame.size()));
    ASSERT_TRUE(service.WaitLines("request from=", 1, kDeadlineMs));
    EXPECT_NE(service.Lines("request from=").front().find(" frame=" + feedsim::Escape(frame)), std::string::npos);
    const char* const expected[] = {
        "35=0x04^36=0x02^55=TXF^125=100^", "35=0x01^36=0x02^55=TXF^125=101^", "55=a^", "55=b^",
        "35=0x02^36=0x02^55=TXF^404=9^",
    };
    for (const char* body : expected) {
        unsigned char buf[1200];
        int n = 0;
        ASSERT_TRUE(
            bustest::VynSimPeer::WaitUntil([&] { return (n = obj.plav_recv(buf, sizeof buf)) != 0; }, kDeadlineMs))
            << body;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size_t(std::max(n, 0))), MakeRequestFrame(body));
    }
    obj.plav_disconnect();
}
