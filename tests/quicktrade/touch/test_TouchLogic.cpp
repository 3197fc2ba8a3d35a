// The touch logic without a window: the book of a product's touches, its
// price index and the firing passes, driven by tables of cases. No
// QApplication: an order is what the recording actions were asked for.
#include <gtest/gtest.h>

#include <functional>

#include "quicktrade/touch/TouchTexts.h"
#include "tests/support/quicktrade/TouchLogicKit.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

using namespace touchlogic;

// ---- Firing -----------------------------------------------------------------------------------

TEST_F(TouchLogicTest, WhatAPassFires)
{
    struct TArm {
        TBS bs;
        int price;
        int qty;
        int32_t handle;
        bool otherAccount;
    };
    // In orders and armed a touch reads as side letter, price, x and quantity, so S16990x2 is a
    // sell of 2 at 16990. The orders stand in the order they were asked for.
    struct Case {
        const char* what;
        std::vector<TArm> touches;
        int from, to;
        QStringList orders;
        QStringList armed;
    };
    // clang-format off
    const Case cases[] = {
        {"at the previous price", {{bsSell, 16990, 2, kMine, false}}, 16990, 16980, {"S16990x2"}, {}},
        {"at the current price", {{bsSell, 16990, 2, kMine, false}}, 17000, 16990, {"S16990x2"}, {}},
        {"jumped over", {{bsBuy, 17010, 1, kMine, false}}, 17000, 17020, {"B17010x1"}, {}},
        {"not reached", {{bsBuy, 17010, 1, kMine, false}}, 17000, 17005, {}, {"B17010x1"}},
        {"another window's", {{bsSell, 16990, 2, kOther, false}}, 17000, 16980, {}, {"S16990x2"}},
        {"another account's", {{bsSell, 16990, 2, kMine, true}}, 17000, 16980, {}, {"S16990x2"}},
        {"buy pass first, list order", {{bsSell, 16995, 1, kMine, false}, {bsBuy, 16990, 3, kMine, false}},
         17000, 16990, {"B16990x3", "S16995x1"}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share the assertions below.
        SCOPED_TRACE(c.what);
        // All cases run in one fixture, so touches and recorded orders of the case before must go
        // first, or they would show up in this one's results.
        ftr.TouchList.clear();
        actions = {};
        // A null account leaves the touch on the fixture's own account, the one whose touches the
        // passes below fire.
        for (const TArm& a : c.touches) Arm(a.bs, a.price, a.qty, a.handle, a.otherAccount ? &other : nullptr);
        // The range from previous to current price counts both ends: a touch at 16990 fires on
        // 16990 to 16980 and also on 17000 to 16990. A touch that is merely jumped over, 17010 on
        // 17000 to 17020, fires as well.
        Move(c.from, c.to);
        EXPECT_EQ(actions.orders, c.orders);
        EXPECT_EQ(Armed(), c.armed);
        // A second pass that stands still at the current price. In the case of a touch at the
        // current price it reaches 16990 again, so an unchanged order list shows that firing
        // disarmed the touch. The orders are not reset in between, so a repeat would appear as an
        // extra entry.
        Move(c.to, c.to);
        EXPECT_EQ(actions.orders, c.orders) << "a fired touch fires once";
    }
}

// Each case changes the rules, sends one sell of 2 at 16990 through a fall to 16980 and looks at
// the order asked for. The order price derives from the touch's own price, not from the market's
// 16980: Better mode with 2 ticks gives 16990 - 2 = 16988.
TEST_F(TouchLogicTest, TheRulesShapeTheOrder)
{
    struct Case {
        const char* what;
        TTouchRules rules;
        // Set on the touch itself. With the same OCO2 rules, a touch carrying this flag gets no
        // further stop-loss and take-profit ticks, which ends the chain after the second round.
        bool madeByFill; // isOCOMATTouch
        const char* order;
        const char* openCode;
        TOdrLimit limit;
        // The expected stop-loss ticks. The take-profit is expected at twice this, which fits the
        // 10 and 20 set below and also the 0 and 0 of an order with no further round.
        int ocoTicks;
    };
    TTouchRules better;
    better.BetterMode = true;
    better.BetterTicks = 2;
    TTouchRules market;
    market.TouchMode = mtMktPrice;
    market.MktOdrLimit = olFOK;
    TTouchRules stop;
    stop.StopLoss = true;
    stop.StopLossOpenCode = QStringLiteral("2");
    TTouchRules oco2;
    oco2.Strategy = TTouchStrategy::OCO;
    oco2.OCO2 = true;
    oco2.OCOStopLossTicks2 = 10;
    oco2.OCOTakeProfitTicks2 = 20;
    const Case cases[] = {
        {"limit", {}, false, "S16990x2", "0", olROD, 0},
        {"Better ticks below for a sell", better, false, "S16988x2", "0", olROD, 0},
        {"market with the settings' limit", market, false, "S16990x2", "0", olFOK, 0},
        {"a stop closes", stop, false, "S16990x2", "2", olROD, 0},
        {"second OCO round", oco2, false, "S16990x2", "0", olROD, 10},
        {"no third round", oco2, true, "S16990x2", "0", olROD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ftr.TouchList.clear();
        actions = {};
        // The whole rule set is replaced, so a setting from one case cannot leak into the next.
        rules = c.rules;
        Arm(bsSell, 16990, 2)->isOCOMATTouch = c.madeByFill;
        Move(17000, 16980);
        // Must be an ASSERT: without an order, asked.at(0) below would read past the end of an
        // empty list.
        ASSERT_EQ(actions.orders, QStringList{QString::fromLatin1(c.order)});
        const TTouchOrder& o = actions.asked.at(0);
        EXPECT_EQ(o.OpenCode, QString::fromLatin1(c.openCode));
        EXPECT_EQ(o.Limit, c.limit);
        EXPECT_EQ(o.OCOStopLossTicks, c.ocoTicks);
        EXPECT_EQ(o.OCOTakeProfitTicks, c.ocoTicks * 2);
        EXPECT_EQ(int(o.Source), 6);
        EXPECT_TRUE(o.TouchQty);
        EXPECT_FALSE(o.StopLossGuid) << "its fill makes no stop-loss or take-profit";
    }
}

TEST_F(TouchLogicTest, AFiredLegDisarmsItsPartnerOnlyWhenAnOrderWentOut)
{
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        ftr.TouchList.clear();
        actions = {};
        // Has to follow the reset of actions, which would otherwise put refuse back to its
        // default.
        actions.refuse = refused;
        TTouch* stop = Arm(bsSell, 16990, 2);
        TTouch* target = Arm(bsSell, 17020, 2);
        Pair(stop, target);
        // The fall to 16985 passes the stop at 16990 only; the target at 17020 is out of range, so
        // whatever happens to it comes through the pairing.
        Move(17000, 16985);
        // A refused order is recorded too, as it was still asked for; the two runs differ only in
        // what follows.
        EXPECT_EQ(actions.orders, QStringList{"S16990x2"});
        // The leg that was reached is spent either way, so a refusal does not leave it armed to
        // ask again on the next pass.
        EXPECT_FALSE(stop->Enabled());
        EXPECT_EQ(target->Enabled(), refused) << "nothing went out: the other leg still guards the position";
        if (refused) {
            ASSERT_EQ(actions.errors.size(), 1);
            EXPECT_TRUE(actions.errors.at(0).startsWith(QStringLiteral("K:觸價單未送出 ")));
        } else {
            EXPECT_TRUE(actions.made.at(0)->IsOCO);
        }
    }
}

TEST_F(TouchLogicTest, ASpentTouchReachedIsLoggedNotFired)
{
    TTouch* t = Arm(bsBuy, 17010, 1);
    // A book works on the list it is given and the change stays in the touch, so a temporary book
    // is enough. The disarmed touch remains listed, which is why the pass below still reaches and
    // logs it.
    TTouchBook(ftr.TouchList).SetEnabled(t, false);
    Move(17000, 17020);
    EXPECT_TRUE(actions.orders.isEmpty());
    EXPECT_TRUE(actions.log.contains(QStringLiteral(" Touch.QTY = 1 Handle:F Enabled:F")));
}

// ---- The book and the index -------------------------------------------------------------------

// A leg moved by a drag fires at its new price and not at its old one, as
// soon as the index has been made once before the move.
TEST_F(TouchLogicTest, ADraggedLegFiresAtItsNewPrice)
{
    TTouch* up = Arm(bsBuy, 17010, 1);
    TTouch* down = Arm(bsSell, 16990, 1);
    Pair(up, down);
    Move(17000, 17000); // the index is made with both legs
    TTouchBook book(ftr.TouchList);
    // The price and the key are changed by separate calls: repricing alone leaves the touch under
    // its old key.
    book.Reprice(up, Currency(17020));
    book.Rekey(up, up->key() + QStringLiteral("_46000.5"));
    // This range holds the old price 17010 but not the new 17020, so an index still filed under
    // the old price would be caught here.
    Move(17000, 17015);
    EXPECT_TRUE(actions.orders.isEmpty()) << "the old row is empty now";
    Move(17015, 17025);
    EXPECT_EQ(actions.orders, QStringList{"B17020x1"});
    // The partner at 16990 was never reached; it goes because the pair outlives the repricing and
    // the new key.
    EXPECT_FALSE(down->Enabled());
}

TEST_F(TouchLogicTest, AnIndexHearsOfEveryChangeTheBookMakes)
{
    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*change)(TTouchBook&, TTouch*);
        // The price range asked for after the change, chosen to hold the touch's price at that
        // time: 17012 lies in 17005 to 17015, and the unmoved 16990 in 16985 to 16995. The other
        // touch at 16980 is outside both.
        int lo, hi;
        // Positions follow the key order, so a new price alone keeps position 1, while the key 0
        // sorts first and gives position 0. A disarmed touch is still reported: the index goes by
        // price and leaves the armed check to its caller.
        QList<qsizetype> reached; // list positions
    };
    // The list by key: the touch at 16980 first, the one changed (16990) second.
    const Case cases[] = {
        {"repriced", [](TTouchBook& b, TTouch* t) { b.Reprice(t, Currency(17012)); }, 17005, 17015, {1}},
        {"re-keyed to the front", [](TTouchBook& b, TTouch* t) { b.Rekey(t, QStringLiteral("0")); }, 16985, 16995,
         {0}},
        {"disarmed", [](TTouchBook& b, TTouch* t) { b.SetEnabled(t, false); }, 16985, 16995, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ftr.TouchList.clear();
        TTouch* t = Arm(bsBuy, 16990, 1);
        Arm(bsBuy, 16980, 1);
        // The touch armed first sits second, as the list sorts by key. The expected positions rest
        // on this, hence the ASSERT.
        ASSERT_EQ(ftr.TouchList.object(1), t);
        // Makes the index before the change. Without this call the later query would build it
        // afresh and pass even if the change had gone unnoticed.
        index.Reached(ftr.TouchList, Currency(16000), Currency(18000));
        // The counter belongs to the class, not to one book, so a change made through any book
        // object shows in it.
        const uint64_t before = TTouchBook::Changes();
        TTouchBook book(ftr.TouchList);
        c.change(book, t);
        EXPECT_GT(TTouchBook::Changes(), before);
        const std::vector<qsizetype>& found = index.Reached(ftr.TouchList, Currency(c.lo), Currency(c.hi));
        EXPECT_EQ(QList<qsizetype>(found.begin(), found.end()), c.reached);
    }
}

// Two pairs made at one price while the clock stands still: one key each,
// nothing dropped, every partner listed.
TEST_F(TouchLogicTest, TwoPairsInOneMillisecondStayTwoPairs)
{
    TTouchBook book(ftr.TouchList);
    const QString stamp = QStringLiteral("_46000.5");
    // Filled pair by pair, stop before target, so indexes 0 and 1 are the first pair, 2 and 3 the
    // second. The quantity, 1 or 2, tells the pairs apart later.
    std::vector<TTouch*> legs;
    for (int pair = 0; pair < 2; ++pair)
        for (int price : {16990, 17020}) {
            auto t = std::make_unique<TTouch>(tkMatOCO, &ftr, &acc, ftr.RefPrice(), Currency(price), bsSell, pair + 1,
                                              olROD, QStringLiteral("0"), QStringLiteral("0"));
            TTouchBook::TakeOver(t.get(), kMine);
            // Both pairs ask for the same key at the same price, as the stamp does not move: the
            // account number followed by S16990.0000_46000.5.
            const QString key = acc.AccNo + u'S' + QString::asprintf("%10.4f", double(price)) + stamp;
            // The list takes the touch over, and the returned pointer is the one to use from here
            // on. A key already taken must lead to a separate entry, otherwise the count below
            // would be 2 instead of 4.
            legs.push_back(book.AddApart(key, std::move(t)));
        }
    Pair(legs[0], legs[1]);
    Pair(legs[2], legs[3]);
    // Arming comes last, when every leg already has its partner.
    for (TTouch* t : legs) book.SetEnabled(t, true);
    ASSERT_EQ(ftr.TouchList.count(), 4);
    for (TTouch* t : legs) EXPECT_GE(ftr.TouchList.indexOfObject(t), 0);
    EXPECT_EQ(Armed(), (QStringList{"S16990x1", "S16990x2", "S17020x1", "S17020x2"}));
    // Reaches both stops at 16990 in one pass. Each one disarms its own target, so nothing is left
    // armed at 17020.
    Move(17000, 16985);
    EXPECT_EQ(actions.orders, (QStringList{"S16990x1", "S16990x2"}));
    EXPECT_TRUE(Armed().isEmpty()) << "both targets went with their stops";
}

TEST_F(TouchLogicTest, AKeyTakenHandsBackTheTouchKept)
{
    TTouchBook book(ftr.TouchList);
    TTouch* first = Arm(bsBuy, 17010, 1);
    auto again = std::make_unique<TTouch>(tkNormal, &ftr, &acc, ftr.RefPrice(), Currency(17010), bsBuy, 5, olROD,
                                          QStringLiteral("0"), QStringLiteral("0"));
    // With the key taken, Add keeps the existing touch and returns it, so a caller must go on with
    // the result and not with the touch it passed in. The new quantity of 5 does not enter the
    // list.
    EXPECT_EQ(book.Add(ftr.TouchList.key(ftr.TouchList.indexOfObject(first)), std::move(again)), first);
    EXPECT_EQ(ftr.TouchList.count(), 1);
}

// ---- What a window does to its touches ----------------------------------------------------------

// An Alt drag of a touch column: the window's armed touches of the account,
// side and price become one touch at the new price.
TEST_F(TouchLogicTest, ADragGathersTheWindowsTouchesIntoTheOneAtTheNewPrice)
{
    struct Case {
        const char* what;
        bool armedThere, disarmedThere;
        QStringList armed;
        // The quantity taken from the old price, not the total at the new one: it is 5 even where
        // the result is 4 + 5 = 9.
        int moved;
    };
    const Case cases[] = {
        {"onto an armed touch", true, false, {"B17000x1", "B17010x9", "S17000x4"}, 5},
        {"onto a disarmed one, which starts again", false, true, {"B17000x1", "B17010x5", "S17000x4"}, 5},
        {"onto no touch", false, false, {"B17000x1", "B17010x5", "S17000x4"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ftr.TouchList.clear();
        Arm(bsBuy, 17000, 2);
        // A touch of another kind is gathered too, making 2 + 3 = 5 to move. The next two, one of
        // another window and one on the sell side, must stay at 17000.
        Arm(bsBuy, 17000, 3, kMine, nullptr, tkStopLoss);
        Arm(bsBuy, 17000, 1, kOther);
        Arm(bsSell, 17000, 4);
        if (c.armedThere || c.disarmedThere) {
            TTouch* there = Arm(bsBuy, 17010, 4);
            // The 4 of a disarmed touch do not count: the drop arms it again with the moved 5
            // alone.
            if (c.disarmedThere) TTouchBook(ftr.TouchList).SetEnabled(there, false);
        }
        TTouchBook book(ftr.TouchList);
        const TTouchBook::TDrop d =
            book.DropAt(&ftr, &acc, kMine, bsBuy, Currency(17000), Currency(17010), QStringLiteral("17010"),
                        QStringLiteral("2"));
        ASSERT_NE(d.touch, nullptr);
        EXPECT_EQ(d.qty, c.moved);
        // The drop row's text, as a touch entered there by hand is keyed.
        EXPECT_EQ(d.key, acc.AccNo + QStringLiteral("B17010"));
        EXPECT_EQ(book.Find(d.key), d.touch);
        EXPECT_EQ(Armed(), c.armed);
        EXPECT_EQ(d.touch->FHandle(), kMine);
        EXPECT_EQ(d.touch->OpenCode, QStringLiteral("2"));
        // Nothing of the window's left at the old price: nothing moves.
        EXPECT_EQ(book.DropAt(&ftr, &acc, kMine, bsBuy, Currency(17000), Currency(17020), QStringLiteral("17020"),
                              QStringLiteral("2"))
                      .touch,
                  nullptr);
        // The other window's buy of 1 is still armed at 17000, yet the second drop found nothing,
        // as only the given window's touches are looked at.
        EXPECT_EQ(Armed(), c.armed);
    }
}

TEST_F(TouchLogicTest, ADraggedOCOLegMovesAloneAndEachLegIsKeyedAgain)
{
    TTouch* buy = Arm(bsBuy, 17000, 1);
    TTouch* sell = Arm(bsSell, 17000, 1);
    TTouch* partner = Arm(bsBuy, 17020, 1);
    Pair(buy, partner);
    TTouchBook book(ftr.TouchList);
    // Takes the buy leg at 17000 to 16990. The sell at the same price and the partner at 17020
    // keep their prices.
    EXPECT_TRUE(book.MoveOCOLegs(&acc, kMine, bsBuy, Currency(17000), Currency(16990), 46000.5));
    EXPECT_EQ(buy->DPrice, Currency(16990));
    EXPECT_EQ(sell->DPrice, Currency(17000));
    EXPECT_EQ(partner->DPrice, Currency(17020));
    // Keyed again with the price as "%10.4f" and the time.
    EXPECT_EQ(book.Find(acc.AccNo + QStringLiteral("B16990.0000_46000.5")), buy);
    // The sell did not move, but it gets a new key with the same time stamp all the same.
    EXPECT_EQ(book.Find(acc.AccNo + QStringLiteral("S17000.0000_46000.5")), sell);
    // Asked for another window, the call finds no leg to move, reports false and leaves the price
    // alone.
    EXPECT_FALSE(book.MoveOCOLegs(&acc, kOther, bsBuy, Currency(16990), Currency(16980), 46000.5));
    EXPECT_EQ(buy->DPrice, Currency(16990));
}

// A right click on a touch cell, a cancel of a side, a window closing.
TEST_F(TouchLogicTest, WhatEachDisableTakes)
{
    struct Case {
        const char* what;
        // A std::function, since some of the lambdas capture the fixture to reach its account.
        // Each turns its call's result into a bool, comparing the count where the call gives one.
        std::function<bool(TTouchBook&)> act;
        QStringList armed;
    };
    // Quantities 1 to 5 identify the touches set up below. The row takes 1 and, through the pair,
    // 3 at 17030. The window's side takes the same two, the account's side adds 2 of the other
    // window, and the window over every account takes 1, 3 and 5.
    const Case cases[] = {
        {"a row: the window's at the price and side, with partners",
         [](TTouchBook& b) { return b.DisableAt(bsBuy, Currency(17000), kMine); },
         {"B17000x2", "S17000x4", "S17000x5"}},
        {"a side, the window's", [&](TTouchBook& b) { return b.DisableSide(&acc, bsBuy, kMine).size() == 2; },
         {"B17000x2", "S17000x4", "S17000x5"}},
        {"a side, the account's", [&](TTouchBook& b) { return b.DisableSide(&acc, bsBuy, std::nullopt).size() == 3; },
         {"S17000x4", "S17000x5"}},
        {"the window's, every account", [](TTouchBook& b) { return b.DisableWindow(kMine) == 3; },
         {"B17000x2", "S17000x4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ftr.TouchList.clear();
        TTouch* mine = Arm(bsBuy, 17000, 1);
        Arm(bsBuy, 17000, 2, kOther);
        Arm(bsSell, 17000, 4, kOther);
        TTouch* partner = Arm(bsBuy, 17030, 3);
        Pair(mine, partner);
        Arm(bsSell, 17000, 5, kMine, &other);
        TTouchBook book(ftr.TouchList);
        EXPECT_TRUE(book.AnyArmed(&acc, kMine));
        EXPECT_TRUE(c.act(book));
        EXPECT_EQ(Armed(), c.armed);
        // Holds even where the 5 stays armed: that touch is this window's but on the other
        // account, and the question is put for one account only.
        EXPECT_FALSE(book.AnyArmed(&acc, kMine));
    }
}

} // namespace
