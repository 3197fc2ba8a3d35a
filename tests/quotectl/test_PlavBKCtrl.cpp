// The older control built from the same code: one classic feed object made
// with the control, no log, no timer (drained by the receive thread's
// messages alone), type 22 as NewData, kinds 0, 1, 2, 3 and 5.
#include <gtest/gtest.h>

#include "quotectl/PlavBKCtrl.h"
#include "tests/quotectl/ControlTestSupport.h"

using namespace qctest;

namespace {

std::string Msg(const std::string& body) { return FeedPeer::Message(body); }

// Pumps on posted messages only: the timer's descriptor is not watched.
bool DrainUntil(CDORQBKCtrl& ctrl, const std::function<bool()>& done)
{
    return PumpUntil(ctrl, done, kDeadlineMs, false);
}

} // namespace

TEST(PlavBKCtrl, DrainedByMessagesAlone)
{
    ControlFolder folder;
    std::unique_ptr<FeedPeer> peer = StartVynFeedPeer();
    ASSERT_TRUE(peer->ok()) << peer->Output();
    ReadyControl<CPlavBKCtrl> c;
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 1), 0) << "any server: there is one feed object";
    EXPECT_EQ(c.ctrl.Mode(), -1) << "no mode";
    EXPECT_TRUE(c.ctrl.ThreadRunning());
    EXPECT_FALSE(c.ctrl.TimerRunning());
    EXPECT_TRUE(WaitUntil([&] { return !peer->Lines("sub 2048 0xFFFF").empty(); }));

    EXPECT_EQ(c.ctrl.SubscribeSymbol(1, "2330", 1), 4);
    ASSERT_TRUE(peer->WaitRequests(1));
    EXPECT_EQ(peer->Requests()[0], "12=1^35=0x03^36=0x01^55=2330^");
    const char* records[] = {
        "35=0x04^36=0x01^34=1^55=2330^125=10^",
        "35=0x04^36=0x01^34=2^55=2330^125=11^",
        "35=0x16^36=15^34=3^55=NEWS^ROW|1^",
    };
    for (const char* r : records) ASSERT_TRUE(peer->Reply(Msg(r)));
    ASSERT_TRUE(DrainUntil(c.ctrl, [&] { return c.events.lines.size() >= 3; }));
    EXPECT_EQ(c.events.lines,
              std::vector<std::string>({"NewData 2 1 2330", "NewRecovery 4 1 2330 2", "NewData 22 21 NEWS"}))
        << "type 22 with its tag 36 read as any service";
    EXPECT_EQ(c.ctrl.BusDataRows(15, "NEWS"), nullptr) << "no bus-data rows";

    // Kinds 4 and 6 are unknown here.
    struct Case {
        int kind;
        bool sent;
    };
    for (const Case& k : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, true}, Case{4, false}, Case{5, true},
                          Case{6, false}, Case{7, false}}) {
        const int result = c.ctrl.SendRequest(k.kind, 17, "TX");
        if (k.sent) EXPECT_GT(result, 0) << k.kind;
        else EXPECT_EQ(result, -1) << k.kind;
    }
    ASSERT_TRUE(peer->WaitRequests(6));

    c.ctrl.DisconnectFeed();
    EXPECT_FALSE(c.ctrl.Connected());
    EXPECT_FALSE(c.ctrl.ThreadRunning());
    EXPECT_TRUE(WaitUntil([&] { return !peer->Lines("logout account=PLAV").empty(); }));
    c.ctrl.OnDestroy();
    EXPECT_EQ(folder.LogText(), "") << "no log";
}

// A lost connection: one NewStatus (-3) through the message alone, the
// request flags gone; the thread idles until the host connects again.
TEST(PlavBKCtrl, DroppedConnection)
{
    std::unique_ptr<FeedPeer> peer = StartVynFeedPeer();
    ASSERT_TRUE(peer->ok());
    ReadyControl<CPlavBKCtrl> c;
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    c.ctrl.SubscribeSymbol(1, "2330", 1);
    ASSERT_TRUE(peer->WaitRequests(1));
    ASSERT_EQ(peer->Command("close"), "ok");
    ASSERT_TRUE(DrainUntil(c.ctrl, [&] { return c.events.Has("NewStatus -3"); }));
    EXPECT_FALSE(c.ctrl.Connected());
    EXPECT_TRUE(c.ctrl.ThreadRunning()) << "no timer completes the disconnect";

    std::unique_ptr<FeedPeer> next = StartVynFeedPeer();
    ASSERT_TRUE(next->ok());
    ASSERT_EQ(c.Connect(*next, 0), 0);
    ASSERT_GT(c.ctrl.SendRequest(2, 1, ""), 0);
    ASSERT_TRUE(next->WaitRequests(1));
    ASSERT_TRUE(next->Reply(Msg("35=0x04^36=0x01^34=5^55=2330^")));
    ASSERT_TRUE(DrainUntil(c.ctrl, [&] { return c.events.Has("NewRecovery 4 1 2330 5"); }));
    EXPECT_EQ(c.events.Count("NewStatus -3"), 1u);
}

// The objects come with the control, before its window; with DORQBK they
// come with the window.
TEST(PlavBKCtrl, ObjectsWithTheControl)
{
    EventLog events;
    ControlOptions options;
    options.settings = ControlSettings();
    CPlavBKCtrl plavbk(events, options);
    CDORQBKCtrl dorqbk(events, options);
    EXPECT_NE(plavbk.Cache(), nullptr);
    EXPECT_EQ(dorqbk.Cache(), nullptr);
    ASSERT_EQ(plavbk.OnCreate(), 0);
    ASSERT_EQ(dorqbk.OnCreate(), 0);
    EXPECT_NE(dorqbk.Cache(), nullptr);
    plavbk.OnDestroy();
    dorqbk.OnDestroy();
    EXPECT_NE(plavbk.Cache(), nullptr);
    EXPECT_EQ(dorqbk.Cache(), nullptr);
}

// Connect with no disconnect first: the feed object is asked to connect
// while it is connected. On the same server its bus keeps the connection and
// refuses the reply subscription it holds already, so Connect gives the
// feed's -1 and the connection is gone, reported once as lost. On another
// server the feed object drops the old connection itself and the new one
// serves; that switch is no loss.
TEST(PlavBKCtrl, ConnectWithNoDisconnectFirst)
{
    std::unique_ptr<FeedPeer> peer = StartVynFeedPeer();
    ASSERT_TRUE(peer->ok()) << peer->Output();
    ReadyControl<CPlavBKCtrl> c;
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    EXPECT_EQ(c.Connect(*peer, 0), -1);
    ASSERT_TRUE(DrainUntil(c.ctrl, [&] { return c.events.Has("NewStatus -3"); }));
    EXPECT_FALSE(c.ctrl.Connected());

    ASSERT_EQ(c.Connect(*peer, 0), 0) << "the host connects again";
    std::unique_ptr<FeedPeer> next = StartVynFeedPeer();
    ASSERT_TRUE(next->ok()) << next->Output();
    ASSERT_EQ(c.Connect(*next, 0), 0);
    EXPECT_TRUE(WaitUntil([&] { return !peer->Lines("logout account=PLAV").empty(); }))
        << "the old connection went first";
    ASSERT_GT(c.ctrl.SendRequest(0, 1, "2330"), 0);
    ASSERT_TRUE(next->WaitRequests(1));
    ASSERT_TRUE(next->Reply(Msg("35=0x04^36=0x01^34=7^55=2330^")));
    ASSERT_TRUE(DrainUntil(c.ctrl, [&] { return c.events.Has("NewRecovery 4 1 2330 7"); }));
    EXPECT_EQ(c.events.Count("NewStatus -3"), 1u);
    EXPECT_TRUE(c.ctrl.Connected());
    c.ctrl.DisconnectFeed();
    c.ctrl.OnDestroy();
}
