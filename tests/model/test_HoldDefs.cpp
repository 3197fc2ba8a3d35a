/*
 * Checks how stock holdings are worked out from an account's orders, then how the holdings worker,
 * the holdings window, the account totals and the order groups follow those orders. The rules are
 * tried directly on hand-made snapshots through RecomputeHolds. The worker tests file live orders
 * with Accept, queue a holding with Update, and call Settle, which waits for the worker and
 * applies its results on the calling thread. A holding shows new figures only after that last
 * step. Accept works on program-wide stores, so the tests using it create a StkEnv first.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <set>
#include <thread>
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrStore.h"
#include "tests/support/model/test_StkReqEnv.h"
#include "model/core/Services.h"

namespace {

// Quantities are in the order's own unit: lots for a normal order, shares for pFrac. They are
// stored as given, with no check that dealt, left and canceled add up to qty.
TAccStkOdrSnap Snap(TBS bs, int typeNo, int qty, int dealt, int left, TRound round = pNormal, int canceled = 0,
                    Currency matsTotPrice = Currency())
{
    TAccStkOdrSnap s;
    s.BS = bs;
    s.TypeNo = typeNo;
    s.Qty = qty;
    s.QtyDealed = dealt;
    s.QtyLeft = left;
    s.QtyCanceled = canceled;
    s.Round = round;
    s.HasStk = true;
    s.MatsTotPrice = matsTotPrice;
    return s;
}

// Only the cash holding gets a queried quantity; a case about another type rests on its orders
// alone.
TAccStkJob Job(std::initializer_list<TAccStkOdrSnap> odrs, int cashQry = 0, bool dayTrade = false, bool ed98 = false)
{
    TAccStkJob j;
    j.Holds[htC].QryQty = cashQry;
    j.DayTradeAllowed = dayTrade;
    j.Edition98 = ed98;
    j.Odrs = odrs;
    return j;
}

// Lets the worker finish and applies its results on this (the main) thread.
void Settle(TAccStkThread& worker)
{
    // Generous: a busy machine may not run the worker for seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Results are applied once the worker is idle, so one ApplyResults call takes up everything
    // queued before.
    while (std::chrono::steady_clock::now() < deadline) {
        if (worker.Idle()) {
            worker.ApplyResults();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // FAIL returns from this helper only; the calling test goes on to its own checks.
    FAIL() << "holdings worker did not finish";
}

// The holdings worker of the program state.
TAccStkThread& Worker() { return *AccStkThread(); }

TOdr* Accept(TAcc* acc, const QString& ack, TBS bs, const QString& type, int qty, TRound round = pNormal,
             const QString& stkId = "2330")
{
    TOdr* o =
        OdrStore().Add(TOdr::CreateNewOdr("00000001", acc, stkId, OTypes().FindOTypesById(type), round, bs, qty,
                                          Currency(100), QString(), 0, olROD, mtLimit, nullptr, QString(), QString()));
    // The number and the open quantity are set before the order is filed, because filing already
    // makes it count in the account's totals and holdings.
    o->SetAckNo(ack);
    o->SetQtyLeft(qty);
    StkBooks().OdrsOK.AddOdr(o);
    return o;
}

} // namespace

TEST(Holds, RecomputationRules)
{
    struct Case {
        const char* name;
        TAccStkJob job;
        THoldType type;
        int cur, buyQty, buyLot, sellLeft, sellQty, typeDeal, typeOpen;
    };
    // Expected figures are in shares. In the first row 5000 queried less 1 lot dealt and 1 lot
    // open leaves 3000. A dealt cash buy raises CurQty when day trading is allowed or Edition98 is
    // set, but not in round pAfter. Type 9 goes to htBC for a buy and htBS for a sell, moving the
    // TypeDeal and TypeOpen figures and leaving CurQty alone. The short cover takes both its dealt
    // and its open lot off htBS: 0 - 1000 - 1000 = -2000.
    const Case cases[] = {
        {"cash sell of 2 lots, 1 dealt", Job({Snap(bsSell, 0, 2, 1, 1)}, 5000), htC, 3000, 0, 0, 1000, 1000, 0, 0},
        {"cash buy without day trade", Job({Snap(bsBuy, 0, 1, 1, 0)}), htC, 0, 1000, 1000, 0, 0, 0, 0},
        {"cash buy with day trade", Job({Snap(bsBuy, 0, 1, 1, 0)}, 0, true), htC, 1000, 1000, 1000, 0, 0, 0, 0},
        {"cash buy, edition 98", Job({Snap(bsBuy, 0, 1, 1, 0)}, 0, false, true), htC, 1000, 1000, 1000, 0, 0, 0, 0},
        {"cash buy after hours", Job({Snap(bsBuy, 0, 1, 1, 0, pAfter)}, 0, true), htC, 0, 1000, 1000, 0, 0, 0, 0},
        {"odd-share buy", Job({Snap(bsBuy, 0, 300, 300, 0, pFrac)}), htC, 0, 300, 0, 0, 0, 0, 0},
        {"nothing dealt or left", Job({Snap(bsSell, 0, 2, 0, 0, pNormal, 2)}, 5000), htC, 5000, 0, 0, 0, 0, 0, 0},
        {"day trade buy on margin", Job({Snap(bsBuy, 9, 3, 1, 2)}), htBC, 0, 1000, 1000, 0, 0, 1000, 2000},
        {"day trade sell is short", Job({Snap(bsSell, 9, 3, 1, 1, pNormal, 1)}), htBS, 0, 0, 0, 1000, 1000, 1000, 1000},
        {"type outside the groups", Job({Snap(bsSell, 5, 2, 1, 1)}, 5000), htC, 5000, 0, 0, 0, 0, 0, 0},
        {"short cover buy", Job({Snap(bsBuy, 4, 2, 1, 1)}), htBS, -2000, 1000, 1000, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const THoldRecs h = RecomputeHolds(c.job);
        const THoldRec& R = h[c.type];
        EXPECT_EQ(R.CurQty, c.cur) << c.name;
        EXPECT_EQ(R.BuyQty, c.buyQty) << c.name;
        EXPECT_EQ(R.BuyLotQty, c.buyLot) << c.name;
        EXPECT_EQ(R.SellLeftQty, c.sellLeft) << c.name;
        EXPECT_EQ(R.SellQty, c.sellQty) << c.name;
        EXPECT_EQ(R.TypeDealQty, c.typeDeal) << c.name;
        EXPECT_EQ(R.TypeOpenQty, c.typeOpen) << c.name;
    }
    // Amounts are the fill amounts times the unit.
    const THoldRecs h = RecomputeHolds(Job({Snap(bsBuy, 0, 2, 2, 0, pNormal, 0, Currency(201))}));
    // A fill total of 201 over 2 lots gives 201 x 1000 = 201000. The average would be 100.5, so
    // the amount must come from the total, not from a rounded price.
    EXPECT_EQ(h[htC].BuyAmt, Currency(201000));
}

TEST(Holds, WorkerRecomputesQueuedHoldingsOnce)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    acc->SetMarkDayTrade(mdY);
    TOdr* sell = Accept(acc, "A0001", bsSell, "0", 2);
    // Fills one of the two lots, which leaves one open: hence 1000 in both SellLeftQty and SellQty
    // below.
    sell->Mats->AddMat(std::make_unique<TMat>(acc, "M1", Currency(100000), 1, Currency(100), 0, sell));
    TAccStk* h = acc->AccStks->FindStk("2330");
    ASSERT_NE(h, nullptr);
    h->Holds[htC].QryQty = 5000;
    // QryQty was written directly, so the holding has to be marked by hand; Update does not queue
    // a clean one.
    h->Dirty = true;
    // Three requests for a holding already waiting must cost one recomputation.
    for (int i = 0; i < 3; ++i) h->Update();
    Settle(Worker());
    EXPECT_EQ(Worker().Recomputed(), 1);
    EXPECT_FALSE(h->Dirty);
    EXPECT_EQ(h->Holds[htC].CurQty, 3000);
    EXPECT_EQ(h->Holds[htC].SellLeftQty, 1000);
    EXPECT_EQ(h->Holds[htC].SellQty, 1000);

    h->Update(); // clean: not queued
    Settle(Worker());
    EXPECT_EQ(Worker().Recomputed(), 1);

    // Neither a stock the program does not know nor a holding without an account may reach a
    // recomputation: the count stays at 1, and the unknown stock's holding stays dirty.
    TAccStk unknown(acc, QString(), "9999");
    unknown.Update();
    TAccStk noAcc(nullptr, QString(), "2330");
    noAcc.Update();
    Settle(Worker());
    EXPECT_EQ(Worker().Recomputed(), 1);
    EXPECT_TRUE(unknown.Dirty);
    // A stock id of seven characters is refused by the constructor.
    EXPECT_THROW(TAccStk(acc, QString(), "1234567"), EConvertError);
}

TEST(Holds, HoldingFreedWhileQueuedIsDropped)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    Accept(acc, "A0001", bsBuy, "0", 1);
    auto gone = std::make_unique<TAccStk>(acc, QString(), "2330");
    gone->Update();
    // Freed after it was queued and before any result was applied. Its entry must be dropped
    // without touching the object, and without holding up the next entry, which has the same
    // account and stock.
    gone.reset();
    TAccStk kept(acc, QString(), "2330");
    kept.Update();
    Settle(Worker());
    EXPECT_FALSE(kept.Dirty);
}

TEST(Holds, OtherEntryEndsThePassAndTheRestFollows)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    Accept(acc, "A0001", bsBuy, "0", 1);
    TAccStk* h = acc->AccStks->FindStk("2330");
    // Puts an entry that is not a holding ahead of h. It ends the worker's pass, so h has to be
    // picked up by a following one.
    Worker().AddOther();
    h->Update();
    Settle(Worker());
    EXPECT_EQ(Worker().Recomputed(), 1);
    EXPECT_FALSE(h->Dirty);
}

// The main thread keeps accepting orders and fills while the worker
// recomputes; the worker only ever sees copies (run under ThreadSanitizer too).
TEST(Holds, RecomputedWhileTheMainThreadAddsOrders)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    // With day trading allowed, dealt cash buys count in CurQty, which the final sum relies on.
    acc->SetMarkDayTrade(mdY);
    Accept(acc, "A0000", bsBuy, "0", 1);
    TAccStk* h = acc->AccStks->FindStk("2330");
    h->Holds[htC].QryQty = 1000;
    const int n = 400;
    for (int i = 1; i <= n; ++i) {
        TOdr* o = Accept(acc, QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')), bsBuy, "0", 1);
        o->Mats->AddMat(
            std::make_unique<TMat>(acc, QStringLiteral("M%1").arg(i), Currency(100), 1, Currency(100), 0, o));
        h->Dirty = true;
        h->Update();
        // The pauses give the worker time to finish some work midway, so results are applied
        // between new orders as well as in one go at the end.
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Worker().ApplyResults(); // what the main thread's event loop does
    }
    Settle(Worker());
    // One more round after everything has settled, so the figures checked below cover the last
    // fill.
    h->Dirty = true;
    h->Update();
    Settle(Worker());
    EXPECT_FALSE(h->Dirty);
    EXPECT_EQ(h->Holds[htC].BuyQty, n * 1000);
    EXPECT_EQ(h->Holds[htC].BuyLeftQty, 1000); // the first order is still working
    // 1000 queried plus 400 dealt lots of 1000 gives 401000. The open first order adds to
    // BuyLeftQty but not here.
    EXPECT_EQ(h->Holds[htC].CurQty, 1000 + n * 1000);
    // Requests may merge but never multiply: 400 in the loop and one after it allow at most 401.
    EXPECT_LE(Worker().Recomputed(), n + 1);
}

namespace {
// Stands in for the holdings window: it claims a single account and counts how often it is told to
// refresh.
class FakeHoldsView : public IHoldsView {
public:
    bool ShowsAcc(const TAcc* acc) const override { return acc == shown; }
    void SetHoldsDirty() override { ++dirtied; }
    const TAcc* shown = nullptr;
    int dirtied = 0;
};
} // namespace

TEST(Holds, HoldingsWindowIsToldAboutItsAccount)
{
    StkEnv env;
    FakeHoldsView view;
    // Declared after view, so the registration ends before the view it points to is destroyed.
    const TRegistration viewReg(Services().HoldsView, &view);
    TAcc* shown = env.NewAcc("9A9", "0012345");
    TAcc* other = env.NewAcc("9A9", "0099999");
    view.shown = shown;
    Accept(other, "A0001", bsBuy, "0", 1);
    EXPECT_EQ(view.dirtied, 0);
    Accept(shown, "A0002", bsBuy, "0", 1);
    EXPECT_EQ(view.dirtied, 2); // its two accepted books
    TAccStk* h = shown->AccStks->FindStk("2330");
    h->Update();
    Settle(Worker());
    // Applying the worker's result tells the window once more: 2 + 1.
    EXPECT_EQ(view.dirtied, 3);
}

TEST(AccOkOdrs, TotalsByUnit)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TOdr* lots = Accept(acc, "A0001", bsBuy, "0", 2);
    TOdr* odd = Accept(acc, "A0002", bsSell, "0", 500, pFrac);
    lots->Mats->AddMat(std::make_unique<TMat>(acc, "M1", Currency(0), 1, Currency(50), 0, lots));
    odd->Mats->AddMat(std::make_unique<TMat>(acc, "M2", Currency(0), 250, Currency(40), 0, odd));
    TAccOkOdrs* ok = acc->OkOdrs.get();
    // Totals are in lots, with odd shares as a fraction: 2 + 500/1000 = 2.5 ordered, and 1 +
    // 250/1000 = 1.25 dealt.
    EXPECT_EQ(ok->TotOdrQty, Currency::fromDouble(2.5));
    EXPECT_EQ(ok->TotMatCnt(), Currency::fromDouble(1.25));
    EXPECT_EQ(ok->TotMatQty(), Currency::fromDouble(1.25));
    // Amounts are in money: 1 lot x 1000 x 50 = 50000 bought and 250 shares x 40 = 10000 sold. The
    // order total uses the order price of 100 instead of the fill prices.
    EXPECT_EQ(ok->TotMatPriceB(), Currency(50000));
    EXPECT_EQ(ok->TotMatPriceS(), Currency(10000));
    EXPECT_EQ(ok->TotMatPrice(), Currency(60000));
    EXPECT_EQ(ok->TotOdrPrice(), Currency(2 * 100 * 1000 + 500 * 100));
    EXPECT_EQ(ok->FindOdr(pFrac, u"A0002"), odd);
    // The round is part of the key, so the same number under another round finds nothing.
    EXPECT_EQ(ok->FindOdr(pNormal, u"A0002"), nullptr);
}

// An account's orders of one stock: those filed before the first ask and
// those filed after, each stock apart.
TEST(AccOkOdrs, OrdersOfAStockBeforeAndAfterTheFirstAsk)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TOdr* a = Accept(acc, "A0001", bsBuy, "0", 1);
    TOdr* b = Accept(acc, "A0002", bsBuy, "0", 1, pNormal, "2317");
    TOdr* c = Accept(acc, "A0003", bsSell, "0", 1);
    // Compared as sets, since the order within the list is not part of what is tested.
    auto set = [](const QList<TOdr*>& l) { return std::set<TOdr*>(l.begin(), l.end()); };
    // The look-up takes the stock id padded to six characters, though the orders were created with
    // the bare id.
    EXPECT_EQ(set(acc->OkOdrs->OdrsOfStk("2330  ")), (std::set<TOdr*>{a, c}));
    EXPECT_EQ(set(acc->OkOdrs->OdrsOfStk("2317  ")), (std::set<TOdr*>{b}));
    // Filed after both stocks were asked for, so an answer remembered from the first ask must be
    // extended, each order under its own stock.
    TOdr* d = Accept(acc, "A0004", bsBuy, "0", 1, pNormal, "2317");
    TOdr* e = Accept(acc, "A0005", bsBuy, "0", 1);
    EXPECT_EQ(set(acc->OkOdrs->OdrsOfStk("2330  ")), (std::set<TOdr*>{a, c, e}));
    EXPECT_EQ(set(acc->OkOdrs->OdrsOfStk("2317  ")), (std::set<TOdr*>{b, d}));
    EXPECT_TRUE(acc->OkOdrs->OdrsOfStk("1101  ").isEmpty());
    // The second book is asked here for the first time, with all the orders already filed.
    EXPECT_EQ(set(acc->QTOkOdrs->OdrsOfStk("2317  ")), (std::set<TOdr*>{b, d}));
}

TEST(OdrsGroup, StatusFromMembers)
{
    StkEnv env;
    TOdrsGroups& groups = *OdrsGroups();
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TAccGroup accGroup;
    EXPECT_TRUE(accGroup.ChkOdrAmtLeftsComplete());
    // Makes a buy of 5 lots in the given state. The groups below are sells, so the "S" they report
    // comes from the group and not from its members.
    auto member = [&](TOdrStatus s, int left, int dealt) {
        TOdr* o = OdrStore().Add(TOdr::CreateNewOdr("00000001", acc, "2330", OTypes().FindOTypesById("0"), pNormal,
                                                    bsBuy, 5, Currency(10), QString(), 0, olROD, mtLimit, nullptr,
                                                    QString(), QString()));
        o->SetQtyLeft(left);
        o->SetQtyDealed(dealt);
        o->SetStatus(s);
        return o;
    };
    struct Case {
        const char* name;
        std::vector<std::tuple<TOdrStatus, int, int>> members;
        TOdrStatus status;
    };
    // A working or new member outweighs rejected ones, a cancelled one outweighs a rejection, and
    // a completed fill outweighs a cancel. A group with no members counts as rejected.
    const Case cases[] = {
        {"no members", {}, osErr},
        {"working", {{osOK, 2, 0}, {osErr, 0, 0}}, osOK},
        {"one new, one rejected", {{osNew, 0, 0}, {osErr, 0, 0}}, osNew},
        {"all rejected", {{osErr, 0, 0}, {osErrCanForce, 0, 0}}, osErr},
        {"all timed out", {{osTimeout, 0, 0}, {osTimeout, 0, 0}}, osTimeout},
        {"cancelled", {{osCanceled, 0, 0}, {osErr, 0, 0}}, osCanceled},
        {"dealt", {{osAllDealed, 0, 5}, {osCanceled, 0, 0}}, osAllDealed},
    };
    const TDateTime t = EncodeTime(9, 0, 0, 0);
    for (const auto& c : cases) {
        TOdrsGroup* g = CreateOdrsGroup(&accGroup, false, Currency(10), bsSell, pNormal, OTypes().FindOTypesById("0"),
                                        "2330", "G1", t);
        for (const auto& [s, left, dealt] : c.members) g->AddOdr(member(s, left, dealt));
        g->Update();
        EXPECT_EQ(g->Status(), c.status) << c.name;
        EXPECT_EQ(g->BS_Str(), "S");
        // Every member's full 5 lots count, rejected and cancelled ones included.
        EXPECT_EQ(g->Qty(), int(c.members.size()) * 5) << c.name;
    }
    // Newest first within one second.
    TOdrsGroup* late = CreateOdrsGroup(&accGroup, false, Currency(10), bsBuy, pNormal, nullptr, "2330", "G2", t);
    EXPECT_EQ(groups.GetOdrsGroup(0), late);
    // Groups run from the earliest time on, so 8:59:59 goes ahead of 9:00:00 although it was
    // created last.
    TOdrsGroup* early = CreateOdrsGroup(&accGroup, false, Currency(10), bsBuy, pNormal, nullptr, "2330", "G3",
                                        EncodeTime(8, 59, 59, 0));
    EXPECT_EQ(groups.GetOdrsGroup(0), early);
}

TEST(GroupAccList, MembersAndWeights)
{
    // Declared before the list, whose members point to these accounts, so they outlive it.
    TAcc a, b;
    a.BranchID = "9A9";
    a.AccNo = "0012345";
    b.BranchID = "9A9";
    b.AccNo = "0054321";
    TGroupAccList list;
    // With no members the largest weight is 1, not 0.
    EXPECT_EQ(list.MaxWeight(), 1);
    TGroupAcc* ma = list.AddGroupAcc(std::make_unique<TGroupAcc>(&a));
    TGroupAcc* mb = list.AddGroupAcc(std::make_unique<TGroupAcc>(&b));
    mb->SetWeight(3);
    EXPECT_EQ(list.MaxWeight(), 3);
    EXPECT_EQ(list.FindGroupAcc("9A9", "0054321"), mb);
    // "9A" and "90054321" join to the same text as "9A9" and "0054321", so branch and account must
    // be matched separately.
    EXPECT_EQ(list.FindGroupAcc("9A", "90054321"), nullptr);
    EXPECT_EQ(ma->Ratio(), 100);
}
