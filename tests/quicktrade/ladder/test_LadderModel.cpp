// The price ladder without widgets: rows and prices, the price texts of
// each kind of product, the quote refresh with its tick-volume mark and
// summary, FChkPrice, the five best volumes, the cell colours and
// alignment, centring and the small helpers of the window.
#include <gtest/gtest.h>

#include "model/core/QELGlobals.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/ladder/LadderCells.h"
#include "tests/support/quicktrade/LadderTestKit.h"
#include "quicktrade/touch/TouchBook.h"
#include "tests/support/quicktrade/QuickTradeCoreTestPeer.h"

namespace {

using namespace ladkit;

// The cases share the test kit's product from MakeFtr: whole-number prices from 110 down to 90
// around a reference of 100. Quote changes are made on the product object and reach the window
// through WriteQuote, which binds it, or UpdateW, which refreshes it, so a check placed before
// that call would still see the old ladder.
class LadderModelTest : public LadderFixture {};

// ---- Rows and prices -----------------------------------------------------------

TEST_F(LadderModelTest, RowsMapToPricesAtBothEndsAndUnknownPricesToTheFooter)
{
    auto txf = MakeFtr("TXF");
    TQuickTradeCore w;
    w.WriteQuote(txf.get());
    // 110 down to 90 in steps of 1 gives 21 prices. Three fixed rows stand above them and the
    // footer below, so there are 3 + 21 + 1 = 25 rows and the footer is row 24.
    ASSERT_EQ(txf->PriceList.Count(), 21);
    EXPECT_EQ(w.gridX().RowCount(), 25);
    EXPECT_EQ(w.FooterRow(), 24);

    // The first three rows, the footer and a row past the end such as 99 carry no price and must
    // answer 0, so a caller can take 0 to mean "not a price row".
    struct Case {
        int row;
        const char* price;
    } const rows[] = {{0, "0"},    {1, "0"},   {2, "0"},  {3, "110"}, {4, "109"},
                      {13, "100"}, {23, "90"}, {24, "0"}, {99, "0"}};
    for (const Case& c : rows) EXPECT_EQ(w.GetRowPrice(c.row), QString::fromLatin1(c.price)) << c.row;

    // The price list is indexed from the lowest price up while rows run from the highest down, so
    // the row is 23 - index: 20 gives 3 and 0 gives 23. A price that is not listed has index -1
    // and lands on the footer, 24. The raw value 1005000 is 100.5, which falls between two steps.
    struct PriceCase {
        Currency price;
        int idx;
        int row;
    } const prices[] = {{Currency(110), 20, 3},
                        {Currency(90), 0, 23},
                        {Currency(100), 10, 13},
                        {Currency::fromRaw(1005000), -1, 24},
                        {Currency(111), -1, 24}};
    for (const PriceCase& c : prices) {
        EXPECT_EQ(w.GetPriceIdx(c.price), c.idx) << c.price.toString().toStdString();
        EXPECT_EQ(w.RowOfIndex(w.GetPriceIdx(c.price)), c.row) << c.price.toString().toStdString();
    }
    EXPECT_EQ(w.gridX().Cells(lcPrice, kSubtotalRow), QStringLiteral("小計"));
    EXPECT_EQ(w.gridX().Cells(lcPrice, w.FooterRow()), QStringLiteral("小計"));
    EXPECT_EQ(w.gridX().Cells(lcBidQty, kHeaderRow), QStringLiteral("買量"));
}

TEST_F(LadderModelTest, PriceTextsFollowTheProductsQuoting)
{
    TQuickTradeCore w;
    auto txf = MakeFtr("TXF");
    w.WriteQuote(txf.get());
    EXPECT_EQ(Prices(w, 3, 5), (QStringList{"110", "109", "108"}));

    // A stock: padded, from the top, to the most decimals met so far.
    auto stk = MakeStk(QStringLiteral("2330"));
    w.WriteQuote(stk.get());
    EXPECT_EQ(Prices(w, 3, 5), (QStringList{"110", "109.95", "109.90"}));
    EXPECT_EQ(w.gridX().Cells(lcPrice, RowOf(w, 100)), QStringLiteral("100.00"));
    // Rows grow downwards as prices fall, so the next row holds one step less than 100.
    const int below = RowOf(w, 100) + 1;
    EXPECT_EQ(w.gridX().Cells(lcPrice, below), QStringLiteral("99.95"));
    EXPECT_EQ(w.gridX().Cells(lcPrice, w.FooterRow() - 1), QStringLiteral("90.00"));
    EXPECT_EQ(w.Texts().edtStkId, QStringLiteral("2330"));
    EXPECT_EQ(w.Texts().QtyLabel, QStringLiteral("張數"));

    // 32nds stay fractions; the demo shows their decimal value too.
    auto bond = MakeBond();
    w.WriteQuote(bond.get());
    // The row is looked up from the reference price instead of being fixed, so the checks hold
    // however many steps the bond's ladder has above it. The row before it is one 32nd higher.
    const int ref = w.RowOfIndex(w.GetPriceIdx(bond->RefPrice()));
    EXPECT_EQ(w.gridX().Cells(lcPrice, ref), QStringLiteral("112'05"));
    EXPECT_EQ(w.gridX().Cells(lcPrice, ref - 1), QStringLiteral("112'06"));
    IsDemo = true;
    // The bond is bound already. Binding nothing in between makes the next call a change of
    // product, so the price texts are written with IsDemo set. The expected decimal is 112 + 5/32
    // = 112.15625.
    w.WriteQuote(nullptr);
    w.WriteQuote(bond.get());
    // IsDemo is a global and goes back before the checks, so it does not carry over into other
    // tests.
    IsDemo = false;
    EXPECT_EQ(w.gridX().Cells(lcPrice, ref), QStringLiteral("112'05 112.15625"));
    EXPECT_EQ(w.Texts().QtyLabel, QStringLiteral("口數"));
}

TEST_F(LadderModelTest, BindingSubscribesThroughTheFacade)
{
    TQuickTradeCore w;
    auto txf = MakeFtr("TXF");
    auto stk = MakeStk(QStringLiteral("2330"));
    w.WriteQuote(txf.get());
    w.WriteQuote(stk.get());
    // The whole list is compared, so one call for each binding, in binding order, is the rule. An
    // extra or repeated subscription would fail here.
    EXPECT_EQ(face.calls, (QStringList{QStringLiteral("ftropt ") + txf->FullID(), QStringLiteral("stk 2330 14")}));
}

// ---- The quote refresh -----------------------------------------------------------

struct TRefreshStep {
    // One trade and the mark it should leave. tick is the volume of this trade alone and total the
    // day's running volume, so total grows by tick from step to step: 20, then 20 + 2 = 22, then
    // 22 + 3 = 25.
    const char* what;
    int price, tick, total;
    const char* marked; // price cell of the last-price row
    int markedPrice;
};

TEST_F(LadderModelTest, TickVolumeMarkFollowsTheLastPrice)
{
    // With 1 the mark is the latest trade's volume after a #, so a second trade at 103 replaces 5
    // by 2. With 2 the volumes add up in parentheses while the price holds, 5 + 2 = 7, and start
    // again at 3 when it moves to 104. With 0 the price stands alone.
    struct Case {
        int disp;
        std::vector<TRefreshStep> steps;
    } const cases[] = {
        {1,
         {{"first", 103, 5, 20, "103#5", 103},
          {"same price", 103, 2, 22, "103#2", 103},
          {"rise", 104, 3, 25, "104#3", 104}}},
        {2,
         {{"first", 103, 5, 20, "103(5)", 103},
          {"same price", 103, 2, 22, "103(7)", 103},
          {"rise", 104, 3, 25, "104(3)", 104}}},
        {0, {{"first", 103, 5, 20, "103", 103}, {"rise", 104, 3, 25, "104", 104}}},
    };
    for (const Case& c : cases) {
        Settings(QStringLiteral("TickSharesDisp=%1\n").arg(c.disp));
        auto txf = MakeFtr("TXF");
        TQuickTradeCore w;
        w.WriteQuote(txf.get());
        int previous = 0;
        for (const TRefreshStep& s : c.steps) {
            Trade(*txf, s.price, s.tick, s.total);
            w.UpdateW(txf.get());
            EXPECT_EQ(w.gridX().Cells(lcPrice, RowOf(w, s.markedPrice)), QString::fromLatin1(s.marked))
                << c.disp << s.what;
            EXPECT_EQ(w.CurSalPriceRow(), RowOf(w, s.markedPrice)) << c.disp << s.what;
            // Once the last price moves on, the row it left must show its bare price again: after
            // the rise to 104, row 103 reads "103". Zero means there was no earlier step.
            if (previous && previous != s.markedPrice) {
                EXPECT_EQ(w.gridX().Cells(lcPrice, RowOf(w, previous)), QString::number(previous)) << c.disp << s.what;
            }
            previous = s.markedPrice;
        }
    }
}

TEST_F(LadderModelTest, SummaryRowAndSideCode)
{
    auto txf = MakeFtr("TXF");
    TQuickTradeCore w;
    w.WriteQuote(txf.get());
    // The cases are successive trades on one quote, so their order matters. The first three
    // expected columns are the open, high and low so far: trades at 103, 104 and 102 leave 103,
    // 104, 102. Then come the trade's volume, the total, the change from the reference (102 - 100
    // = 2) and the side: 1 for a trade at the bid, 2 at the ask, 0 between them.
    struct Case {
        const char* what;
        int price, tick, total, bid, ask;
        QStringList sg01;
    } const cases[] = {
        {"at the bid", 103, 5, 20, 103, 104, {"103", "103", "103", "5", "20", "3", "1"}},
        {"at the ask", 104, 2, 22, 103, 104, {"103", "104", "103", "2", "22", "4", "2"}},
        {"between", 102, 1, 23, 101, 103, {"103", "104", "102", "1", "23", "2", "0"}},
    };
    for (const Case& c : cases) {
        txf->SetBidPrice(Currency(c.bid));
        txf->SetAskPrice(Currency(c.ask));
        Trade(*txf, c.price, c.tick, c.total);
        w.UpdateW(txf.get());
        QStringList row;
        for (int col = 0; col < kSG01Cols; ++col) row << w.SG01().Cells(col, 1);
        EXPECT_EQ(row, c.sg01) << c.what;
    }
}

TEST_F(LadderModelTest, TradeOffTheLadderLeavesTheFootersSubtotal)
{
    Settings(QStringLiteral("TickSharesDisp=1\n"));
    auto txf = MakeFtr("TXF");
    TQuickTradeCore w;
    w.WriteQuote(txf.get());
    Trade(*txf, 103, 5, 20);
    w.UpdateW(txf.get());
    ASSERT_EQ(w.gridX().Cells(lcPrice, RowOf(w, 103)), QStringLiteral("103#5"));
    // 103.5 lies between two steps, so its lookup ends at the footer. The refresh must not write
    // the price or its mark there, must still take the mark off row 103, and reports row 0 as the
    // last-price row.
    txf->SetSalPrice(Currency::fromRaw(1035000));
    txf->SetTickShares(4);
    txf->SetTradeShares(24);
    w.UpdateW(txf.get());
    EXPECT_EQ(w.gridX().Cells(lcPrice, w.FooterRow()), QStringLiteral("小計"));
    EXPECT_EQ(w.gridX().Cells(lcPrice, RowOf(w, 103)), QStringLiteral("103"));
    EXPECT_EQ(w.CurSalPriceRow(), 0);
}

TEST_F(LadderModelTest, ChkPriceHoldsUntilTheLastPriceFirstMovesFromWhatBindingSaw)
{
    struct Step {
        const char* what;
        int price;
        int total;
        bool chk;
    };
    // ChkPrice turns false at the first last price that differs from the one seen at binding and
    // stays false even when the price returns, as in 103, 104, 103. With nothing traded at
    // binding, the first trade counts as a move although 100 equals the reference.
    struct Case {
        const char* what;
        int boundPrice; // 0: nothing traded at binding
        std::vector<Step> steps;
    } const cases[] = {
        {"traded",
         103,
         {{"book only", 103, 5, true}, {"same price", 103, 6, true}, {"move", 104, 7, false}, {"back", 103, 8, false}}},
        {"untraded", 0, {{"trial", 0, 0, true}, {"first trade at the reference", 100, 1, false}}},
    };
    for (const Case& c : cases) {
        auto txf = MakeFtr("TXF");
        if (c.boundPrice) Trade(*txf, c.boundPrice, 5, 5);
        TQuickTradeCore w;
        w.WriteQuote(txf.get());
        EXPECT_TRUE(w.ChkPrice()) << c.what;
        for (const Step& s : c.steps) {
            // A price of 0 means the step brings no trade; only the book changes.
            if (s.price) Trade(*txf, s.price, 1, s.total);
            // The bid volume differs at each step, so UpdateW has a change to process even when
            // the last price is the same. Otherwise a flag that held could merely mean that
            // nothing was refreshed.
            txf->SetBidQtys(0, s.total + 1);
            w.UpdateW(txf.get());
            EXPECT_EQ(w.ChkPrice(), s.chk) << c.what << ' ' << s.what;
            // By the end of a refresh the previous price has caught up with the current one, so
            // the next refresh compares against what was last shown.
            EXPECT_EQ(w.PreSalPrice(), w.CurSalPrice()) << c.what << ' ' << s.what;
        }
    }
}

TEST_F(LadderModelTest, OnlyTheBoundProductRefreshesAndAnUnchangedQuoteWritesNothing)
{
    auto txf = MakeFtr("TXF");
    auto mxf = MakeFtr("MXF");
    TQuickTradeCore w;
    w.WriteQuote(txf.get());
    Trade(*txf, 103, 5, 20);
    txf->SetBidPrice(Currency(102));
    txf->SetBidQtys(0, 4);
    // This brings the window up to date before the counters are connected, so whatever they count
    // comes from the calls below.
    w.UpdateW(txf.get());

    int cells = 0, summary = 0, repaint = 0;
    QObject::connect(&w.gridX(), &QAbstractItemModel::dataChanged, [&] { ++cells; });
    QObject::connect(&w.SG01(), &QAbstractItemModel::dataChanged, [&] { ++summary; });
    QObject::connect(&w, &TQuickTradeCore::Repaint, [&] { ++repaint; });
    // The other product really changes, so its refresh is turned away because it is not the bound
    // one and not for lack of news. The second call then refreshes the bound product with nothing
    // new.
    Trade(*mxf, 104, 1, 1);
    w.UpdateW(mxf.get());
    w.UpdateW(txf.get());
    EXPECT_EQ(cells, 0);
    EXPECT_EQ(summary, 0);
    EXPECT_EQ(repaint, 0);

    // A trial price alone repaints and is logged.
    face.log.clear();
    txf->SetTrySalPrice(Currency(105));
    w.UpdateW(txf.get());
    EXPECT_EQ(repaint, 1);
    // The logged price is still the last trade, 103, not the trial price of 105 that caused the
    // refresh.
    EXPECT_EQ(face.log, QStringList{QStringLiteral("QT Update ") + w.Texts().ProductCaption + QStringLiteral(" = 103")});
}

TEST_F(LadderModelTest, FiveBestVolumesWithTheDerivedLevel)
{
    Settings(QStringLiteral("DerPos=3\n"));
    auto txf = MakeFtr("TXF");
    TQuickTradeCore w;
    w.WriteQuote(txf.get());
    // The third bid has a price but no volume, and its cell must stay empty instead of showing 0.
    // Levels with price 0 are unused.
    const int bids[][2] = {{102, 5}, {101, 3}, {100, 0}, {99, 2}, {0, 0}};
    const int asks[][2] = {{104, 4}, {105, 1}, {0, 0}, {0, 0}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        txf->SetBidPrices(i, Currency(bids[i][0]));
        txf->SetBidQtys(i, bids[i][1]);
        txf->SetAskPrices(i, Currency(asks[i][0]));
        txf->SetAskQtys(i, asks[i][1]);
    }
    // The derived level is drawn with a star. At 101 it joins a listed level, 3 + 7 = "*10"; at
    // 106 no level is listed, so it stands alone as "*2". The sum rows leave it out: 5 + 3 + 0 + 2
    // = 10 for the bids and 4 + 1 = 5 for the asks.
    txf->SetVBidPrice(Currency(101));
    txf->SetVBuyShares(7);
    txf->SetVAskPrice(Currency(106));
    txf->SetVSellShares(2);
    w.UpdateW(txf.get());

    struct Cell {
        int col, price;
        const char* text;
    } const cells[] = {{lcBidQty, 102, "5"}, {lcBidQty, 101, "*10"}, {lcBidQty, 100, ""},   {lcBidQty, 99, "2"},
                       {lcAskQty, 104, "4"}, {lcAskQty, 105, "1"},   {lcAskQty, 106, "*2"}, {lcAskQty, 102, ""}};
    for (const Cell& c : cells)
        EXPECT_EQ(w.gridX().Cells(c.col, RowOf(w, c.price)), QString::fromLatin1(c.text)) << c.col << ' ' << c.price;
    for (int row : {kSubtotalRow, w.FooterRow()}) {
        EXPECT_EQ(w.gridX().Cells(lcBidQty, row), QStringLiteral("10"));
        EXPECT_EQ(w.gridX().Cells(lcAskQty, row), QStringLiteral("5"));
    }

    // A level that moves leaves no volume behind; an empty side shows no sum.
    txf->SetBidPrices(3, Currency(98));
    for (int i = 0; i < 5; ++i) txf->SetAskQtys(i, 0);
    // The derived ask has to go as well: its volume of 2 is still set, so its price is cleared to
    // take "*2" off row 106.
    txf->SetVAskPrice(Currency());
    w.UpdateW(txf.get());
    EXPECT_EQ(w.gridX().Cells(lcBidQty, RowOf(w, 99)), QString());
    EXPECT_EQ(w.gridX().Cells(lcBidQty, RowOf(w, 98)), QStringLiteral("2"));
    // Only the header may still hold text in the ask column. This covers the old levels, the
    // derived one and both sum rows in one check.
    EXPECT_EQ(w.gridX().FilledRows(lcAskQty), std::set<int>{kHeaderRow});
    EXPECT_EQ(w.gridX().Cells(lcAskQty, w.FooterRow()), QString());
}

// ---- Colours and alignment ---------------------------------------------------------

// Hands the position panel's cost to the colour rule; every other step does nothing.
class TCostHooks : public IQuickTradeHooks {
public:
    void CancelAllTouch(TQuickTradeCore&, TQuote*) override {}
    void CancelAllXTouch(TQuickTradeCore&) override {}
    void LoadOwnOrders(TQuickTradeCore&) override {}
    void ShowOwnTouches(TQuickTradeCore&) override {}
    void UpdateButtons(TQuickTradeCore&) override {}
    void UpdateXPL(TQuickTradeCore&) override {}
    void MarkCurrentInQTList(TQuickTradeCore&) override {}
    void AddRecentProduct(TQuickTradeCore&) override {}
    void SetErrOdr(TQuickTradeCore&) override {}
    void StkInfo(TQuickTradeCore&, TStk*) override {}
    QString QtyText(const TQuickTradeCore&) const override { return QString(); }
    void TriggerPass(TQuickTradeCore&) override {}
    void UpdateDer(TQuickTradeCore&) override {}
    QString UpdateXCanUse(TQuickTradeCore&) override { return QString(); }
    // False means there is no cost to colour and leaves both outputs untouched, so a caller must
    // test the result before reading them. positive tells a long position from a short one.
    bool CostPrice(const TQuickTradeCore&, Currency& cost, bool& positive) const override
    {
        if (shown.isZero()) return false;
        cost = shown;
        positive = long_;
        return true;
    }
    // Zero, the starting value, stands for no cost.
    Currency shown;
    bool long_ = true;
};

TEST_F(LadderModelTest, CellColoursAsATable)
{
    auto txf = MakeFtr("TXF");
    // The window is given only a pointer to the hooks. Declared first, they are destroyed after it
    // and stay valid for its whole life.
    TCostHooks hooks;
    TQuickTradeCore w;
    w.SetHooks(&hooks);
    w.WriteQuote(txf.get());
    txf->SetBidPrice(Currency(103));
    txf->SetAskPrice(Currency(104));
    // The order of the trades sets up the price rules: 105 becomes the high, 98 the low and 103
    // the last price, which also equals the bid.
    Trade(*txf, 105, 1, 1);
    Trade(*txf, 98, 1, 2);
    Trade(*txf, 103, 1, 3);
    w.UpdateW(txf.get());
    // Every item its own colours: back = id, font = 100 + id.
    const auto item = [](int id) { return TCellColors{TColor(id), TColor(100 + id)}; };
    TLadderStyle& style = TQuickTradeCoreTestPeer(w).Style();
    // Puts back the style settings, the spot price and the cost that a case may change, so each
    // case differs from the base only by its own set step. The position's direction is not among
    // them and is restored in the loop.
    const auto reset = [&] {
        for (int id = 0; id < 34; ++id) {
            style.Back[id] = TColor(id);
            style.Font[id] = TColor(100 + id);
        }
        style.HighLow = 0;
        style.EnLPClr = false;
        style.Better = 0;
        style.ShowCostPriceColor = false;
        style.COLP_Sal_Color = 0;
        TQuickTradeCoreTestPeer(w).SetSFPrice(Currency());
        hooks.shown = Currency();
    };

    struct Case {
        const char* what;
        std::function<void()> set;
        int col;
        int price; // or a row when below 3
        TCellColors want;
    };
    // With HighLow 0, prices are compared with the last trade, so 102 is below 103; with 1 they
    // are compared with the reference, so 102 is above 100. Some rules override others: 105 has
    // the colours of the high, but EnLPClr turns it into an ordinary price above the last, and
    // Better = 2 marks it as 103 + 2, just as it marks 101 as 103 - 2.
    const Case cases[] = {
        {"header", [] {}, lcPrice, 0, item(23)},
        {"subtotal", [] {}, lcBidQty, 2, item(23)},
        {"limit-up row", [] {}, lcPrice, 1, item(24)},
        {"delete column", [] {}, lcBuyDelAll, 104, item(24)},
        {"touch column", [] {}, lcSellTouch, 104, item(26)},
        {"own buys", [] {}, lcBuyOdr, 104, item(11)},
        {"bid volume", [] {}, lcBidQty, 104, item(1)},
        {"buy", [] {}, lcBuy, 104, item(1)},
        {"sell", [] {}, lcSell, 104, item(2)},
        {"ask volume", [] {}, lcAskQty, 104, item(2)},
        {"own sells", [] {}, lcSellOdr, 104, item(12)},
        {"above the last", [] {}, lcPrice, 104, item(29)},
        {"below the last", [] {}, lcPrice, 102, item(30)},
        {"HighLow: above the reference", [&] { style.HighLow = 1; }, lcPrice, 102, item(29)},
        {"high", [] {}, lcPrice, 105, item(5)},
        {"low", [] {}, lcPrice, 98, item(6)},
        {"reference", [] {}, lcPrice, 100, item(28)},
        {"limit-up", [] {}, lcPrice, 110, item(3)},
        {"limit-down", [] {}, lcPrice, 90, item(4)},
        {"EnLPClr: high as any price", [&] { style.EnLPClr = true; }, lcPrice, 105, item(29)},
        {"spot", [&] { TQuickTradeCoreTestPeer(w).SetSFPrice(Currency(107)); }, lcPrice, 107, item(22)},
        {"Better above", [&] { style.Better = 2; }, lcPrice, 105, item(31)},
        {"Better below", [&] { style.Better = 2; }, lcPrice, 101, item(31)},
        {"cost, long",
         [&] {
             style.ShowCostPriceColor = true;
             hooks.shown = Currency(108);
         },
         lcPrice, 108, item(32)},
        {"cost, short",
         [&] {
             // Same cost and row as the long case; only the direction differs, and it alone moves
             // the result from item 32 to 33.
             style.ShowCostPriceColor = true;
             hooks.shown = Currency(108);
             hooks.long_ = false;
         },
         lcPrice, 108, item(33)},
        {"cost not shown", [&] { hooks.shown = Currency(108); }, lcPrice, 108, item(29)},
        {"last, item 7", [] {}, lcPrice, 103, TCellColors{7, 107}},
        {"last at the bid", [&] { style.COLP_Sal_Color = 1; }, lcPrice, 103, TCellColors{7, clGreen}},
        {"last after a rise",
         [&] {
             // The last price still equals the bid, which gives green under setting 1. Red here
             // shows that setting 2 goes by the direction of the last move instead.
             style.COLP_Sal_Color = 2;
             TQuickTradeCoreTestPeer(w).SetSalRise(true);
         },
         lcPrice, 103, TCellColors{7, clRed}},
        {"last after a fall",
         [&] {
             style.COLP_Sal_Color = 2;
             TQuickTradeCoreTestPeer(w).SetSalRise(false);
         },
         lcPrice, 103, TCellColors{7, clGreen}},
    };
    for (const Case& c : cases) {
        reset();
        // Needed because reset() leaves the direction alone; without it, the cases after the short
        // one would run with a short position.
        hooks.long_ = true;
        c.set();
        // Values below 3 can serve as row numbers because the lowest price on this ladder is 90,
        // so the two meanings cannot clash.
        const int row = c.price < 3 ? c.price : RowOf(w, c.price);
        EXPECT_EQ(gridX1GetCellColor(w, c.col, row), c.want) << c.what;
    }
    // The footer is row 24, which the table would take for a price, so it is checked on its own.
    reset();
    EXPECT_EQ(gridX1GetCellColor(w, lcPrice, w.FooterRow()), item(23));
}

TEST_F(LadderModelTest, CellObjectsColourTheirColumns)
{
    auto txf = MakeFtr("TXF");
    TQuickTradeCore w;
    // Ownership of a touch is decided by window handle. Touches taken over with 7 are this
    // window's, and the one taken over with 8 belongs to another.
    TQuickTradeCoreTestPeer(w).SetHandle(7);
    w.WriteQuote(txf.get());
    TLadderStyle& style = TQuickTradeCoreTestPeer(w).Style();
    // Back and font get the same number for each item, so an expected pair such as {26, clRed}
    // shows that the object changed the font and left the column's background as it was.
    for (int id = 0; id < 34; ++id) style.Font[id] = style.Back[id] = TColor(id);
    const auto touch = [] {
        return TTouch(tkNormal, nullptr, nullptr, Currency(), Currency(), bsBuy, 1, olROD, QStringLiteral("0"),
                      QString());
    };
    TTouch own = touch(), better = touch(), other = touch(), temp = touch();
    for (TTouch* t : {&own, &better, &other}) TTouchBook::SetEnabled(t, true);
    for (TTouch* t : {&own, &better}) TTouchBook::TakeOver(t, 7);
    TTouchBook::TakeOver(&other, 8);
    better.BetterPrice = Currency(1);
    // temp is neither enabled nor taken over by a window. It is registered as the leg waiting for
    // its OCO partner, and its case expects green.
    w.WaitingOCO().Set(&temp);
    struct Case {
        const char* what;
        int col;
        TCellObject object;
        TCellColors want;
    } const cases[] = {
        {"own touch", lcBuyTouch, {TCellObject::coTouch, &own}, {26, 26}},
        {"own touch with a better price", lcBuyTouch, {TCellObject::coTouch, &better}, {26, clRed}},
        {"another window's touch", lcSellTouch, {TCellObject::coTouch, &other}, {26, clSilver}},
        {"provisional OCO leg", lcSellTouch, {TCellObject::coTouch, &temp}, {26, clGreen}},
        {"derivatives order", lcBuyOdr, {TCellObject::coXOdr, &own}, {clYellow, 11}},
        {"stock order", lcSellOdr, {TCellObject::coOdr, &own}, {12, 12}},
    };
    const int row = RowOf(w, 104);
    for (const Case& c : cases) {
        // Cases for the same column reuse one cell, so each object replaces the one before it.
        w.gridX().SetObject(c.col, row, c.object);
        EXPECT_EQ(gridX1GetCellColor(w, c.col, row), c.want) << c.what;
    }
}

TEST_F(LadderModelTest, QuantitiesAlignRightUnlessSetOtherwise)
{
    TQuickTradeCore w;
    auto txf = MakeFtr("TXF");
    w.WriteQuote(txf.get());
    for (int align : {0, 1}) {
        TQuickTradeCoreTestPeer(w).Style().QTQtyAlign = align;
        for (int col = 0; col < kLadderCols; ++col)
            for (int row : {1, 2, 10}) {
                // Only the four quantity columns move to the right, and only from the subtotal row
                // down. Row 1 stays centred, as do all other columns, and setting 1 centres
                // everything.
                const bool right = align == 0 && row >= 2
                                   && (col == lcBuyOdr || col == lcBidQty || col == lcAskQty || col == lcSellOdr);
                EXPECT_EQ(gridX1GetAlignment(w, col, row),
                          right ? Qt::AlignRight | Qt::AlignVCenter : Qt::Alignment(Qt::AlignCenter))
                    << align << ' ' << col << ' ' << row;
            }
    }
}

// ---- Centring ----------------------------------------------------------------------

TEST_F(LadderModelTest, VisibleRowsCountThePriceRowsThatFit)
{
    // The count never exceeds the ladder, so a height of 10000 gives 21, the number of prices. A
    // height of 0 gives -1, so callers must be ready for a negative count.
    struct Case {
        const char* lines;
        int height;
        int rows;
    } const cases[] = {
        // Both sum rows shown.
        {"SumPos=1\n", 0, -1},
        {"SumPos=1\n", 288, 8},
        {"SumPos=1\nEnCF=0\n", 288, 7},
        {"SumPos=1\n", 100, 1},
        {"SumPos=1\n", 10000, 21},
        // Neither (the default), the upper one only, the footer only.
        {"", 288, 11},
        {"SumPos=2\n", 288, 9},
        {"SumPos=3\n", 288, 10},
    };
    for (const Case& c : cases) {
        Settings(QString::fromLatin1(c.lines));
        auto txf = MakeFtr("TXF");
        TQuickTradeCore w;
        w.WriteQuote(txf.get());
        w.SetGridHeight(c.height);
        EXPECT_EQ(w.GetVisibleRows(), c.rows) << c.lines << c.height;
    }
}

TEST_F(LadderModelTest, ScrollInViewCentresTheLastPriceWithinTheLadder)
{
    Settings(QStringLiteral("SumPos=1\n"));
    // The expected top is the last price's row less 3, held between 3 and 17. The reference is row
    // 13 and gives 10, and 101 is row 12 and gives 9. For 108, row 5 would give 2 and is held at
    // 3; for 90, row 23 would give 20 and is held at 17.
    struct Case {
        const char* what;
        int trade; // 0: none
        int top;
    } const cases[] = {{"reference", 0, 10},
                       {"limit-up", 110, 3},
                       {"limit-down", 90, 17},
                       {"near the top", 108, 3},
                       {"above", 101, 9}};
    for (const Case& c : cases) {
        auto txf = MakeFtr("TXF");
        if (c.trade) Trade(*txf, c.trade, 1, 1);
        TQuickTradeCore w;
        // Binding does the centring, so the height, the trade and the signal connection must all
        // be in place before WriteQuote.
        w.SetGridHeight(288);
        std::vector<int> scrolled;
        QObject::connect(&w, &TQuickTradeCore::TopRowChanged, [&](int row) { scrolled.push_back(row); });
        w.WriteQuote(txf.get());
        EXPECT_EQ(w.TopRow(), c.top) << c.what;
        EXPECT_EQ(w.GridSelRow(), c.top) << c.what;
        // Stops the test when no scroll was reported, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(scrolled.empty()) << c.what;
        EXPECT_EQ(scrolled.back(), c.top) << c.what;
    }
}

TEST_F(LadderModelTest, ScrollingRecentresOnlyWhileCentringIsOn)
{
    Settings(QStringLiteral("SumPos=1\n"));
    auto txf = MakeFtr("TXF");
    TQuickTradeCore w;
    w.SetGridHeight(288);
    w.WriteQuote(txf.get());
    ASSERT_TRUE(w.Centring());
    // While centring is on, a scroll to row 5 is undone and the top returns to 10. After the click
    // turns it off, scrolling and resizing both keep the row they are given.
    w.gridXTopLeftChanged(5);
    EXPECT_EQ(w.TopRow(), 10);
    w.plb04Click();
    EXPECT_FALSE(w.Centring());
    EXPECT_EQ(w.Texts().plClientCaption, QStringLiteral("ㄨ 置中"));
    w.gridXTopLeftChanged(5);
    EXPECT_EQ(w.TopRow(), 5);
    w.gridXResize(6);
    EXPECT_EQ(w.TopRow(), 6);
}

TEST_F(LadderModelTest, CentringFollowsAcrossWindowsWithAllClientSync)
{
    for (bool sync : {true, false}) {
        Settings(sync ? QStringLiteral("AllClientSync=1\n") : QStringLiteral("AllClientSync=0\n"));
        // Declared before the windows that are added to it, so it outlives them when each round
        // ends.
        TdlgSelFtrOpt registry;
        TQuickTradeCore a, b, c;
        for (TQuickTradeCore* w : {&a, &b, &c}) registry.AddQuickTradeForm(w);
        c.plb04Click();
        EXPECT_EQ(a.Centring(), !sync) << sync;
        EXPECT_EQ(b.Centring(), !sync) << sync;
        EXPECT_FALSE(c.Centring()) << sync;
        // With sync the first click switched all three off, so this one switches all three on.
        // Without it, a was still on and goes off, c stays off from its own click, and b was never
        // touched.
        a.plb04Click();
        EXPECT_EQ(a.Centring(), sync) << sync;
        EXPECT_TRUE(b.Centring()) << sync;
        EXPECT_EQ(c.Centring(), sync) << sync;
    }
}

TEST_F(LadderModelTest, LastPriceLineOnlyForDerivativesAndWhenItMoves)
{
    auto txf = MakeFtr("TXF");
    auto stk = MakeStk(QStringLiteral("2330"));
    TQuickTradeCore w;
    int moved = 0;
    QObject::connect(&w, &TQuickTradeCore::SLineChanged, [&] { ++moved; });
    w.WriteQuote(stk.get());
    EXPECT_EQ(moved, 0);
    w.WriteQuote(txf.get());
    EXPECT_EQ(w.SLineRow(), RowOf(w, 100));
    // Binding may signal more than once, so the count is taken here and later checks compare with
    // it. Drawing the line again on the same row must not signal; a trade at 104 must.
    const int drawn = moved;
    w.DrawSLine(true);
    EXPECT_EQ(moved, drawn);
    Trade(*txf, 104, 1, 1);
    w.UpdateW(txf.get());
    EXPECT_EQ(w.SLineRow(), RowOf(w, 104));
    EXPECT_GT(moved, drawn);
}

// ---- Helpers -------------------------------------------------------------------------

TEST_F(LadderModelTest, SmallHelpers)
{
    TQuickTradeCore w;
    // The raw amount 170005000 is 17000.5. Only a limit order shows it; every other type in the
    // table shows its name and ignores the price.
    const struct {
        TMktPriceType type;
        const char* text;
    } prices[] = {{mtLimit, "17000.5"},
                  {mtMktPrice, "市價"},
                  {mtScope, "一定市價範圍"},
                  {mtLossLimit, "停損限價"},
                  {mtLossMktPrice, "停損市價"}};
    for (const auto& p : prices)
        EXPECT_EQ(w.GetPriceStr(Currency::fromRaw(170005000), p.type), QString::fromUtf8(p.text));

    EXPECT_EQ(TQuickTradeCore::PadLeftNum(7, 3, u'0'), QStringLiteral("007"));
    // The width is a minimum: a number that is longer already comes back whole, never cut.
    EXPECT_EQ(TQuickTradeCore::PadLeftNum(1234, 3, u' '), QStringLiteral("1234"));

    auto txf = MakeFtr("TXF");
    auto stk = MakeStk(QStringLiteral("2330"));
    w.IniOpenCode(txf.get());
    EXPECT_EQ(w.Texts().rgOpenCode, (QStringList{"自動", "新倉", "平倉", "當沖"}));
    EXPECT_EQ(w.Texts().rgOpenCodeIndex, 0);

    // Nothing is bound yet, since IniOpenCode only fills the open/close choices, so the caption
    // still asks for a product.
    EXPECT_EQ(w.Texts().ProductCaption, QStringLiteral("請點擊選擇商品"));
    w.WriteQuote(txf.get());
    EXPECT_TRUE(w.IsIndexFuture());
    EXPECT_EQ(w.Texts().ProductCaption, QStringLiteral("臺指01"));
    // The & at the end of the ID appears as a doubled ampersand before the name. Qt button and
    // label texts show && as one character, while a single & would mark a shortcut key.
    w.SetFtrOptID(QStringLiteral("TXF&"));
    w.UpdateProductCaption();
    EXPECT_EQ(w.Texts().ProductCaption, QStringLiteral("&&臺指01"));
    w.WriteQuote(stk.get());
    EXPECT_FALSE(w.IsIndexFuture());
    EXPECT_EQ(w.Texts().ProductCaption, QStringLiteral("2330 股票"));
}

TEST_F(LadderModelTest, OwnOrderColumnsClearOrKeepTheirParentheses)
{
    auto txf = MakeFtr("TXF");
    TQuickTradeCore w;
    w.WriteQuote(txf.get());
    // Keeping the parentheses drops the number before them: "3(2)" becomes "(2)". A plain "5"
    // leaves nothing, and neither does "(0)". The subtotal is outside the price rows and is not
    // cleared.
    const struct {
        int price;
        const char* text;
        const char* kept;
    } cells[] = {{104, "3(2)", "(2)"}, {103, "5", ""}, {102, "1(0)", ""}};
    for (const auto& c : cells) w.gridX().SetCellEx(lcBuyOdr, RowOf(w, c.price), QString::fromLatin1(c.text));
    w.gridX().SetCellEx(lcBuyOdr, kSubtotalRow, QStringLiteral("9"));
    w.ClearOrderCol(lcBuyOdr, true);
    for (const auto& c : cells)
        EXPECT_EQ(w.gridX().Cells(lcBuyOdr, RowOf(w, c.price)), QString::fromLatin1(c.kept)) << c.price;
    EXPECT_EQ(w.gridX().Cells(lcBuyOdr, kSubtotalRow), QStringLiteral("9"));
    w.ClearOrderCol(lcBuyOdr, false);
    EXPECT_EQ(w.gridX().Cells(lcBuyOdr, RowOf(w, 104)), QString());
}

TEST_F(LadderModelTest, ADerivativesCancelOrAClosingWindowForgetsTheWaitingOCOLeg)
{
    // The touches read their bands from the test's folder.
    SetTouchSettingsFile(dir.filePath(QStringLiteral("QELGlobals.ini")));
    auto txf = MakeFtr("TXF");
    TXAcc acc;
    acc.AccNo = QStringLiteral("0005678");
    // The waiting leg is a sell. A derivatives cancel drops it even when asked for buys, and
    // closing the window does the same, while a stock cancel leaves it waiting.
    struct Case {
        const char* what;
        void (*act)(TQuickTradeCore&);
        bool kept;
    } const cases[] = {
        {"derivatives cancel of the other side", [](TQuickTradeCore& w) { w.CancelAllXTouch(bsBuy, true); }, false},
        {"derivatives cancel of every window's", [](TQuickTradeCore& w) { w.CancelAllXTouch(bsSell, false); }, false},
        {"the window closes", [](TQuickTradeCore& w) { w.DisableOwnTouches(); }, false},
        {"stock cancel", [](TQuickTradeCore& w) { w.CancelAllTouch(bsSell, true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQuickTradeCore w;
        TQuickTradeCoreTestPeer(w).SetHandle(7);
        w.WriteQuote(txf.get());
        w.SetAccObj(&acc);
        auto made = std::make_unique<TTouch>(tkNormal, txf.get(), &acc, Currency(100), Currency(103), bsSell, 2, olROD,
                                             QStringLiteral("0"), QStringLiteral("0"));
        TTouchBook::TakeOver(made.get(), w.Handle());
        // The key is read before the touch is handed over, because made is empty after the move.
        // From then on the product's list owns the touch, and leg only points at it.
        const QString key = made->key();
        TTouch* leg = TTouchBook(txf->TouchList).AddApart(key, std::move(made));
        w.WaitingOCO().Set(leg);
        c.act(w);
        EXPECT_EQ(w.WaitingOCO().Leg(), c.kept ? leg : nullptr);
        // Forgetting the leg clears only the window's pointer; the touch itself stays listed under
        // its product.
        EXPECT_EQ(txf->TouchList.count(), 1) << "the leg stays in the product's list";
        // The product is shared by all cases, so its list is emptied for the next one to count a
        // single touch again.
        txf->TouchList.clear();
    }
    // The settings path is kept outside this test, so it is reset once the cases are done.
    SetTouchSettingsFile(QString());
}

} // namespace
