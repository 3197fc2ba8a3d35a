// The control's Sol feed object (server 1) against an MQTT broker, and the
// switch between the two feed objects.
#include <gtest/gtest.h>

#include "quotectl/DataHandler.h"
#include "tests/quotectl/ControlTestSupport.h"

using namespace qctest;

namespace {

std::string Msg(const std::string& body) { return FeedPeer::Message(body); }

} // namespace

TEST(DORQBKCtrlSol, Server1AndTheSwitchBetweenFeedObjects)
{
    ControlFolder folder;
    std::unique_ptr<FeedPeer> sol = StartSolFeedPeer();
    ASSERT_TRUE(sol->ok()) << sol->Output();
    std::unique_ptr<FeedPeer> vyn = StartVynFeedPeer();
    ASSERT_TRUE(vyn->ok()) << vyn->Output();
    ReadyControl<> c;
    ASSERT_TRUE(c.ok);

    ASSERT_EQ(c.Connect(*vyn, 0), 0);
    ASSERT_EQ(c.Connect(*sol, 1), 0);
    EXPECT_EQ(c.ctrl.Mode(), 1);
    EXPECT_TRUE(WaitUntil([&] { return vyn->Lines("logout account=PLAV").size() == 1; }))
        << "the classic object disconnected first";

    // The broker may take a subscription a moment after the call: the
    // request goes again until the service hears it.
    ASSERT_EQ(c.ctrl.SubscribeSymbol(1, "2330", 1), 4);
    ASSERT_TRUE(WaitUntil([&] { return sol->WaitRequests(1, 200) || (c.ctrl.SendRequest(0, 1, "2330"), false); }));
    EXPECT_EQ(sol->Requests()[0], "12=1^35=0x03^36=0x01^55=2330^");
    ASSERT_TRUE(sol->Reply(Msg("35=0x04^36=0x01^34=1^55=2330^125=10^")));
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.Has("NewData 2 1 2330"); }));
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] {
        sol->Broadcast(1, "2330", Msg("35=0x01^36=0x01^55=2330^125=11^"));
        return c.events.Has("NewData 1 1 2330");
    }));
    std::string price;
    EXPECT_EQ(c.ctrl.Cache()->GetItem(1, "2330", 125, price), 0);
    EXPECT_EQ(price, "11");

    // Server 0 again: the Sol object lets go of the broker.
    ASSERT_EQ(c.Connect(*vyn, 0), 0);
    EXPECT_EQ(c.ctrl.Mode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return vyn->Lines("login-answer account=PLAV status=00").size() == 2; }));
    EXPECT_TRUE(WaitUntil([&] { return sol->Output().find("disconnected") != std::string::npos; })) << sol->Output();
    const std::string log = folder.LogText();
    EXPECT_NE(log.find("with 1 mode"), std::string::npos);
    EXPECT_EQ(log.find("KWOD"), std::string::npos);
}
