// The order-entry facade: splitting, the creators, routing by the four
// switches, and what GoSendOdr sets on the orders it creates.
#include "tests/support/shell/OdrTestKit.h"

#include <tuple>
#include "tests/support/shell/OdrRequestKit.h"

namespace {

using Step = TOdrSendStep;

// Each test sets the switches, views and books, enters an order through entry, and then checks the
// returned order, the new-order books, transport.steps and the log sink. Go() sends a filled-in
// request through GoSendOdr, while the routing and open-code tests call the single creators
// directly. Books, steps and log lines pile up within a test, so a test that sends repeatedly
// clears or recreates what it is about to count.
class OdrEntryTest : public OdrWorld {
protected:
    // The request carries distinct non-default values, so a field that is dropped or swapped on
    // its way to the order shows up in the assertions. StopLossGuid is set because the GUID
    // reaches the order's GUID() only with that flag. The log test depends on these values too:
    // its expected ending spells out {G1}, source 7, limit price and IOC.
    TOdrObj* Go(TQuote* q, TAccObj* a, int qty, bool dayTrade = false, bool isTHQTY = false)
    {
        TOdrRequest r = LimitOrder(q, a, bsSell, qty, Cur("16500"));
        r.TouchPrice = Cur("1.5");
        r.BetterPrice = Cur("2");
        r.Range = Cur("0.25");
        r.TouchQty = isTHQTY;
        r.GUID = QStringLiteral("{G1}");
        r.StopLossGuid = true;
        r.DayTrade = dayTrade;
        r.Source = TOrdSource(7);
        r.Limit = olIOC;
        r.OCOStopLossTicks = 3;
        r.OCOTakeProfitTicks = 4;
        return entry->GoSendOdr(r);
    }
    // The derivative new-order book of the proxy link, in arrival order.
    QList<TXOdr*> Book201(int n)
    {
        QList<TXOdr*> list;
        for (qsizetype i = 0; i < XOdrBooks().XOdrsNew.Count(); ++i) list << XOdrBooks().XOdrsNew.GetXOdr(i);
        // An ASSERT cannot be used in a function that returns a value, so a wrong count is
        // reported here but does not stop the test. Callers that index into the list check its
        // size again with ASSERT_EQ.
        EXPECT_EQ(list.size(), n);
        return list;
    }
};

// One split setting and the order sizes expected from it, in sending order. The full sizes come
// first and the remainder last; with splitting off, or a cut size of zero or less, the quantity
// stays in one order.
struct SplitCase {
    const char* name;
    int qty;
    bool enCut;
    int cutQty;
    bool option;
    QList<int> sizes;
};

TEST_F(OdrEntryTest, SplitsDomesticFuturesAndOptionsFullSizeFirst)
{
    const SplitCase cases[] = {
        {"23 by 10", 23, true, 10, false, {10, 10, 3}},       {"20 by 10", 20, true, 10, false, {10, 10}},
        {"option 23 by 10", 23, true, 10, true, {10, 10, 3}}, {"smaller than the size", 7, true, 10, false, {7}},
        {"split orders off", 23, false, 10, false, {23}},     {"no size set", 23, true, 0, false, {23}},
        {"a size below zero", 23, true, -5, false, {23}},
    };
    TTestViews views;
    // One view object plays both parts: it supplies the cut size and records the orders reported
    // to the shown list.
    OdrViews().CutXOrd = &views;
    OdrViews().XOdrs = &views;
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Book201 reads the whole book, so orders left from the previous case would be counted as
        // parts of this one.
        CreateXOdrBooks();
        transport.steps.clear();
        views.listXOdrs.clear();
        EnCutXOrd = c.enCut;
        views.cutQty = c.cutQty;
        // The transport's counter runs on from case to case, so the expected numbers are taken
        // relative to it. Starting at 87400000, the first case (23 by 10) gets 87400001 to
        // 87400003 and the second begins at 87400004.
        const int firstSeq = transport.next + 1;
        TOdrObj* got = Go(c.option ? static_cast<TQuote*>(opt) : ftr, xacc, c.qty);

        const QList<TXOdr*> made = Book201(int(c.sizes.size()));
        ASSERT_EQ(made.size(), c.sizes.size());
        for (qsizetype i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i]->Qty(), c.sizes[i]);
            EXPECT_EQ(made[i]->OdrSeqNo(), QStringLiteral("%1").arg(firstSeq + i, 8, 10, QLatin1Char('0')));
        }
        // The caller gets back the last part alone: for 23 by 10 that is the order of 3, not one
        // standing for all 23.
        EXPECT_EQ(got, made.last());
        EXPECT_EQ(transport.steps, QList<Step>(c.sizes.size(), Step::XOdr201));
        // The shown order list hears of every part.
        EXPECT_EQ(views.listXOdrs, made);
    }
}

TEST_F(OdrEntryTest, StocksAndForeignFuturesAreNeverSplit)
{
    TTestViews views;
    views.cutQty = 10;
    OdrViews().CutXOrd = &views;

    // GoSendOdr returns the common base type, so the cast also checks that a securities order was
    // made; any other class would give null and stop at the assertion.
    auto* stkOdr = dynamic_cast<TOdr*>(Go(stk, acc, 23));
    ASSERT_NE(stkOdr, nullptr);
    EXPECT_EQ(stkOdr->Qty(), 23);
    EXPECT_EQ(StkBooks().OdrsNew.Count(), 1);

    auto* exOdr = dynamic_cast<TXOdr*>(Go(exFtr, xacc, 23));
    ASSERT_NE(exOdr, nullptr);
    EXPECT_EQ(exOdr->Qty(), 23);
    EXPECT_EQ(XOdrBooks().ExXOdrsNew.Count(), 1);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The steps of both sends are still in the list, in sending order.
    EXPECT_EQ(transport.steps, (QList<Step>{Step::Odr101, Step::ExXOdr851}));
}

TEST_F(OdrEntryTest, SetsTheCallersFieldsAndKeepsDayTradeOff)
{
    TTestViews views;
    views.cutQty = 10;
    OdrViews().CutXOrd = &views;
    // 13 by 10 gives parts of 10 and 3. EnCutXOrd is not set in this test, so it counts on
    // splitting being on when the test starts.
    Go(ftr, xacc, 13, /*dayTrade*/ true, /*isTHQTY*/ true);
    const QList<TXOdr*> made = Book201(2);
    ASSERT_EQ(made.size(), 2);
    for (TXOdr* o : made) {
        EXPECT_FALSE(o->FtrDayTrade());
        EXPECT_EQ(o->GUID(), "{G1}");
        EXPECT_EQ(o->xGUID(), "{G1}");
        EXPECT_EQ(o->OrdSource(), 7);
        EXPECT_EQ(o->OCOSLTick, 3);
        EXPECT_EQ(o->OCOTPTick, 4);
        EXPECT_EQ(o->THDPrice, Cur("1.5"));
        EXPECT_EQ(o->THBetterPrice, Cur("2"));
        EXPECT_EQ(o->THRange, Cur("0.25"));
    }
    // The touch quantity is each order's own size.
    EXPECT_EQ(made[0]->THQTY, 10);
    EXPECT_EQ(made[1]->THQTY, 3);

    // Without the GUID flag the order's GUID stays empty; xGUID is always set.
    CreateXOdrBooks();
    TOdrRequest plain = LimitOrder(ftr, xacc, bsBuy, 1, Cur("1"));
    plain.GUID = QStringLiteral("{G2}");
    auto* o = dynamic_cast<TXOdr*>(entry->GoSendOdr(plain));
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->GUID().isEmpty());
    EXPECT_EQ(o->xGUID(), "{G2}");
    EXPECT_EQ(o->THQTY, 0);
}

TEST_F(OdrEntryTest, LogsTheRequestInOneLine)
{
    auto* a = new TAcc();
    a->BranchID = QStringLiteral("9A1");
    a->AccNo = QStringLiteral("0009999");
    a->SetName(QStringLiteral("林"));
    AccList()->AddAcc(a);
    TOType type(QStringLiteral("0"), true, QStringLiteral("現股"));
    // The check below reads the first line of the sink, so anything logged during the setup has to
    // go first.
    DefaultSink().clear();
    TOdrRequest r = LimitOrder(stk, a, bsBuy, 2, Cur("501.5"), QString());
    r.TouchPrice = Cur("0");
    r.BetterPrice = Cur("0");
    r.Range = Cur("0");
    r.DayTrade = true;
    r.OType = &type;
    r.PriceType = mtMktPrice;
    entry->GoSendOdr(r);
    ASSERT_FALSE(DefaultSink().lines().isEmpty());
    // Doubled spaces are empty texts; the one after the price is the GUID. After it come the GUID
    // flag F, day trade T, order type 0, source 0, market price M and the limit O.
    EXPECT_EQ(DefaultSink().lines().first(),
              QStringLiteral("TFrmMain.GoSendOdr 0009999-林 2330  0 0 0 F B 2 501.5  F T 0 0 M O"));

    // A derivative order names no order type.
    DefaultSink().clear();
    Go(ftr, xacc, 1);
    EXPECT_TRUE(DefaultSink().lines().first().endsWith(" {G1} T F nil 7 L I"));
}

TEST_F(OdrEntryTest, RefusesAnAccountOfTheOtherKindOrAMissingOne)
{
    EXPECT_EQ(Go(stk, xacc, 1), nullptr);
    EXPECT_EQ(Go(ftr, acc, 1), nullptr);
    EXPECT_EQ(Go(exFtr, acc, 1), nullptr);
    EXPECT_EQ(Go(nullptr, xacc, 1), nullptr);
    EXPECT_EQ(Go(ftr, nullptr, 1), nullptr);
    EXPECT_EQ(OdrStore().XOdrCount() + OdrStore().OdrCount(), 0);
    // The refusal has to come before a sequence number is drawn, so a rejected request leaves no
    // gap in the numbering.
    EXPECT_EQ(transport.next, 87400000) << "no number was taken";
}

TEST_F(OdrEntryTest, WithoutSequenceNumbersTheRestIsNotCreated)
{
    TTestViews views;
    views.cutQty = 10;
    OdrViews().CutXOrd = &views;
    // 23 by 10 needs three numbers but gets two, so two orders of 10 stand and the last 3 are
    // missing. The result is still not null; the shortage shows in the error list.
    transport.left = 2;
    TOdrObj* got = Go(ftr, xacc, 23);
    const QList<TXOdr*> made = Book201(2);
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(got, made.last()) << "the last order created";
    EXPECT_TRUE(DefaultSink().errors().contains(kNoOdrSeqNoText));

    // None at all: nothing, and every creator says so with nullptr.
    EXPECT_EQ(Go(stk, acc, 1), nullptr);
    EXPECT_EQ(entry->SendNewExFtrOdr(LimitOrder(exFtr, xacc, bsBuy, 1, Cur("1"))), nullptr);
}

TEST_F(OdrEntryTest, WithoutATransportNoOrderIsCreated)
{
    transportReg.Reset();
    EXPECT_EQ(Go(ftr, xacc, 1), nullptr);
    EXPECT_TRUE(DefaultSink().errors().contains(kNoOdrSeqNoText));
}

TEST_F(OdrEntryTest, MapsTheOpenCodeOfFuturesOnly)
{
    const struct {
        const char* code;
        TOC want;
    } cases[] = {
        {"0", ocAuto}, {"1", ocO}, {"2", ocC}, {"3", ocT}, {"7", oc7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TXOdr* o = entry->SendNewFtrOdr(LimitOrder(ftr, xacc, bsBuy, 1, Cur("1"), QString::fromLatin1(c.code)));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->OC(), c.want);
    }
    // Any other text leaves the constructor's code.
    const TOC made =
        TXOdr::CreateNewFtrOdr("5", "00000099", xacc, bsBuy, ftr, 1, Cur("1"), false, mtLimit, olROD)->OC();
    // The expected code comes from an order built directly by the constructor function, so this
    // check follows the constructor's default instead of fixing a value.
    TXOdr* other = entry->SendNewFtrOdr(LimitOrder(ftr, xacc, bsBuy, 1, Cur("1"), QStringLiteral("5")));
    EXPECT_EQ(other->OC(), made);
}

// Where a new order goes for each of the 16 switch settings.
enum class Kind { Stk, Ftr, Opt, ExFtr };
// Both Kept routes leave the order in no book and send nothing; KeptNoRoute also lists an error.
// Proxy uses a new-order book, the Xml routes use XOdrsNewSend, and XmlWatched adds one gateway
// watch.
enum class Route { Kept, KeptNoRoute, Proxy, Xml, XmlWatched };

// The routing rules are written out a second time here, so the test does not take its answers from
// the code it checks. OffLine wins over the other switches, and stocks then depend on PROXY alone.
Route Expected(Kind k, bool off, bool proxy, bool proxyF, bool dma)
{
    if (off) return Route::Kept;
    switch (k) {
    case Kind::Stk: return proxy ? Route::Proxy : Route::KeptNoRoute;
    // Foreign futures have no XML route: EnDMA or PROXYF leaves them without a route even when
    // PROXY is on.
    case Kind::ExFtr: return proxy && !proxyF && !dma ? Route::Proxy : Route::KeptNoRoute;
    default:
        // PROXYF counts only together with PROXY. EnDMA alone gives XmlWatched, PROXY with PROXYF
        // gives Xml, and PROXYF alone ends in KeptNoRoute.
        if (dma || (proxy && proxyF)) return proxy ? Route::Xml : Route::XmlWatched;
        return proxy ? Route::Proxy : Route::KeptNoRoute;
    }
}

TEST_F(OdrEntryTest, RoutesEveryKindByTheFourSwitches)
{
    const struct {
        Kind kind;
        const char* name;
        Step proxyStep;
    } kinds[] = {
        {Kind::Stk, "stock", Step::Odr101},
        {Kind::Ftr, "future", Step::XOdr201},
        {Kind::Opt, "option", Step::XOdr201},
        {Kind::ExFtr, "foreign future", Step::ExXOdr851},
    };
    for (const auto& k : kinds)
        for (int bits = 0; bits < 16; ++bits) {
            // Each bit drives one switch, so 0 to 15 covers all combinations; 6, for example,
            // turns on PROXY and PROXYF.
            OffLine = bits & 1;
            PROXY = bits & 2;
            PROXYF = bits & 4;
            EnDMA = bits & 8;
            SCOPED_TRACE(std::string(k.name) + " OffLine=" + std::to_string(OffLine) + " PROXY=" + std::to_string(PROXY)
                         + " PROXYF=" + std::to_string(PROXYF) + " EnDMA=" + std::to_string(EnDMA));
            CreateXOdrBooks();
            CreateStkBooks();
            transport.steps.clear();
            transport.gwWatch = 0;
            DefaultSink().clear();

            TOdrObj* made = nullptr;
            switch (k.kind) {
            case Kind::Stk:
                made = entry->SendNewOdr(bsBuy, acc, "2330", nullptr, 1, Cur("500"), "", pNormal, olROD, mtLimit, 0,
                                         nullptr, true);
                break;
            case Kind::Ftr: made = entry->SendNewFtrOdr(LimitOrder(ftr, xacc, bsBuy, 1, Cur("1"))); break;
            case Kind::Opt: made = entry->SendNewOptOdr(LimitOrder(opt, xacc, bsBuy, 1, Cur("1"))); break;
            case Kind::ExFtr: made = entry->SendNewExFtrOdr(LimitOrder(exFtr, xacc, bsBuy, 1, Cur("1"))); break;
            }
            // A failure here ends the whole test, so the remaining combinations are not run.
            ASSERT_NE(made, nullptr) << "every route keeps the order it made";
            EXPECT_EQ(made->Status(), osNew);

            const Route want = Expected(k.kind, OffLine, PROXY, PROXYF, EnDMA);
            // The sum shows that the order landed in one book and no other; which link it took is
            // checked through the proxy step.
            const int inBooks =
                int(StkBooks().OdrsNew.Count() + XOdrBooks().XOdrsNew.Count() + XOdrBooks().ExXOdrsNew.Count());
            const int inXml = int(XOdrBooks().XOdrsNewSend.count());
            switch (want) {
            case Route::Kept:
            case Route::KeptNoRoute:
                EXPECT_EQ(inBooks + inXml, 0);
                EXPECT_TRUE(transport.steps.isEmpty());
                break;
            case Route::Proxy:
                EXPECT_EQ(inBooks, 1);
                EXPECT_EQ(inXml, 0);
                EXPECT_EQ(transport.steps, QList<Step>{k.proxyStep});
                break;
            case Route::Xml:
            case Route::XmlWatched:
                EXPECT_EQ(inBooks, 0);
                // This must hold before GetSend(0) reads the entry.
                ASSERT_EQ(inXml, 1);
                EXPECT_EQ(XOdrBooks().XOdrsNewSend.GetSend(0)->Exectype(), "0");
                EXPECT_EQ(XOdrBooks().XOdrsNewSend.GetSend(0)->XOdr(), made);
                EXPECT_EQ(transport.steps, QList<Step>{Step::XmlOrder});
                break;
            }
            EXPECT_EQ(transport.gwWatch, want == Route::XmlWatched ? 1 : 0);
            // Only the order nobody can send is listed; the deliberate
            // offline mode says nothing.
            const bool listed = DefaultSink().errors().join('|').contains(kNoRouteText);
            // Comparing the two flags checks both directions: the error must appear for
            // KeptNoRoute and must be absent on the other routes.
            EXPECT_EQ(listed, want == Route::KeptNoRoute);
        }
}

TEST_F(OdrEntryTest, RefreshesTheShownOrderListWithTheReturnedOrder)
{
    TTestViews views;
    OdrViews().XOdrs = &views;
    TOdrObj* got = Go(ftr, xacc, 2);
    EXPECT_EQ(views.listXOdrs, QList<TXOdr*>{static_cast<TXOdr*>(got)});

    views.listXOdrs.clear();
    // The same order is entered again, but a list that is not showing must not be told of it.
    views.showing = false;
    Go(ftr, xacc, 2);
    EXPECT_TRUE(views.listXOdrs.isEmpty());
}

TEST_F(OdrEntryTest, SecuritiesOrdersTakeTheFirstOrderTypeAndTheBoard)
{
    OTypes().AddOType(std::make_unique<TOType>("0", true, "現股"));
    DefaultSink().clear();
    TOdr* o =
        entry->SendNewOdr(bsSell, acc, "2330", nullptr, 3, Cur("500"), "", pFrac, olROD, mtLimit, 0, nullptr, true);
    ASSERT_NE(o, nullptr);
    // The call passes no order type, so the order has to pick up the first entry of OTypes(),
    // which is why one is added beforehand.
    EXPECT_EQ(o->OType(), OTypes().GetOType(0));
    EXPECT_EQ(o->Round(), pFrac);
    EXPECT_TRUE(DefaultSink().lines().contains(
        "SendNewOdr Acc=0001234;OdrsGroup=;StkId=2330;BS=S;OType=0現股;Qty=3;Price=500;盤別:零股"));
}

TEST_F(OdrEntryTest, NewXMatOnlyLogs)
{
    DefaultSink().clear();
    entry->NewXMat(nullptr, nullptr, "-99");
    entry->NewXMat(nullptr, nullptr, "9");
    // The text "-99" stops after the -B line, while "9" goes on to a second line marked -1. Both
    // pointers are null, so the call must cope without an order.
    EXPECT_EQ(DefaultSink().lines(), QStringList({"-B NewXMat -:-99", "-B NewXMat -:9", "-1 NewXMat -:9"}));
}

} // namespace
