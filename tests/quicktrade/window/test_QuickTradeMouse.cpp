// Mouse commands on the quick-trade ladder: presses by button and column
// (sent as the window system would), the Alt drag of working orders and
// touches to another price row, the hover frames, and the touch hints.
// The transport records the send steps.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include "common/WenloIni.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/QELGlobals.h"
#include "model/market/QELDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/wire/XOdrReq.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/window/RadioGroup.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

// Lists compared as vectors: two empty QLists of plain values hand memcmp a null pointer.
template <class T>
std::vector<T> Vec(const QList<T>& list)
{
    return std::vector<T>(list.begin(), list.end());
}

using Step = TOdrSendStep;

// Tests share one rhythm: Window opens a ladder, At, StkAt or AddTouch put orders and touches
// straight into the account or the quote, Click, DoubleClick or Drag plays the mouse, and the
// recorded steps, the books and the log lines are read. Two functions are named At, told apart by
// their arguments: one gives a cell's point, the other makes an accepted order.
class LadderMouseTest : public QuickTradeWindowWorld {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the lines after it adjust the quotes and the order
        // globals that it leaves behind.
        QuickTradeWindowWorld::SetUp();
        QuietOrderGlobals();
        exFtr->TKPNT = Currency(1);
        // Both quotes get the same band, so the domestic and foreign cases can use the same price
        // rows, such as 100, 101 and 102.
        for (TQuote* q : std::initializer_list<TQuote*>{ftr, exFtr}) Band(q, 100, 110, 90);
        Settings();
        ListenWindows();
    }
    TdlgQuickTradeSettings& Settings(const QString& lines = QString())
    {
        // The test's lines come before the [Config] header, so that header does not claim them.
        // The line break in front ends the caller's last line, which carries none of its own.
        // Called without an argument, it sets QTUpdate=0 alone.
        return QuickTradeWindowWorld::Settings(lines + QStringLiteral("\n[Config]\nQTUpdate=0\n"));
    }
    // A registered, shown window of the market on its first account and the product, quantity 1.
    TfrmQuickTrade* Window(TOdrMkt market, TQuote* q)
    {
        return QuickTradeWindowWorld::Window(market, q, {QStringLiteral("1"), true, true, true});
    }
    // A column or row the layout hides by the settings is shown for the
    // press: the press's own rules are what is checked.
    static QPoint At(TfrmQuickTrade* w, int col, int row)
    {
        if (QTView(w).gridX()->isColumnHidden(col)) {
            QTView(w).gridX()->setColumnHidden(col, false);
            // A shown column may still be too narrow to aim at, and the centre of a rectangle with
            // hardly any width could fall on its neighbour. Anything under 10 pixels is widened to
            // 30; rows get the same treatment with a height of 20.
            if (QTView(w).gridX()->columnWidth(col) < 10) QTView(w).gridX()->setColumnWidth(col, 30);
        }
        if (QTView(w).gridX()->isRowHidden(row)) {
            QTView(w).gridX()->setRowHidden(row, false);
            if (QTView(w).gridX()->rowHeight(row) < 10) QTView(w).gridX()->setRowHeight(row, 20);
        }
        // The point is in viewport coordinates, which is why the events go to the viewport and not
        // to the grid. It is worked out after the layout changes above, as these can shift the
        // cells.
        return QTView(w).gridX()->visualRect(w->Core().gridX().index(row, col)).center();
    }
    // One mouse event on the ladder as the window system gives it.
    static void Mouse(TfrmQuickTrade* w, QEvent::Type type, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint pos)
    {
        QWidget* vp = QTView(w).gridX()->viewport();
        // Qt reports the buttons held after the event: a press includes its own button, a release
        // no longer does, and a plain move has none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : b;
        QMouseEvent e(type, QPointF(pos), vp->mapToGlobal(QPointF(pos)), b, held, m);
        // sendEvent delivers at once, so the handlers have finished and the event may live on the
        // stack.
        QApplication::sendEvent(vp, &e);
    }
    static void Click(TfrmQuickTrade* w, int col, int row, Qt::MouseButton b = Qt::LeftButton,
                      Qt::KeyboardModifiers m = {})
    {
        // The point is taken once, before the press, so the release goes to the same spot even if
        // the press redraws or scrolls the ladder.
        const QPoint p = At(w, col, row);
        Mouse(w, QEvent::MouseButtonPress, b, m, p);
        Mouse(w, QEvent::MouseButtonRelease, b, m, p);
    }
    // A double click through the window system, which gives the widget the
    // second press as a double-click event only.
    static void DoubleClick(TfrmQuickTrade* w, int col, int row)
    {
        const QPoint p = At(w, col, row);
        // The native window is needed by the call below, so the helper waits until it is exposed.
        // The assertion leaves this helper only: after a timeout the failure is recorded, but the
        // calling test runs on without its click.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // The event is sent to the native window, so the point is mapped from the viewport to the
        // window first.
        QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, QTView(w).gridX()->viewport()->mapTo(w, p));
    }
    // An Alt drag from one cell to another, as the drag events would carry it.
    static void Drag(TfrmQuickTrade* w, int col, int fromRow, int toRow, int toCol = -1)
    {
        // Mark stands in for the Alt press and the drop handler is called directly, so neither the
        // press rules nor gridXDragOver are passed on the way. A toCol of -1 drops in the column
        // the drag began in.
        QTView(w).Drag().Mark(col, fromRow);
        QTView(w).Drag().gridXDragDrop(QTView(w).gridX(), At(w, toCol < 0 ? col : toCol, toRow));
    }
    TXOdr* At(TXAcc* a, TQuote* q, const char* ack, TBS bs, int price)
    {
        // Side and price are set on the order once Accepted has made it. The drags find such an
        // order as it stands; the press test also calls UpdateXAccVols before it clicks.
        TXOdr* o = Accepted(a, q, ack);
        o->SetBS(bs);
        o->SetPrice(Currency(price));
        return o;
    }
    TOdr* StkAt(int price, TBS bs, const char* ack)
    {
        // The counter is raised first and padded to five digits, so the first order is numbered
        // 87500001 and no two orders of one test share a number.
        auto o = TOdr::CreateNewOdr(QStringLiteral("875%1").arg(++stkNo, 5, 10, QLatin1Char('0')), acc,
                                    QStringLiteral("2330"), nullptr, pNormal, bs, 2, Currency(price), QString(), 0,
                                    olROD, mtLimit, nullptr, QString(), QString());
        o->SetAckNo(QString::fromLatin1(ack));
        o->SetQtyLeft(2);
        o->SetStatus(osOK);
        // The account list is given a bare pointer, and it must be taken before the move below
        // empties o. The fixture stays the owner.
        acc->OkOdrs->AddOdr(o.get());
        stkOdrs.push_back(std::move(o));
        return stkOdrs.back().get();
    }
    // The derivative books afresh, the account's accepted orders let go first.
    void FreshBooks()
    {
        while (xacc->OkXOdrs->Count() > 0) xacc->OkXOdrs->DelXOdr(xacc->OkXOdrs->GetXOdr(0));
        // Loops over cases use the same acknowledgement numbers again, such as A0001, so the
        // account's list and the books both have to start empty for each case.
        CreateXOdrBooks();
    }
    bool Logged(const QString& part) const
    {
        // The search covers every line the sink holds, so a loop over cases has to clear the sink,
        // or a line from an earlier case would satisfy a later one.
        for (const QString& l : sink.lines())
            if (l.contains(part)) return true;
        return false;
    }
    static QStringList PriceChanges(const TXOdrsChgPrice& book)
    {
        QStringList out;
        // The first eight characters of the key are dropped, and what follows them is compared. An
        // order A0001 moved to 101 reads "A0001/0R101".
        for (qsizetype i = 0; i < book.Count(); ++i) out << book.GetXOdr(i)->AckNo() + u'/' + book.Key(i).mid(8);
        return out;
    }
    TTouch* AddTouch(TQuote* q, const QString& key, TBS bs, int price, int qty, int32_t handle)
    {
        // The key is taken from the caller and not worked out from side and price, so several
        // touches can stand at one price under keys with different suffixes.
        auto t = std::make_unique<TTouch>(tkNormal, q, xacc, q->RefPrice(), Currency(price), bs, qty, olROD,
                                          QStringLiteral("0"), QStringLiteral("0"));
        TTouchBook::SetEnabled(t.get(), true);
        // The handle says which window the touch belongs to. Tests pass the window's own handle,
        // or that handle plus 1000 for a touch of some other window.
        TTouchBook::TakeOver(t.get(), handle);
        // The pointer is read before the list takes ownership, and it stays good only as long as
        // the list keeps the touch.
        TTouch* kept = t.get();
        q->TouchList.add(key, std::move(t));
        return kept;
    }
    static QStringList EnabledTouches(const TQuote* q)
    {
        // The texts follow the list's key order, which compares as text: B100 comes before B98
        // because '1' sorts before '9'. Disabled touches are left out, so a touch that was merged
        // away disappears from the result.
        QStringList out;
        for (const auto& item : q->TouchList)
            if (item.obj->Enabled())
                out << (item.obj->BS == bsBuy ? u'B' : u'S') + item.obj->DPrice.toString() + u'x'
                           + QString::number(item.obj->QTY());
        return out;
    }

    // Owns the stock orders that the account's list only points to. Growing the vector moves the
    // owners and not the orders, so pointers returned by StkAt stay valid.
    std::vector<std::unique_ptr<TOdr>> stkOdrs;
    int stkNo = 0;
};

// ---- Presses ----------------------------------------------------------------------------------

TEST_F(LadderMouseTest, PressesByButtonAndSetting)
{
    // The delete settings work crosswise in these cases: EnableRDel=1 turns a left press on the
    // order column into a cancel, and EnableLDel=1 lets a right press cancel.
    struct Case {
        const char* name;
        const char* settings;
        Qt::MouseButton button;
        int col;
        bool dbl;
        QList<Step> steps; // what is sent
        const char* logged; // a line part, "" for none
    };
    // clang-format off
    const Case cases[] = {
        {"single click with double-click ordering", "EnDouble=1", Qt::LeftButton, lcBuyOdr, false, {}, ""},
        {"double click with double-click ordering", "EnDouble=1", Qt::LeftButton, lcBuyOdr, true,
         {Step::XOdr201}, "Proc LB"},
        {"double click without double-click ordering: two presses", "EnDouble=0", Qt::LeftButton, lcBuyOdr, true,
         {Step::XOdr201, Step::XOdr201}, "Proc LB"},
        {"left cancels with left-delete", "EnableRDel=1\nEnableLDel=0", Qt::LeftButton, lcBuyOdr, false,
         {Step::XOdr202}, "QT Left -> Right"},
        {"right without right-delete", "EnableLDel=0", Qt::RightButton, lcBuyOdr, false, {}, "QT R 3 Exit RB FFT"},
        {"right with right-delete", "EnableLDel=1", Qt::RightButton, lcBuyOdr, false, {Step::XOdr202}, "Proc RB"},
        {"middle button", "", Qt::MiddleButton, lcBuyOdr, false, {}, ""},
        {"left on the minus column without (+),(-)", "", Qt::LeftButton, lcBuyDel, false, {}, "Exit LA TF"},
        {"left on the cancel column", "", Qt::LeftButton, lcBuyDelAll, false, {Step::XOdr202}, "Proc LA"},
        {"left on the price", "", Qt::LeftButton, lcPrice, false, {}, "Proc LD"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order of the next steps matters: settings first, then the old window goes, then the
        // books are replaced, and only then is the new window opened, so that it starts on this
        // case's settings and books.
        Settings(QString::fromLatin1(c.settings));
        windows.clear();
        views.windows.clear();
        FreshBooks();
        TfrmQuickTrade* w = Window(omFtr, ftr);
        At(xacc, ftr, "A0001", bsBuy, 100);
        // Brings the accepted buy at 100 into the window's volumes before the press, as the
        // cancelling cases need a working order at that price.
        w->UpdateXAccVols(QStringLiteral("test"));
        // Steps and log lines are cleared after the set-up, so that only what the press itself
        // causes is compared.
        transport.steps.clear();
        sink.clear();
        const int row = Row(w, 100);
        if (c.dbl) DoubleClick(w, c.col, row);
        else Click(w, c.col, row, c.button);
        EXPECT_EQ(Vec(transport.steps), Vec(c.steps));
        // An empty text skips this check; it does not claim that nothing was logged.
        if (*c.logged) {
            EXPECT_TRUE(Logged(QString::fromLatin1(c.logged))) << sink.lines().join('\n').toStdString();
        }
        EXPECT_TRUE(Logged(QStringLiteral("gridXMouseDown A "))) << "every press is traced";
    }
}

TEST_F(LadderMouseTest, FixedRowsAndTheFooterOfAFuturesLadderNeverOrder)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    const int footer = w->Core().FooterRow();
    for (int row : {kHeaderRow, kCeilRow, kSubtotalRow, footer})
        for (int col : {lcBuyOdr, lcBidQty, lcPrice, lcAskQty, lcSellOdr}) {
            SCOPED_TRACE(QStringLiteral("%1,%2").arg(col).arg(row).toStdString());
            // The handler is called directly, without a release. At first brings hidden rows into
            // view, so a row that the settings hide is pressed as well.
            QTView(w).gridXMouseDown(QTView(w).gridX(), Qt::LeftButton, {}, At(w, col, row));
        }
    // Checked once after all 20 presses, four rows by five columns: a single order from any of
    // them would show here.
    EXPECT_TRUE(transport.steps.isEmpty());
    EXPECT_EQ(XOdrBooks().XOdrsNew.Count(), 0);
}

TEST_F(LadderMouseTest, ARightClickOnATouchDisablesItAndItsPartnerAndKeepsThem)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    const int32_t mine = w->Core().Handle();
    // Four touches separate the rules: the one clicked, its partner at another price and side, one
    // at the same price from another window, and one of this window at another price. Only the
    // first two may be disabled.
    TTouch* a = AddTouch(ftr, QStringLiteral("0005678B100_1"), bsBuy, 100, 2, mine);
    TTouch* partner = AddTouch(ftr, QStringLiteral("0005678S105_1"), bsSell, 105, 2, mine);
    TTouchBook::Pair(a, partner);
    TTouch* otherWindow = AddTouch(ftr, QStringLiteral("0005678B100"), bsBuy, 100, 1, mine + 1000);
    TTouch* otherPrice = AddTouch(ftr, QStringLiteral("0005678B99"), bsBuy, 99, 1, mine);
    QTView(w).UpdateXAccTouch(xacc, ftr);
    // The cell counts this window's touches only: 2 from the first touch, without the 1 that the
    // other window has at the same price.
    ASSERT_EQ(w->Core().gridX().Cells(lcBuyTouch, Row(w, 100)), "2");
    Click(w, lcBuyTouch, Row(w, 100), Qt::RightButton);
    EXPECT_FALSE(a->Enabled());
    EXPECT_FALSE(partner->Enabled());
    EXPECT_TRUE(otherWindow->Enabled());
    EXPECT_TRUE(otherPrice->Enabled());
    EXPECT_EQ(ftr->TouchList.count(), 4) << "disabled, not removed";
    EXPECT_EQ(w->Core().gridX().Cells(lcBuyTouch, Row(w, 100)), "") << "every window redraws its column";
    EXPECT_TRUE(Logged(QStringLiteral("Proc RA")));
}

TEST_F(LadderMouseTest, ARightClickOnAQuantityColumnCentresEveryLadder)
{
    TfrmQuickTrade* a = Window(omFtr, ftr);
    TfrmQuickTrade* b = Window(omFtr, ftr);
    // The second ladder is scrolled away from the centre first; had it been centred already, the
    // click would change nothing that could be seen.
    QTView(b).Core().SetTopRow(kFirstRungRow);
    Click(a, lcBidQty, Row(a, 100), Qt::RightButton);
    // The click went to the first window, so a changed top row here shows that it reached the
    // other one too.
    EXPECT_NE(b->Core().TopRow(), kFirstRungRow);
    EXPECT_TRUE(Logged(QStringLiteral("Proc RC")));
}

TEST_F(LadderMouseTest, StockFooterLabelsAndRowOneOrderOnlyWithLimitRowOrdering)
{
    for (bool rgOdr : {false, true}) {
        SCOPED_TRACE(rgOdr);
        // Row 1 shown: the limit-up price in its own row.
        Settings(rgOdr ? QStringLiteral("EnRGOdr=1\nEnCF=0") : QStringLiteral("EnCF=0"));
        windows.clear();
        views.windows.clear();
        // New books for each round, so that the count below belongs to this round alone.
        CreateStkBooks();
        TfrmQuickTrade* w = Window(omStk, stk);
        transport.steps.clear();
        QLabel label;
        // A bare label with this object name is enough to be taken for the footer label, so the
        // handler tells its sender by the name.
        label.setObjectName(QStringLiteral("Ll13"));
        QTView(w).gridXMouseDown(&label, Qt::LeftButton, {}, QPoint(1, 1));
        QTView(w).gridXMouseDown(QTView(w).gridX(), Qt::LeftButton, {}, At(w, lcBidQty, kCeilRow));
        const auto& book = StkBooks().OdrsNew;
        // Both presses are made in both rounds. With EnRGOdr=1 each files one order, and without
        // it neither does.
        ASSERT_EQ(book.Count(), rgOdr ? 2 : 0);
        if (!rgOdr) continue;
        // The label stands for the lowest price row, row 1 for the first.
        EXPECT_EQ(book.GetOdr(0)->Price(), Currency(450));
        // The book keeps the order of the presses: the label came first with 450, the limit-up row
        // second with 550.
        EXPECT_EQ(book.GetOdr(1)->Price(), Currency(550));
    }
}

TEST_F(LadderMouseTest, OnlyTheFixedRowsOfTheOwnOrderColumnsMayBeEdited)
{
    // The rule needs no window, just row and column. Of all the cells scanned, six may be edited:
    // rows 0 to 2 in the two order columns.
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < kLadderCols; ++col)
            EXPECT_EQ(TQuickTradeTestView::gridXCanEditCell(row, col),
                      row <= 2 && (col == lcBuyOdr || col == lcSellOdr))
                << row << ',' << col;
}

TEST_F(LadderMouseTest, AnAltPressStartsADragOnlyFromOrderAndTouchColumns)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    const int row = Row(w, 100);
    struct Case {
        int col;
        bool drags;
    };
    // The refused column comes last on purpose of the check: the case before it leaves a mark, so
    // finding -1 also shows that the old mark was cleared.
    for (const Case c : {Case{lcBuyOdr, true}, Case{lcSellTouch, true}, Case{lcBidQty, false}}) {
        SCOPED_TRACE(c.col);
        Click(w, c.col, row, Qt::LeftButton, Qt::AltModifier);
        EXPECT_EQ(QTView(w).Drag().FDragCol(), c.drags ? c.col : -1);
        EXPECT_EQ(QTView(w).Drag().FDragRow(), c.drags ? row : -1);
    }
    EXPECT_TRUE(transport.steps.isEmpty()) << "an Alt press orders nothing";
    EXPECT_EQ(XOdrBooks().XOdrsNew.Count(), 0);
    // It is accepted over its own column's price rows only.
    QTView(w).Drag().Mark(lcBuyOdr, QTView(w).Drag().FDragRow());
    EXPECT_TRUE(QTView(w).Drag().gridXDragOver(QTView(w).gridX(), At(w, lcBuyOdr, Row(w, 101))));
    EXPECT_FALSE(QTView(w).Drag().gridXDragOver(QTView(w).gridX(), At(w, lcSellOdr, Row(w, 101))));
    EXPECT_FALSE(QTView(w).Drag().gridXDragOver(QTView(w).gridX(), At(w, lcBuyOdr, kSubtotalRow)));
    EXPECT_FALSE(QTView(w).Drag().gridXDragOver(QTView(w).gridX(), At(w, lcBuyOdr, w->Core().FooterRow())));
    // The cell is the one accepted above; here the drag is refused because it does not come from
    // the grid.
    EXPECT_FALSE(QTView(w).Drag().gridXDragOver(nullptr, At(w, lcBuyOdr, Row(w, 101))));
    // A refused position does not end the drag: after four refusals it is still under way and may
    // yet be dropped elsewhere.
    EXPECT_TRUE(QTView(w).Drag().FDragging());
}

// ---- Drag of working orders -------------------------------------------------------------------------

TEST_F(LadderMouseTest, DraggedSellOrdersGoByTheRouteOfTheSwitches)
{
    // Two sell orders stand at the dragged price, so each route appears twice in its list. EnDMA
    // alone, or both proxy switches together, lead to XML; PROXY alone leads to the link step of
    // the order's market; with none of them nothing is sent.
    struct Case {
        const char* name;
        bool proxy, proxyF, dma;
        bool foreign;
        QList<Step> steps;
    };
    // clang-format off
    const Case cases[] = {
        {"XML by EnDMA", false, false, true, false, {Step::XmlOrder, Step::XmlOrder}},
        {"XML by both proxy switches", true, true, false, false, {Step::XmlOrder, Step::XmlOrder}},
        {"domestic over the proxy link", true, false, false, false, {Step::XOdr205, Step::XOdr205}},
        {"foreign over the proxy link", true, false, false, true, {Step::ExXOdr853, Step::ExXOdr853}},
        {"no route", false, false, false, false, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three switches are set in every case, so none keeps its value from the case before.
        PROXY = c.proxy;
        PROXYF = c.proxyF;
        EnDMA = c.dma;
        windows.clear();
        views.windows.clear();
        FreshBooks();
        transport.steps.clear();
        transport.gwWatch = 0;
        sink.clear();
        // The cast gives both branches of the conditional the same pointer type.
        TQuote* q = c.foreign ? static_cast<TQuote*>(exFtr) : ftr;
        TfrmQuickTrade* w = Window(c.foreign ? omExFtr : omFtr, q);
        // Only the first and the third order should move. The second has the same price but the
        // other side, the fourth the same side but another price.
        TXOdr* a = At(xacc, q, "A0001", bsSell, 100);
        TXOdr* buy = At(xacc, q, "A0002", bsBuy, 100);
        TXOdr* b = At(xacc, q, "A0003", bsSell, 100);
        TXOdr* elsewhere = At(xacc, q, "A0004", bsSell, 102);
        // Read after the orders are made, so the difference later on counts only the numbers that
        // the drag takes.
        const int next = transport.next;
        Drag(w, lcSellOdr, Row(w, 100), Row(w, 101));
        EXPECT_EQ(Vec(transport.steps), Vec(c.steps));
        for (TXOdr* o : {buy, elsewhere}) EXPECT_EQ(o->NewPrice, Currency()) << o->AckNo().toStdString();
        // The route is checked before a number is taken or an order stamped, so a refused drag
        // leaves the orders as they were and reports one error for both.
        if (c.steps.isEmpty()) {
            EXPECT_EQ(transport.next, next) << "no number taken";
            EXPECT_EQ(a->NewPrice, Currency()) << "nothing stamped";
            EXPECT_EQ(sink.errors(), QStringList{QStringLiteral("無下單線路，改價未送出")});
            continue;
        }
        // One number is taken for each moved order, two here.
        EXPECT_EQ(transport.next, next + 2);
        for (TXOdr* o : {a, b}) {
            EXPECT_EQ(o->NewPrice, Currency(101));
            EXPECT_EQ(o->NewMktPriceType, mtLimit);
        }
        if (c.steps.front() == Step::XmlOrder) {
            const TXOdrsNewSend& sends = XOdrBooks().XOdrsNewSend;
            ASSERT_EQ(sends.count(), 2);
            for (qsizetype i = 0; i < 2; ++i) {
                const TXOdrNewSend* s = sends.GetSend(i);
                EXPECT_EQ(s->XOdr(), i == 0 ? a : b);
                EXPECT_EQ(s->Exectype(), "M");
                // A price change carries no quantity of its own, so the send holds 0 whatever is
                // left of the order.
                EXPECT_EQ(s->Qty(), 0);
                const QString xml = GetSendXML(*s);
                EXPECT_TRUE(xml.contains(QStringLiteral("101"))) << xml.toStdString();
            }
            EXPECT_TRUE(Logged(QStringLiteral("改價:")));
            // The watch is counted once for each order sent: 2 in the EnDMA case, where PROXY is
            // off, and 0 where both proxy switches are on.
            EXPECT_EQ(transport.gwWatch, c.proxy ? 0 : 2) << "without the proxy link the order watch starts";
        } else {
            // Foreign orders have their own price-change book, so the book to read depends on the
            // market.
            const TXOdrsChgPrice& book = c.foreign ? XOdrBooks().ExXOdrsChgPrice : XOdrBooks().XOdrsChgPrice;
            EXPECT_EQ(PriceChanges(book), QStringList({"A0001/0R101", "A0003/0R101"}));
        }
    }
}

TEST_F(LadderMouseTest, DropsThatMoveNothing)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    TXOdr* a = At(xacc, ftr, "A0001", bsSell, 100);
    const int from = Row(w, 100);
    // The sell at 100 is there to be moved, so it is the target that stops each of these four
    // drops: the subtotal row, the footer, the row it came from, and another column.
    Drag(w, lcSellOdr, from, kSubtotalRow);
    Drag(w, lcSellOdr, from, w->Core().FooterRow());
    Drag(w, lcSellOdr, from, from);
    Drag(w, lcSellOdr, from, Row(w, 101), lcAskQty);
    EXPECT_TRUE(transport.steps.isEmpty());
    EXPECT_EQ(a->NewPrice, Currency());
    // A login without the order right: the account checks refuse before any number.
    entry->NoOrderRightList << login.loginId;
    const int next = transport.next;
    Drag(w, lcSellOdr, from, Row(w, 101));
    EXPECT_TRUE(transport.steps.isEmpty());
    EXPECT_EQ(transport.next, next);
    EXPECT_EQ(a->NewPrice, Currency());
    EXPECT_EQ(sink.errors(), QStringList{QStringLiteral("此帳號無下單權限!")});
    // The right is given back, so that the next drop gets past the account checks and is stopped
    // by the missing number instead.
    entry->NoOrderRightList.clear();
    // No number left: the drop stops there.
    transport.left = 0;
    Drag(w, lcSellOdr, from, Row(w, 101));
    EXPECT_TRUE(transport.steps.isEmpty());
    EXPECT_EQ(a->NewPrice, Currency());
}

TEST_F(LadderMouseTest, AStockDragCancelsTheRestToBeOrderedAgainAtTheNewPrice)
{
    TfrmQuickTrade* w = Window(omStk, stk);
    TOdr* a = StkAt(500, bsBuy, "S0001");
    TOdr* sell = StkAt(500, bsSell, "S0002");
    // Both stock orders stand at 500, and the drag begins in the buy column, so only the buy may
    // be taken.
    Drag(w, lcBuyOdr, Row(w, 500), Row(w, 499));
    ASSERT_EQ(StkBooks().OdrsChg.Count(), 1);
    EXPECT_EQ(StkBooks().OdrsChg.GetOdr(0), a);
    EXPECT_TRUE(StkBooks().OdrsChg.Key(0).endsWith(QStringLiteral("0000")));
    // The drop sends a single step, the cancel. The price for ordering again is kept on the order
    // as NewPrice, with ChangingPrice set to show that the change is still open.
    EXPECT_EQ(transport.steps, QList<Step>{Step::Odr102});
    EXPECT_TRUE(a->ChangingPrice);
    EXPECT_EQ(a->NewPrice, Currency(499));
    EXPECT_FALSE(sell->ChangingPrice);

    // Without the proxy link: nothing taken, stamped or sent, one line.
    CreateStkBooks();
    transport.steps.clear();
    PROXY = false;
    // The first two orders are still in the account at 500, so this one is placed at 501 to be
    // alone on the row that is dragged.
    TOdr* b = StkAt(501, bsBuy, "S0003");
    const int next = transport.next;
    Drag(w, lcBuyOdr, Row(w, 501), Row(w, 499));
    EXPECT_EQ(transport.next, next);
    EXPECT_FALSE(b->ChangingPrice);
    EXPECT_EQ(b->NewPrice, Currency());
    EXPECT_TRUE(transport.steps.isEmpty());
    EXPECT_EQ(sink.errors(), QStringList{QStringLiteral("無下單線路，改價未送出")});
    // The account's list must let go while stkOdrs still owns the orders: members of this fixture
    // are destroyed before those of its base, and the list would be left with dangling pointers.
    for (auto& o : stkOdrs) acc->OkOdrs->DelOdr(o.get());
}

// ---- Drag of touches ------------------------------------------------------------------------------

TEST_F(LadderMouseTest, TouchesDraggedOntoAnEnabledTouchBecomeOne)
{
    Settings(QStringLiteral("StopLossOC=1"));
    TfrmQuickTrade* w = Window(omFtr, ftr);
    // Touches are dragged only under a strategy other than the plain one, which has index 0 and is
    // tried at the end of this test.
    QTView(w).rgLaw()->SetItemIndex(1);
    const int32_t mine = w->Core().Handle();
    AddTouch(ftr, QStringLiteral("0005678B100"), bsBuy, 100, 5, mine);
    AddTouch(ftr, QStringLiteral("0005678B100_1"), bsBuy, 100, 3, mine);
    AddTouch(ftr, QStringLiteral("0005678S100"), bsSell, 100, 4, mine);
    AddTouch(ftr, QStringLiteral("0005678B100_2"), bsBuy, 100, 7, mine + 1000);
    // The drop row's text, as a touch entered there by hand is keyed.
    const QString target = QStringLiteral("0005678B98");
    AddTouch(ftr, target, bsBuy, 98, 2, mine);
    Drag(w, lcBuyTouch, Row(w, 100), Row(w, 98));
    // The two touches of this window at 100 hold 5 and 3, which with the 2 already at 98 makes 10.
    // The 7 of the other window and the sell of 4 stay where they were.
    EXPECT_EQ(EnabledTouches(ftr), QStringList({"B100x7", "B98x10", "S100x4"}));
    TTouch* moved = ftr->TouchList.findObject(target);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->OpenCode, "2");
    EXPECT_EQ(moved->FHandle(), mine);
    // The log names the quantity that was moved, 5 + 3 = 8, and not the 10 that the target holds
    // afterwards.
    EXPECT_TRUE(Logged(QStringLiteral("StopLoss Move:") + target + QStringLiteral(" - QTY:8")));
    EXPECT_EQ(w->Core().gridX().Cells(lcBuyTouch, Row(w, 98)), "10");

    // Onto a price with no touch: a new one of the sum.
    Drag(w, lcBuyTouch, Row(w, 98), Row(w, 96));
    // The merged touch moves as a whole: its 10 now stand at 96 and nothing is left at 98.
    EXPECT_EQ(EnabledTouches(ftr), QStringList({"B100x7", "B96x10", "S100x4"}));
    // The plain strategy moves nothing.
    QTView(w).rgLaw()->SetItemIndex(0);
    Drag(w, lcBuyTouch, Row(w, 96), Row(w, 94));
    EXPECT_EQ(EnabledTouches(ftr), QStringList({"B100x7", "B96x10", "S100x4"}));
}

TEST_F(LadderMouseTest, OcoLegsAreRekeyedAndOnlyTheDraggedSideMoves)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    QTView(w).rgLaw()->SetItemIndex(2);
    const int32_t mine = w->Core().Handle();
    TTouch* b1 = AddTouch(ftr, QStringLiteral("0005678B100_1"), bsBuy, 100, 1, mine);
    TTouch* b2 = AddTouch(ftr, QStringLiteral("0005678B100_2"), bsBuy, 100, 1, mine);
    TTouch* s = AddTouch(ftr, QStringLiteral("0005678S100_3"), bsSell, 100, 1, mine);
    TTouch* far = AddTouch(ftr, QStringLiteral("0005678B104_4"), bsBuy, 104, 1, mine);
    // The partner stands at 104, off the dragged row. It must keep its price and its key although
    // the leg it is paired with moves.
    TTouchBook::Pair(b1, far);
    Drag(w, lcBuyTouch, Row(w, 100), Row(w, 102));
    EXPECT_EQ(b1->DPrice, Currency(102));
    EXPECT_EQ(b2->DPrice, Currency(102));
    EXPECT_EQ(s->DPrice, Currency(100));
    // Unlike the touches of the test above, OCO legs are not summed up: two legs that arrive at
    // the same price stay two entries.
    EXPECT_EQ(ftr->TouchList.count(), 4) << "legs stamped alike keep a key each";
    QStringList keys;
    for (const auto& item : ftr->TouchList) keys << item.key;
    for (TTouch* t : {b1, b2, s}) {
        const qsizetype i = ftr->TouchList.indexOfObject(t);
        ASSERT_GE(i, 0);
        // key() gives the part in front of the underscore, which the two moved legs now share at
        // 102; the suffix in the list is what tells them apart.
        EXPECT_TRUE(ftr->TouchList.key(i).startsWith(t->key() + u'_')) << ftr->TouchList.key(i).toStdString();
    }
    // The list's own order is compared with a sorted copy, ignoring case, so a key changed without
    // regard to its neighbours would show.
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end(), [](const QString& x, const QString& y) {
        return QString::compare(x, y, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(keys, sorted) << "the list stays in order";
    EXPECT_EQ(ftr->TouchList.findObject(QStringLiteral("0005678B104_4")), far);
    EXPECT_EQ(w->Core().gridX().Cells(lcBuyTouch, Row(w, 102)), "2");
}

// ---- Hover frames, the footer label and hints -------------------------------------------------

TEST_F(LadderMouseTest, HoverFramesFollowTheGroupAndTheMultiOrderRowsInSight)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    TLadderView* grid = QTView(w).gridX();
    THoverFrames& hover = QTView(w).Hover();
    QTView(w).CBxMulOrds()->setChecked(true);
    QTView(w).sedtMulQty()->setCurrentText(QStringLiteral("3"));
    QTView(w).sedtMulPriceLevels()->setCurrentText(QStringLiteral("2"));
    const int first = grid->FirstVisibleRow();
    const int last = first + w->Core().GetVisibleRows();
    // The lowest frame of the first check is base + 6, or first + 7, so a shorter view would cut
    // it off.
    ASSERT_GT(last - first, 8) << "the window shows enough rows";
    int base = first + 1;
    // Rows are written relative to base, which is captured by reference: once base changes, the
    // same frames read with new offsets. Sorting is by text, so "-2" comes before "-4" and both
    // before "0".
    const auto frames = [&] {
        QStringList out;
        for (const auto& f : hover.HoverFrames()) out << QStringLiteral("%1@%2").arg(f.Col).arg(f.Row - base);
        out.sort();
        return out;
    };
    const QColor silver = ToQColor(12632256);
    const QColor buy = ToQColor(w->Core().Style().Back[14]);

    // Well inside the view: frames 2, 4 and 6 rows below.
    QTView(w).gridXMouseMove(At(w, lcBidQty, base));
    // The pointer's own row and three further orders two levels apart give offsets 0, 2, 4 and 6.
    EXPECT_EQ(frames(), QStringList({"2@0", "2@2", "2@4", "2@6"}));
    for (const auto& f : hover.HoverFrames()) EXPECT_EQ(f.Color, buy);
    EXPECT_EQ(hover.FOldRow(), base);
    // The pointer is over the bid quantity, yet the remembered column is lcBuyDel: the columns of
    // the buy group share one column for their frames, so moving between them on the same row
    // changes nothing.
    EXPECT_EQ(hover.FOldCol(), lcBuyDel);

    // The same group and row: nothing new to draw.
    QList<THoverFrames::THoverFrame> before = hover.HoverFrames();
    QTView(w).gridXMouseMove(At(w, lcBuyOdr, base));
    EXPECT_EQ(hover.HoverFrames().size(), before.size());

    // The sell side of the same row: the buy frames erased in silver, the sell ones go up.
    QTView(w).gridXMouseMove(At(w, lcAskQty, base + 4));
    // Base follows the pointer, so the offsets below count from the new row, first + 5.
    base += 4;
    int silverCount = 0;
    for (const auto& f : hover.HoverFrames()) {
        if (f.Col == lcBuyDel) {
            EXPECT_EQ(f.Color, silver);
            ++silverCount;
        }
    }
    // The erased frames stay in the list in silver, one for each of the four that were up, as
    // something has to paint over them.
    EXPECT_EQ(silverCount, 4);
    QStringList sell;
    for (const QString& f : frames())
        if (f.startsWith(QStringLiteral("7@"))) sell << f;
    // Sell frames go upwards in steps of two. From first + 5 they reach first + 3 and first + 1;
    // the third would be at first - 1, above the view, and is left out.
    EXPECT_EQ(sell, QStringList({"7@-2", "7@-4", "7@0"}));

    // Near the bottom of the view: only the rows in sight.
    QApplication::processEvents();
    base = last - 3;
    QTView(w).gridXMouseMove(At(w, lcBidQty, base));
    QStringList buyRows;
    for (const auto& f : hover.HoverFrames())
        if (f.Color == buy) buyRows << QString::number(f.Row - base);
    buyRows.sort();
    // From last - 3 the next frame is at last - 1. The one after that would be at last + 1, out of
    // sight, so two of the four remain.
    EXPECT_EQ(buyRows, QStringList({"0", "2"}));

    // Without frames nothing is drawn.
    hover.SetTestDraw(true);
    const auto count = hover.HoverFrames().size();
    QTView(w).gridXMouseMove(At(w, lcAskQty, first + 2));
    // The pointer has changed both side and row, which would normally add frames, so an unchanged
    // count shows that the switch holds them back.
    EXPECT_EQ(hover.HoverFrames().size(), count);
}

// The wheel scrolls the rungs under the fixed rows: the header row stays at
// the top as it was painted, and a press there finds it.
TEST_F(LadderMouseTest, TheHeaderRowStaysAtTheTopWhileTheWheelScrollsTheRungs)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    QTView(w).Core().plb04Click(); // centring off: the wheel alone moves the rungs
    // The window is made low enough that the rungs do not fit, as otherwise the wheel would have
    // nothing to scroll.
    w->resize(700, 320);
    QApplication::processEvents();
    TLadderView* grid = QTView(w).gridX();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    int pinned = 0; // the header, limit and subtotal rows
    // Hidden rows add nothing, so the sum is the height that the fixed rows really take on screen.
    for (int row = 0; row < kFirstRungRow; ++row) pinned += grid->isRowHidden(row) ? 0 : grid->rowHeight(row);
    ASSERT_GT(pinned, 0);
    ASSERT_EQ(grid->visualRect(w->Core().gridX().index(kHeaderRow, lcPrice)).top(), 0);
    const QImage before = grid->viewport()->grab().toImage().copy(0, 0, grid->viewport()->width(), pinned);
    const int firstBefore = grid->FirstVisibleRow();

    // Two notches down and one up leave the ladder one notch below its start, so the first visible
    // row differs from firstBefore after every round.
    for (int delta : {-120, -120, 120}) {
        SCOPED_TRACE(delta);
        // Read again in each round, so that every single wheel event has to move the bar.
        const int value = grid->verticalScrollBar()->value();
        const QPointF at(grid->viewport()->width() / 2.0, grid->viewport()->height() / 2.0);
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
        QApplication::processEvents();
        ASSERT_NE(grid->verticalScrollBar()->value(), value) << "the wheel scrolled the ladder";
        EXPECT_NE(grid->FirstVisibleRow(), firstBefore);
        EXPECT_EQ(grid->visualRect(w->Core().gridX().index(kHeaderRow, lcPrice)).top(), 0);
        // Drawing and hit testing must agree: the header is painted at the top, and a point two
        // pixels down has to lead back to it and not to the rung scrolled beneath.
        EXPECT_EQ(grid->indexAt(QPoint(grid->columnViewportPosition(lcPrice) + 2, 2)).row(), kHeaderRow);
        const QImage now = grid->viewport()->grab().toImage().copy(0, 0, grid->viewport()->width(), pinned);
        EXPECT_EQ(now, before) << "the header row as it was painted";
        // The first rung in sight starts under the fixed rows.
        EXPECT_GE(grid->rowViewportPosition(grid->FirstVisibleRow()) + grid->rowHeight(grid->FirstVisibleRow()), pinned);
    }
    // A rung above the view brought into sight shows below the fixed rows, where a press finds it.
    const int above = grid->FirstVisibleRow() - 3;
    ASSERT_GE(above, kFirstRungRow);
    grid->scrollTo(w->Core().gridX().index(above, lcPrice));
    EXPECT_GE(grid->rowViewportPosition(above), pinned);
    // Goes from cell to point and back: the centre of the rung must find the same rung, which
    // fails if the fixed rows still cover it.
    EXPECT_EQ(grid->indexAt(grid->visualRect(w->Core().gridX().index(above, lcPrice)).center()).row(), above);
}

TEST_F(LadderMouseTest, TheMouseOverTheLimitUpCellAndTheFooterLabelScroll)
{
    // With EnCF=0 the limit-up price has its own row, which this test points at.
    Settings(QStringLiteral("EnCF=0"));
    TfrmQuickTrade* w = Window(omFtr, ftr);
    QTView(w).Core().plb04Click(); // centring off
    ASSERT_FALSE(w->Core().Centring());
    QTView(w).gridXMouseMove(At(w, lcPrice, kCeilRow));
    // The sign gives the direction: -1 over the limit-up cell at the top, 1 over the label at the
    // foot, and 0 as soon as the pointer leaves either.
    EXPECT_EQ(QTView(w).AutoWheel(), -1);
    QTView(w).gridXMouseMove(At(w, lcPrice, Row(w, 100)));
    EXPECT_EQ(QTView(w).AutoWheel(), 0);
    QTView(w).Ll14MouseEnter();
    EXPECT_EQ(QTView(w).AutoWheel(), 1);
    QTView(w).Ll14MouseExit();
    EXPECT_EQ(QTView(w).AutoWheel(), 0);
    QTView(w).Core().plb04Click(); // centred: the label leaves it alone
    QTView(w).Ll14MouseEnter();
    EXPECT_EQ(QTView(w).AutoWheel(), 0);
}

TEST_F(LadderMouseTest, TheFooterLabelListsTheAccountsOnlyForTheDeveloper)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    const bool saved = IsDemo2;
    IsDemo2 = false;
    QTView(w).Ll14Click();
    EXPECT_TRUE(prompts.messages.isEmpty());
    IsDemo2 = true;
    QTView(w).Ll14Click();
    // The global is put back before the assertions, since a failed ASSERT returns at once and
    // would leave it changed for later tests.
    IsDemo2 = saved;
    // One message is shown for each account in the box, so the counts have to match.
    ASSERT_EQ(prompts.messages.size(), QTView(w).cbxAccs()->count());
    EXPECT_TRUE(prompts.messages.front().endsWith(xacc->AccNoName()));
}

TEST_F(LadderMouseTest, ChaseCounts)
{
    // The count is the distance from dprice to range divided by better, with the fraction cut: 100
    // to 95.5 is 4.5, and by 2 that gives 2. A distance equal to maxd still counts, as 90 gives
    // 10, while 89 is 11 away and gives 0. Buys measure downwards and sells upwards.
    struct Case {
        double range, dprice, maxd, better;
        const char* bs;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {95, 100, 10, 1, "B", "5 次"},
        {95.5, 100, 10, 2, "B", "2 次"},      // 4.5 / 2, cut
        {99.5, 100, 10, 1, "B", "0 次"},      // closer than one step
        {89, 100, 10, 1, "B", "0 次"},        // beyond the maximum distance
        {90, 100, 10, 1, "B", "10 次"},
        {105, 100, 10, 1, "S", "5 次"},
        {100.5, 100, 10, 1, "S", "0 次"},
        {111, 100, 10, 1, "S", "0 次"},
        {95, 100, 10, 0, "B", "0 次"},        // no better price
        {95, 100, 10, -1, "B", "0 次"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(TQuickTradeTestView::GetldTick(Currency::fromDouble(c.range), Currency::fromDouble(c.dprice),
                                                 Currency::fromDouble(c.maxd), Currency::fromDouble(c.better),
                                                 QString::fromLatin1(c.bs)),
                  QString::fromUtf8(c.text))
            << c.range << ' ' << c.bs;
}

TEST_F(LadderMouseTest, ATouchCellHintsItsChase)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    TTouch* t = AddTouch(ftr, QStringLiteral("0005678B100"), bsBuy, 100, 2, w->Core().Handle());
    // These values make the chase three steps long: from 100 to 97 in steps of 1, well within the
    // maximum distance of 10.
    t->BetterPrice = Currency(1);
    t->Range = Currency(97);
    t->MaxDPrice = Currency(10);
    QTView(w).UpdateXAccTouch(xacc, ftr);
    const int row = Row(w, 100);
    EXPECT_EQ(QTView(w).gridXGridHint(row, lcBuyTouch),
              QStringLiteral("Better Price =  1.00\rRange        = 97.00\r追價次數     =3 次"));
    EXPECT_EQ(QTView(w).gridXGridHint(row, lcBidQty), QString());
    // Disabling the touch is enough to silence the hint, with no further call of UpdateXAccTouch
    // here.
    TTouchBook::SetEnabled(t, false);
    EXPECT_EQ(QTView(w).gridXGridHint(row, lcBuyTouch), QString());
}

} // namespace

// ---- The ladder under the pointer ---------------------------------------------------------------

// With centring on, quotes that move the last price must not move the rungs
// under a pointer resting on them: the click lands on the price aimed at,
// whether it makes an order or an OCO leg. Once the pointer leaves, the
// ladder centres again.
TEST_F(LadderMouseTest, TheRungsHoldStillUnderThePointerWhileQuotesMoveTheLastPrice)
{
    // Places the touch settings in the test's own directory, before any window or touch is made.
    SetTouchSettingsFile(dir.filePath(QStringLiteral("QELGlobals.ini")));
    struct Aim {
        int col;
        int price;
        int movesTo; // the last price the quotes carry before the click
    };
    struct Case {
        const char* name;
        int law;
        std::vector<Aim> clicks;
        QStringList made; // orders sent, or touches filed, as "B104"
    };
    const Case cases[] = {
        {"an order", kPlainLaw, {{lcBuyOdr, 98, 105}}, {"B98"}},
        {"two OCO legs", kOCOLaw, {{lcSellTouch, 104, 97}, {lcSellTouch, 98, 103}}, {"S104", "S98"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.clear();
        views.windows.clear();
        FreshBooks();
        ftr->TouchList.clear();
        // The limits are moved further apart than the fixture's band, so that there are rungs
        // enough to scroll.
        ftr->SetCeilPrice(Currency(140));
        ftr->SetFloorPrice(Currency(60));
        // Plays one trade: price and total volume change together, and each open window is told.
        // In the first call no window is open yet, so it only prepares the quote that the window
        // opens on.
        const auto print = [this](int price) {
            ftr->SetSalPrice(Currency(price));
            ftr->SetTradeShares(ftr->TradeShares() + 1);
            ftr->SetTickShares(1);
            for (auto& w : windows) QTView(w).Core().UpdateW(ftr);
            QApplication::processEvents();
        };
        print(100);
        TfrmQuickTrade* w = Window(omFtr, ftr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::processEvents();
        ASSERT_TRUE(w->Core().Centring());
        QTView(w).rgLaw()->SetItemIndex(c.law);
        TLadderView* grid = QTView(w).gridX();
        QWidget* vp = grid->viewport();
        // One trade is played before the pointer comes to rest, so the ladder has already followed
        // a price with centring on.
        print(101);
        for (const Aim& a : c.clicks) {
            // The row is looked up anew for each click, since the trades before it may have
            // shifted the ladder.
            const int row = Row(w, a.price);
            ASSERT_GE(row, kFirstRungRow);
            const QPoint p = At(w, a.col, row);
            ASSERT_TRUE(vp->rect().contains(p)) << a.price << " is in sight: row " << row << " at " << p.y() << " of "
                                                << vp->height() << ", first " << grid->FirstVisibleRow();
            QTest::mouseMove(vp, p);
            // Taken after the pointer has arrived and before the prices move, so any difference
            // later is due to the trades.
            const int top = grid->FirstVisibleRow();
            // The last price walks away by several ticks while the pointer rests.
            const int from = int(std::lround(w->Core().Quote()->SalPrice().toDouble()));
            // Whole-number division still ends exactly on movesTo: from 97 to 103 the trades are
            // at 98, 100, 101 and 103.
            for (int step = 1; step <= 4; ++step) print(from + (a.movesTo - from) * step / 4);
            EXPECT_EQ(grid->FirstVisibleRow(), top) << "the rungs stayed under the pointer";
            EXPECT_EQ(grid->indexAt(p).row(), row);
            // The click uses the point worked out before the trades. Had the rungs moved, it would
            // land on another price and the list below would show it.
            QTest::mouseClick(vp, Qt::LeftButton, {}, p);
            QApplication::processEvents();
        }
        // Orders and touches are gathered into one list, so a click that made the wrong kind, or
        // one thing too many, fails the comparison as well.
        QStringList made;
        const TXOdrsNew& sent = XOdrBooks().XOdrsNew;
        for (qsizetype i = 0; i < sent.Count(); ++i)
            made << (sent.GetXOdr(i)->BS() == bsBuy ? u'B' : u'S') + sent.GetXOdr(i)->Price().toString();
        for (const auto& item : ftr->TouchList)
            made << (item.obj->BS == bsBuy ? u'B' : u'S') + item.obj->DPrice.toString();
        // The touch list runs in key order, not in the order of the clicks.
        QStringList want = c.made;
        made.sort();
        want.sort();
        EXPECT_EQ(made, want);

        // The pointer leaves for the window's other controls: the last price is centred again.
        QTest::mouseMove(w, grid->mapTo(w, QPoint(-2, -2)));
        QApplication::processEvents();
        const int last = Row(w, c.clicks.back().movesTo);
        const int mid = grid->rowViewportPosition(last) + grid->rowHeight(last) / 2;
        // The target is the middle of the space between the fixed rows and the lower edge, not of
        // the whole viewport. Up to three row heights of difference are allowed, as the ladder
        // need not centre to the pixel.
        EXPECT_LT(std::abs(mid - (grid->PinnedHeight() + vp->height()) / 2), 3 * grid->rowHeight(last))
            << "re-centred on the last price once the pointer left";
    }
}
