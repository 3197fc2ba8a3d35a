// Orders placed from the quick-trade window: a click on a
// ladder row with its spreading, the market buttons and the own-order cell
// shown at once. The transport
// records the send steps.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include "common/WenloIni.h"
#include "model/core/QELGlobals.h"
#include "model/market/QELDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/settings/DialogConfig.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/quicktrade/LadderPress.h"
#include "tests/support/quicktrade/QuickTradeCoreTestPeer.h"

namespace {

// Orders are entered as a click on a ladder cell or a market button, and the result is read back
// from the book of new orders. Settings are written before the window is made, then the window's
// own switches are set, and the click comes last. A clicked row's price is parsed from the text
// the ladder shows, and text that is no price gives a default Currency. The book keeps growing
// within a test, so the tests count from where it stood or make new books.
Currency RowPrice(const QString& text)
{
    Currency c;
    return Currency::tryParse(text, c) ? c : Currency();
}

// Answers the questions in the order scripted; then no.
class TScriptedPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { messages << text; }
    bool Confirm(const QString&, const QString& text) override
    {
        questions << text;
        // The empty check comes first because takeFirst() needs an element. The question is
        // recorded before that, so questions beyond the script are counted too.
        return !answers.isEmpty() && answers.takeFirst();
    }
    QList<bool> answers;
    QStringList messages;
    QStringList questions;
};

// One window on one product with the quantity 2. Row and Click read that window, so a test calls
// Window() before either of them.
class WindowOrdersTest : public QuickTradeWindowWorld {
protected:
    void SetUp() override
    {
        QuickTradeWindowWorld::SetUp();
        Hold(External, false);
        RecordSink();
        // The reference price is 100, with 110 and 90 as the limits. The ladder's price rows end
        // there, which is what cuts the spreading short further down.
        Band(ftr, 100, 110, 90);
        // The settings for tests that write none. A test that needs others gives the whole text
        // again, its QTUpdate line included.
        Settings(QStringLiteral("[Config]\nQTUpdate=0\n"));
    }
    TfrmQuickTrade& Window() { return SoleWindow(omFtr, ftr, QStringLiteral("2")); }
    int Row(int price) const { return QuickTradeWindowWorld::Row(*window, price); }
    // Calls QTClick directly with the side given by the caller, so no mouse press is involved.
    // Without a column it takes the side's quantity column, lcBidQty for a buy and lcAskQty for a
    // sell.
    void Click(TBS bs, int row, int col = -1, bool touch = false)
    {
        if (col < 0) col = bs == bsBuy ? lcBidQty : lcAskQty;
        QTView(window).QTClick(RowPrice(window->Core().GetRowPrice(row)), touch, col, row, bs,
                               QTView(window).Controls().GetOpenCode(), QTView(window).Controls().GetOdrLmt());
    }
    // The new orders queued: price and quantity.
    static QStringList Sent()
    {
        // The text leaves out the side, so a test that cares about it reads BS() from the order.
        QStringList out;
        const TXOdrsNew& book = XOdrBooks().XOdrsNew;
        for (qsizetype i = 0; i < book.Count(); ++i)
            out << book.GetXOdr(i)->Price().toString() + u'x' + QString::number(book.GetXOdr(i)->Qty());
        return out;
    }
};

TEST_F(WindowOrdersTest, ABuyClickSendsOneOrderOfTheQuantityAtTheRowsPrice)
{
    Settings(QStringLiteral("EnVRule=1\n[Config]\nQTUpdate=0\n"));
    TfrmQuickTrade& w = Window();
    Click(bsBuy, Row(100));
    ASSERT_EQ(Sent(), QStringList{"100x2"});
    TXOdr* o = XOdrBooks().XOdrsNew.GetXOdr(0);
    // xGUID names the sending window even on a plain order. GUID is empty here and is filled in
    // the second half, where stop-loss is on and the fill needs a window to go to.
    EXPECT_EQ(o->xGUID(), w.Core().GUID());
    EXPECT_TRUE(o->GUID().isEmpty()) << "no stop-loss or take-profit";
    EXPECT_EQ(o->BS(), bsBuy);
    // Stop-loss on (the touch strategy with the switch): the fill must find this window.
    QTView(w).rgLaw()->SetItemIndex(1);
    QTView(w).CBxStopLoss()->setChecked(true);
    Click(bsSell, Row(101));
    ASSERT_EQ(Sent(), QStringList({"100x2", "101x2"}));
    EXPECT_EQ(XOdrBooks().XOdrsNew.GetXOdr(1)->GUID(), w.Core().GUID());
}

TEST_F(WindowOrdersTest, ColumnsThatDoNotOrderSendNothing)
{
    struct Case {
        // EnPlusLess swaps the columns that order. When it is off, lcBuyOdr orders and lcBuy does
        // not; when it is on, it is the other way round. A quantity column orders in both.
        bool plusLess;
        int col;
        bool sends;
    };
    // clang-format off
    const Case cases[] = {
        {false, lcBuy, false}, {false, lcSell, false}, {false, lcBuyOdr, true}, {false, lcBidQty, true},
        {true, lcBuyOdr, false}, {true, lcSellOdr, false}, {true, lcBuy, true}, {true, lcAskQty, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        Settings(QStringLiteral("EnPlusLess=") + (c.plusLess ? u'1' : u'0')
                 + QStringLiteral("\n[Config]\nQTUpdate=0\n"));
        // The window is made again after the settings, so that it starts with this case's
        // EnPlusLess.
        Window();
        const qsizetype before = XOdrBooks().XOdrsNew.Count();
        // The columns before lcPrice belong to the buy side, so the side follows from the column.
        Click(c.col < lcPrice ? bsBuy : bsSell, Row(100), c.col);
        EXPECT_EQ(XOdrBooks().XOdrsNew.Count() - before, c.sends ? 1 : 0);
    }
}

TEST_F(WindowOrdersTest, ALeftPressOrdersByItsColumn)
{
    struct Case {
        int col;
        const char* sent; // side and price, "" for nothing
    };
    // clang-format off
    const Case cases[] = {
        {lcBuyDelAll, ""}, {lcBuyTouch, ""}, {lcBuyDel, ""}, {lcBuyOdr, "B100"}, {lcBidQty, "B100"},
        {lcBuy, ""}, {lcPrice, ""}, {lcSell, ""}, {lcAskQty, "S100"}, {lcSellOdr, "S100"},
        {lcSellDel, ""}, {lcSellTouch, ""}, {lcSellDelAll, ""},
    };
    // clang-format on
    TfrmQuickTrade& w = Window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        const qsizetype before = XOdrBooks().XOdrsNew.Count();
        // The press goes through the ladder and names no side, so it is the window that has to
        // tell buy from sell by the column.
        PressLadderCell(w, c.col, Row(100));
        const TXOdrsNew& book = XOdrBooks().XOdrsNew;
        QString sent;
        // The index before is valid in the book just when an order was added, so the count is
        // checked before the order is read.
        if (book.Count() > before) {
            ASSERT_EQ(book.Count(), before + 1);
            const TXOdr* o = book.GetXOdr(before);
            sent = (o->BS() == bsBuy ? u'B' : u'S') + o->Price().toString();
        }
        EXPECT_EQ(sent, QString::fromLatin1(c.sent));
    }
    const qsizetype before = XOdrBooks().XOdrsNew.Count();
    PressLadderCell(w, lcBidQty, w.Core().FooterRow());
    PressLadderCell(w, lcBidQty, kSubtotalRow);
    EXPECT_EQ(XOdrBooks().XOdrsNew.Count(), before) << "only price rows order";
}

TEST_F(WindowOrdersTest, PlainSpreadingGoesByStepAndStaysOnPriceRows)
{
    TfrmQuickTrade& w = Window();
    QTView(w).CBxMulOrds()->setChecked(true);
    // Three further orders follow the clicked one, two price levels apart. A buy steps down, so
    // 100 is followed by 98, 96 and 94, each with the full quantity 2.
    QTView(w).sedtMulQty()->setCurrentText(QStringLiteral("3"));
    QTView(w).sedtMulPriceLevels()->setCurrentText(QStringLiteral("2"));
    Click(bsBuy, Row(100));
    EXPECT_EQ(Sent(), QStringList({"100x2", "98x2", "96x2", "94x2"}));
    // New books, so that the next list starts from nothing.
    CreateXOdrBooks();
    // The steps from 92 would be 90, 88 and 86, but 90 is the lowest row, so one further order
    // goes out. The sell from 105 ends at 109 in the same way, as 111 lies over 110.
    Click(bsBuy, Row(92));
    EXPECT_EQ(Sent(), QStringList({"92x2", "90x2"})) << "no order below the lowest price row";
    CreateXOdrBooks();
    Click(bsSell, Row(105));
    EXPECT_EQ(Sent(), QStringList({"105x2", "107x2", "109x2"}));
    EXPECT_TRUE(sink.lines().join(u'\n').contains(QStringLiteral("QT (1/3) : ")));
}

TEST_F(WindowOrdersTest, SpecialRowsSkipEmptyOnesAndScopeSpreadingWaitsForTheFill)
{
    Settings(QStringLiteral("MulOrdsMode=1\n[Config]\nQTUpdate=0\n"));
    // A row holds ticks and quantity, and a zero in either makes it empty. {1, 3} gives 99x3 and
    // {4, 1} gives 96x1, while {0, 5} and {2, 0} send nothing. The ticks count from the clicked
    // price, not from the row before.
    settings->MulOrdsSPs[0] = {1, 3};
    settings->MulOrdsSPs[1] = {0, 5};
    settings->MulOrdsSPs[2] = {2, 0};
    settings->MulOrdsSPs[3] = {4, 1};
    TfrmQuickTrade& w = Window();
    QTView(w).CBxMulOrds()->setChecked(true);
    Click(bsBuy, Row(100));
    EXPECT_EQ(Sent(), QStringList({"100x2", "99x3", "96x1"}));
    EXPECT_TRUE(sink.lines().join(u'\n').contains(QStringLiteral("QT (0/5) : ")));

    CreateXOdrBooks();
    // With this setting the click sends the one order and marks it isMOSP, in place of sending the
    // table's orders along with it.
    Settings(QStringLiteral("ScopeMulOrds_SP=1\n[Config]\nQTUpdate=0\n"));
    TfrmQuickTrade& s = Window();
    QTView(s).CBxMulOrds()->setChecked(true);
    Click(bsBuy, Row(100));
    ASSERT_EQ(Sent(), QStringList{"100x2"});
    EXPECT_TRUE(XOdrBooks().XOdrsNew.GetXOdr(0)->isMOSP);
}

TEST_F(WindowOrdersTest, ADeclinedPriceWarningStopsTheRestOfTheSpreading)
{
    Settings(QStringLiteral("[Config]\nQTUpdate=0\nOdrWarFtrEnabled01=1\nOdrWarFtrTick=3\n"));
    TdlgConfig dlg(nullptr, config.get(), nullptr, dir.path() + u'/');
    TRegistration dlgReg = TRegistration::InFrontOf(dlgConfigSlot(), &dlg);
    TScriptedPrompts scripted;
    // Yes for 108 and no for 106. The no ends the spreading, so 104 is not asked about, and two
    // questions are counted although three prices lie over 103.
    scripted.answers = {true, false};
    promptsReg.Reset();
    promptsReg = TRegistration(ShellServices().Prompts, &scripted);
    TfrmQuickTrade& w = Window();
    QTView(w).CBxMulOrds()->setChecked(true);
    QTView(w).sedtMulQty()->setCurrentText(QStringLiteral("3"));
    QTView(w).sedtMulPriceLevels()->setCurrentText(QStringLiteral("2"));
    // 108 and 106 lie beyond three ticks above the reference price; 104 would too.
    Click(bsBuy, Row(108));
    // promptsReg belongs to the fixture and outlives scripted, so the registration has to end
    // before this test's body does.
    promptsReg.Reset();
    dlgReg.Reset();
    EXPECT_EQ(Sent(), QStringList{"108x2"});
    EXPECT_EQ(scripted.questions.size(), 2);
}

TEST_F(WindowOrdersTest, AMarketBuyWithMktOdrIsALimitTicksAboveTheLastPrice)
{
    Settings(QStringLiteral("MktOdr=1\nMktOdrPrice=3\n[Config]\nQTUpdate=0\n"));
    TfrmQuickTrade& w = Window();
    // The last price is put straight into the core. Three ticks over 100 is 103; from 109 it would
    // be 112, which is cut to the upper limit of 110.
    TQuickTradeCoreTestPeer(QTView(w).Core()).SetCurSalPrice(Currency(100));
    QTView(w).btnMktPriceBuyClick(QTView(w).btnMktBuy());
    TQuickTradeCoreTestPeer(QTView(w).Core()).SetCurSalPrice(Currency(109));
    QTView(w).btnMktPriceBuyClick(QTView(w).btnMktBuy());
    ASSERT_EQ(Sent(), QStringList({"103x2", "110x2"})) << "kept inside the limits";
    EXPECT_EQ(XOdrBooks().XOdrsNew.GetXOdr(0)->MktPriceType(), mtLimit);
}

TEST_F(WindowOrdersTest, NoSequenceNumberSendsNothingAndTheCellStays)
{
    // QTUpdate is on here, because the own-order cell is checked straight after the click.
    Settings(QStringLiteral("[Config]\nQTUpdate=1\n"));
    TfrmQuickTrade& w = Window();
    Click(bsBuy, Row(100));
    const int row = Row(100);
    EXPECT_EQ(w.Core().gridX().Cells(lcBuyOdr, row), "2") << "shown at once";
    // The second click finds no sequence number. Had its quantity been added, the cell would read
    // 4, so the 2 below shows that an order not sent is not counted.
    transport.left = 0;
    Click(bsBuy, Row(100));
    EXPECT_EQ(Sent(), QStringList{"100x2"});
    EXPECT_EQ(w.Core().gridX().Cells(lcBuyOdr, row), "2");
}

} // namespace
