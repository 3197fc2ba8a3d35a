/*
 * Feeds fills (TXMat) and quantity changes (TXChg) into orders from the shared fixture and checks
 * what they do to the order. Both go into lists held by the order, XMats and XChgs, which drop
 * repeats by key; the dealt, cancelled and open quantities and the status follow from what is
 * kept. Orders get their ack no before their fills, because the fill key contains it. Further
 * tests cover average prices, the account's order list and the position query that foreign fills
 * trigger.
 */
#include "model/core/Services.h"
#include "tests/support/model/test_XOdrFixture.h"

using XMat = XOdrWorld;

// Quantities and status after fills, with and without earlier cancels.
TEST_F(XMat, FillQuantityTable)
{
    // In each row dealt, canceled and left add up to qty. The late fill shows which number gives
    // way: 4 dealt and 2 cancelled would be 6 out of 5, so cancelled drops to 1.
    struct Case {
        const char* name;
        int qty;
        int canceledBefore;
        std::vector<int> fills;
        int dealt, canceled, left;
        TOdrStatus status;
    } cases[] = {
        {"filled in two", 5, 0, {2, 3}, 5, 0, 0, osAllDealed},
        {"part filled", 5, 0, {2}, 2, 0, 3, osOK},
        {"cancel shrinks under a late fill", 5, 2, {4}, 4, 1, 0, osAllDealed},
        {"overfill is capped", 2, 0, {3}, 2, 0, 0, osAllDealed},
    };
    int ack = 0;
    for (const Case& c : cases) {
        const QByteArray ackNo = QByteArray("A") + QByteArray::number(++ack).rightJustified(4, '0');
        TXOdr* o = Accepted(bsBuy, near, c.qty, ackNo.constData());
        o->SetQtyCanceled(c.canceledBefore);
        // Fill numbers start again for each order; the ack no in the fill key keeps equal numbers
        // on different orders apart.
        int seq = 0;
        for (int q : c.fills) Fill(o, bsBuy, "100", q, QByteArray::number(++seq).constData());
        EXPECT_EQ(o->QtyDealed(), c.dealt) << c.name;
        EXPECT_EQ(o->QtyCanceled(), c.canceled) << c.name;
        EXPECT_EQ(o->QtyXLeft(), c.left) << c.name;
        EXPECT_EQ(o->Status(), c.status) << c.name;
    }
}

// Prices are weighted by quantity, (2 x 100 + 3 x 101) / 5 = 100.6, and the result has four
// decimals. On these single-leg orders buys count in AvgPrice and sells in AvgSPrice.
TEST_F(XMat, AverageIsWeightedAndRoundsTiesToEven)
{
    TXOdr* o = Accepted(bsBuy, near, 5, "A0001");
    Fill(o, bsBuy, "100", 2, "1");
    Fill(o, bsBuy, "101", 3, "2");
    EXPECT_EQ(o->XMats->AvgPrice(), Px("100.6"));
    EXPECT_EQ(o->XMats->AvgSPrice(), Currency()); // nothing sold

    TXOdr* t = Accepted(bsSell, near, 2, "A0002");
    Fill(t, bsSell, "100.0001", 1, "3");
    Fill(t, bsSell, "100.0002", 1, "4");
    EXPECT_EQ(t->XMats->AvgSPrice(), Px("100.0002")); // 100.00015, even digit up
    TXOdr* u = Accepted(bsSell, near, 2, "A0003");
    Fill(u, bsSell, "100", 1, "5");
    Fill(u, bsSell, "100.0001", 1, "6");
    EXPECT_EQ(u->XMats->AvgSPrice(), Px("100")); // 100.00005, even digit down
    TXOdr* v = Accepted(bsSell, near, 3, "A0004");
    Fill(v, bsSell, "100.0001", 2, "7");
    Fill(v, bsSell, "100.0002", 1, "8");
    EXPECT_EQ(v->XMats->AvgSPrice(), Px("100.0001")); // 100.000133..
}

TEST_F(XMat, RepeatedFillChangesNothing)
{
    TXOdr* o = Accepted(bsBuy, near, 5, "A0001");
    Fill(o, bsBuy, "100", 2, "1");
    // The same fill again gives null, and neither the order nor the account's position counts it
    // twice.
    EXPECT_EQ(Fill(o, bsBuy, "100", 2, "1"), nullptr); // not kept
    EXPECT_EQ(o->XMats->count(), 1);
    EXPECT_EQ(o->QtyDealed(), 2);
    EXPECT_EQ(o->XAccFtrOpt->XMats.BQty(), 2);
}

// An ordinary order turns osAllDealed once nothing is left, as in the table above; a quote order
// keeps the status it had.
TEST_F(XMat, QuoteOrderKeepsStatusWhenNothingLeft)
{
    TXOdr* o = Track(
        TXOdr::CreateNewFtrMOdr(QStringLiteral("00000001"), acc, near, Px("99"), 1, Px("101"), 1, QStringLiteral("Q")));
    o->SetAckNo(QStringLiteral("M0001"));
    // A new order starts with nothing open, so the quantity is set by hand for the fill to take it
    // to 0.
    o->SetQtyXLeft(1);
    o->SetStatus(osChanging);
    Fill(o, bsBuy, "99", 1, "1");
    EXPECT_EQ(o->QtyXLeft(), 0);
    EXPECT_EQ(o->Status(), osChanging);
}

TEST_F(XMat, FillKeyAndTexts)
{
    TXOdr* o = Accepted(bsSell, near, 1, "A0001");
    TXMat* m = Fill(o, bsSell, "100", 1, "77");
    // Reads as 646, the time 20240105090000, fill number 77, ack no A0001, side S and a closing 1.
    // FindXMat below takes the same six parts.
    EXPECT_EQ(m->Key(), QStringLiteral("64620240105090000") + QStringLiteral("77A0001S1"));
    EXPECT_EQ(m->Flistkey, QStringLiteral("1A0001S"));
    EXPECT_EQ(m->Flistsortkey, QStringLiteral("090000A0001S1"));
    EXPECT_EQ(m->BSCstr(), QStringLiteral("賣"));
    EXPECT_EQ(m->OC(), ocO);
    EXPECT_TRUE(m->OC_Str().isEmpty());
    m->SetOC(ocT);
    EXPECT_EQ(m->OC_Str(), QStringLiteral("當沖"));
    // A value outside the known codes is stored, while OC_Str keeps the text of the last known
    // one.
    m->SetOC(TOC(9));
    EXPECT_EQ(m->OC(), TOC(9));
    EXPECT_EQ(m->OC_Str(), QStringLiteral("當沖"));
    EXPECT_EQ(o->XMats->FindXMat(QStringLiteral("646"), QStringLiteral("20240105090000"), QStringLiteral("77"),
                                 QStringLiteral("A0001"), QStringLiteral("S"), QStringLiteral("1")),
              m);
    // For a foreign future the time part is hhmmss alone, without the date.
    EXPECT_EQ(TXMat::KeyTime(xotExF, EncodeDate(2024, 1, 5) + EncodeTime(9, 1, 2, 0)), QStringLiteral("090102"));
    // Built on null pointers, the fill still has a type to give: xotF.
    TXMat bare(nullptr, nullptr, 0, bsBuy, Px("1"), 1, QStringLiteral("1"));
    EXPECT_EQ(bare.XOdrType(), xotF);
}

// The average is the bought price less the sold price: 112 - 100 = 12 for three, then 112 - 101 =
// 11 for three, so (12 x 3 + 11 x 3) / 6 = 11.5. Both legs share one fill number and must not be
// taken for repeats of each other.
TEST_F(XMat, SpreadAverageIsPerSpread)
{
    TXOdr* o = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000001"), acc, bsBuy, spread, 6,
                                            Px("12"), false, mtLimit, olROD));
    o->SetAckNo(QStringLiteral("S0001"));
    Fill(o, bsSell, "100", 3, "1");
    Fill(o, bsBuy, "112", 3, "1", true);
    EXPECT_EQ(o->XMats->AvgPrice(), Px("12"));
    Fill(o, bsSell, "101", 3, "2");
    Fill(o, bsBuy, "112", 3, "2", true);
    EXPECT_EQ(o->XMats->AvgPrice(), Px("11.5"));
    EXPECT_EQ(o->XMats->AvgSPrice(), Px("11.5"));
}

TEST_F(XMat, TwoLegOptionAverageIsTheSecondLegs)
{
    TXOdr* o = Track(TXOdr::CreateNewOpt2Odr(QStringLiteral("00000001"), acc, QStringLiteral("X"), bsBuy, bsBuy, bsSell,
                                             opt, opt2, 4, Px("10"), olROD, mtLimit));
    o->SetAckNo(QStringLiteral("O0001"));
    // The 50 of the first leg has no effect on the average: (10 x 2 + 11 x 2) / 4 = 10.5.
    Fill(o, bsBuy, "50", 2, "1");
    Fill(o, bsSell, "10", 2, "1", true);
    Fill(o, bsBuy, "50", 2, "2");
    Fill(o, bsSell, "11", 2, "2", true);
    EXPECT_EQ(o->XMats->AvgPrice(), Px("10.5"));
}

TEST_F(XMat, EarliestFillTime)
{
    TXOdr* o = Accepted(bsBuy, near, 5, "A0001");
    // An empty list answers with a number far above the day count of a real date, so it compares
    // as later than a real fill.
    EXPECT_EQ(o->XMats->BTime(), 9999999999.0);
    Fill(o, bsBuy, "100", 1, "1", false, 30);
    // Reported second but ten seconds past nine, before the first one's thirty: the earliest time
    // wins, not the first to arrive.
    Fill(o, bsBuy, "100", 1, "2", false, 10);
    EXPECT_EQ(o->XMats->BTime(), EncodeDate(2024, 1, 5) + EncodeTime(9, 0, 10, 0));
}

// Quantity changes: sums of before - after, caps and the resulting status.
TEST_F(XMat, ChangeTable)
{
    struct Step {
        int before, after, sBefore, sAfter;
    };
    // canceled is the sum of before - after, at most qty: 3 + 2 = 5 in the first row, 9 held to 5
    // in the last. When nothing is left the status depends on dealt: 0 gives osCanceled, 4 gives
    // osAllDealed.
    struct Case {
        const char* name;
        int qty, dealt;
        std::vector<Step> steps;
        int canceled, left;
        TOdrStatus status;
    } cases[] = {
        {"two reductions", 10, 0, {{10, 7, 0, 0}, {7, 5, 0, 0}}, 5, 5, osOK},
        {"cancel of the rest", 10, 0, {{10, 0, 0, 0}}, 10, 0, osCanceled},
        {"cancel after a fill", 10, 4, {{6, 0, 0, 0}}, 6, 0, osAllDealed},
        {"repeated report ignored", 10, 0, {{10, 7, 0, 0}, {10, 7, 0, 0}}, 3, 7, osOK},
        {"capped at the quantity", 5, 0, {{9, 0, 0, 0}}, 5, 0, osCanceled},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QByteArray ackNo = QByteArray("C") + QByteArray::number(++n).rightJustified(4, '0');
        TXOdr* o = Accepted(bsBuy, near, c.qty, ackNo.constData());
        o->SetQtyDealed(c.dealt);
        for (const Step& s : c.steps)
            o->XChgs->AddXChg(std::make_unique<TXChg>(o, 0, s.before, s.after, s.sBefore, s.sAfter));
        EXPECT_EQ(o->QtyCanceled(), c.canceled) << c.name;
        EXPECT_EQ(o->QtyXLeft(), c.left) << c.name;
        EXPECT_EQ(o->Status(), c.status) << c.name;
    }
}

TEST_F(XMat, ChangeKeysAndQuoteSides)
{
    // Each quantity takes at least four digits; 12345 keeps all five, which makes that key 17
    // characters long. The time of the change is not part of the key, so the same four numbers
    // reported again count as a repeat.
    EXPECT_EQ(TXChg::MakeKey(10, 7, 0, 0), QStringLiteral("0010000700000000"));
    EXPECT_EQ(TXChg::MakeKey(12345, 7, 0, 0), QStringLiteral("12345000700000000"));
    TXOdr* q = Track(
        TXOdr::CreateNewFtrMOdr(QStringLiteral("00000001"), acc, near, Px("99"), 2, Px("101"), 2, QStringLiteral("Q")));
    q->SetQtyXLeft(2);
    q->SetSQtyLeft(2);
    // The first side goes from 2 to 0 and cancels 2, the second from 2 to 1 and cancels 1. One lot
    // is still open there, so the status is osOK and not osCanceled.
    q->XChgs->AddXChg(std::make_unique<TXChg>(q, 0, 2, 0, 2, 1));
    EXPECT_EQ(q->QtyCanceled(), 2);
    EXPECT_EQ(q->SQtyCanceled(), 1);
    EXPECT_EQ(q->SQtyLeft(), 1);
    EXPECT_EQ(q->Status(), osOK);
    EXPECT_NE(q->XChgs->FindXChg(2, 0, 2, 1), nullptr);
    EXPECT_EQ(q->XChgs->FindXChg(2, 0, 2, 0), nullptr);
    EXPECT_EQ(q->XChgs->GetXChg(5), nullptr);
}

TEST_F(XMat, AccountOrdersByAckNo)
{
    TXOdr* o = Accepted(bsBuy, near, 3, "A0001");
    o->SetSettleDate(QStringLiteral("20240105"));
    Fill(o, bsBuy, "100", 2, "1");
    TXAccOkOdrs list;
    list.AddXOdr(o);
    // The second add is refused and logged; the total quantity stays 3 instead of 6.
    list.AddXOdr(o);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.TotXOdrQty, 3);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("TXAccOkOdrs.AddXOdr Dup A0001")));
    EXPECT_EQ(list.FindXOdr(QStringLiteral("A0001;20240105;R")), o); // switch off: up to the ";"
    EXPECT_EQ(list.TotXMatCnt(), 1);
    EXPECT_EQ(list.TotXMatQty(), 2);
    EXPECT_EQ(list.GetXOdr(1), nullptr);

    // With the switch on, a key is the ack no, the settle date and the session. A fresh list is
    // filled under the new setting, and there the bare ack no no longer finds the order.
    lates_Enabled = true;
    TXAccOkOdrs night;
    night.AddXOdr(o);
    EXPECT_EQ(night.Key(0), QStringLiteral("A0001;20240105;R"));
    EXPECT_EQ(night.FindXOdr(QStringLiteral("A0001")), nullptr);
    EXPECT_EQ(night.FindXOdr(QStringLiteral("A0001;20240105;R")), o);
}

namespace {
// Records the account and the isRightNow flag of each request, so the test can count them.
class FakeHoldQuery : public IExFtrHoldQuery {
public:
    QList<QPair<TXAcc*, bool>> calls;
    void GetExFtrHold(TXAcc* aXAcc, bool isRightNow) override { calls.append({aXAcc, isRightNow}); }
};
class FakeReplay : public IReplayState {
public:
    // The test sets this to end the replay.
    bool done = false;
    bool LoadAckMatOK() const override { return done; }
};
} // namespace

// A foreign fill asks for a delayed position query once the replay is over.
TEST_F(XMat, ForeignFillQueuesPositionQueryAfterReplay)
{
    FakeHoldQuery query;
    FakeReplay replay;
    // Declared after the fakes, so both registrations are destroyed first, while the objects they
    // were given still exist.
    const TRegistration queryReg(Services().ExFtrHoldQuery, &query);
    const TRegistration replayReg(Services().ReplayState, &replay);
    TExFtr* ex = Keep(std::make_unique<TExFtr>(QStringLiteral("CMEES"), QStringLiteral("202603")));
    TXOdr* o = Track(TXOdr::CreateNewExFtrOdr(QStringLiteral("1"), QStringLiteral("00000001"), acc, bsBuy, ex, 3,
                                              Px("4000"), Currency(), false, mtLimit, olROD));
    o->SetAckNo(QStringLiteral("FX1"));
    Fill(o, bsBuy, "4000", 1, "1");
    EXPECT_TRUE(query.calls.isEmpty()); // still replaying
    replay.done = true;
    Fill(o, bsBuy, "4000", 1, "2");
    // One call, not two: the fill that came during the replay is not made up for afterwards.
    ASSERT_EQ(query.calls.size(), 1);
    EXPECT_EQ(query.calls.first().first, acc);
    EXPECT_FALSE(query.calls.first().second);
    TXOdr* d = Accepted(bsBuy, near, 2, "A0001");
    Fill(d, bsBuy, "100", 1, "3");
    EXPECT_EQ(query.calls.size(), 1); // domestic fills ask nothing
}
