// The touch logic after firing, without a window: the trailing stop and its
// refusals, what a fill of the window's order leaves (stop-loss and
// take-profit touches, the OCO pair, the spreading orders), touches entered
// by hand, and the account gate every purpose passes. Tables of cases over
// recording hands; no QApplication.
#include <gtest/gtest.h>

#include <memory>
#include "common/Clock.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XPosDefs.h"
#include "quicktrade/touch/TouchEntry.h"
#include "quicktrade/touch/TouchFills.h"
#include "quicktrade/touch/TouchTexts.h"
#include "quicktrade/touch/TouchTrailing.h"
#include "quicktrade/touch/TouchWaitingLeg.h"
#include "tests/support/quicktrade/TouchLogicKit.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

using namespace touchlogic;

// ---- The account gate ---------------------------------------------------------------------------

TEST_F(TouchLogicTest, TheGateNamesEachPurposesRefusal)
{
    // Each row sets all five conditions, so no row depends on the one before it. The certificate
    // state is ekeyed and the password state is logined, and the rows show that neither matters
    // while certRequired is false.
    struct Case {
        const char* what;
        TGatePurpose purpose;
        bool parent, noRight, certRequired, ekeyed, logined;
        const char* kind;
        const char* text; // after "此帳號 0005678-王"; empty: refused silently or let through
        bool refused;
    };
    // clang-format off
    const Case cases[] = {
        {"order, parent account", TGatePurpose::Order, true, false, false, true, true, "K", " 為母帳，不可下單!", true},
        {"cancel skips the parent check", TGatePurpose::Cancel, true, false, false, true, true, "", "", false},
        {"order, no certificate", TGatePurpose::Order, false, false, true, false, true, "K", " 尚未設定憑證，不可下單!", true},
        {"cancel-all, no e-key password", TGatePurpose::CancelAll, false, false, true, true, false, "K", " 尚未驗證電子密碼，不可下停利單!", true},
        {"stop-loss, no certificate", TGatePurpose::StopLoss, false, false, true, false, true, "K", " 尚未設定憑證，不可下停損單!", true},
        {"take-profit, parent account, a plain line", TGatePurpose::TakeProfit, true, false, false, true, true, "", " 為母帳，不可下單!", true},
        {"trailing, no e-key password", TGatePurpose::Trailing, false, false, true, true, false, "K", " 尚未驗證電子密碼，不可移停!", true},
        {"combination, no certificate", TGatePurpose::Optimise, false, false, true, false, true, "K", " 尚未設定憑證，不可一鍵最佳化 !", true},
        {"combination asks no order right", TGatePurpose::Optimise, false, true, false, true, true, "", "", false},
        {"certificates not required", TGatePurpose::Order, false, false, false, false, false, "", "", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        checks.parent = c.parent;
        checks.noRight = c.noRight;
        checks.certRequired = c.certRequired;
        acc.ekeyed = c.ekeyed;
        acc.logined = c.logined;
        const TGateRefusal r = AccountRefusal(checks, &acc, c.purpose);
        EXPECT_EQ(r.Refused, c.refused);
        EXPECT_EQ(r.Kind, QString::fromLatin1(c.kind));
        const QString text = QString::fromUtf8(c.text);
        // Refusal texts begin with the account's name. A row without a text expects a wholly empty
        // string, not the bare name.
        EXPECT_EQ(r.Text, text.isEmpty() ? QString() : QStringLiteral("此帳號 0005678-王") + text);
    }
    checks = {};
    checks.noRight = true;
    const TGateRefusal r = AccountRefusal(checks, &acc, TGatePurpose::Order);
    EXPECT_TRUE(r.Refused);
    // Listed tells the caller that the line is already in the error list, so it must not add a
    // second one. The trailing stop's test further down relies on this.
    EXPECT_TRUE(r.Listed) << "the order-right check lists its own line";
    EXPECT_EQ(r.Text, QStringLiteral("此帳號無下單權限!"));
}

// ---- The trailing stop --------------------------------------------------------------------------

TEST_F(TouchLogicTest, TheTrailingStopFollowsAFavourablePriceOnly)
{
    struct TStop {
        TBS bs;
        int price;
        int qty;
    };
    // With the last price at 17000 and a distance of 10 ticks, a sell stop belongs at 16990 and a
    // buy stop at 17010. A sell stop at 16980 moves up to it, and one at 16995 is already closer
    // and stays. Two stops that land on 16990 merge, their quantities 1 and 2 becoming 3.
    struct Case {
        const char* what;
        std::vector<TStop> stops;
        int last;
        QStringList armed;
    };
    // clang-format off
    const Case cases[] = {
        {"a sell stop follows a rise", {{bsSell, 16980, 2}}, 17000, {"S16990x2"}},
        {"within the ticks it stays", {{bsSell, 16995, 2}}, 17000, {"S16995x2"}},
        {"a buy stop follows a fall", {{bsBuy, 17030, 1}}, 17000, {"B17010x1"}},
        {"stops meeting on a level become one", {{bsSell, 16970, 1}, {bsSell, 16980, 2}}, 17000, {"S16990x3"}},
    };
    // clang-format on
    rules.StopLoss = true;
    rules.Trailing = true;
    rules.StopLossTicks = 10;
    rules.StopLossOpenCode = QStringLiteral("2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ftr.TouchList.clear();
        actions = {};
        for (const TStop& s : c.stops) Arm(s.bs, s.price, s.qty, kMine, nullptr, tkStopLoss);
        // A trailing object remembers a refusal between calls, so each row gets a new one.
        TTouchTrailing trailing(actions, checks);
        trailing.Move(Window(c.last, c.last), rules);
        EXPECT_EQ(Armed(), c.armed);
        TTouchBook(ftr.TouchList).Each([&](TTouch* t, qsizetype) {
            // A stop that was moved has the kind tkMove and takes the open code from the rules.
            // One that stayed keeps its old kind and is not checked here.
            if (TTouchBook::Armed(t) && t->TouchKind == tkMove) {
                EXPECT_EQ(t->OpenCode, QStringLiteral("2"));
            }
        });
    }
}

TEST_F(TouchLogicTest, TheTrailingStopIsOffOutsideItsSettings)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each switches
        // off one condition of rules that would otherwise let the stop move.
        void (*set)(TTouchRules&);
    };
    const Case cases[] = {
        {"trailing off", [](TTouchRules& r) { r.Trailing = false; }},
        {"stop-loss off", [](TTouchRules& r) { r.StopLoss = false; }},
        {"no ticks", [](TTouchRules& r) { r.StopLossTicks = 0; }},
        {"OCO strategy", [](TTouchRules& r) { r.Strategy = TTouchStrategy::OCO; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ftr.TouchList.clear();
        // The rules are rebuilt for every row, so exactly one condition is off at a time and a
        // failure points to it.
        rules = {};
        rules.StopLoss = true;
        rules.Trailing = true;
        rules.StopLossTicks = 10;
        c.set(rules);
        Arm(bsSell, 16980, 2, kMine, nullptr, tkStopLoss);
        TTouchTrailing(actions, checks).Move(Window(17000, 17000), rules);
        // The same stop and price moved to 16990 in the test above, so a stop still at 16980 shows
        // that the setting held it back.
        EXPECT_EQ(Armed(), QStringList{"S16980x2"});
    }
}

// A refusal is logged on every refresh and listed once while it lasts; it
// is listed again after the trailing stop was switched off and on.
TEST_F(TouchLogicTest, ATrailingRefusalIsListedOnceWhileItLasts)
{
    rules.StopLoss = true;
    rules.Trailing = true;
    rules.StopLossTicks = 10;
    Arm(bsSell, 16980, 2, kMine, nullptr, tkStopLoss);
    TTouchTrailing trailing(actions, checks);
    checks.certRequired = true;
    acc.ekeyed = false;
    const QString refusal = QStringLiteral("此帳號 0005678-王 尚未設定憑證，不可移停!");
    // Three refreshes under the same refusal give three log lines but one entry in the error list,
    // because the trailing object remembers what it has already listed.
    for (int i = 0; i < 3; ++i) trailing.Move(Window(17000, 17000), rules);
    EXPECT_EQ(actions.errors, QStringList{QStringLiteral("K:") + refusal});
    EXPECT_EQ(actions.log.count(refusal), 3);
    EXPECT_EQ(Armed(), QStringList{"S16980x2"}) << "a refused stop stays where it was";

    // The object notices the switch only when Move is called, so a Move with trailing off is
    // needed to make it forget the refusal. Flipping the flag twice without that call would change
    // nothing.
    rules.Trailing = false;
    trailing.Move(Window(17000, 17000), rules);
    rules.Trailing = true;
    trailing.Move(Window(17000, 17000), rules);
    EXPECT_EQ(actions.errors.size(), 2);

    // The order right is asked once: its check lists its own line.
    actions = {};
    acc.ekeyed = true;
    checks.noRight = true;
    checks.rightAsked = 0;
    for (int i = 0; i < 3; ++i) trailing.Move(Window(17000, 17000), rules);
    // The answer is remembered as well as the line: the check ran once for three refreshes, and
    // the log still got its text each time.
    EXPECT_EQ(checks.rightAsked, 1);
    EXPECT_TRUE(actions.errors.isEmpty());
    EXPECT_EQ(actions.log.count(QStringLiteral("此帳號無下單權限!")), 3);

    // Let through: the stop moves.
    checks.noRight = false;
    // A remembered refusal is not asked about again, so giving the right back is not enough.
    // Trailing has to go off and on before the stop can move.
    rules.Trailing = false;
    trailing.Move(Window(17000, 17000), rules);
    rules.Trailing = true;
    trailing.Move(Window(17000, 17000), rules);
    EXPECT_EQ(Armed(), QStringList{"S16990x2"});
    EXPECT_TRUE(trailing.Refusal().isEmpty());
}

// ---- Fills --------------------------------------------------------------------------------------

class TouchFillsTest : public TouchLogicTest {
protected:
    // A fill of an order of the window's, its GUIDs set as the window's strategy stamps them.
    TXMat* Fill(TBS bs, int price, int qty, int ocoStop = 0, int ocoTarget = 0, bool ownGuid = true)
    {
        // The fixture owns the order and the fill through its two vectors, and the caller gets a
        // plain pointer. It stays valid as the vectors grow, because they move the owning pointers
        // and not the objects.
        auto o = std::make_unique<TXOdr>();
        o->SetXAcc(&acc);
        o->SetQuote(&ftr);
        o->SetBS(bs);
        o->SetXOdrType(xotF);
        // The first GUID is the one the tests' window answers to. The second makes the order look
        // like another window's, so its fill must be left alone.
        const QString guid = ownGuid ? QStringLiteral("{GUID-7}") : QStringLiteral("{GUID-8}");
        o->SetGUID(guid);
        o->SetxGUID(guid);
        // The number comes from the count of orders so far, padded to four digits: A0001, A0002
        // and so on. No two orders in a test share one.
        o->SetAckNo(QStringLiteral("A%1").arg(odrs.size() + 1, 4, 10, QLatin1Char('0')));
        o->OCOSLTick = ocoStop;
        o->OCOTPTick = ocoTarget;
        odrs.push_back(std::move(o));
        fills.push_back(std::make_unique<TXMat>(&acc, odrs.back().get(), NowUtc8(), bs, Currency(price), qty,
                                                QStringLiteral("1")));
        return fills.back().get();
    }
    // The fill filed with the position, as the report path does before it hands it on.
    TXMat* FilledFill(TBS bs, int price, int qty, int ocoStop = 0, int ocoTarget = 0)
    {
        TXMat* m = Fill(bs, price, qty, ocoStop, ocoTarget);
        acc.XAccFtrOpts->Obtain(&acc, &ftr)->XMats.AddXMat(m);
        return m;
    }
    void TearDown() override
    {
        // The positions hold pointers to fills that this fixture's vectors own, so they are
        // emptied while those fills still exist.
        acc.XAccFtrOpts->ClearAndFree();
        TouchLogicTest::TearDown();
    }
    std::vector<std::unique_ptr<TXOdr>> odrs;
    std::vector<std::unique_ptr<TXMat>> fills;
};

TEST_F(TouchFillsTest, AFillArmsItsStopLossAndTakeProfit)
{
    // A buy of 2 at 17000 is guarded by sells of 2: the stop-loss 10 ticks below at 16990 and the
    // take-profit 20 ticks above at 17020. The other rows show what keeps one or both from being
    // armed.
    struct Case {
        const char* what;
        bool stopLoss, takeProfit;
        TTouchStrategy strategy;
        bool ownGuid;
        bool decline;
        QStringList armed;
    };
    // clang-format off
    const Case cases[] = {
        {"both", true, true, TTouchStrategy::Touch, true, false, {"S16990x2", "S17020x2"}},
        {"stop-loss only", true, false, TTouchStrategy::Touch, true, false, {"S16990x2"}},
        {"another window's order", true, true, TTouchStrategy::Touch, false, false, {}},
        {"OCO strategy arms neither", true, true, TTouchStrategy::OCO, true, false, {}},
        {"take-profit declined", false, true, TTouchStrategy::Touch, true, true, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ftr.TouchList.clear();
        actions = {};
        actions.decline = c.decline;
        rules = {};
        rules.Strategy = c.strategy;
        rules.StopLoss = c.stopLoss;
        rules.TakeProfit = c.takeProfit;
        rules.StopLossTicks = 10;
        rules.TakeProfitTicks = 20;
        // This local name hides the fixture's vector of the same name. Fill still stores into the
        // vector, because it is a member function and sees the member.
        TTouchFills fills(actions, checks);
        TXMat* m = Fill(bsBuy, 17000, 2, 0, 0, c.ownGuid);
        fills.UpdateStopLoss(Window(), rules, m);
        fills.UpdateTakeProfit(Window(), rules, m);
        EXPECT_EQ(Armed(), c.armed);
        TTouchBook(ftr.TouchList).Each([](TTouch* t, qsizetype) {
            EXPECT_EQ(t->OpenCode, QStringLiteral("2")) << "a touch a fill arms closes";
            EXPECT_EQ(t->FHandle(), kMine);
        });
    }
}

TEST_F(TouchFillsTest, AFillAgainstThePositionUsesUpTheOldestStopsFirst)
{
    rules.Strategy = TTouchStrategy::Touch;
    rules.StopLoss = true;
    rules.StopLossTicks = 10;
    TTouchFills fills(actions, checks);
    {
        // The two fills are given different times, so that it is settled which stop is the older
        // one when a later sell uses them up.
        ScopedClock early = ScopedClock::atUtc8(46000.5);
        fills.UpdateStopLoss(Window(), rules, FilledFill(bsBuy, 17000, 2));
    }
    {
        ScopedClock later = ScopedClock::atUtc8(46000.6);
        fills.UpdateStopLoss(Window(), rules, FilledFill(bsBuy, 17010, 3));
    }
    // The second buy at 17010 gets its own stop 10 ticks below, at 17000. The stops stay apart
    // because their prices differ.
    ASSERT_EQ(Armed(), (QStringList{"S16990x2", "S17000x3"}));
    // Long 5: a sell of 3 takes the older stop's 2 and one of the newer's.
    fills.UpdateStopLoss(Window(), rules, FilledFill(bsSell, 17005, 3));
    EXPECT_EQ(Armed(), QStringList{"S17000x2"});
    // A sell of 4 against the 2 left: the rest opens a short, guarded by a buy stop.
    fills.UpdateStopLoss(Window(), rules, FilledFill(bsSell, 17005, 4));
    EXPECT_EQ(Armed(), QStringList{"B17015x2"}) << actions.log.join(u'\n').toStdString();
}

TEST_F(TouchFillsTest, AFillStopsAtTheAccountGateWithItsPurposesLine)
{
    rules.Strategy = TTouchStrategy::Touch;
    rules.StopLoss = true;
    rules.TakeProfit = true;
    rules.StopLossTicks = 10;
    rules.TakeProfitTicks = 20;
    checks.parent = true;
    TTouchFills fills(actions, checks);
    TXMat* m = Fill(bsBuy, 17000, 2);
    EXPECT_FALSE(fills.UpdateStopLoss(Window(), rules, m));
    EXPECT_FALSE(fills.UpdateTakeProfit(Window(), rules, m));
    // Both purposes give the same text here, but the stop-loss line carries the kind K and the
    // take-profit line has none, hence the bare colon.
    EXPECT_EQ(actions.errors, (QStringList{QStringLiteral("K:此帳號 0005678-王 為母帳，不可下單!"),
                                           QStringLiteral(":此帳號 0005678-王 為母帳，不可下單!")}));
    EXPECT_TRUE(Armed().isEmpty());
}

TEST_F(TouchFillsTest, AnOCOFillArmsAPairAndAReducingFillUsesItUp)
{
    rules.Strategy = TTouchStrategy::OCO;
    TTouchFills fills(actions, checks);
    // The distances come from the order itself and not from the rules: 5 ticks below 17000 is
    // 16995 and 10 above is 17010. Both legs cover the full quantity of 2.
    ASSERT_TRUE(fills.CheckOCO(Window(), rules, FilledFill(bsBuy, 17000, 2, 5, 10)));
    EXPECT_EQ(Armed(), (QStringList{"S16995x2", "S17010x2"}));
    TTouch* stop = nullptr;
    TTouchBook(ftr.TouchList).Each([&](TTouch* t, qsizetype) {
        EXPECT_EQ(t->TouchKind, tkMatOCO);
        EXPECT_FALSE(t->isOCOMATTouch) << "a first-round pair";
        if (t->DPrice == Currency(16995)) stop = t;
    });
    // The legs are checked before they are followed, and the test stops here if the pair was not
    // linked.
    ASSERT_TRUE(stop && stop->OCOTouch());
    EXPECT_EQ(stop->OCOTouch()->DPrice, Currency(17010));

    // Another strategy: nothing.
    rules.Strategy = TTouchStrategy::Touch;
    // This fill is not filed with the position, so the account is still long 2 for the sell below.
    EXPECT_FALSE(fills.CheckOCO(Window(), rules, Fill(bsBuy, 17000, 1, 5, 10)));
    rules.Strategy = TTouchStrategy::OCO;

    // A sell of 1 against the long 2 takes one from each leg.
    EXPECT_FALSE(fills.CheckOCO(Window(), rules, FilledFill(bsSell, 17004, 1, 5, 10)));
    EXPECT_EQ(Armed(), (QStringList{"S16995x1", "S17010x1"}));
}

// Two fills within one millisecond make two pairs: their keys differ by a
// tie-breaker, none is dropped, each leg keeps its own partner.
TEST_F(TouchFillsTest, TwoFillsInOneMillisecondMakeTwoPairs)
{
    rules.Strategy = TTouchStrategy::OCO;
    TTouchFills fills(actions, checks);
    // The clock stands still, so both fills get the same time and their keys would collide without
    // the tie-breaker.
    ScopedClock frozen = ScopedClock::atUtc8(46000.5);
    ASSERT_TRUE(fills.CheckOCO(Window(), rules, Fill(bsBuy, 17000, 1, 5, 10)));
    ASSERT_TRUE(fills.CheckOCO(Window(), rules, Fill(bsBuy, 17000, 2, 5, 10)));
    EXPECT_EQ(ftr.TouchList.count(), 4);
    EXPECT_EQ(Armed(), (QStringList{"S16995x1", "S16995x2", "S17010x1", "S17010x2"})) << "in key order";
    TTouchBook(ftr.TouchList).Each([](TTouch* t, qsizetype) {
        ASSERT_TRUE(t->OCOTouch());
        // Links must run both ways, and the different quantities expose a mix-up: a leg of 1 tied
        // to a leg of 2 would fail the next check.
        EXPECT_EQ(t->OCOTouch()->OCOTouch(), t);
        EXPECT_EQ(t->OCOTouch()->QTY(), t->QTY());
    });
    // The fall to 16994 passes both stops at 16995. Each sends its own quantity and takes its
    // partner at 17010 with it, so nothing stays armed.
    Move(17000, 16994);
    EXPECT_EQ(actions.orders, (QStringList{"S16995x1", "S16995x2"}));
    EXPECT_TRUE(Armed().isEmpty());
}

TEST_F(TouchFillsTest, AFullFillOfASpreadingOrderSendsTheTablesRows)
{
    rules.SpreadAfterFill = true;
    rules.OpenCode = QStringLiteral("1");
    rules.OdrLimit = olIOC;
    // The last two numbers of a row are the distance in ticks and the quantity. From a buy at
    // 17000 the rows give 2 at 16999 and 4 at 16997.
    rules.SpreadRows = {{0, 1, 2}, {2, 3, 4}};
    TTouchFills fills(actions, checks);
    TXMat* m = Fill(bsBuy, 17000, 1);
    m->XOdr()->isMOSP = true;
    // An order that is accepted but not fully dealt sends nothing yet. The same fill is passed
    // again after the status changes, so the status alone makes the difference.
    m->XOdr()->SetStatus(osOK);
    EXPECT_FALSE(fills.SendMOSPOrders(Window(), rules, m)) << "not all dealt yet";
    m->XOdr()->SetStatus(osAllDealed);
    EXPECT_TRUE(fills.SendMOSPOrders(Window(), rules, m));
    EXPECT_EQ(actions.orders, (QStringList{"B16999x2", "B16997x4"}));
    EXPECT_EQ(actions.asked.at(0).OpenCode, QStringLiteral("1"));
    EXPECT_EQ(actions.asked.at(0).Limit, olIOC);
    EXPECT_EQ(int(actions.asked.at(0).Source), 3);
    EXPECT_TRUE(actions.log.contains(QStringLiteral("QT MOSP(2/5) : 0005678-FITX202403--4-16997-1")));
}

// ---- Entry by hand ------------------------------------------------------------------------------

TEST_F(TouchLogicTest, AColumnClickAddsToTheTouchAtItsPrice)
{
    rules.Strategy = TTouchStrategy::Touch;
    TWaitingOCOLeg waiting;
    TTouchEntry entry(actions, waiting);
    ASSERT_TRUE(entry.ColumnClick(Window(), rules, bsBuy, Currency(17010), "17010", 2, QStringLiteral("0"), olROD));
    // A second click at the same side and price finds the first touch and raises it from 2 to 5,
    // instead of filing another.
    ASSERT_TRUE(entry.ColumnClick(Window(), rules, bsBuy, Currency(17010), "17010", 3, QStringLiteral("0"), olROD));
    EXPECT_EQ(Armed(), QStringList{"B17010x5"});
    // The key is made of the account, the side and the price, which is how a later click finds the
    // same touch.
    TTouch* t = TTouchBook(ftr.TouchList).Find(QStringLiteral("0005678B17010"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->FHandle(), kMine);
    EXPECT_EQ(t->aCaption, QStringLiteral("FITX 202403"));
    // Disarming the touch shows that its old quantity of 5 is not carried on: the next click arms
    // it with 1, not 6.
    TTouchBook(ftr.TouchList).SetEnabled(t, false);
    ASSERT_TRUE(entry.ColumnClick(Window(), rules, bsBuy, Currency(17010), "17010", 1, QStringLiteral("0"), olROD));
    EXPECT_EQ(Armed(), QStringList{"B17010x1"}) << "a disarmed touch starts again";
    ASSERT_TRUE(entry.PriceButton(Window(), bsSell, Currency(16990), "16990", 4, QStringLiteral("2")));
    EXPECT_EQ(Armed(), (QStringList{"B17010x1", "S16990x4"}));
}

TEST_F(TouchLogicTest, AnOCOPairEnteredByHandWaitsForItsSecondLeg)
{
    rules.Strategy = TTouchStrategy::OCO;
    TWaitingOCOLeg waiting;
    TTouchEntry entry(actions, waiting);
    // The leg's key contains the time, so the clock is held still to make the key predictable and
    // to force a clash for the second pair further down.
    ScopedClock frozen = ScopedClock::atUtc8(46000.5);
    const auto click = [&](TBS bs, int price) {
        return entry.ColumnClick(Window(), rules, bs, Currency(price), QString::number(price), 1, QStringLiteral("0"),
                                 olROD);
    };
    ASSERT_TRUE(click(bsSell, 16990));
    ASSERT_TRUE(waiting.Leg());
    // The row's text and the program-clock time.
    EXPECT_EQ(TTouchBook(ftr.TouchList).Find(QStringLiteral("0005678S16990_46000.5")), waiting.Leg());
    EXPECT_TRUE(Armed().isEmpty()) << "the first leg waits disarmed";
    // The second leg must have another price than the first. The refused click leaves the first
    // leg waiting, so the click at 17020 can still complete the pair.
    EXPECT_FALSE(click(bsSell, 16990));
    EXPECT_EQ(actions.errors, QStringList{QStringLiteral(":OCO觸價與第一次價格相同!")});
    ASSERT_TRUE(click(bsSell, 17020));
    EXPECT_FALSE(waiting.Leg());
    EXPECT_EQ(Armed(), (QStringList{"S16990x1", "S17020x1"}));
    // A second pair at the same prices while the clock stands still stays a pair of its own.
    ASSERT_TRUE(click(bsSell, 16990));
    ASSERT_TRUE(click(bsSell, 17020));
    EXPECT_EQ(ftr.TouchList.count(), 4);
    TTouchBook(ftr.TouchList).Each([](TTouch* t, qsizetype) {
        EXPECT_EQ(t->TouchKind, tkCustomOCO);
        ASSERT_TRUE(t->OCOTouch());
        EXPECT_EQ(t->OCOTouch()->OCOTouch(), t);
        // With two pairs at the same prices, a leg could be tied to its twin in the other pair.
        // Different prices on the two sides of a link rule that out.
        EXPECT_NE(t->OCOTouch()->DPrice, t->DPrice);
    });
    // A fall to 16985 passes the two legs at 16990. Each pair sends one order, and its leg at
    // 17020 goes with it.
    Move(17000, 16985);
    EXPECT_EQ(actions.orders, (QStringList{"S16990x1", "S16990x1"}));
    EXPECT_TRUE(Armed().isEmpty());
}

TEST_F(TouchLogicTest, TheBookPairsTheSecondOCOLegWithTheWaitingOneAndNotWithADroppedOne)
{
    // Legs filed disarmed, as entry by hand files them.
    const auto leg = [&](int price) {
        auto t = std::make_unique<TTouch>(tkNormal, &ftr, &acc, ftr.RefPrice(), Currency(price), bsSell, 1, olROD,
                                          QStringLiteral("0"), QStringLiteral("0"));
        TTouchBook::TakeOver(t.get(), kMine);
        // The key is read before the call because the order in which arguments are evaluated is
        // not fixed: t could already be moved from when key() is called. The list owns the touch
        // afterwards, and the returned pointer is only borrowed.
        const QString key = t->key();
        return TTouchBook(ftr.TouchList).AddApart(key, std::move(t));
    };
    TWaitingOCOLeg waiting;
    TTouch* first = leg(16990);
    // Null means there was no partner, so this leg is now the one waiting. With a partner waiting,
    // the call returns it and arms both, as the second leg shows.
    EXPECT_EQ(TTouchBook::EnterOCOLeg(waiting, first), nullptr);
    EXPECT_TRUE(waiting.Is(first));
    EXPECT_TRUE(waiting.At(Currency(16990)));
    EXPECT_FALSE(waiting.At(Currency(17020)));
    EXPECT_TRUE(Armed().isEmpty()) << "the first leg waits disarmed";

    TTouch* second = leg(17020);
    EXPECT_EQ(TTouchBook::EnterOCOLeg(waiting, second), first);
    EXPECT_EQ(waiting.Leg(), nullptr) << "the waiting leg is taken";
    EXPECT_EQ(first->OCOTouch(), second);
    EXPECT_EQ(second->OCOTouch(), first);
    for (const TTouch* t : {first, second}) EXPECT_EQ(t->TouchKind, tkCustomOCO);
    EXPECT_EQ(Armed(), (QStringList{"S16990x1", "S17020x1"}));

    // A cancel drops the waiting leg: the next leg waits in its place and
    // the dropped one stays a disarmed touch with no partner.
    TTouch* dropped = leg(16980);
    ASSERT_EQ(TTouchBook::EnterOCOLeg(waiting, dropped), nullptr);
    // Clear forgets which leg is waiting but does not remove the touch from the list, which is why
    // dropped can still be inspected below.
    waiting.Clear();
    TTouch* next = leg(17030);
    EXPECT_EQ(TTouchBook::EnterOCOLeg(waiting, next), nullptr);
    EXPECT_TRUE(waiting.Is(next));
    EXPECT_EQ(dropped->OCOTouch(), nullptr);
    EXPECT_EQ(next->OCOTouch(), nullptr);
    EXPECT_FALSE(dropped->Enabled());
    EXPECT_EQ(Armed(), (QStringList{"S16990x1", "S17020x1"}));
    // The fall to 16975 also passes the dropped leg at 16980. It is disarmed, so it sends nothing.
    Move(17000, 16975);
    EXPECT_EQ(actions.orders, QStringList{"S16990x1"}) << "only the pair fires, one leg of it";
}

} // namespace
