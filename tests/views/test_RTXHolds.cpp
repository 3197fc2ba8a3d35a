// The real-time derivatives positions window: what a row sums over the
// account and its sub-accounts, which rows show, the price columns and the
// subtotal, and the window the views registrar makes for the positions.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QFileDialog>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <QTableView>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "model/market/Contracts.h"
#include "model/trading/XPosDefs.h"
#include "tests/support/TestSupport.h"
#include <QApplication>
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/views/XlsxText.h"
#include "tests/support/views/ViewsTestKit.h"
#include "views/positions/FormRTXHolds.h"
#include "views/ViewsModule.h"

namespace {

// Tests describe a position with Account, Old, Order and Fill, load a TRTXHoldsModel or the real
// window from it, and compare the cell texts. The helpers number what they create from counters,
// so accounts, orders and fills within a test stay distinct.
class RTXHolds : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        ftr->NewId3 = QStringLiteral("TXF");
        TContract* index = Contracts->AddFtr(ftr);
        // Money per point, used in the profits below: 50 points on 3 lots make 50 * 200 * 3 =
        // 30,000.
        index->ratio = Currency(200);
        index->Name = QStringLiteral("臺指");
        Contracts->AddOpt(opt)->Name = QStringLiteral("臺選");
        stkFtr = Keep(std::make_unique<TFtr>(QStringLiteral("CDF"), QStringLiteral("202403")));
        stkFtr->NewId = QStringLiteral("CDFC4");
        // The underlying stock makes this a stock product; the row order test expects it after the
        // index products.
        stkFtr->Stk = stk;
        Contracts->AddFtr(stkFtr)->Name = QStringLiteral("台積期");
    }

    // A new account (a sub-account of parent when given).
    TXAcc* Account(TXAcc* parent = nullptr)
    {
        // A main account is 70 and five digits, such as 7000001. A sub-account adds two digits to
        // its parent's number, such as 700000101. The counter is shared by all parents, so a
        // suffix is not used twice in a test.
        const QString no = parent ? parent->AccNo + QStringLiteral("%1").arg(++subs_, 2, 10, QLatin1Char('0'))
                                  : QStringLiteral("70%1").arg(++accounts_, 5, 10, QLatin1Char('0'));
        TXAcc* a = NewXAcc(no.toLatin1().constData(), QStringLiteral("帳戶"));
        // The sub-account is marked by its last two digits; a main account keeps this field as
        // NewXAcc left it.
        if (parent) a->subacct = no.right(2);
        return a;
    }
    // An earlier day's open position.
    void Old(TXAcc* a, TQuote* q, TBS bs, int qty, const char* price)
    {
        // Obtain gives the account's position in this instrument, which later calls for the same
        // pair add to.
        TXAccFtrOpt* pos = a->XAccFtrOpts->Obtain(a, q);
        pos->OldXMats.AddOldXMat(
            std::make_unique<TOldXMat>(bs, qty, Cur(price), QStringLiteral("O1"), QStringLiteral("20240301")));
        // The lot was added straight to the list, so the position is marked dirty by hand for its
        // figures to be worked out again.
        pos->SetAPDirty(true);
    }
    // An accepted order with left lots still working.
    TXOdr* Order(TXAcc* a, TQuote* q, TBS bs, int qty, int left)
    {
        const QString seq = QStringLiteral("%1").arg(++orders_, 8, 10, QLatin1Char('0'));
        // A quote that is not a future is cast to an option without a check, so pass only futures
        // and options.
        std::unique_ptr<TXOdr> made =
            dynamic_cast<TFtr*>(q) ? TXOdr::CreateNewFtrOdr(QStringLiteral("1"), seq, a, bs, static_cast<TFtr*>(q), qty,
                                                            Cur("100"), false, mtLimit, olROD)
                                   : TXOdr::CreateNewOptOdr(QStringLiteral("1"), seq, a, bs, static_cast<TOpt*>(q), qty,
                                                            Cur("100"), olROD, mtLimit);
        // The store owns the order; the pointer returned stays a plain one for the caller.
        TXOdr* odr = OdrStore().Add(std::move(made));
        odr->SetAckNo(QStringLiteral("K%1").arg(orders_, 4, 10, QLatin1Char('0')));
        odr->SetErrCode(QStringLiteral("000000"));
        // The lots still working are set by the caller and are not derived from fills.
        odr->SetQtyXLeft(left);
        XOdrBooks().XOdrsOK.AddXOdr(odr);
        odr->SetStatus(osOK);
        return odr;
    }
    // Side and account come from the order. The order's lots left do not change here, so the
    // caller keeps them in step: Order with 3 lots and 2 left goes with a Fill of 1.
    void Fill(TXOdr* o, int qty, const char* price)
    {
        const QString seq = QString::number(++fills_);
        // The fill number doubles as the seconds after 09:00, so fills are in time order. A test
        // can make at most 59 before the time becomes invalid.
        o->XMats->AddXMat(std::make_unique<TXMat>(o->XAcc(), o, EncodeDate(2024, 3, 4) + EncodeTime(9, 0, fills_, 0),
                                                  o->BS(), Cur(price), qty, seq));
    }
    QStringList Cells(const TRTXHoldsModel& m, int row, std::initializer_list<int> cols) const
    {
        QStringList out;
        for (int c : cols) out << m.CellText(row, c);
        return out;
    }

    TFtr* stkFtr = nullptr;

private:
    int accounts_ = 0, subs_ = 0, orders_ = 0, fills_ = 0;
};

// Buy and sell in pairs: held from before, working, filled today, net of today, and net overall.
// The expected quantities below follow this order.
const std::initializer_list<int> kQtyCols = {rcOldB,   rcOldS,      rcWorkB,     rcWorkS, rcTodayB,
                                             rcTodayS, rcNetTodayB, rcNetTodayS, rcNetB,  rcNetS};

TEST_F(RTXHolds, RowsSumTheAccountAndItsSubAccounts)
{
    // Each case builds its own accounts when its turn comes, through the function in world, so
    // cases share the instruments but no positions.
    struct Case {
        const char* name;
        std::function<TXAcc*()> world;
        TRTXOptions options;
        QStringList shown;      // column 0 of the shown rows, in order
        QStringList quantities; // the quantity columns of the first shown row
        QString avg;            // its average cost
    };
    // The first option shows positions that were closed out today; plain leaves all three at their
    // defaults.
    const TRTXOptions plain, flat{true, false, false};
    const auto row = [](std::initializer_list<const char*> cells) {
        QStringList out;
        for (const char* c : cells) out << QString::fromUtf8(c);
        return out;
    };
    const Case cases[] = {
        {"two sub-accounts summed, yesterday's of the account only",
         [&] {
             // Yesterday's lots come from the account alone, so the 5 of the sub-account do not
             // count. Working and today's lots are summed over all three accounts. The net is 2 +
             // 1 = 3, and a zero shows as an empty cell.
             TXAcc* a = Account();
             TXAcc* s1 = Account(a);
             TXAcc* s2 = Account(a);
             Old(a, ftr, bsBuy, 2, "16000");
             Old(s1, ftr, bsBuy, 5, "15000");
             Fill(Order(s1, ftr, bsBuy, 3, 2), 1, "16300");
             Order(s2, ftr, bsSell, 2, 2);
             return a;
         },
         plain, row({"臺指 202403 FITX"}), row({"2", "", "2", "2", "1", "", "1", "", "3", ""}), QString()},
        {"weighted average of the accounts on the side of the net",
         [&] {
             // The average weighs each account by its lots: (2 * 16000 + 1 * 16300) / 3 = 16100.
             TXAcc* a = Account();
             TXAcc* s1 = Account(a);
             Old(a, ftr, bsBuy, 2, "16000");
             Fill(Order(s1, ftr, bsBuy, 1, 0), 1, "16300");
             return a;
         },
         plain, row({"臺指 202403 FITX"}), row({"2", "", "", "", "1", "", "1", "", "3", ""}),
         QStringLiteral("16100.00")},
        {"a short sub-account leaves the long average alone",
         [&] {
             // The net is 3 - 1 = 2 long. The sub-account is short, against the side of the net,
             // so its 16500 stays out of the average.
             TXAcc* a = Account();
             TXAcc* s1 = Account(a);
             Old(a, ftr, bsBuy, 3, "16000");
             Fill(Order(s1, ftr, bsSell, 1, 0), 1, "16500");
             return a;
         },
         plain, row({"臺指 202403 FITX"}), row({"3", "", "", "", "", "1", "", "1", "2", ""}),
         QStringLiteral("16000.00")},
        {"flat today is hidden",
         [&] {
             // One lot from before, sold today: the net is zero and the plain options show no row.
             TXAcc* a = Account();
             Old(a, ftr, bsBuy, 1, "16000");
             Fill(Order(a, ftr, bsSell, 1, 0), 1, "16100");
             return a;
         },
         plain, QStringList(), QStringList(), QString()},
        {"flat today shows with 已出清庫存, no activity stays hidden",
         [&] {
             TXAcc* a = Account();
             Old(a, ftr, bsBuy, 1, "16000");
             Fill(Order(a, ftr, bsSell, 1, 0), 1, "16100");
             // Creates an empty position in the option. Having neither lots nor orders, it must
             // stay hidden even when closed-out rows are shown.
             a->XAccFtrOpts->Obtain(a, opt);
             return a;
         },
         flat, row({"臺指 202403 FITX"}), row({"1", "", "", "", "", "1", "", "1", "", ""}), QStringLiteral("0.00")},
        {"index products before stock products, each by id",
         [&] {
             // Added in the reverse of the order expected, so the sorting has to do the work.
             TXAcc* a = Account();
             Old(a, stkFtr, bsBuy, 1, "50");
             Old(a, opt, bsSell, 1, "120");
             Old(a, ftr, bsBuy, 1, "16000");
             return a;
         },
         plain, row({"臺指 202403 FITX", "臺選 202403-16500-C TXO", "台積期 202403 CDF"}),
         row({"1", "", "", "", "", "", "", "", "1", ""}), QStringLiteral("16000.00")},
        {"an average of 16000.129 drops its third decimal",
         [&] {
             // Cut, not rounded: rounding 16000.129 would give 16000.13.
             TXAcc* a = Account();
             Old(a, ftr, bsBuy, 1, "16000.129");
             return a;
         },
         plain, row({"臺指 202403 FITX"}), row({"1", "", "", "", "", "", "", "", "1", ""}), QStringLiteral("16000.12")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXAcc* a = c.world();
        TRTXHoldsModel m;
        m.Reload(a, c.options, NowUtc8(), nullptr);
        QStringList shown;
        int first = -1;
        // Starts after the header rows and stops before the last row, which is the subtotal.
        for (int r = kRTXHeaderRows; r < m.rowCount() - 1; ++r)
            if (!m.Row(r).Hidden) {
                shown << m.CellText(r, rcName);
                if (first < 0) first = r;
            }
        EXPECT_EQ(shown, c.shown);
        // A case that expects no row ends here, after the empty list has been compared.
        if (first < 0) continue;
        EXPECT_EQ(Cells(m, first, kQtyCols), c.quantities);
        if (!c.avg.isEmpty()) {
            EXPECT_EQ(m.CellText(first, rcAvg), c.avg);
        }
        // These two cells have the same text whatever the position, since they are buttons in the
        // grid.
        EXPECT_EQ(m.CellText(first, rcBS), QStringLiteral("B"));
        EXPECT_EQ(m.CellText(first, rcFlash), QStringLiteral("閃電"));
    }
}

TEST_F(RTXHolds, FloatingProfitSubtotalAndTheLogLine)
{
    struct Case {
        const char* call;
        QStringList cells; // average, difference, profit
        const char* subtotal;
        const char* log;
    };
    // A short position gains when the price falls: (15950 - 16000) * 200 * -3 = 30,000. A price of
    // 0 counts as no price: the difference is still shown, but the profit is held at 0 and not at
    // a gain on 16000 points.
    const Case cases[] = {
        {"15950", {"16000.00", "-50.00", "30,000"}, "30,000", "uu = TXFC4;30,000,15950-16000*200*-3"},
        {"0", {"16000.00", "-16000.00", "0"}, "0", "uu = TXFC4;0,0-16000*200*-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        TXAcc* a = Account();
        Old(a, ftr, bsSell, 3, "16000");
        ftr->SetCallPrice(Cur(c.call));
        TRTXHoldsModel m;
        QStringList log;
        m.Reload(a, TRTXOptions{}, NowUtc8(), &log);
        // Two header rows, one position and the subtotal, so the position is row 2 and the
        // subtotal row 3 in the checks below.
        ASSERT_EQ(m.rowCount(), kRTXHeaderRows + 2);
        // The valuation price as the instruments write prices.
        EXPECT_EQ(m.CellText(2, rcPrice), TFtrOpt::GetPriceString(Cur(c.call)));
        EXPECT_EQ(Cells(m, 2, {rcAvg, rcDiff, rcPL}), c.cells);
        EXPECT_EQ(m.CellText(2, rcNetS), QStringLiteral("3"));
        // The subtotal row has its label in the difference column, beside the sum.
        EXPECT_EQ(Cells(m, 3, {rcDiff, rcPL}), (QStringList{QStringLiteral("小計"), QString::fromUtf8(c.subtotal)}));
        // The log line holds the code, the profit, and then the figures it came from: price,
        // average, money per point and signed lots.
        EXPECT_EQ(log, QStringList{QString::fromUtf8(c.log)});
    }
    // The quiet refresh follows the price and the subtotal with it.
    TXAcc* a = Account();
    Old(a, ftr, bsSell, 3, "16000");
    Old(a, stkFtr, bsBuy, 2, "50");
    // SetUp leaves this contract without a ratio, and the profit needs one: (51 - 50) * 2000 * 2 =
    // 4,000. The index future is priced at its average and adds nothing.
    Contracts->FindContract(QStringLiteral("CDF"))->ratio = Currency(2000);
    stkFtr->SetCallPrice(Cur("51"));
    ftr->SetCallPrice(Cur("16000"));
    TRTXHoldsModel m;
    m.Reload(a, TRTXOptions{}, NowUtc8(), nullptr);
    EXPECT_EQ(m.CellText(m.rowCount() - 1, rcPL), QStringLiteral("4,000"));
    // Ten points down on 3 short lots: 10 * 200 * 3 = 6,000, which with the 4,000 of the stock
    // future makes a subtotal of 10,000.
    ftr->SetCallPrice(Cur("15990"));
    int changes = 0;
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    m.RefreshPrices(a);
    // One signal covers the changed row and the subtotal together.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m.CellText(m.RowOf(ftr), rcPL), QStringLiteral("6,000"));
    EXPECT_EQ(m.CellText(m.rowCount() - 1, rcPL), QStringLiteral("10,000"));
    m.RefreshPrices(a);
    EXPECT_EQ(changes, 1) << "nothing changed, nothing announced";
}

TEST_F(RTXHolds, SettledInstrumentsLeaveOnceTheSessionEndIsAMinutePast)
{
    // The session ends at 13:45 on 20 March 2024, the instrument's last day.
    TFlowGroup day(QStringLiteral("1"), QStringLiteral("N;0845;1345;20240320"));
    ftr->FlowGroup = &day;
    struct Case {
        TDateTime now;
        bool hide;
        bool shown;
    };
    const TDateTime lastDay = EncodeDate(2024, 3, 20);
    // With hiding on, the instrument stays through 13:46:59 and leaves at 13:47:00. With hiding
    // off it stays, and on the day before it stays even at 13:50, since the date counts as well as
    // the time.
    const Case cases[] = {
        {lastDay + EncodeTime(13, 46, 0, 0), true, true},     {lastDay + EncodeTime(13, 46, 59, 0), true, true},
        {lastDay + EncodeTime(13, 47, 0, 0), true, false},    {lastDay + EncodeTime(13, 47, 0, 0), false, true},
        {lastDay - 1 + EncodeTime(13, 50, 0, 0), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatDateTime(QStringLiteral("yyyymmdd hh:nn:ss"), c.now).toStdString());
        // The program clock is set to the same moment as the argument, so the result does not
        // depend on which of the two is read.
        const ScopedClock clock = ScopedClock::atUtc8(c.now);
        EXPECT_EQ(IsShownByExpiry(ftr, c.hide, c.now), c.shown);
    }
    // The group is a local object, so the instrument must let go of it before the test ends.
    ftr->FlowGroup = nullptr;
}

TEST_F(RTXHolds, TheWindowAsTheRegistrarMakesIt)
{
    TXAcc* a = Account();
    Old(a, ftr, bsBuy, 2, "16000");
    // The settings files and the login flag are in place before the module is asked for a window.
    state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
    state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
    state->Logined = true;
    TViewsModule views(*state);
    // With false the call only looks for an open window; with true it makes one.
    EXPECT_EQ(views.PosWindow(QStringLiteral("frmRTXHolds"), false), nullptr);
    QWidget* shown = views.PosWindow(QStringLiteral("frmRTXHolds"), true);
    auto* w = dynamic_cast<TfrmRTXHolds*>(shown);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // The window makes itself known through the service slot, which is how the positions reach it
    // below without knowing its type.
    EXPECT_EQ(Services().RTXHoldsView.Get(), static_cast<IRTXHoldsView*>(w));

    // The positions mark it; its next tick rebuilds.
    w->WriteXAcc(a);
    ASSERT_EQ(w->XAcc(), a);
    // Row 2 is the first below the two header rows.
    EXPECT_EQ(w->model.RowOf(ftr), 2);
    // The position changes behind the window's back, and marking it dirty does not rebuild
    // anything yet.
    Old(a, opt, bsSell, 1, "120");
    Services().RTXHoldsView.Get()->SetDirty(true);
    // The tick is called directly instead of waiting for the timer. It rebuilds the rows and
    // clears the mark.
    w->Timer1Timer();
    EXPECT_FALSE(w->Dirty());
    EXPECT_GE(w->model.RowOf(opt), 2);

    // "精簡" hides the day's columns; the button column stays 55 wide.
    w->cbxDisp->setCurrentIndex(1);
    for (int c : {rcOldB, rcOldS, rcTodayB, rcTodayS, rcNetTodayB, rcNetTodayS})
        EXPECT_EQ(w->grid->columnWidth(c), 0) << c;
    EXPECT_EQ(w->grid->columnWidth(rcBS), 0);
    EXPECT_EQ(w->grid->columnWidth(rcFlash), 55);
    w->cbxDisp->setCurrentIndex(0);
    // Going back to the full display must give the hidden columns a width again.
    EXPECT_GT(w->grid->columnWidth(rcOldB), 0);
    EXPECT_EQ(w->grid->columnWidth(rcFlash), 55);

    // "匯出": the grid's text, its own two header rows first, as a workbook.
    const QString typed = folder_.Path(QStringLiteral("positions.xls"));
    // The export opens a modal file dialog and blocks inside click(), so the answer is queued
    // first and runs in the dialog's own event loop.
    QTimer::singleShot(0, w, [w, typed] {
        w->SaveDialog1->selectFile(typed);
        static_cast<QDialog*>(w->SaveDialog1)->accept();
    });
    w->btnExport->click();
    QStringList firsts;
    // The name typed ends in .xls, but the workbook is written as .xlsx.
    for (const QStringList& row : XlsxRows(folder_.Path(QStringLiteral("positions.xlsx")))) firsts << row.value(0);
    // The caption is in the first header row, so two rows further, past the second header row,
    // comes the first position.
    EXPECT_EQ(firsts.value(firsts.indexOf(QStringLiteral("商　品")) + 2), QStringLiteral("臺指 202403 FITX"))
        << firsts.join(u'|').toStdString();
    EXPECT_FALSE(firsts.contains(QStringLiteral("1"))) << "no numbered header row";

    // The margin figures of the account, then emptied on request.
    a->XPLClosePL = Cur("12345.5");
    a->XPLFee = Cur("100");
    a->XPLTax = Cur("45.5");
    a->XPLku = Cur("250000.25");
    a->XPLce = Cur("300000");
    w->UpdateXPL(a, false);
    // Closed profit less fee and tax: 12345.5 - 100 - 45.5 = 12,200. This box groups thousands;
    // the other two show plain figures.
    EXPECT_EQ(w->ed_XPL1->text(), QStringLiteral("12,200"));
    EXPECT_EQ(w->ed_XPL2->text(), QStringLiteral("250000.25"));
    EXPECT_EQ(w->ed_XPL3->text(), QStringLiteral("300000"));
    w->UpdateXPL(a, true);
    EXPECT_TRUE(w->ed_XPL1->text().isEmpty());
    EXPECT_TRUE(w->ed_XPL3->text().isEmpty());
    // The window still belongs to the first account, so a call for a new one leaves the boxes as
    // the line above emptied them.
    w->UpdateXPL(Account(), false);
    EXPECT_TRUE(w->ed_XPL2->text().isEmpty()) << "another account's figures are not shown";

    // "權益查詢" asks for the selected account's margin.
    QList<TXAcc*> asked;
    // Replaces the request for margin figures, so the click is recorded and nothing is sent.
    w->GetXPL = [&](TXAcc* acc, TDateTime) { asked << acc; };
    w->btnXPLRefresh->click();
    EXPECT_EQ(asked, QList<TXAcc*>{a});

    // 閃電: a quick-trade window on the row's product, registered, shown and
    // then bound to the account, in the middle of the screen.
    TRecordingQTServices registry;
    // In the slot only for the rest of this test; it is declared after the registry, so it is
    // released before the registry goes.
    const TRegistration qtReg(ShellServices().QuickTrade, &registry);
    w->gridButtonClick(w->model.RowOf(ftr));
    EXPECT_EQ(registry.made, QList<TQuote*>{ftr});
    // The order matters: the account is bound once the window is registered and shown, and the
    // refresh comes last.
    EXPECT_EQ(registry.calls, (QStringList{"Prepare", "Add", "XAcc(shown)", "Refresh"}));
    EXPECT_EQ(registry.bound, QList<TXAcc*>{a});
    ASSERT_EQ(registry.forms.size(), 1);
    const QRect screen = w->screen()->geometry();
    // A sixth of the screen wide and three quarters high, in whole pixels: 1920 by 1080 gives 320
    // by 810.
    EXPECT_EQ(registry.forms.first()->width(), screen.width() / 6);
    EXPECT_EQ(registry.forms.first()->height(), screen.height() - screen.height() / 4);
}

} // namespace

namespace {

// What a box shows of its text: its contents less the line edit's own margins.
bool ShowsWhole(const QLineEdit* box)
{
    // The style is asked for the text area just as when it draws the box, so the result holds
    // under any style. The box must already be laid out, or its rectangle is not the one on
    // screen.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    // A box without a frame loses no room to it, so the width is zero there.
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    return room.width() - 4 >= box->fontMetrics().horizontalAdvance(box->text());
}

} // namespace

// The window as the registrar opens it shows each instrument's name and
// each group caption whole.
TEST_F(RTXHolds, InstrumentNamesAndGroupCaptionsShowWholeInTheWindowAsItOpens)
{
    TXAcc* a = Account();
    Old(a, ftr, bsBuy, 1, "16000");
    Old(a, stkFtr, bsSell, 2, "600");
    Old(a, opt, bsBuy, 3, "120");
    state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
    state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
    state->Logined = true;
    TViewsModule views(*state);
    auto* w = dynamic_cast<TfrmRTXHolds*>(views.PosWindow(QStringLiteral("frmRTXHolds"), true));
    ASSERT_NE(w, nullptr);
    w->WriteXAcc(a);
    // Lets pending layout and resize events finish, so the widths read below are those on screen.
    QApplication::processEvents();
    // The space an item view leaves on each side of a cell's text: the style's focus margin and
    // one pixel.
    const int margin = w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->grid) + 1;
    const QFontMetrics fm(w->grid->font());
    int names = 0;
    for (int r = kRTXHeaderRows; r < w->model.rowCount(); ++r) {
        const QString name = w->model.CellText(r, rcName);
        // Rows without a name, such as the subtotal, and hidden rows have no text that could be
        // cut off.
        if (name.isEmpty() || w->grid->isRowHidden(r)) continue;
        ++names;
        EXPECT_LE(fm.horizontalAdvance(name) + 2 * margin, w->grid->columnWidth(rcName)) << name.toStdString();
    }
    // Proves that the loop measured the three instruments and did not pass by skipping them.
    EXPECT_GE(names, 3);
    // The group captions over two columns ("昨日留倉", "本日成交", ...) show whole too.
    const QFontMetrics bold(w->model.index(0, rcOldB).data(Qt::FontRole).value<QFont>().resolve(w->grid->font()));
    // A caption stands in the buy column and spans the sell column beside it, hence steps of two
    // and the sum of two widths.
    for (int c = rcOldB; c <= rcNetB; c += 2) {
        const QString caption = w->model.CellText(0, c);
        EXPECT_LE(bold.horizontalAdvance(caption) + 2 * margin, w->grid->columnWidth(c) + w->grid->columnWidth(c + 1))
            << caption.toStdString();
    }
}

TEST_F(RTXHolds, PricesAndAmountsShowEveryDigitInPlainDecimals)
{
    struct Case {
        const char* call;
        const char* price; // 即時價位
    };
    // Round thousands such as 16000 and 2000 could turn into exponent form, 17004 and 16805 could
    // lose digits, and the fractions must keep their decimals.
    const Case cases[] = {
        {"16000", "16000"}, {"16805", "16805"}, {"17004", "17004"}, {"105.5", "105.5"}, {"0.05", "0.05"},
        {"2000", "2000"},   {"999.9", "999.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        TXAcc* a = Account();
        Old(a, ftr, bsBuy, 1, "16000");
        ftr->SetCallPrice(Cur(c.call));
        TRTXHoldsModel m;
        m.Reload(a, TRTXOptions{}, NowUtc8(), nullptr);
        // Stops before row 2 is read if the position has no row.
        ASSERT_GE(m.rowCount(), kRTXHeaderRows + 1);
        EXPECT_EQ(m.CellText(2, rcPrice), QString::fromUtf8(c.price));
    }

    // The margin figures fit their boxes in the window as it opens.
    TXAcc* a = Account();
    state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
    state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
    state->Logined = true;
    TViewsModule views(*state);
    auto* w = dynamic_cast<TfrmRTXHolds*>(views.PosWindow(QStringLiteral("frmRTXHolds"), true));
    ASSERT_NE(w, nullptr);
    w->WriteXAcc(a);
    // Long figures with a sign, decimals and up to eleven digits, together with short ones, test
    // the fixed width of the boxes.
    const std::pair<const char*, const char*> figures[] = {
        {"850000", "1020000"}, {"-12345678.25", "1234567890"}, {"0", "99999999999"}};
    for (const auto& [ku, ce] : figures) {
        SCOPED_TRACE(ku);
        // A loss in seven digits gives the first box a sign and separators to fit as well.
        a->XPLClosePL = Cur("-1234567");
        a->XPLku = Cur(ku);
        a->XPLce = Cur(ce);
        w->UpdateXPL(a, false);
        EXPECT_EQ(w->ed_XPL2->text(), QString::fromUtf8(ku));
        EXPECT_EQ(w->ed_XPL3->text(), QString::fromUtf8(ce));
        // The texts alone could be right while the box cuts them off, so the width is checked
        // separately.
        for (const QLineEdit* box : {w->ed_XPL1, w->ed_XPL2, w->ed_XPL3})
            EXPECT_TRUE(ShowsWhole(box)) << box->text().toStdString() << " in " << box->width();
    }
}
