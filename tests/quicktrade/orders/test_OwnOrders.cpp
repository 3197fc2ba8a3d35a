// The window's own orders: the cell texts of columns 3 and 9, the stock
// redraw's sent and accepted orders, the recent-cancel rule, the freeze
// after a cancel-all, the error button and its popup, and an order event
// reaching the window through the order hub.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/QELGlobals.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OrderEvents.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/registry/DialogQTErr.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"

namespace {

// Each row first reads the two parts out of the start text, then applies its additions to that
// text and compares the whole result. In the row "3(2)" with -3 the working part becomes 0 and is
// left out, while the dealt 2 stays, which gives "(2)".
TEST(OwnOrderCells, WorkingAndDealtPartsAddAsTheSettingSays)
{
    struct Case {
        const char* text;
        int vol, dealt;
        int addVol, addDealt;
        // Handed to both add functions. When false, AddCellVol drops a dealt part already in the
        // text ("3(2)" plus 1 gives "4"), and AddCellDealt returns the text unchanged.
        bool enQtyDealed;
        const char* after;
    };
    // clang-format off
    const Case cases[] = {
        {"",       0, 0,  3, 0, true,  "3"},
        {"3",      3, 0,  2, 0, true,  "5"},
        {"3(2)",   3, 2,  1, 0, true,  "4(2)"},
        {"3(2)",   3, 2, -3, 0, true,  "(2)"},    // no working part left
        {"(2)",    0, 2,  0, 4, true,  "(6)"},
        {"3(2)",   3, 2,  0, 1, true,  "3(3)"},
        {"3",      3, 0,  0, 0, true,  "3"},      // "(0)" is never shown
        {"3(2)",   3, 2,  0, -2, true, "3"},
        {"3(2)",   3, 2,  1, 0, false, "4"},      // the dealt part is dropped
        {"3",      3, 0,  0, 5, false, "3"},      // fills leave the cell as it is
        {"x(y)",   0, 0,  2, 0, true,  "2(y)"},   // unreadable parts count 0
        {"x(y",    0, 0,  0, 1, true,  "x(1)"},
        {"(",      0, 0,  1, 0, true,  "1("},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(TQuickTradeVols::GetCellVol(text), c.vol);
        EXPECT_EQ(TQuickTradeVols::GetCellDealt(text), c.dealt);
        QString after = text;
        if (c.addVol != 0) after = TQuickTradeVols::AddCellVol(after, c.addVol, c.enQtyDealed);
        // The second condition sends a row with no additions through AddCellDealt too. Without it
        // the row "3" plus 0 would compare the text with itself and never prove that a zero dealt
        // part stays out of the cell.
        if (c.addDealt != 0 || c.addVol == 0) after = TQuickTradeVols::AddCellDealt(after, c.addDealt, c.enQtyDealed);
        EXPECT_EQ(after, QString::fromLatin1(c.after));
    }
}

// The order hub's world with the quick-trade settings, a second stock
// account and a clock the test moves.
class OwnOrdersTest : public QuickTradeWindowWorld {
protected:
    // Both times start at 0, so a test that wants the recent-cancel rule or the freeze sets
    // QTDTime or QTDelTime itself. The second account is built after the base world, whose account
    // list it joins; the fixture keeps a plain pointer to it and does not delete it.
    void SetUp() override
    {
        QuickTradeWindowWorld::SetUp();
        Hold(QTDTime, 0);
        Hold(QTDelTime, 0);
        accB = new TAcc();
        accB->BranchID = QStringLiteral("9A1");
        accB->AccNo = QStringLiteral("0004321");
        accB->SetName(QStringLiteral("李四"));
        AccList()->AddAcc(accB);
        Settings();
    }
    // The windows go first because they were set up with accounts and quotes of the base world,
    // which is torn down last. Deleting the popup is harmless in tests that made none, since
    // delete on a null pointer does nothing. The orders in odrs outlive all of this: members are
    // destroyed after TearDown has run.
    void TearDown() override
    {
        windows.clear();
        delete dlgQTErr();
        QuickTradeWindowWorld::TearDown();
    }
    // A stock window on the account.
    TfrmQuickTrade* StkWindow(TAcc* a)
    {
        auto w = std::make_unique<TfrmQuickTrade>(omStk);
        QTView(w).SetcbxAccs(omStk);
        QTView(w).SetAcc(a);
        QTView(w).Core().WriteQuote(stk);
        // The vector owns the window and the caller gets a plain pointer. It stays valid when
        // later windows make the vector grow, because only the unique_ptr moves, and it ends with
        // windows.clear().
        windows.push_back(std::move(w));
        return windows.back().get();
    }
    TfrmQuickTrade* FtrWindow() { return Window(omFtr, ftr, {}); }
    // Makes a limit order that is in no book yet; the caller files it where the test needs it.
    // odrs owns it, so the books must not be used with it after the fixture is gone. The sequence
    // number comes from the count before the push: 87500000 for the first order, 87500001 for the
    // second.
    TOdr* NewOdr(TAcc* a, TBS bs, int qty, int price)
    {
        odrs.push_back(TOdr::CreateNewOdr(QString::number(87500000 + odrs.size()), a, QStringLiteral("2330"), nullptr,
                                          pNormal, bs, qty, Currency(price), QString(), 0, olROD, mtLimit, nullptr,
                                          QString(), QString()));
        return odrs.back().get();
    }
    // An accepted order of the account, with fills at its own price.
    TOdr* Accepted(TAcc* a, TBS bs, int qty, int price, int filled = 0)
    {
        TOdr* o = NewOdr(a, bs, qty, price);
        // NewOdr has already pushed the order, so the count starts at 1 here: the first order made
        // gets A0001. Orders made by NewOdr alone count too, which keeps the acknowledgement
        // numbers distinct within a test.
        o->SetAckNo(QStringLiteral("A%1").arg(odrs.size(), 4, 10, QLatin1Char('0')));
        // The whole quantity is set before the fill is added, not the quantity less the fills. An
        // order of 4 with 2 filled is expected to show 2 working and 2 dealt.
        o->SetQtyLeft(qty);
        // The fill's amount is price times quantity, so 2 filled at 500 give 1000. With filled at
        // 0 no fill is added and the order is working in full.
        if (filled > 0)
            o->Mats->AddMat(std::make_unique<TMat>(a, QString::number(odrs.size()), Currency(price) * int64_t(filled),
                                                   filled, Currency(price), NowUtc8(), o));
        // Filed in both books because they part ways later: a redraw may take a finished order out
        // of QTOkOdrs, while OkOdrs keeps it.
        a->OkOdrs->AddOdr(o);
        a->QTOkOdrs->AddOdr(o);
        return o;
    }
    // Goes from price to price index to grid row, so the tests can name a price and need not know
    // how the grid is laid out or scrolled.
    static int Row(TfrmQuickTrade* w, int price)
    {
        return w->Core().RowOfIndex(w->Core().GetPriceIdx(Currency(price)));
    }
    static QString Cell(TfrmQuickTrade* w, int col, int price) { return w->Core().gridX().Cells(col, Row(w, price)); }
    static QString Total(TfrmQuickTrade* w, int col) { return w->Core().gridX().Cells(col, kSubtotalRow); }

    // Local time counted in days. Tests move it by adding multiples of kSec, and the clock below
    // sees the change at its next reading.
    TDateTime now = EncodeDate(2026, 1, 15) + EncodeTime(10, 0, 0, 0);
    // The lambda reads now at each call instead of copying it. The result has to be UTC
    // milliseconds, so the eight hours of local time, 28,800,000 ms, come off: 10:00 here is 02:00
    // UTC. It is declared after now, so now exists before the clock and outlives it.
    ScopedClock clock{[this] { return DateTimeToUnixMs(now) - 8LL * 3600 * 1000; }};
    TAcc* accB = nullptr;
    std::vector<std::unique_ptr<TOdr>> odrs;
};

// A TDateTime counts days, so one second is 1/86400 of a unit.
constexpr TDateTime kSec = 1.0 / 86400;

// The orders are put on the sent list alone, with no acknowledgement and in no account book. Both
// windows redraw from that same list, so the empty cells in the second one show that the account
// is compared.
TEST_F(OwnOrdersTest, ASentStockOrderShowsOnlyInItsAccountsWindow)
{
    TfrmQuickTrade* a = StkWindow(acc);
    TfrmQuickTrade* b = StkWindow(accB);
    ASSERT_EQ(a->Core().Acc(), acc);
    ASSERT_EQ(b->Core().Acc(), accB);
    TOdr* sent = NewOdr(acc, bsBuy, 3, 500);
    StkBooks().OdrsSent.AddOdr(sent);
    TOdr* sell = NewOdr(acc, bsSell, 2, 501);
    StkBooks().OdrsSent.AddOdr(sell);
    for (TfrmQuickTrade* w : {a, b}) w->UpdateAccVols(QStringLiteral("test"));
    EXPECT_EQ(Cell(a, lcBuyOdr, 500), "3");
    EXPECT_EQ(Cell(a, lcSellOdr, 501), "2");
    EXPECT_EQ(Total(a, lcBuyOdr), "3");
    EXPECT_EQ(Total(a, lcSellOdr), "2");
    // The footer row repeats the side's total, here the single order's 3.
    EXPECT_EQ(a->Core().gridX().Cells(lcBuyOdr, a->Core().FooterRow()), "3");
    EXPECT_EQ(Cell(b, lcBuyOdr, 500), "");
    EXPECT_EQ(Cell(b, lcSellOdr, 501), "");
    EXPECT_EQ(Total(b, lcBuyOdr), "0") << "the totals show 0 while the cells are empty";
    EXPECT_EQ(Total(b, lcSellOdr), "0");
    // The reply takes it off the sent list: the next redraw leaves its cell empty.
    StkBooks().OdrsSent.DelOdr(sent);
    // The grid does not follow the list by itself; the redraw rebuilds the cell from the orders
    // still listed.
    a->UpdateAccVols(QStringLiteral("test"));
    EXPECT_EQ(Cell(a, lcBuyOdr, 500), "");
    EXPECT_EQ(Total(a, lcBuyOdr), "0");
    // The sent list was handed a plain pointer to an order that odrs frees, so the order has to
    // come off before the test ends.
    StkBooks().OdrsSent.DelOdr(sell);
}

// The same three buys are drawn under both settings. At 500 the working parts are 2 + 3 = 5 with 2
// dealt; at 501 nothing works and 3 are dealt. The total is therefore "5(5)" with dealt quantities
// and "5" without.
TEST_F(OwnOrdersTest, AcceptedStockOrdersAddUpPerPriceAndFinishedOnesLeaveTheQuickTradeBook)
{
    struct Case {
        const char* settings;
        const char* at500;
        const char* at501;
        const char* total;
        // Whether the fully dealt order is still in QTOkOdrs after the redraw. With dealt
        // quantities on, it is still needed for its "(3)"; with them off it has nothing left to
        // show and the redraw removes it.
        bool doneKept;
    };
    // clang-format off
    const Case cases[] = {
        {"EnQtyDealed=1\n", "5(2)", "(3)", "5(5)", true},
        {"EnQtyDealed=0\n", "5",    "",    "5",    false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Settings(QString::fromLatin1(c.settings));
        // Fresh books for each row. Otherwise the first row's orders would add to the second's,
        // and the cell at 500 would read 10 instead of 5.
        acc->OkOdrs = std::make_unique<TAccOkOdrs>();
        acc->QTOkOdrs = std::make_unique<TAccOkOdrs>();
        windows.clear();
        TfrmQuickTrade* w = StkWindow(acc);
        Accepted(acc, bsBuy, 4, 500, 2);              // 2 working, 2 dealt
        Accepted(acc, bsBuy, 3, 500);                 // 3 working
        TOdr* done = Accepted(acc, bsBuy, 3, 501, 3); // dealt in full
        w->UpdateAccVols(QStringLiteral("test"));
        EXPECT_EQ(Cell(w, lcBuyOdr, 500), QString::fromLatin1(c.at500));
        EXPECT_EQ(Cell(w, lcBuyOdr, 501), QString::fromLatin1(c.at501));
        EXPECT_EQ(Total(w, lcBuyOdr), QString::fromLatin1(c.total));
        EXPECT_EQ(acc->QTOkOdrs->Contains(done), c.doneKept);
        EXPECT_TRUE(acc->OkOdrs->Contains(done)) << "the account's own book keeps every order";
    }
}

TEST_F(OwnOrdersTest, ARecentCancelHidesTheWorkingPartButNotTheFills)
{
    QTDTime = 20;
    TfrmQuickTrade* w = StkWindow(acc);
    TOdr* o = Accepted(acc, bsSell, 5, 500, 2);
    // The cancel is stamped two seconds in the past. With QTDTime at 20 the hiding lasts 19
    // seconds, so the 3 working are left out and the 2 dealt remain. The cell drops an empty
    // working part, whereas the total writes it as 0.
    o->CancelSent(now - 2 * kSec);
    w->UpdateAccVols(QStringLiteral("test"));
    EXPECT_EQ(Cell(w, lcSellOdr, 500), "(2)");
    EXPECT_EQ(Total(w, lcSellOdr), "0(2)");
    // Once QTDTime - 1 seconds have passed the order works again.
    now += 18 * kSec;
    w->UpdateAccVols(QStringLiteral("test"));
    // The clock moved 18 seconds, which makes the cancel 20 seconds old and puts it past the limit
    // of 19. The order itself was not touched; the redraw judges the age of the stamp anew.
    EXPECT_EQ(Cell(w, lcSellOdr, 500), "3(2)");
    EXPECT_EQ(Total(w, lcSellOdr), "3(2)");
}

TEST_F(OwnOrdersTest, ACancelAllFreezesItsSideForQtdeltimeSeconds)
{
    QTDelTime = 5;
    TfrmQuickTrade* w = StkWindow(acc);
    Accepted(acc, bsBuy, 4, 500, 1);
    Accepted(acc, bsSell, 2, 501);
    w->UpdateAccVols(QStringLiteral("test"));
    ASSERT_EQ(Cell(w, lcBuyOdr, 500), "3(1)");

    // Does two things at once: it strips the working parts from the side's cells without waiting
    // for a redraw, and it stamps the time from which the freeze is counted.
    QTView(w).Vols().ClsGridVol(bsBuy);
    EXPECT_EQ(Cell(w, lcBuyOdr, 500), "(1)") << "the working part goes at once, the dealt part stays";
    EXPECT_EQ(Cell(w, lcSellOdr, 501), "2") << "the other side is left as it is";
    EXPECT_NEAR(QTView(w).Vols().BHappy(), now, 0.01 * kSec);

    // Reports during the freeze change nothing.
    Accepted(acc, bsBuy, 7, 500);
    // The stamp is kept so that the moments below are measured from it. Each pass assigns now
    // afresh, so the steps do not add up: 1, 3 and 4.5 seconds all lie inside the 5 of QTDelTime.
    const TDateTime stamp = QTView(w).Vols().BHappy();
    for (double s : {1.0, 3.0, 4.5}) {
        now = stamp + s * kSec;
        w->UpdateAccVols(QStringLiteral("test"));
        EXPECT_EQ(Cell(w, lcBuyOdr, 500), "(1)") << s;
        EXPECT_TRUE(QTView(w).Vols().QHappy());
    }
    // After it the next redraw only expires the stamp; the one after draws.
    now = stamp + 6 * kSec;
    w->UpdateAccVols(QStringLiteral("test"));
    // At 6 seconds the freeze is over, but this redraw is spent on setting the stamp back to 0 and
    // leaves the cells alone. A change that draws in the same pass would fail on the next line.
    EXPECT_EQ(QTView(w).Vols().BHappy(), 0.0);
    EXPECT_EQ(Cell(w, lcBuyOdr, 500), "(1)");
    w->UpdateAccVols(QStringLiteral("test"));
    // The 3 still working from the first order and the 7 accepted during the freeze make 10, with
    // the 1 dealt beside them. 500 is the only buy price, so the total has the same text.
    EXPECT_EQ(Cell(w, lcBuyOdr, 500), "10(1)");
    EXPECT_EQ(Total(w, lcBuyOdr), "10(1)");
}

TEST_F(OwnOrdersTest, AFailedOrderOfTheWindowShowsTheErrorButtonAndItsPopup)
{
    // The pointer is not kept: the constructor makes the popup reachable through dlgQTErr(), and
    // TearDown deletes it from there.
    new TdlgQTErr();
    ASSERT_NE(dlgQTErr(), nullptr);
    struct Case {
        const char* settings;
        // Either setting is enough to show the button. With both off the window still remembers
        // the failed order in ErrOdr and just keeps the button hidden.
        bool shown;
    };
    // clang-format off
    const Case cases[] = {
        {"EnErrBtn=1\n[Config]\nEnOdrErr=0\n", true},
        {"EnErrBtn=0\n[Config]\nEnOdrErr=1\n", true},
        {"EnErrBtn=0\n[Config]\nEnOdrErr=0\n", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Settings(QString::fromLatin1(c.settings));
        windows.clear();
        TfrmQuickTrade* w = FtrWindow();
        auto made = TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QStringLiteral("87600001"), xacc, bsBuy, ftr, 2,
                                           Cur("16800"), false, mtLimit, olROD);
        TXOdr* o = made.get();
        o->ErrMsg = QStringLiteral("保證金不足");
        o->SetStatus(osErr);
        w->XOdrChange(o);
        EXPECT_EQ(QTView(w).Vols().ErrOdr(), nullptr) << "an order of another window";
        // The window's GUID on the order is what ties the two together. Before this line the same
        // failed order was reported and ignored.
        o->SetxGUID(w->Core().GUID());
        w->XOdrChange(o);
        EXPECT_EQ(QTView(w).Vols().ErrOdr(), o);
        // isHidden() reads the button's own state. isVisible() would also depend on whether the
        // window around it is on screen.
        EXPECT_EQ(!QTView(w).Vols().btnErr()->isHidden(), c.shown);
        // A later state of the order takes the button away.
        o->SetStatus(osOK);
        w->XOdrChange(o);
        // ErrOdr must be null again before the pass ends, because made frees the order there while
        // the window lives on until the next clear.
        EXPECT_EQ(QTView(w).Vols().ErrOdr(), nullptr);
        EXPECT_TRUE(QTView(w).Vols().btnErr()->isHidden());
    }

    // The popup: the order's fields, an Enter within 100 ms ignored, a later one closes.
    auto made = TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QStringLiteral("87600002"), xacc, bsBuy, ftr, 2,
                                       Cur("16800"), false, mtLimit, olROD);
    made->ErrMsg = QStringLiteral("保證金不足");
    // The order is set before show(), since the fields checked below are expected to be filled as
    // soon as the popup is up.
    dlgQTErr()->ErrOdr = made.get();
    dlgQTErr()->show();
    EXPECT_EQ(dlgQTErr()->windowTitle(), "委託錯誤窗");
    EXPECT_EQ(dlgQTErr()->edtAcc()->text(), xacc->Name());
    EXPECT_EQ(dlgQTErr()->edtStk()->text(), ftr->NewId + ftr->Name());
    EXPECT_EQ(dlgQTErr()->edtBS()->text(), "買");
    EXPECT_EQ(dlgQTErr()->edtBS()->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(dlgQTErr()->edtQtyLeft()->text(), "2");
    EXPECT_EQ(dlgQTErr()->edtErrMsg()->text(), "保證金不足");
    // sendEvent delivers the key before it returns, so the visibility can be checked right after
    // the call.
    const auto enter = [] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(dlgQTErr()->edtErrMsg(), &key);
    };
    // The test clock stands still unless moved, so this Enter comes 50 ms after the popup was
    // shown. The next one comes at 50 + 100 = 150 ms, past the limit.
    now += 0.05 * kSec;
    enter();
    EXPECT_TRUE(dlgQTErr()->isVisible());
    now += 0.1 * kSec;
    enter();
    EXPECT_FALSE(dlgQTErr()->isVisible());
}

// No redraw is called in this test, so the 6 in the cell can only have come by way of the status
// change. The order is filed by hand instead of through Accepted() because AnnounceChanges has to
// come before the status is set.
TEST_F(OwnOrdersTest, AnAcceptedOrderReachesItsWindowThroughTheOrderEvents)
{
    TTestViews views;
    OdrViews().QuickTrade = &views;
    state->LoadAckMatOK = true;
    TfrmQuickTrade* w = StkWindow(acc);
    TfrmQuickTrade* other = StkWindow(accB);
    views.windows << w << other;
    TOdr* o = NewOdr(acc, bsBuy, 6, 500);
    o->SetAckNo(QStringLiteral("E0001"));
    o->SetQtyLeft(6);
    acc->OkOdrs->AddOdr(o);
    acc->QTOkOdrs->AddOdr(o);
    AnnounceChanges(o);
    o->SetStatus(osOK);
    EXPECT_EQ(Cell(w, lcBuyOdr, 500), "6");
    EXPECT_EQ(Cell(other, lcBuyOdr, 500), "");
    // views is a local, so the global must stop pointing to it before the test returns.
    OdrViews().QuickTrade = nullptr;
}

} // namespace
