/*
 * Checks what a position makes of its orders and fills: working and dealt quantities, average
 * prices, and floating profit. Accepted ties an order to its position and Fill feeds that
 * position, while records of earlier days and of queries are added to it directly. Averages are
 * cached behind a dirty flag, so several tests depend on the order of filling, marking and
 * reading. The rest covers record order, position ids, the window notice and foreign prices.
 */
#include "model/core/Services.h"
#include "tests/support/model/test_XOdrFixture.h"

using XPos = XOdrWorld;

namespace {
// Plays the window that shows one account's holdings. A test picks the account through shown and
// reads in marks how often the window was told to refresh; calls with false are not counted.
class FakeRTXHolds : public IRTXHoldsView {
public:
    TXAcc* shown = nullptr;
    int marks = 0;
    TXAcc* XAcc() const override { return shown; }
    void SetDirty(bool dirty) override
    {
        if (dirty) ++marks;
    }
};
} // namespace

TEST_F(XPos, WorkingQuantitiesFromAcceptedOrders)
{
    TXOdr* b = Accepted(bsBuy, near, 5, "A0001");
    TXOdr* s = Accepted(bsSell, near, 3, "A0002");
    Fill(b, bsBuy, "100", 2, "1");
    Fill(s, bsSell, "101", 3, "2");
    TXAccFtrOpt* pos = b->XAccFtrOpt;
    // Fills move quantity from working to dealt: 5 ordered less 2 filled leaves 3, and the sell of
    // 3 is filled completely. The net position is 2 - 3 = -1.
    EXPECT_EQ(pos->Buying, 3);
    EXPECT_EQ(pos->BDeal, 2);
    EXPECT_EQ(pos->Selling, 0);
    EXPECT_EQ(pos->SDeal, 3);
    EXPECT_EQ(pos->CanUse(), -1);
    EXPECT_EQ(pos->XMats.BQty(), 2);
    EXPECT_EQ(pos->XMats.SQty(), 3);
    EXPECT_TRUE(pos->XMats.Dirty);
}

TEST_F(XPos, FillsFiledNewestFirstStandInTimeOrderAndStayWhereTheyAre)
{
    // The journal replays the day newest first; the averaging reads the
    // fills in key order (time first) whatever order they came in.
    TXOdr* b = Accepted(bsBuy, near, 40, "A0001");
    std::vector<TXMat*> filed;
    for (int second = 39; second >= 0; --second)
        filed.push_back(Fill(b, bsBuy, "100", 1, QByteArray::number(100 + second).constData(), false, second));
    EXPECT_EQ(Fill(b, bsBuy, "100", 1, "139", false, 39), nullptr); // a repeat changes nothing
    TFtrOptXMats& fills = b->XAccFtrOpt->XMats;
    ASSERT_EQ(fills.count(), 40);
    EXPECT_EQ(fills.BQty(), 40);
    QString last;
    int n = 0;
    for (const auto& [key, m] : fills) {
        EXPECT_LT(last, key);
        last = key;
        // The first in key order is second 0, which was filed last and so sits at filed[39]; from
        // there the index runs down to 0.
        EXPECT_EQ(m, filed[size_t(39 - n++)]);
        EXPECT_EQ(fills.FindXMat(m), m);
    }
}

TEST_F(XPos, AveragePriceIsCachedUntilDirty)
{
    TXOdr* b = Accepted(bsBuy, near, 3, "A0001");
    Fill(b, bsBuy, "100", 1, "1");
    Fill(b, bsBuy, "101", 1, "2");
    Fill(b, bsBuy, "102", 1, "3");
    TXAccFtrOpt* pos = b->XAccFtrOpt;
    // The fills set the flag. Reading the average computes (100 + 101 + 102) / 3 = 101 and clears
    // it.
    EXPECT_TRUE(pos->APDirty());
    EXPECT_EQ(pos->CanUseAvgPrice(), Px("101"));
    EXPECT_FALSE(pos->APDirty());
    // A change behind the cache's back is not seen until marked.
    pos->OldXMats.AddOldXMat(
        std::make_unique<TOldXMat>(bsBuy, 1, Px("90"), QStringLiteral("O1"), QStringLiteral("20240104")));
    EXPECT_EQ(pos->CanUseAvgPrice(), Px("101"));
    pos->SetAPDirty(true);
    EXPECT_EQ(pos->CanUseAvgPrice(), Px("98.25")); // (102 + 101 + 100 + 90) / 4

    TXOdr* s = Accepted(bsSell, near, 1, "A0002");
    Fill(s, bsSell, "104", 1, "4");
    EXPECT_TRUE(pos->APDirty());
    // Three buys and the earlier record, less one sell: 3 + 1 - 1 = 3.
    EXPECT_EQ(pos->CanUse(), 3);
    // The lots at 102, 101 and 100 count and the oldest, at 90, drops out. The answer changes
    // without a manual mark because the new fill set the flag.
    EXPECT_EQ(pos->CanUseAvgPrice(), Px("101")); // newest three buys
}

TEST_F(XPos, EditionZeroUsesFirstInFirstOutWithTrace)
{
    // Selects the other averaging method; SetUp had chosen 1.
    Product_NO = 0;
    TXOdr* b = Accepted(bsBuy, near, 3, "A0001");
    TXAccFtrOpt* pos = b->XAccFtrOpt;
    pos->OldXMats.AddOldXMat(
        std::make_unique<TOldXMat>(bsBuy, 2, Px("90"), QStringLiteral("O1"), QStringLiteral("20240104")));
    Fill(b, bsBuy, "100", 1, "1");
    TXOdr* s = Accepted(bsSell, near, 1, "A0002");
    Fill(s, bsSell, "105", 1, "2");
    // Two lots are open out of buys at 90, 90 and 100. The oldest two average 90, while the newest
    // two give (90 + 100) / 2 = 95, the figure of the other method below.
    EXPECT_EQ(pos->CanUseAvgPrice(), Px("90"));
    EXPECT_EQ(pos->CanUseAvgPrice00(), Px("95"));
    ASSERT_FALSE(pos->UseAvgPrice03Detail.isEmpty());
    // The trace begins with the earlier day's record, named by its number and date, and closes
    // with the total.
    EXPECT_TRUE(pos->UseAvgPrice03Detail.first().startsWith(QStringLiteral("昨日成交 O1-20240104")));
    EXPECT_TRUE(pos->UseAvgPrice03Detail.last().startsWith(QStringLiteral("TotPrice=")));
}

TEST_F(XPos, EarlierDayRecords)
{
    TFtrOptOldXMats olds;
    auto record = [&olds](TBS bs, int qty, const char* price, const char* ack, const char* date) {
        auto r = std::make_unique<TOldXMat>(bs, qty, Px(price), QString::fromLatin1(ack), QString::fromLatin1(date));
        // Taken before the move, since r is null afterwards. The list owns the record from then
        // on.
        TOldXMat* kept = r.get();
        olds.AddOldXMat(std::move(r));
        return kept;
    };
    TOldXMat* first = record(bsBuy, 2, "90", "O1", "20240104");
    TOldXMat* second = record(bsSell, 1, "95", "O2", "20240104");
    TOldXMat* earlier = record(bsBuy, 1, "80", "O3", "20240103");
    // Records stand by date, the earliest first, whatever order they were added in.
    EXPECT_EQ(olds.GetOldXMat(0), earlier);
    EXPECT_EQ(olds.GetOldXMat(1), second); // the later of the same date stands first
    EXPECT_EQ(olds.GetOldXMat(2), first);
    EXPECT_EQ(olds.GetOldXMat(3), nullptr);
    EXPECT_EQ(olds.BQty(), 3);
    EXPECT_EQ(olds.SQty(), 1);
    olds.Add219XMat(std::make_unique<TOldXMat>(bsBuy, 5, Px("1"), QString(), QStringLiteral("20240101")));
    // A record added this way raises the record count to 4 but leaves the bought quantity at 2 + 1
    // = 3.
    EXPECT_EQ(olds.BQty(), 3);
    EXPECT_EQ(olds.Count(), 4);
    EXPECT_EQ(second->BSStr(), QStringLiteral("S"));

    Product_NO = 0;
    TOldXMat longDate(bsBuy, 1, Px("1"), QString(), QStringLiteral("20240104 09:00:00.123"));
    EXPECT_EQ(longDate.OdrDateTime, QStringLiteral("20240104 09:00:0")); // 16 characters
}

TEST_F(XPos, RealTimeWindowMarkedForItsAccount)
{
    FakeRTXHolds view;
    // Declared after view and so destroyed before it; the registration never outlives the object
    // it points to.
    const TRegistration viewReg(Services().RTXHoldsView, &view);
    TXOdr* b = Accepted(bsBuy, near, 3, "A0001");
    Fill(b, bsBuy, "100", 1, "1");
    EXPECT_EQ(view.marks, 0); // shows no account
    view.shown = acc;
    Fill(b, bsBuy, "100", 1, "2");
    // The window now shows the account of the fill, so it is marked once. With another account
    // shown, the next fill leaves the number alone.
    EXPECT_EQ(view.marks, 1);
    view.shown = NewAccount("999", "0000001");
    Fill(b, bsBuy, "100", 1, "3");
    EXPECT_EQ(view.marks, 1);
}

TEST_F(XPos, FloatingProfit)
{
    TContract family(QStringLiteral("FITX"), false, near, true, QStringLiteral("TX"));
    family.ratio = Currency(200);
    near->SetContract(&family);
    TXOdr* b = Accepted(bsBuy, near, 2, "A0001");
    Fill(b, bsBuy, "100", 2, "1");
    near->SetCallPrice(Px("105"));
    // (105 - 100) x 2 lots x 200 per point.
    EXPECT_EQ(b->XAccFtrOpt->GetTProfit(), Currency(2000));
    // A short position gains when the price falls.
    TXOdr* s = Accepted(bsSell, near, 4, "A0002");
    // Two bought and four sold leave two short, valued against the selling price of 110.
    Fill(s, bsSell, "110", 4, "2");
    EXPECT_EQ(b->XAccFtrOpt->GetTProfit(), Currency(2000)); // (105 - 110) x -2 x 200
    family.ratio = Currency();
    EXPECT_EQ(b->XAccFtrOpt->GetTProfit(), Currency(10)); // no size: value per point 1
    // family lives on this function's stack while near lives until the fixture goes, so the link
    // must be cut here.
    near->SetContract(nullptr);
}

// Three lots at an average of thirds: the average shows rounded, the money
// comes from the exact cost, whole dollars where the prices are whole.
TEST_F(XPos, FloatingProfitFromTheExactCost)
{
    TContract family(QStringLiteral("FITX"), false, near, true, QStringLiteral("TX"));
    family.ratio = Currency(200);
    near->SetContract(&family);
    // The cost is 100 + 100 + 101 = 301 points for three lots. Working from the rounded average,
    // the first case would give (100 - 100.3333) x 3 x 200 = -199.98 instead of -200.
    const struct {
        const char* name;
        TBS side;
        const char* call;
        const char* avg;
        int profit;
    } cases[] = {
        {"long below its cost", bsBuy, "100", "100.3333", -200},  // 300 - 301 points
        {"short below the price", bsSell, "101", "100.3333", -400}, // 301 - 303 points
        {"long above its cost", bsBuy, "105", "100.3333", 2800},  // 315 - 301 points
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh position for each case, so that the records of one do not mix with the next.
        TXAccFtrOpt pos(acc, near);
        for (const char* price : {"100", "100", "101"})
            pos.OldXMats.AddOldXMat(
                std::make_unique<TOldXMat>(c.side, 1, Px(price), QStringLiteral("A1"), QStringLiteral("120240104")));
        near->SetCallPrice(Px(c.call));
        EXPECT_EQ(pos.CanUseAvgPrice(), Px(c.avg));
        EXPECT_EQ(pos.GetTProfit(), Currency(c.profit));
    }
    near->SetContract(nullptr);
}

TEST_F(XPos, PositionListAndIds)
{
    TXAccFtrOpts& list = *acc->XAccFtrOpts;
    TXAccFtrOpt* p = list.Obtain(acc, near);
    // Obtain creates the position on the first call and returns the same one afterwards.
    EXPECT_EQ(list.Obtain(acc, near), p);
    EXPECT_EQ(p->Id(), QStringLiteral("TXFC4"));
    EXPECT_EQ(p->LongId(), QStringLiteral("FITX-202403"));
    EXPECT_TRUE(
        DefaultSink().lines().contains(QStringLiteral("XAccFtrOpts.Add XAcc:1234567-Test;FtrOpt Id:TXFC4;count:1")));
    // Null is accepted: the answer is null and a line goes to the sink.
    EXPECT_EQ(list.FindXAccFtrOpt(nullptr), nullptr);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("TXAccFtrOpts.FindXAccFtrOpt  is null!")));
    TXAccFtrOpt* po = list.Obtain(acc, opt);
    // An option's long id adds the strike price and a letter for the kind, C for this call.
    EXPECT_EQ(po->LongId(), QStringLiteral("TXO-202403-") + opt->SPriceStr() + QStringLiteral("-C"));
    EXPECT_EQ(list.GetXAccFtrOpt(9), nullptr);
    // A position with neither account nor instrument must still answer, with an empty id and a
    // zero average.
    TXAccFtrOpt bare(nullptr, nullptr);
    EXPECT_TRUE(bare.Id().isEmpty());
    bare.Update(); // no account: nothing to do
    EXPECT_EQ(bare.CanUseAvgPrice219(), Currency());
}

TEST_F(XPos, QueryRecordsAverage)
{
    TXAccFtrOpt* p = acc->XAccFtrOpts->Obtain(acc, near);
    p->X219XMats.Add219XMat(std::make_unique<TOldXMat>(bsBuy, 1, Px("100"), QString(), QStringLiteral("20240104")));
    p->X219XMats.Add219XMat(std::make_unique<TOldXMat>(bsSell, 3, Px("104"), QString(), QStringLiteral("20240104")));
    // Query records stay apart from the position's own holdings: the net quantity and the other
    // averages remain zero.
    EXPECT_EQ(p->CanUse(), 0);
    // Both sides are weighted together: (1 x 100 + 3 x 104) / 4 = 103.
    EXPECT_EQ(p->CanUseAvgPrice219(), Px("103"));
    EXPECT_EQ(p->CanUseAvgPrice00(), Currency());
    EXPECT_EQ(p->CanUseAvgPrice01(), Currency());
    EXPECT_EQ(p->CanUseAvgPrice02(), Currency());
    EXPECT_EQ(p->CanUseAvgPrice99(), Currency());
}

TEST_F(XPos, ForeignProfitFromHoldingRecords)
{
    TExFtr* ex = Keep(std::make_unique<TExFtr>(QStringLiteral("CBTZB"), QStringLiteral("202603")));
    ex->PBase = 32;
    ex->TKPNT = Currency(1); // one 32nd
    ex->TKAMT = Px("31.25");
    TXAccFtrOpt* p = acc->XAccFtrOpts->Obtain(acc, ex);
    // 112 and 8/32 = 112.25; 112 and 16/32 = 112.5.
    p->ExHoldRecs.AddRec(p, 0, QStringLiteral("N1"), QStringLiteral("USD"), false, bsBuy, 2, Px("112.008"));
    EXPECT_EQ(p->ExHoldRecs.GetRec(0)->CalcPrice(), Px("112.25"));
    ex->SetCallPrice(Px("112.016"));
    // No family: one per point.
    EXPECT_EQ(p->GetTProfit(), Px("0.5"));
    ExContracts->AddContract(
        std::make_unique<TContract>(QStringLiteral("1CBTZB"), true, ex, true, QStringLiteral("Bond")));
    // One tick is a 32nd of a point and worth 31.25, so a full point is worth 1000. The position
    // existed before the family was added, yet its profit follows.
    EXPECT_EQ(p->GetTProfit(), Currency(500)); // 0.25 x 2 x 31.25 x 32
}
