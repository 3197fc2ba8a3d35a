/*
 * Checks how a spread position derives its quantity and average price from two futures legs, how
 * two leg fills join into one, and how foreign holding records add up. Several tests file a spread
 * order, send leg fills through Fill, where a last argument of true means the far leg, and read
 * the position the order points to. Fills mark that position stale, and reading the average clears
 * the mark.
 */
#include "tests/support/model/test_XOdrFixture.h"

using Spread = XOdrWorld;

namespace {
// An accepted spread order with its spread position.
TXOdr* SpreadOrder(XOdrWorld& w, TFtr* spread, TXAcc* acc, TBS bs, int qty, const char* ackNo,
                   std::function<TXOdr*(std::unique_ptr<TXOdr>)> track)
{
    // track takes ownership and hands back a plain pointer, so the order outlives this helper.
    TXOdr* o = track(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000001"), acc, bs, spread, qty,
                                            Px("10"), false, mtLimit, olROD));
    o->SetAckNo(QString::fromLatin1(ackNo));
    o->SetQtyXLeft(qty);
    XOdrBooks().XOdrsOK.AddXOdr(o);
    return o;
}
} // namespace

// Spread values recomputed from the legs as fills arrive.
TEST_F(Spread, RecalculatesFromLegs)
{
    auto track = [this](std::unique_ptr<TXOdr> o) { return Track(std::move(o)); };
    TXOdr* o = SpreadOrder(*this, spread, acc, bsBuy, 3, "S0001", track);
    TXAccDouble* d = o->XAccDouble;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Id(), spread->FullID());
    EXPECT_EQ(d->CanUse(), 0); // no fills

    Fill(o, bsSell, "100", 3, "1"); // near leg sold 3
    EXPECT_TRUE(d->APDirty());
    EXPECT_TRUE(d->QTDirty);
    EXPECT_EQ(d->CanUse(), 0); // far leg has nothing yet

    Fill(o, bsBuy, "110", 2, "1", true); // far leg bought only 2 so far
    // The smaller leg sets the quantity: 3 sold against 2 bought gives 2. The average is far minus
    // near, 110 - 100 = 10.
    EXPECT_EQ(d->CanUse(), 2);           // one near contract is left out
    EXPECT_EQ(d->CanUseAvgPrice(), Px("10"));
    EXPECT_FALSE(d->APDirty());

    Fill(o, bsBuy, "111", 1, "2", true);
    EXPECT_EQ(d->CanUse(), 3);
    EXPECT_EQ(d->CanUseAvgPrice(), Px("10.3333")); // (220 + 111) / 3 - 100

    // The legs' own positions hold the fills.
    EXPECT_EQ(d->XAccFtrOpt1()->CanUse(), -3);
    EXPECT_EQ(d->XAccFtrOpt2()->CanUse(), 3);
}

TEST_F(Spread, LegRemovalTakesNewestFirst)
{
    auto track = [this](std::unique_ptr<TXOdr> o) { return Track(std::move(o)); };
    TXOdr* o = SpreadOrder(*this, spread, acc, bsBuy, 3, "S0001", track);
    TXAccDouble* d = o->XAccDouble;
    Fill(o, bsSell, "100", 2, "1");
    Fill(o, bsSell, "106", 1, "2"); // the newest near contract
    Fill(o, bsBuy, "110", 2, "1", true);
    // Near holds 2 at 100 and 1 at 106. Averaging all three sales would give 110 - 102 = 8, and
    // dropping an older one 110 - 103 = 7.
    EXPECT_EQ(d->CanUse(), 2);
    EXPECT_EQ(d->CanUseAvgPrice(), Px("10")); // the 106 sale is the one left out
}

TEST_F(Spread, SameSideLegsAndEmptyLegs)
{
    TXAccDouble* d = acc->XAccDoubles->Obtain(acc, spread);
    ASSERT_NE(d, nullptr);
    // The holding goes straight into the leg's list instead of through Fill, so the leg is marked
    // stale by hand.
    d->XAccFtrOpt1()->OldXMats.AddOldXMat(
        std::make_unique<TOldXMat>(bsBuy, 2, Px("100"), QStringLiteral("O1"), QStringLiteral("20240104")));
    d->XAccFtrOpt1()->SetAPDirty(true);
    EXPECT_EQ(d->CanUse(), 0); // far leg empty
    d->XAccFtrOpt2()->OldXMats.AddOldXMat(
        std::make_unique<TOldXMat>(bsBuy, 2, Px("110"), QStringLiteral("O2"), QStringLiteral("20240104")));
    d->XAccFtrOpt2()->SetAPDirty(true);
    EXPECT_TRUE(d->APDirty());
    // A spread needs one leg bought and the other sold. The empty result still clears the stale
    // mark.
    EXPECT_EQ(d->CanUse(), 0); // both bought
    EXPECT_EQ(d->CanUseAvgPrice(), Currency());
    EXPECT_FALSE(d->APDirty());
}

TEST_F(Spread, ProfitUsesNearLegFamily)
{
    TContract family(QStringLiteral("FITX"), false, near, true, QStringLiteral("TX"));
    family.ratio = Currency(200);
    // near is given the address of a local, so it has to be detached at the end, before family
    // goes out of scope.
    near->SetContract(&family);
    auto track = [this](std::unique_ptr<TXOdr> o) { return Track(std::move(o)); };
    TXOdr* o = SpreadOrder(*this, spread, acc, bsBuy, 2, "S0001", track);
    Fill(o, bsSell, "100", 2, "1");
    Fill(o, bsBuy, "110", 2, "1", true);
    spread->SetCallPrice(Px("12"));
    EXPECT_EQ(o->XAccDouble->GetTProfit(), Currency(800)); // (12 - 10) x 200 x 2
    near->SetContract(nullptr);
}

TEST_F(Spread, NotASpreadInstrument)
{
    // A plain future has no legs, so the leg getter gives null and the values stay zero.
    TXAccDouble d(acc, near);
    EXPECT_EQ(d.XAccFtrOpt1(), nullptr);
    EXPECT_EQ(d.CanUse(), 0);
    EXPECT_EQ(d.CanUseAvgPrice(), Currency());
    EXPECT_TRUE(d.QTDirty);
    TXOdr* o = Accepted(bsBuy, near, 1, "A0001");
    TXMat m(acc, o, 0, bsBuy, Px("1"), 1, QStringLiteral("9"));
    d.AddXMat(&m); // nothing happens for a plain future
    EXPECT_EQ(o->XAccFtrOpt->XMats.count(), 0);
}

TEST_F(Spread, DuplicatePositionGoesToTheErrorList)
{
    TXAccDouble* first = acc->XAccDoubles->Obtain(acc, spread);
    // The list keeps the first position for an instrument and refuses a second with null and an
    // error line.
    EXPECT_EQ(acc->XAccDoubles->AddXAccDouble(std::make_unique<TXAccDouble>(acc, spread)), nullptr);
    EXPECT_EQ(acc->XAccDoubles->FindXAccDouble(spread), first);
    EXPECT_TRUE(DefaultSink().errors().contains(QStringLiteral("Duplicates") + spread->FullID()));
    EXPECT_EQ(acc->XAccDoubles->FindXAccDouble(nullptr), nullptr);
    EXPECT_EQ(acc->XAccDoubles->GetXAccDouble(3), nullptr);
}

TEST_F(Spread, LegFillPair)
{
    TXOdr* o = Accepted(bsSell, near, 1, "A0001");
    TXMat m1(acc, o, 0.5, bsBuy, Px("100"), 2, QStringLiteral("1"));
    m1.SetOC(ocC);
    std::unique_ptr<TXMat> leg2 = TXMat::CreateBy2nd(acc, o, 0.5, bsSell, Px("112"), 2, QStringLiteral("1"));
    TXMat* m2 = leg2.get();
    // The pair uses plain pointers to both legs, which must outlive it. Its price is second minus
    // first, 112 - 100 = 12, and its quantity is 2, not the sum 4.
    TXMatF2 pair(acc, o, QStringLiteral("1"), &m1, m2);
    EXPECT_EQ(pair.Price(), Px("12"));
    EXPECT_EQ(pair.Qty(), 2);
    EXPECT_EQ(pair.BS(), bsSell);
    EXPECT_EQ(pair.OC_Str(), QStringLiteral("平倉"));
    // With one leg missing there is no difference to form, so the price is zero, while quantity
    // and open/close mark come from the leg that is there.
    TXMatF2 half(acc, o, QStringLiteral("1"), &m1, nullptr);
    EXPECT_EQ(half.Price(), Currency());
    EXPECT_EQ(half.Qty(), 2);
    EXPECT_EQ(half.OC(), ocC);
    // Without an order or legs the time falls back to the clock, so the clock is pinned first.
    auto clock = ScopedClock::atUtc8(EncodeDate(2024, 1, 5));
    TXMatF2 none(acc, nullptr, QString(), nullptr, nullptr);
    EXPECT_EQ(none.OC(), ocAuto);
    EXPECT_EQ(none.BS(), bsBuy);
    EXPECT_EQ(none.Time(), EncodeDate(2024, 1, 5));
    TF2XMats list;
    list.AddXMatF2(std::make_unique<TXMatF2>(acc, o, QStringLiteral("1"), &m1, m2));
    EXPECT_EQ(list.GetXMatF2(0)->Price(), Px("12"));
    EXPECT_EQ(list.GetXMatF2(1), nullptr);
}

TEST_F(Spread, ForeignHoldingRecords)
{
    TExHoldRecs recs;
    recs.AddRec(nullptr, 0, QStringLiteral("N1"), QStringLiteral("USD"), false, bsBuy, 2, Px("100"));
    recs.AddRec(nullptr, 0, QStringLiteral("N0"), QStringLiteral("USD"), false, bsBuy, 1, Px("103"));
    recs.AddRec(nullptr, 0, QStringLiteral("N1"), QStringLiteral("JPY"), true, bsSell, 1, Px("110"));
    // The quantity is net, 3 bought less 1 sold. The sale at 110 does not enter the average.
    EXPECT_EQ(recs.GetQty(), 2);
    EXPECT_EQ(recs.GetAvgPrice(), Px("101")); // the bought records: (200 + 103) / 3
    EXPECT_EQ(recs.Curr, QStringLiteral("JPY"));
    EXPECT_EQ(recs.GetRec(0)->MatOdrno, QStringLiteral("N0"));
    EXPECT_EQ(recs.GetRec(1)->BS, bsSell); // the later N1 stands first
    EXPECT_EQ(recs.GetRec(3), nullptr);
    recs.AddRec(nullptr, 0, QStringLiteral("N2"), QStringLiteral("JPY"), false, bsSell, 2, Px("1"));
    // Selling 2 more brings the net to 3 - 3 = 0, and a flat holding has a zero average.
    EXPECT_EQ(recs.GetQty(), 0);
    EXPECT_EQ(recs.GetAvgPrice(), Currency());
    recs.Reset();
    // Reset drops the records but keeps the currency of the last one added.
    EXPECT_EQ(recs.Count(), 0);
    EXPECT_EQ(recs.Curr, QStringLiteral("JPY"));
}
