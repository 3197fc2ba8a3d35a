// The one stream of order events: delivery order, a subscriber that raises,
// subscriptions that end (also during a delivery), the replay flag and the
// category of what the orders' own change events publish.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Sinks.h"
#include "model/trading/OrderEvents.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "tests/support/model/test_StkReqEnv.h"

namespace {

struct FakeReplay : IReplayState {
    bool LoadAckMatOK() const override { return done; }
    bool done = true;
};

TOrderEvent EventOf(TOrderEventKind kind, TXOdr* odr)
{
    TOrderEvent e;
    e.Kind = kind;
    e.XOdr = odr;
    return e;
}

class OrderEventsTest : public ::testing::Test {
protected:
    void SetUp() override { DefaultSink().clear(); }
    TOrderEvents events;
    FakeReplay replay;
    TRegistration replayReg{Services().ReplayState, &replay};
    // What each subscriber heard, in the order heard: "name:kind".
    QStringList heard;
    TOrderEventHandler Recorder(const QString& name)
    {
        return [this, name](const TOrderEvent& e) { heard << name + u':' + QString::number(int(e.Kind)); };
    }
};

// Each event reaches every subscriber, in the order they subscribed, before
// the next event is delivered.
TEST_F(OrderEventsTest, DeliversEachEventToAllInSubscriptionOrder)
{
    TOrderSubscription a = events.Subscribe("a", Recorder("a"));
    TOrderSubscription b = events.Subscribe("b", Recorder("b"));
    TXOdr odr;
    events.Publish(EventOf(TOrderEventKind::Filed, &odr));
    events.Publish(EventOf(TOrderEventKind::StatusChanged, &odr));
    events.Publish(EventOf(TOrderEventKind::Filled, &odr));
    EXPECT_EQ(heard, QStringList({"a:0", "b:0", "a:1", "b:1", "a:3", "b:3"}));
    EXPECT_EQ(events.SubscriberCount(), 2);
}

// A subscriber that raises is logged with its name and the escaped reason;
// the ones after it still hear the event, and so does it the next time.
TEST_F(OrderEventsTest, ARaisingSubscriberIsLoggedAndTheOthersStillHear)
{
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* logged;
    } cases[] = {
        {"standard exception", [] { throw std::runtime_error("bad\x01row"); }, "to thrower failed: bad\\x01row"},
        {"anything else", [] { throw 7; }, "to thrower failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        DefaultSink().clear();
        int raised = 0;
        TOrderSubscription first = events.Subscribe("first", Recorder("first"));
        TOrderSubscription thrower = events.Subscribe("thrower", [&](const TOrderEvent&) {
            ++raised;
            c.raise();
        });
        TOrderSubscription last = events.Subscribe("last", Recorder("last"));
        TXOdr odr;
        events.Publish(EventOf(TOrderEventKind::Changed, &odr));
        events.Publish(EventOf(TOrderEventKind::Failed, &odr));
        EXPECT_EQ(heard, QStringList({"first:2", "last:2", "first:4", "last:4"}));
        EXPECT_EQ(raised, 2);
        const QStringList lines = DefaultSink().lines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.at(0).contains(QStringLiteral("Order event (changed) ") + QLatin1String(c.logged)))
            << lines.at(0).toStdString();
        EXPECT_FALSE(lines.join(u'\n').contains(QChar(1))) << "control characters are escaped";
    }
}

// A subscription that ends hears nothing more; one ended during a delivery
// misses the rest of it; one made during a delivery hears the next event.
TEST_F(OrderEventsTest, SubscriptionsEndWithTheirHandles)
{
    TXOdr odr;
    TOrderSubscription late;
    TOrderSubscription b;
    TOrderSubscription a = events.Subscribe("a", [&](const TOrderEvent& e) {
        heard << QStringLiteral("a");
        if (e.Kind == TOrderEventKind::Changed) b.Reset();
        if (e.Kind == TOrderEventKind::Filed && !late.Active()) late = events.Subscribe("late", Recorder("late"));
    });
    b = events.Subscribe("b", Recorder("b"));

    events.Publish(EventOf(TOrderEventKind::Filed, &odr));
    EXPECT_EQ(heard, QStringList({"a", "b:0"})) << "the late one waits for the next event";
    heard.clear();
    events.Publish(EventOf(TOrderEventKind::Changed, &odr));
    EXPECT_EQ(heard, QStringList({"a", "late:2"})) << "b ended during the delivery, before its turn";
    EXPECT_FALSE(b.Active());
    EXPECT_EQ(events.SubscriberCount(), 2);

    heard.clear();
    TOrderSubscription moved = std::move(late);
    EXPECT_FALSE(late.Active());
    events.Publish(EventOf(TOrderEventKind::Failed, &odr));
    EXPECT_EQ(heard, QStringList({"a", "late:4"})) << "a moved subscription keeps hearing";
    moved = TOrderSubscription();
    a.Reset();
    heard.clear();
    events.Publish(EventOf(TOrderEventKind::Failed, &odr));
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(events.SubscriberCount(), 0);
}

// The replay flag: set inside a replay scope, before the journal replay
// after login has finished, and when the publisher says so.
TEST_F(OrderEventsTest, ReplayFlag)
{
    QList<bool> flags;
    TOrderSubscription s = OrderEvents().Subscribe("flags", [&](const TOrderEvent& e) { flags << e.FromReplay; });
    TXOdr odr;
    const struct {
        const char* name;
        bool scope;
        bool journalDone;
        bool publisherSays;
        bool expected;
    } cases[] = {
        {"live", false, true, false, false},
        {"replay scope", true, true, false, true},
        {"journal replay still running", false, false, false, true},
        {"the publisher's own replay", false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flags.clear();
        replay.done = c.journalDone;
        {
            const TOrderReplayScope scope(c.scope);
            PublishXOdrEvent(TOrderEventKind::Changed, &odr, c.publisherSays);
        }
        EXPECT_EQ(flags, QList<bool>({c.expected}));
    }
    flags.clear();
    replay.done = true;
    PublishXOdrEvent(TOrderEventKind::Changed, &odr);
    EXPECT_EQ(flags, QList<bool>({false})) << "the scope ended with its block";
}

// An order whose changes are announced publishes its status writes as
// StatusChanged, with its category; one that is not announced publishes
// nothing.
TEST_F(OrderEventsTest, AnnouncedOrdersPublishTheirStatusWrites)
{
    StkEnv env;
    QList<TOrderEvent> seen;
    TOrderSubscription s = OrderEvents().Subscribe("seen", [&](const TOrderEvent& e) { seen << e; });

    TXOdr quiet;
    quiet.SetStatus(osOK);
    EXPECT_TRUE(seen.isEmpty());

    const struct {
        const char* name;
        TXOdrType type;
        TTradeCategory category;
    } derivatives[] = {
        {"future", xotF, tcFtr},
        {"option spread", xotO2, tcFtr},
        {"foreign future", xotExF, tcExFtr},
        {"foreign option", xotExO, tcExFtr},
    };
    for (const auto& c : derivatives) {
        SCOPED_TRACE(c.name);
        seen.clear();
        TXOdr odr;
        odr.SetXOdrType(c.type);
        AnnounceChanges(&odr);
        odr.SetStatus(osOK);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.at(0).Kind, TOrderEventKind::StatusChanged);
        EXPECT_EQ(seen.at(0).Category, c.category);
        EXPECT_EQ(seen.at(0).XOdr, &odr);
        EXPECT_EQ(seen.at(0).Odr, nullptr);
    }

    const struct {
        const char* name;
        TRound round;
        TTradeCategory category;
    } stocks[] = {
        {"regular session", pNormal, tcStk},
        {"emerging stock", pEmerging, tcEStk},
    };
    TAcc* acc = env.NewAcc(QStringLiteral("9A9"), QStringLiteral("0012345"));
    for (const auto& c : stocks) {
        SCOPED_TRACE(c.name);
        seen.clear();
        std::unique_ptr<TOdr> odr = TOdr::CreateNewOdr(
            QStringLiteral("00000001"), acc, QStringLiteral("2330"), OTypes().FindOTypesById(QStringLiteral("0")),
            c.round, bsBuy, 1, Currency(100), QString(), 0, olROD, mtLimit, nullptr, QString(), QString());
        AnnounceChanges(odr.get());
        odr->SetStatus(osOK);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.at(0).Kind, TOrderEventKind::StatusChanged);
        EXPECT_EQ(seen.at(0).Category, c.category);
        EXPECT_EQ(seen.at(0).Odr, odr.get());
        odr->SetOnOdrChange(nullptr);
    }
}

// Announcing is undone by clearing the order's handler, and a handler of the
// order's own takes its place.
TEST_F(OrderEventsTest, AnOrdersOwnHandlerOrNoneEndsTheAnnouncing)
{
    int published = 0, own = 0;
    TOrderSubscription s = OrderEvents().Subscribe("seen", [&](const TOrderEvent&) { ++published; });
    TXOdr odr;
    AnnounceChanges(&odr);
    EXPECT_TRUE(bool(odr.OnXOdrChange()));
    odr.SetStatus(osOK);
    EXPECT_EQ(published, 1);
    odr.SetOnXOdrChange(nullptr);
    EXPECT_FALSE(bool(odr.OnXOdrChange()));
    odr.SetStatus(osOK);
    EXPECT_EQ(published, 1);

    AnnounceChanges(&odr);
    odr.SetOnXOdrChange([&](TXOdr*, TOrderEventKind) { ++own; });
    odr.SetStatus(osOK);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(own, 1);
    AnnounceChanges(&odr);
    odr.SetStatus(osOK);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(own, 1) << "announcing replaces the handler of its own";
}

// Filed or Failed by the status the order was filed with; a fill carries its
// order, position and tag.
TEST_F(OrderEventsTest, FilingAndFillEvents)
{
    QList<TOrderEvent> seen;
    TOrderSubscription s = OrderEvents().Subscribe("seen", [&](const TOrderEvent& e) { seen << e; });
    const struct {
        TOdrStatus status;
        TOrderEventKind kind;
    } filings[] = {
        {osOK, TOrderEventKind::Filed},
        {osTimeout, TOrderEventKind::Filed},
        {osErr, TOrderEventKind::Failed},
        {osErrCanForce, TOrderEventKind::Failed},
    };
    for (const auto& c : filings) {
        seen.clear();
        TXOdr odr;
        odr.SetStatus(c.status);
        PublishFiling(&odr);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.at(0).Kind, c.kind) << int(c.status);
    }

    seen.clear();
    TXOdr odr;
    odr.SetXOdrType(xotExF);
    TXMat mat(nullptr, &odr, 0, bsBuy, Currency(100), 1, QStringLiteral("M1"));
    PublishXMatEvent(&mat, nullptr, true, QStringLiteral("99"));
    PublishXMatEvent(nullptr, nullptr, true, QString());
    ASSERT_EQ(seen.size(), 1) << "no fill, no event";
    EXPECT_EQ(seen.at(0).Kind, TOrderEventKind::Filled);
    EXPECT_EQ(seen.at(0).Mat, &mat);
    EXPECT_EQ(seen.at(0).XOdr, &odr);
    EXPECT_EQ(seen.at(0).Category, tcExFtr);
    EXPECT_TRUE(seen.at(0).NewFill);
    EXPECT_EQ(seen.at(0).Refresh, QStringLiteral("99"));
}

} // namespace
