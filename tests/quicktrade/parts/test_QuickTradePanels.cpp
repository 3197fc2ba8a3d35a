// The account strip of a quick-trade window: the stock holding text, the
// derivatives position with its average cost and profit and loss, the
// zero-position action, the margin panels from the margin window, and the
// timers: the clock, the cancel-delay expiry, the freeze's end, the
// average-price label, the spot price and the registry's one-second timer.
#include <gtest/gtest.h>

#include <QApplication>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/QELGlobals.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/XPosDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/registry/QuickTradeRegistrar.h"
#include "quicktrade/window/RadioGroup.h"
#include "quicktrade/parts/XPLPanelSource.h"
#include "shell/login/AfterLogin.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/ladder/LadderCells.h"
#include "quicktrade/ladder/QuickTradeLayoutCalc.h"
#include "quicktrade/parts/LadderView.h"
#include "shell/orders/OdrEntry.h"
#include <QImage>
#include <QTest>

namespace {

// TDateTime counts in days, so one second is 1/86400 of a day; the tests add multiples of this to
// a stamp to move time.
constexpr TDateTime kSec = 1.0 / 86400;

// The margin window as the windows read it: the account it shows.
struct TStandInXPL : IXPLPanelSource {
    // Hands back whatever account the test put in the field, null until then. The pointer is
    // borrowed, so the account has to outlive the windows' use of this source.
    TXAcc* XPLAcc() const override { return acc; }
    TXAcc* acc = nullptr;
};

// The quote facade with a last price per stock, counting its asks.
struct TPricedFace : IQuoteFace {
    void AddStk(TStk*, const QString&) override {}
    void AddFtrOpt(TFtrOpt*) override {}
    void AddMis(const QString&) override {}
    // Each ask leaves the stock's ID in the list, so the list's size is the number of asks since
    // the test last cleared it.
    void StkRequestQuotation(TStk* aStk) override { asked << aStk->ID(); }
    TMktInfo* MktInfo() const override { return nullptr; }
    void Log(const QString&) override {}
    // The same price for whichever stock is asked, so a test changes the next answer by setting
    // the field.
    Currency GetStkSal(TStk*) override { return price; }
    QStringList asked;
    Currency price;
};

// The fixture for the strip's tests. It puts the figures straight into the accounts and products,
// moves time by changing one variable, calls a window's refresh or timer method itself instead of
// waiting for a timer, and then reads the labels by name or the lines in the log sink.
class PanelsTest : public QuickTradeWindowWorld {
protected:
    void SetUp() override
    {
        QuickTradeWindowWorld::SetUp();
        // Both delays start at 0 here; a test about one of them sets its own value before it opens
        // its window.
        Hold(QTDTime, 0);
        Hold(QTDelTime, 0);
        // Some tests change these two globals, the clock offset and PLAV, so they are saved before
        // any test body runs.
        Save(HostClockOffset);
        Save(PLAV);
        LoggedInShell();
        // Stands for a finished journal replay. The test on going flat sets it to false for a
        // while to play fills that arrive during the replay.
        state->LoadAckMatOK = true;
        // The default product has 100 as its reference, with 110 and 90 as its limits; the prices
        // the tests use on it, such as 104 and 96, are chosen around these.
        Band(ftr, 100, 110, 90);
        // Turns the margin panel on; with XPLPos=0 its figures stay empty, as a case further down
        // checks.
        Settings(QStringLiteral("XPLPos=1\n"));
    }
    void TearDown() override
    {
        // The order matters: the windows go first because they read positions and the margin
        // source, then the fills, then the margin window's slot, and last the base class takes
        // down the world these refer to.
        windows.clear();
        fills.clear();
        panelReg.Reset();
        QuickTradeWindowWorld::TearDown();
    }
    TfrmQuickTrade* Window(TOdrMkt market, TAccObj* account, TQuote* quote)
    {
        // A null quote opens the window without a product; such a test writes the product
        // afterwards with WriteQuote, so it can look at what the first product changes.
        return MenuWindow(market, quote, false, account);
    }
    static QString Text(TfrmQuickTrade* w, const char* name)
    {
        QLabel* l = QTView(w).PanelLabel(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }
    static QColor Back(TfrmQuickTrade* w, const char* name)
    {
        // There is no null check as in Text, so the label must exist; the tests read its text
        // before its colour.
        return QTView(w).PanelLabel(QString::fromLatin1(name))->palette().color(QPalette::Window);
    }
    static QColor Font(TfrmQuickTrade* w, const char* name)
    {
        // The text colour is the palette's WindowText role, the partner of the Window role that
        // Back reads.
        return QTView(w).PanelLabel(QString::fromLatin1(name))->palette().color(QPalette::WindowText);
    }
    // A fill of today in the account's position, as the report path files it.
    void Fill(TXAcc* a, TQuote* q, TBS bs, int qty, int price)
    {
        // The number comes from the count of fills so far, S1, then S2, so no two fills of one
        // test share it. The fill's time is the test clock's.
        auto m = std::make_unique<TXMat>(a, nullptr, now, bs, Currency(price), qty,
                                         QStringLiteral("S%1").arg(fills.size() + 1));
        // The position gets a plain pointer while the list below owns the fill. Moving the
        // unique_ptr into the list doesn't move the fill itself, so the pointer stays good until
        // the list is cleared.
        a->XAccFtrOpts->Obtain(a, q)->XMats.AddXMat(m.get());
        fills.push_back(std::move(m));
    }
    // Both prices lie inside the band of 90 to 110 that SetUp gives the product.
    TTouch* Arm(TfrmQuickTrade* w, TBS side) { return ArmTouch(w, ftr, side, Currency(100), Currency(99)); }
    // Counts lines and not occurrences: a line that holds the part twice still adds one.
    static int Count(const QStringList& lines, const QString& part)
    {
        int n = 0;
        for (const QString& l : lines) n += l.contains(part) ? 1 : 0;
        return n;
    }

    // Ten o'clock local time. It must stand above the clock, whose function reads it; members are
    // built in the order they are declared.
    TDateTime now = EncodeDate(2026, 1, 15) + EncodeTime(10, 0, 0, 0);
    // The clock calls this function for the time, so changing the variable moves the program's
    // time at once. Eight hours come off because the date and time are local to a zone eight hours
    // ahead of UTC: 10:00 here goes out as 02:00 UTC.
    ScopedClock clock{[this] { return DateTimeToUnixMs(now) - 8LL * 3600 * 1000; }};
    // A member, so that a test can fill the slot at any point and TearDown can empty it after the
    // windows are gone.
    TRegistration panelReg;
    // Owns the fills that the positions only point to.
    std::vector<std::unique_ptr<TXMat>> fills;
};

// The quantities go in as shares and come out as lots of 1000, with the rest cut off. Cash is
// holding plus bought less sold: 3000 + 2000 - 1000 gives 4, and 500 + 1000 gives 1. A kind that
// comes to nothing is left out of the text.
TEST_F(PanelsTest, TheStockHoldingShowsWholeLotsPerKind)
{
    // Margin bought and short sold on the same day offset each other by the smaller of the two. In
    // "margin and short" that is 1000, so margin is 5000 + 3000 - 1000 - 1000 = 6 lots and short
    // 2000 + 1000 - 1000 = 2. In "short sold over" margin falls to 0 and short is 3000 - 1000 = 2.
    struct Case {
        const char* name;
        int cashQry, cashBuyLot, cashSellLot;
        int marginQry, marginBuy, marginSell;
        int shortQry, shortBuy, shortSell;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing",              0,    0,    0,     0,    0,    0,     0,    0,    0, ""},
        {"cash",              3000, 2000, 1000,     0,    0,    0,     0,    0,    0, "現:4"},
        {"odd lots of cash",   500, 1000,    0,     0,    0,    0,     0,    0,    0, "現:1"},
        {"part of a lot",        0, 1500,    0,     0,    0,    0,     0,    0,    0, "現:1"},
        {"margin and short",     0,    0,    0,  5000, 3000, 1000,  2000,    0, 1000, "資:6 券:2 已沖:1"},
        {"short sold over",      0,    0,    0,     0, 1000,    0,     0,    0, 3000, "券:2 已沖:1"},
    };
    // clang-format on
    TfrmQuickTrade* w = Window(omStk, acc, stk);
    ASSERT_EQ(w->Core().Acc(), acc);
    // One holding serves all the cases, its figures replaced each time; the account's list owns
    // it.
    TAccStk* hold = acc->AccStks->AddAccStk(std::make_unique<TAccStk>(acc, QString(), stk->ID()), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Figures as the recomputation left them: nothing queued again.
        hold->Dirty = false;
        // Empties every kind first, so a figure from the case before can't add to this one.
        hold->Holds = {};
        hold->Holds[htC].QryQty = c.cashQry;
        // Cash is read from the lot quantities, while margin and short below use the plain bought
        // and sold ones; a figure put in the wrong field would not reach the text.
        hold->Holds[htC].BuyLotQty = c.cashBuyLot;
        hold->Holds[htC].SellLotQty = c.cashSellLot;
        hold->Holds[htBC].QryQty = c.marginQry;
        hold->Holds[htBC].BuyQty = c.marginBuy;
        hold->Holds[htBC].SellQty = c.marginSell;
        hold->Holds[htBS].QryQty = c.shortQry;
        hold->Holds[htBS].BuyQty = c.shortBuy;
        hold->Holds[htBS].SellQty = c.shortSell;
        QTView(w).UpdateCanUse();
        EXPECT_EQ(Text(w, "PnlXPL00_Text"), QString::fromUtf8(c.text));
        // Unlike a derivatives position, a stock holding keeps black text whatever it shows.
        EXPECT_EQ(Font(w, "PnlXPL00_Text"), QColor(Qt::black));
    }
    EXPECT_EQ(Text(w, "PnlXPL00_Caption"), QStringLiteral("庫存"));
    // The holding gone: no text.
    hold->Holds[htC].QryQty = 5000;
    QTView(w).UpdateCanUse();
    ASSERT_FALSE(Text(w, "PnlXPL00_Text").isEmpty());
    // Frees the holding, so the local pointer to it must not be used after this line.
    acc->AccStks->ClearAndFree();
    QTView(w).UpdateCanUse();
    EXPECT_EQ(Text(w, "PnlXPL00_Text"), "");
}

// Each case builds a position from a single earlier lot and sets the price it is valued at. Long 3
// at 100 against 104 is a gain in blue without a minus sign; short 2 at 105 against 107 is a loss
// in red with one.
TEST_F(PanelsTest, TheDerivativesPositionShowsItsSizeCostAndProfitInColour)
{
    // A short position shows its size with a minus sign, while its cost stays positive. In "cut"
    // the raw value 123456780 is 12345.678, as Currency keeps four decimals, and the label shows
    // 12345.67: the third decimal is cut, since rounding would give 12345.68.
    struct Case {
        const char* name;
        TBS side;
        int qty;
        Currency avg;
        Currency call;
        const char* position;
        int item; // colour item of the position; 0 for the caption's
        const char* cost;
        bool lossRed;
    };
    // clang-format off
    const Case cases[] = {
        {"long 3",  bsBuy,  3, Currency(100),               Currency(104), "3",  9,  "100.00",   false},
        {"short 2", bsSell, 2, Currency(105),               Currency(107), "-2", 10, "105.00",   true},
        {"cut",     bsBuy,  1, Currency::fromRaw(123456780), Currency(12346), "1", 9, "12345.67", false},
        {"flat",    bsBuy,  0, Currency(),                  Currency(100), "",   0,  "",         false},
    };
    // clang-format on
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    ASSERT_EQ(w->Core().XAcc(), xacc);
    const TLadderStyle& style = w->Core().Style();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the position of the case before; without this the lots would add up and the
        // average would mix their costs.
        xacc->XAccFtrOpts->ClearAndFree();
        TXAccFtrOpt* pos = xacc->XAccFtrOpts->Obtain(xacc, ftr);
        if (c.qty > 0)
            pos->OldXMats.AddOldXMat(
                std::make_unique<TOldXMat>(c.side, c.qty, c.avg, QStringLiteral("A1"), QStringLiteral("20260114")));
        pos->SetAPDirty(true);
        ftr->SetCallPrice(c.call);
        QTView(w).UpdateXCanUse();
        EXPECT_EQ(Text(w, "PnlXPL00_Text"), QString::fromLatin1(c.position));
        // The flat case has no colour item to compare, so only its empty texts are checked.
        if (c.item != 0) {
            EXPECT_EQ(Back(w, "PnlXPL00_Text"), ToQColor(style.Back[c.item]));
            EXPECT_EQ(Font(w, "PnlXPL00_Text"), ToQColor(style.Font[c.item]));
        }
        EXPECT_EQ(Text(w, "PnlXPL01_0_Text"), QString::fromLatin1(c.cost));
        const QString pl = Text(w, "PnlXPL01_1_Text");
        // Without a quantity there is neither a profit text nor a sign or colour to look at.
        if (c.qty == 0) {
            EXPECT_EQ(pl, "");
            continue;
        }
        EXPECT_EQ(pl.contains(u'-'), c.lossRed) << pl.toStdString();
        EXPECT_EQ(Font(w, "PnlXPL01_1_Text"), c.lossRed ? QColor(Qt::red) : QColor(Qt::blue));
    }
}

// The log tells a profit that changed, an A line, from a refresh that found the same one, a B
// line. The count at the end of the line shows how many refreshes in a row brought nothing new.
TEST_F(PanelsTest, AnUnchangedProfitLogsBLinesWithAGrowingCount)
{
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    TXAccFtrOpt* pos = xacc->XAccFtrOpts->Obtain(xacc, ftr);
    pos->OldXMats.AddOldXMat(
        std::make_unique<TOldXMat>(bsBuy, 2, Currency(100), QStringLiteral("A1"), QStringLiteral("20260114")));
    ftr->SetCallPrice(Currency(103));
    // Cleared after the window is open, so that lines written while opening it aren't counted.
    DefaultSink().clear();
    // Three refreshes with the same figures: the first writes the A line with 0, the next two
    // write B lines with 1 and 2.
    for (int i = 0; i < 3; ++i) QTView(w).UpdateXCanUse();
    const QStringList lines = DefaultSink().lines();
    // The profit as the label shows it, followed by the start of its sum: price 103 less cost 100.
    // The multiplier is left open here and the quantity is checked by the line tails below.
    const QString figures = Text(w, "PnlXPL01_1_Text") + QStringLiteral(" = (103-100)*");
    ASSERT_FALSE(Text(w, "PnlXPL01_1_Text").isEmpty());
    EXPECT_EQ(Count(lines, QStringLiteral("UpdateXCanUse A -QT 未實 ") + figures), 1);
    EXPECT_EQ(Count(lines, QStringLiteral("UpdateXCanUse B -QT 未實 ") + figures), 2);
    // The count each line ends with: the A line's before it restarts, then growing.
    for (const char* tail : {"*2||||0", "*2||||1", "*2||||2"})
        EXPECT_EQ(Count(lines, QString::fromLatin1(tail)), 1) << tail;
    EXPECT_EQ(QTView(w).PnlXPL01_1_Count(), 2);
    // A new valuation price shows at once and starts the count again.
    ftr->SetCallPrice(Currency(101));
    QTView(w).UpdateXCanUse();
    EXPECT_EQ(QTView(w).PnlXPL01_1_Count(), 0);
    // The sink has not been cleared since, so this is the first A line plus the one for the new
    // price.
    EXPECT_EQ(Count(DefaultSink().lines(), QStringLiteral("UpdateXCanUse A -QT 未實 ")), 2);
}

// With the option chosen, a position that goes from 1 to 0 disables the account's touches on that
// product. The test checks that this needs a finished replay, reaches touches set in another
// window and happens once.
TEST_F(PanelsTest, GoingFlatDisablesTheAccountsTouchesOnceAndNotDuringTheReplay)
{
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    TfrmQuickTrade* other = Window(omFtr, xacc, ftr);
    // Both windows get the option, so either one would be ready to act; the refresh below is
    // called on the first window alone.
    QTView(w).rgTouchDel()->SetItemIndex(3); // "委觸全刪"
    QTView(other).rgTouchDel()->SetItemIndex(3);
    TTouch* mine[] = {Arm(w, bsBuy), Arm(w, bsSell)};
    TTouch* theirs = Arm(other, bsSell);
    // The log line the action writes, with the account's number in it; counting it shows how often
    // the action ran.
    const QString action = QStringLiteral("==GetTouchDel== ") + xacc->AccNo + QStringLiteral(" 0,T");

    // The journal replay's fills going flat do nothing.
    state->LoadAckMatOK = false;
    // One bought and one sold bring the position to 0 while the replay still runs.
    Fill(xacc, ftr, bsBuy, 1, 100);
    Fill(xacc, ftr, bsSell, 1, 101);
    DefaultSink().clear();
    QTView(w).UpdateXCanUse();
    state->LoadAckMatOK = true;
    // A second refresh after the replay has ended must not make up for the skipped one: the
    // position was already flat, and nothing new has come in.
    QTView(w).UpdateXCanUse();
    EXPECT_EQ(Count(DefaultSink().lines(), action), 0);
    for (TTouch* t : mine) EXPECT_TRUE(t->Enabled());

    // A live position of 1 going to 0.
    Fill(xacc, ftr, bsBuy, 1, 102);
    // This refresh has to see the position at 1 first, so that the next one finds a change from 1
    // to 0.
    QTView(w).UpdateXCanUse();
    EXPECT_EQ(Text(w, "PnlXPL00_Text"), "1");
    for (TTouch* t : mine) EXPECT_TRUE(t->Enabled());
    Fill(xacc, ftr, bsSell, 1, 103);
    QTView(w).UpdateXCanUse();
    EXPECT_EQ(Text(w, "PnlXPL00_Text"), "");
    EXPECT_EQ(Count(DefaultSink().lines(), action), 1);
    for (TTouch* t : mine) EXPECT_FALSE(t->Enabled());
    EXPECT_FALSE(theirs->Enabled()) << "the account's touches on the product, another window's too";
    // Once per going flat: the fills are no longer dirty.
    QTView(w).UpdateXCanUse();
    EXPECT_EQ(Count(DefaultSink().lines(), action), 1);
}

// A window opened from the menu, widened by its first product: every figure
// of the strip shows whole in the large fonts the window's width gives them.
TEST_F(PanelsTest, EveryFigureShowsWholeInAWindowOfTheLaddersWidth)
{
    // Five-digit prices, with limits ten percent either way at 18700 and 15300, give the strip
    // long texts to fit.
    ftr->SetRefPrice(Currency(17000));
    ftr->SetCeilPrice(Currency(18700));
    ftr->SetFloorPrice(Currency(15300));
    xacc->XPLku = Currency(850000);
    xacc->XPLce = Currency(1020000);
    TStandInXPL panel;
    panel.acc = xacc;
    // The slot keeps a pointer to the local source, so the source has to live for as long as the
    // window reads from it.
    panelReg = TRegistration(QuickTradeSlots().XPLPanel, &panel);
    // Opened without a product on purpose: the product written further down is the window's first,
    // and that is what widens it.
    TfrmQuickTrade* w = Window(omFtr, xacc, nullptr);
    w->show();
    w->resize(266, 700);
    w->SetResizeOpen(true);
    QApplication::processEvents();
    QTView(w).Core().WriteQuote(ftr);
    // Long 3 at 16998 valued at 16801 is 197 points down on each, 591 in all, so the profit label
    // has to fit a minus sign and several digits.
    Fill(xacc, ftr, bsBuy, 3, 16998);
    ftr->SetCallPrice(Currency(16801));
    QTView(w).UpdateXCanUse();
    w->UpdateXPL(xacc, false);
    // Lets the pending layout events run; before that the labels may still have their old widths
    // and fonts.
    QApplication::processEvents();
    for (const char* name : {"PnlXPL00_Text", "PnlXPL01_0_Text", "PnlXPL01_1_Text", "PnlXPL02_0_Text", "PnlXPL02_1_Text"}) {
        QLabel* l = QTView(w).PanelLabel(QString::fromLatin1(name));
        ASSERT_NE(l, nullptr) << name;
        ASSERT_FALSE(l->text().isEmpty()) << name;
        // Checked before the width, because a text that fits merely because its font has shrunk
        // should not pass.
        EXPECT_GE(l->font().pointSize(), 12) << name << ": the width gives the large figures";
        // The drawn width of the text must not exceed the room inside the label, or its end would
        // be cut off.
        EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
            << name << " \"" << l->text().toStdString() << "\" in a window " << w->width() << " wide";
    }

    // The captions go while the strip is narrow and come back when it is wide again.
    QLabel* caption = QTView(w).PanelLabel(QStringLiteral("PnlXPL02_1_Caption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    w->resize(200, 700);
    QApplication::processEvents();
    EXPECT_FALSE(caption->isVisible()) << w->width();
    w->resize(420, 700);
    QApplication::processEvents();
    EXPECT_TRUE(caption->isVisible()) << w->width();
}

// The margin figures show when the window's own account is the one the margin window holds, the
// user is logged in and the panel is on. UpdateXPL with true empties the labels, and with false
// fills them again.
TEST_F(PanelsTest, TheMarginWindowsAccountShowsItsFiguresAndAChangeEmptiesThem)
{
    xacc->XPLku = Currency(123456);
    // The raw value holds four decimals, so 7890125000 is 789012.5, shown without trailing zeros.
    xacc->XPLce = Currency::fromRaw(7890125000);
    TStandInXPL panel;
    panel.acc = xacc;
    panelReg = TRegistration(QuickTradeSlots().XPLPanel, &panel);
    // A second account, so that the window starts on one the margin window doesn't hold.
    TXAcc* b = NewXAcc("0009999", QStringLiteral("林小華"));
    TfrmQuickTrade* w = Window(omFtr, b, ftr);
    ASSERT_EQ(w->Core().XAcc(), b);
    EXPECT_EQ(Text(w, "PnlXPL02_0_Text"), "") << "the margin window holds another account";
    // Selecting the margin window's account shows them, and binding keeps them.
    w->SetXAcc(xacc);
    EXPECT_EQ(Text(w, "PnlXPL02_0_Text"), "123456");
    EXPECT_EQ(Text(w, "PnlXPL02_1_Text"), "789012.5");
    QTView(w).Core().WriteQuote(ftr);
    EXPECT_EQ(Text(w, "PnlXPL02_0_Text"), "123456");

    DefaultSink().clear();
    w->UpdateXPL(xacc, true);
    // The log line still carries the figures although the same call empties the labels.
    EXPECT_EQ(Count(DefaultSink().lines(), QStringLiteral("UpdateXPL 可用:123456;權益:789012.5")), 1);
    EXPECT_EQ(Text(w, "PnlXPL02_0_Text"), "");
    EXPECT_EQ(Text(w, "PnlXPL02_1_Text"), "");
    w->UpdateXPL(xacc, false);
    EXPECT_EQ(Text(w, "PnlXPL02_0_Text"), "123456");

    struct Case {
        const char* name;
        bool logined;
        const char* xplPos;
        TXAcc* acc;
        bool shown;
    };
    // Each of the first four cases breaks one condition and leaves the others met. The last meets
    // them all, which shows that the empty labels before it came from the broken condition.
    const Case cases[] = {
        {"another account", true, "1", b, false}, {"logged out", false, "1", xacc, false},
        {"panel off", true, "0", xacc, false},    {"no account", true, "1", nullptr, false},
        {"shown", true, "1", xacc, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the labels first, so that a case can't pass on a text left by the one before.
        w->UpdateXPL(nullptr, true);
        shell.logined = c.logined;
        Settings(QStringLiteral("XPLPos=") + QString::fromLatin1(c.xplPos) + u'\n');
        w->UpdateXPL(c.acc, false);
        EXPECT_EQ(Text(w, "PnlXPL02_0_Text"), c.shown ? "123456" : "");
        // Login and settings go back after each case, so the next one starts with both conditions
        // met.
        shell.logined = true;
        Settings(QStringLiteral("XPLPos=1\n"));
    }
    // A stock window never shows them.
    TfrmQuickTrade* s = Window(omStk, acc, stk);
    s->UpdateXPL(xacc, false);
    EXPECT_EQ(Text(s, "PnlXPL02_0_Text"), "");
}

TEST_F(PanelsTest, TheRegistrysForeignMarginBroadcastReachesForeignWindowsOfTheAccount)
{
    TQuickTradeRegistrar registrar;
    // Creates the selection window before any quick-trade window is added; the one-second timer
    // exists after this call too, as a later test checks.
    registrar.CreateSelFtrOpt();
    // The foreign figures have fields of their own, apart from the two the domestic panel reads.
    xacc->ExXPL_balnord = Currency(5000);
    xacc->ExXPL_baln = Currency(6000);
    TfrmQuickTrade* ex = Window(omExFtr, xacc, nullptr);
    // The same account as the foreign window, so the market alone decides which of the two the
    // broadcast reaches.
    TfrmQuickTrade* dom = Window(omFtr, xacc, ftr);
    for (TfrmQuickTrade* w : {ex, dom}) registrar.AddQuickTradeForm(w);
    registrar.UpdateExXPL(xacc);
    EXPECT_EQ(Text(ex, "PnlXPL02_0_Text"), "5000");
    EXPECT_EQ(Text(ex, "PnlXPL02_1_Text"), "6000");
    EXPECT_EQ(Text(dom, "PnlXPL02_0_Text"), "");
}

TEST_F(PanelsTest, TheClockShowsTheProgramClockPlusTheGatewayOffset)
{
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    // Ninety seconds ahead, so 10:00:00 on the program's clock must read 10:01:30.
    HostClockOffset = 90 * kSec;
    // A time kept as a fraction of a day isn't exact, and on a whole second a tiny error could
    // show the second before.
    now += 0.25 * kSec; // clear of a second's edge
    w->SecTimerTimer();
    EXPECT_EQ(Text(w, "L096"), "10:01:30");
    now += 5 * kSec;
    w->SecTimerTimer();
    EXPECT_EQ(Text(w, "L096"), "10:01:35");
}

// With a delay of 5 the stamps must outlast 5.9 seconds and be gone at 6.5. Two stamps end
// together: the one on the order that was cancelled and the window's own for the cancel-all.
TEST_F(PanelsTest, ACancelAllsDelayEndsAfterQTDTimePlusOneSeconds)
{
    QTDTime = 5;
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    TXOdr* o = Accepted(xacc, ftr, "A0001");
    xacc->OkXOdrs->AddXOdr(o);
    // Marks the order as having its cancel sent, with the time from which the delay runs.
    o->CancelSent(now);
    QTView(w).Core().SetQTAllDelTime(now);
    // Keeps the starting time, since the loop moves the clock, and each step is reckoned from here
    // and not from the step before.
    const TDateTime stamp = now;
    for (double s : {1.0, 5.0, 5.9}) {
        now = stamp + s * kSec;
        w->UpdateCanUseTimerTimer();
        EXPECT_EQ(o->CancelDelay().SentAt(), stamp) << s;
        EXPECT_EQ(w->Core().QTAllDelTime(), stamp) << s;
    }
    now = stamp + 6.5 * kSec;
    w->UpdateCanUseTimerTimer();
    // Zero stands for no stamp, so the delay is over for the order and, on the next line, for the
    // window.
    EXPECT_EQ(o->CancelDelay().SentAt(), 0.0);
    EXPECT_EQ(w->Core().QTAllDelTime(), 0.0);
}

TEST_F(PanelsTest, TheFreezeEndsOnTheStatusRefreshAndTheColumnsRedraw)
{
    // With 3 seconds set, the refresh at 2 seconds must leave the freeze alone and the one at 4
    // must end it.
    QTDelTime = 3;
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    // Starts the freeze on the buy side; the time it began is read back below and is not 0 while
    // the freeze runs.
    QTView(w).Vols().ClsGridVol(bsBuy);
    const TDateTime stamp = QTView(w).Vols().BHappy();
    ASSERT_NE(stamp, 0.0);
    // Asks for the volume columns during the freeze, which leaves QHappy set; the refresh that
    // ends the freeze takes it down again.
    w->UpdateXAccVols(QStringLiteral("test"));
    ASSERT_TRUE(QTView(w).Vols().QHappy());
    DefaultSink().clear();
    now = stamp + 2 * kSec;
    w->UpdateCanUseTimerTimer();
    EXPECT_NE(QTView(w).Vols().BHappy(), 0.0);
    EXPECT_TRUE(QTView(w).Vols().QHappy());
    now = stamp + 4 * kSec;
    w->UpdateCanUseTimerTimer();
    EXPECT_EQ(QTView(w).Vols().BHappy(), 0.0);
    EXPECT_FALSE(QTView(w).Vols().QHappy());
    EXPECT_EQ(Count(DefaultSink().lines(), QStringLiteral(",DelHappy,")), 2) << "the redraw's two log lines";
}

// Buys are 2 at 100 and 1 at 103, 303 over 3, which is 101.00. Sells are 2 at 105 and 1 at 108,
// 318 over 3, which is 106.00. The label has to take in fills from the account itself and from
// both of its sub-accounts.
TEST_F(PanelsTest, TheAveragePriceLabelSumsTheAccountAndItsSubAccounts)
{
    TXAcc* parent = NewXAcc("0001111", QStringLiteral("總帳"));
    TXAcc* sub1 = NewXAcc("0001111A", QStringLiteral("子一"));
    sub1->subacct = QStringLiteral("A");
    TXAcc* sub2 = NewXAcc("0001111B", QStringLiteral("子二"));
    sub2->subacct = QStringLiteral("B");
    TXAcc* stranger = NewXAcc("0002222A", QStringLiteral("外人"));
    // Has the same sub-account letter as the first one but belongs to another number. Were its 5
    // at 90 counted, the buy average would fall to 753 over 8, about 94.13.
    stranger->subacct = QStringLiteral("A");
    TfrmQuickTrade* w = Window(omFtr, parent, ftr);
    ASSERT_EQ(w->Core().XAcc(), parent);
    Fill(parent, ftr, bsBuy, 2, 100);
    Fill(sub1, ftr, bsBuy, 1, 103);
    Fill(sub2, ftr, bsSell, 2, 105);
    Fill(sub2, ftr, bsSell, 1, 108);
    Fill(stranger, ftr, bsBuy, 5, 90);
    // The label is filled by this timer method, so fills put in by hand don't show before it has
    // run.
    w->UpdateCanUseTimerTimer();
    const QString label = Text(w, "lbMPrice");
    EXPECT_TRUE(label.startsWith(QStringLiteral("成交均價: "))) << label.toStdString();
    EXPECT_TRUE(label.contains(QStringLiteral("今買101.00"))) << label.toStdString();
    EXPECT_TRUE(label.contains(QStringLiteral("今賣106.00"))) << label.toStdString();
}

// A product the account has no fills in shows none: the last product's
// figures do not stay on the label after the window changes product.
TEST_F(PanelsTest, TheAveragePriceLabelFollowsTheWindowToAnotherProduct)
{
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    Fill(xacc, ftr, bsBuy, 2, 100);
    Fill(xacc, ftr, bsSell, 1, 104);
    w->UpdateCanUseTimerTimer();
    ASSERT_TRUE(Text(w, "lbMPrice").contains(QStringLiteral("今買100.00"))) << Text(w, "lbMPrice").toStdString();
    // Goes to the option, where the account has no fills, and then back. The fills were kept, so
    // the averages of 100 and 104 must return. The casts give the list one common pointer type.
    for (TQuote* other : {static_cast<TQuote*>(opt), static_cast<TQuote*>(ftr)}) {
        SCOPED_TRACE(other == ftr ? "back" : "another");
        w->WriteQuote(other);
        w->UpdateCanUseTimerTimer();
        const QString label = Text(w, "lbMPrice");
        EXPECT_EQ(label.contains(QStringLiteral("今買100.00")), other == ftr) << label.toStdString();
        EXPECT_EQ(label.contains(QStringLiteral("今賣104.00")), other == ftr) << label.toStdString();
    }
}

// The price is amount over quantity, cut to two decimals: 2001 over 2 gives 1,000.50 with a
// thousands comma, and 1 over 3 gives .33 without a leading zero. A quantity of 0 gives an empty
// text whatever the amount, so nothing is divided by zero.
TEST_F(PanelsTest, AveragePriceTextsAreColouredBySideAndEmptyWithoutQuantity)
{
    struct Case {
        const char* caption;
        int qty;
        Currency amount;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"今買", 0, Currency(100),   ""},
        {"今買", 2, Currency(2001),  "今買1,000.50"},
        {"今賣", 3, Currency(1),     "今賣.33"},
        {"券買", 1, Currency(50),    "券買50.00"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString t = TQuickTradeAccountPanel::AvgPriceText(QString::fromUtf8(c.caption), c.qty, c.amount);
        if (c.qty == 0) {
            EXPECT_EQ(t, "");
            continue;
        }
        EXPECT_TRUE(t.contains(QString::fromUtf8(c.text))) << t.toStdString();
        // The caption decides the colour: red when it contains the sign for buying, as two of the
        // captions here do, and blue otherwise.
        EXPECT_TRUE(t.contains(QString::fromUtf8(c.caption).contains(u'買') ? QStringLiteral("#FF0000")
                                                                            : QStringLiteral("#0000FF")));
        // The closing space keeps one text apart from whatever is put after it.
        EXPECT_TRUE(t.endsWith(u' '));
    }
}

TEST_F(PanelsTest, AStockFutureAsksItsSpotPriceAtMostOnceInFiveSeconds)
{
    // PLAV is on for this test alone; SetUp saved its earlier value.
    PLAV = true;
    Settings(QStringLiteral("XPLPos=1\nEnCallPrice=1\n"));
    TPricedFace face;
    face.price = Currency(585);
    // Declared after the facade, so at the end of the test the registration goes first and the
    // slot doesn't point to a facade that is gone.
    TRegistration faceReg(ShellServices().QuoteFace, &face);
    TStk* under = stk;
    TFtr* stkFtr = Keep(std::make_unique<TFtr>(QStringLiteral("CDF"), QStringLiteral("202403")));
    // The link to a stock is what makes this a stock future; the default product, used as the
    // index future at the end, asks for nothing.
    stkFtr->Stk = under;
    stkFtr->SetRefPrice(Currency(500));
    stkFtr->SetCeilPrice(Currency(550));
    stkFtr->SetFloorPrice(Currency(450));
    TfrmQuickTrade* w = Window(omFtr, xacc, stkFtr);
    // Opening the window may already have asked, so counting starts afresh here.
    face.asked.clear();
    now = EncodeDate(2026, 1, 15) + EncodeTime(10, 0, 10, 0);
    w->SecTimerTimer();
    ASSERT_EQ(face.asked.size(), 1) << "the first tick asks";
    EXPECT_EQ(Text(w, "L_StkPrice"), QStringLiteral("現貨價:585"));
    EXPECT_EQ(w->Core().SFPrice(), Currency(585));
    // The seconds field of the time since the ask: 5.9 seconds is still 5.
    for (double s : {1.0, 3.0, 5.0, 5.9}) {
        // Reckoned from the window's own stamp of its last ask and not from the step before, so
        // the waits don't add up.
        now = QTView(w).TimeStkPrice() + s * kSec;
        w->SecTimerTimer();
        EXPECT_EQ(face.asked.size(), 1) << s;
    }
    // At 6 seconds the field passes 5, so this tick asks again, and the label must change to the
    // new price of 590.
    now = QTView(w).TimeStkPrice() + 6 * kSec;
    face.price = Currency(590);
    w->SecTimerTimer();
    EXPECT_EQ(face.asked.size(), 2);
    EXPECT_EQ(Text(w, "L_StkPrice"), QStringLiteral("現貨價:590"));

    // An index future asks nothing on the tick.
    TfrmQuickTrade* index = Window(omFtr, xacc, ftr);
    face.asked.clear();
    // The clock goes on by 10 and then 20 seconds, both longer than the wait, so the silence can't
    // come from the five-second limit.
    for (int s : {10, 20}) {
        now += s * kSec;
        index->SecTimerTimer();
    }
    EXPECT_TRUE(face.asked.isEmpty());
}

TEST_F(PanelsTest, TheOneKeyButtonComesBackAfterDelay233)
{
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    QPushButton* b = QTView(w).B_001();
    b->show();
    b->setEnabled(false);
    // Sets the time from which the button's wait runs. At 2.9 seconds the tick must leave it
    // disabled and at 3.1 enable it, so the wait is about three seconds.
    QTView(w).SetTime233(now);
    const TDateTime stamp = now;
    now = stamp + 2.9 * kSec;
    w->SecTimerTimer();
    EXPECT_FALSE(b->isEnabled());
    now = stamp + 3.1 * kSec;
    w->SecTimerTimer();
    EXPECT_TRUE(b->isEnabled());
}

// The button serves as a probe: it is enabled late enough in the tick that a tick which ends early
// leaves it disabled.
TEST_F(PanelsTest, AWindowNotOnTopEndsItsTickWhileTheDesktopCannotTellWhoIsInFront)
{
    // Offscreen there is no active window to ask about: it counts as the program's own.
    TdlgSelFtrOpt registry;
    registry.btnTopQTTag = 1;
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    QPushButton* b = QTView(w).B_001();
    b->show();
    b->setEnabled(false);
    // Ten seconds ago is well past the button's wait, so if it stays disabled the tick has stopped
    // before reaching it.
    QTView(w).SetTime233(now - 10 * kSec);
    w->SecTimerTimer();
    EXPECT_FALSE(b->isEnabled());
    // Only the stay-on-top flag changes between the two ticks, so it alone accounts for the second
    // one running through.
    w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    w->SecTimerTimer();
    EXPECT_TRUE(b->isEnabled());
}

TEST_F(PanelsTest, ADoubleClickOnTheSummaryGridSwitchesTheTaskBarEntryOnlyForDevelopers)
{
    // The developer switch is global, so its value is kept and put back at the end of the test.
    const bool savedDebug = EnDebug;
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    EnDebug = false;
    QTView(w).SG01DblClick();
    // Without the switch the double click leaves the first cell with its heading.
    EXPECT_EQ(w->Core().SG01().Cells(0, 0), QString::fromUtf8("開盤價"));
    EnDebug = true;
    // Tag 0 before the click adds the entry (no tool window), tag 1 removes it.
    const std::pair<const char*, bool> clicks[] = {{"1", false}, {"0", true}, {"1", false}};
    // The cell holds the state the click has just set, so three clicks in a row show both
    // directions and the return to the first.
    for (const auto& [tag, tool] : clicks) {
        QTView(w).SG01DblClick();
        EXPECT_EQ(w->Core().SG01().Cells(0, 0), QString::fromLatin1(tag));
        EXPECT_EQ(w->windowFlags().testFlag(Qt::Tool), tool) << tag;
    }
    EnDebug = savedDebug;
}

TEST_F(PanelsTest, TheSummaryGridsColoursFollowTheSideAndTheChange)
{
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    TCellGrid& g = QTView(w).Core().SG01();
    const TLadderStyle& style = w->Core().Style();
    // Row 0 is the heading and takes item 23 for both background and text, whatever its column.
    EXPECT_EQ(w->SG01GetCellColor(2, 0), (TCellColors{style.Back[23], style.Font[23]}));
    // The volume's colour, column 3, follows the side kept in the side column, while the change in
    // column 5 follows its own sign.
    struct Case {
        const char* side;
        const char* change;
        TColor volFont, changeFont;
    };
    // Side 1 is green and 2 is red, with the default colour for 0. A change below zero is green,
    // and a change of exactly 0 counts with the rises and is red.
    const Case cases[] = {{"1", "-3", clGreen, clGreen}, {"2", "3", clRed, clRed}, {"0", "0", clDefault, clRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        g.SetCellEx(kSG01SideCol, 1, QString::fromLatin1(c.side));
        g.SetCellEx(5, 1, QString::fromLatin1(c.change));
        EXPECT_EQ(w->SG01GetCellColor(3, 1).Font, c.volFont);
        EXPECT_EQ(w->SG01GetCellColor(5, 1).Font, c.changeFont);
    }
    EXPECT_EQ(TfrmQuickTrade::SG01GetAlignment(4, 1), Qt::AlignCenter);
}

TEST_F(PanelsTest, TheRegistrysSecondTimerRefreshesEveryWindowUnlessStopping)
{
    TQuickTradeRegistrar registrar;
    registrar.CreateSelFtrOpt();
    ASSERT_NE(registrar.SecTimer(), nullptr);
    EXPECT_TRUE(registrar.SecTimer()->isActive());
    // The interval is in milliseconds. The test checks that the timer is set and running and then
    // calls its handler itself, so it needn't wait a second.
    EXPECT_EQ(registrar.SecTimer()->interval(), 1000);
    TfrmQuickTrade* a = Window(omFtr, xacc, ftr);
    TfrmQuickTrade* b = Window(omFtr, xacc, ftr);
    for (TfrmQuickTrade* w : {a, b}) registrar.AddQuickTradeForm(w);
    // Two windows on one account and product read this one position, so a single refresh by the
    // registry must show 4 in both.
    xacc->XAccFtrOpts->Obtain(xacc, ftr)->OldXMats.AddOldXMat(
        std::make_unique<TOldXMat>(bsBuy, 4, Currency(100), QStringLiteral("A1"), QStringLiteral("20260114")));
    registrar.SecTimerTimer();
    EXPECT_EQ(Text(a, "PnlXPL00_Text"), "4");
    EXPECT_EQ(Text(b, "PnlXPL00_Text"), "4");
    // The developer window's check runs the window's one-second tick.
    HostClockOffset = 0;
    now += 0.25 * kSec;
    // Runs the tick for the one window given; a quarter of a second past ten still reads 10:00:00.
    registrar.RunSecTimer(a);
    EXPECT_EQ(Text(a, "L096"), "10:00:00");
}

// The ladder's price cell at the position's average cost takes colour item
// 32 while the position is long and 33 while short, as the registry's
// one-second refresh leaves the position panel; flat, the row is plain again.
TEST_F(PanelsTest, TheLadderColoursTheRowAtThePositionsCostBySide)
{
    TQuickTradeRegistrar registrar;
    registrar.CreateSelFtrOpt();
    TfrmQuickTrade* w = Window(omFtr, xacc, ftr);
    registrar.AddQuickTradeForm(w);
    w->resize(13 * 45 + 4, 600);
    w->show();
    // The pixels are read from the shown window, so it has to be on screen before anything is
    // grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const TLadderStyle& style = w->Core().Style();
    // With this option off the cost row would keep its plain colour and the long and short cases
    // could not hold.
    ASSERT_TRUE(style.ShowCostPriceColor) << "顯示成本均價顏色 is on by default";
    // The colour a person sees at the top left of the price cell.
    const auto seen = [&](int price) {
        TLadderView* view = QTView(w).gridX();
        const QModelIndex at = view->model()->index(Row(w, price), lcPrice);
        // The row has to be scrolled into view first, since a row outside the viewport has no
        // pixels to grab.
        view->scrollTo(at);
        QApplication::processEvents();
        const QRect r = view->visualRect(at);
        // Two pixels in from the corner, to land on the cell's background and not on its edge.
        return view->viewport()->grab().toImage().pixelColor(r.left() + 2, r.top() + 2);
    };
    struct Case {
        const char* name;
        TBS side;
        int qty;
        int cost;
        int item;
    };
    // The flat case names the same price as the long one but expects the plain item 29, so a
    // colour left over from an earlier position would show.
    const Case cases[] = {
        {"long", bsBuy, 3, 104, 32},
        {"short", bsSell, 2, 96, 33},
        {"flat", bsBuy, 0, 104, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Prices above the reference of 100 are plain in item 29 and the others in item 30: 104
        // takes 29 and 96 takes 30.
        const int plain = c.cost > 100 ? 29 : 30;
        if (c.item != plain) {
            // If the style gave both items the same colour, the checks below would pass without
            // any colouring of the cost row.
            ASSERT_NE(style.Back[c.item], style.Back[plain]);
        }
        xacc->XAccFtrOpts->ClearAndFree();
        TXAccFtrOpt* pos = xacc->XAccFtrOpts->Obtain(xacc, ftr);
        if (c.qty > 0)
            pos->OldXMats.AddOldXMat(std::make_unique<TOldXMat>(c.side, c.qty, Currency(c.cost), QStringLiteral("A1"),
                                                                QStringLiteral("20260114")));
        pos->SetAPDirty(true);
        registrar.SecTimerTimer();
        // Checked twice: here as the pixel on screen, which also needs the view to have redrawn,
        // and on the next line as the colour function's answer.
        EXPECT_EQ(seen(c.cost), ToQColor(style.Back[c.item]));
        EXPECT_EQ(gridX1GetCellColor(w->Core(), lcPrice, Row(w, c.cost)).Back, style.Back[c.item]);
        // Its neighbour keeps its colour.
        EXPECT_EQ(gridX1GetCellColor(w->Core(), lcPrice, Row(w, c.cost + 1)).Back,
                  style.Back[c.cost + 1 > 100 ? 29 : 30]);
    }
    w->close();
}

// A stock window shows the stock's message below the figures: the long form
// with the credit figures, the short form as its hint; its font follows the
// label's width. Another product empties it; 證券資訊文字 off, and in a
// derivatives window, it does not show.
TEST_F(PanelsTest, AStockWindowShowsTheStocksMessageWithTheShortFormAsItsHint)
{
    Hold(Product_NO, 0);
    stk->CanCrDb = true;
    stk->CrRatio = 60;
    stk->CrQty = 999999;
    stk->DbRatio = 90;
    stk->DbQty = 1200;
    stk->MarkM = false;
    // The last argument picks the form: true gives the long one for the label, false the short one
    // for its hint.
    const QString caption = OdrEntry()->StkMsg(stk, true, true);
    const QString hint = OdrEntry()->StkMsg(stk, true, false);
    // Makes sure that the two forms differ in the credit figures, or a swap of label and hint
    // would go unnoticed.
    ASSERT_TRUE(caption.contains(QStringLiteral("融資 60%")));
    ASSERT_FALSE(hint.contains(QStringLiteral("融資 60%")));

    // Opened without a product, so the message must come from the stock written once the window is
    // shown.
    TfrmQuickTrade* w = Window(omStk, acc, nullptr);
    w->resize(420, 700);
    w->show();
    w->SetResizeOpen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTView(w).Core().WriteQuote(stk);
    QApplication::processEvents();
    QLabel* info = QTView(w).PanelLabel(QStringLiteral("lb_StkInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->text(), caption);
    EXPECT_EQ(info->toolTip(), hint);
    // The expected size is worked out from the label's real width after layout and not from the
    // window's, so it holds for whatever margins the layout leaves.
    EXPECT_EQ(info->font().pointSize(), StkInfoFontSize(info->width())) << info->width();
    // One width above the first 420 and one below, so the font is checked after growing and after
    // shrinking.
    for (const int width : {600, 240}) {
        w->resize(width, 700);
        QApplication::processEvents();
        EXPECT_EQ(info->font().pointSize(), StkInfoFontSize(info->width())) << info->width();
    }

    // Another product: the message goes.
    QTView(w).Core().WriteQuote(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(info->text(), QString());
    EXPECT_EQ(info->toolTip(), QString());
    w->close();

    // A derivatives window has none to show.
    TfrmQuickTrade* f = Window(omFtr, xacc, ftr);
    f->show();
    f->SetResizeOpen(true);
    QApplication::processEvents();
    EXPECT_FALSE(QTView(f).PanelLabel(QStringLiteral("lb_StkInfo"))->isVisible());
    f->close();

    // 證券資訊文字 off.
    Settings(QStringLiteral("XPLPos=1\nEnInfo=0\n"));
    TfrmQuickTrade* off = Window(omStk, acc, nullptr);
    off->show();
    off->SetResizeOpen(true);
    // The stock is the same one that showed its message above, so the setting is what keeps the
    // label hidden.
    QTView(off).Core().WriteQuote(stk);
    QApplication::processEvents();
    EXPECT_FALSE(QTView(off).PanelLabel(QStringLiteral("lb_StkInfo"))->isVisible());
    off->close();
}

} // namespace
