// The stock inventory window: which rows a holding gives, the quantity
// texts in shares and lots, the buttons, totals and selection rules, and
// the window the views registrar makes for the holdings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include "model/trading/HoldDefs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/model/test_StkReqEnv.h"
#include "tests/support/shell/OdrTestKit.h"
#include "views/positions/FormHolds.h"
#include "views/ViewsModule.h"

namespace {

// Fills an account's holdings by hand, has THoldsModel turn them into rows, and checks the cell
// texts, the buttons, the totals and the selection rules, first on the model alone and then
// through the TfrmHolds window. Holding writes the quantities, and a reload must follow before
// they show. Stock 2330 comes with the base world at a reference price of 500, while the emerging
// stock 6999 at 20 is added through the test gateway. The gateway registration is made after the
// base set-up and released before the base tear-down.
class Holds : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        gatewayReg = TRegistration(Services().Gateway, &gateway);
        if (!acc->AccStks) acc->AccStks = std::make_unique<TAccStks>();
        TStkMasterRec rec;
        rec.Id = QStringLiteral("6999  ");
        // The record's id is padded to six characters, while the gateway key and the holdings use
        // the bare "6999".
        rec.Name = QStringLiteral("興櫃股");
        rec.RefPrice = Currency(20);
        emerging = std::make_unique<TStk>(rec);
        // The gateway gets a plain pointer; the fixture's unique_ptr keeps the stock alive.
        gateway.estks.insert(QStringLiteral("6999"), emerging.get());
    }
    void TearDown() override
    {
        if (acc->AccStks) acc->AccStks->ClearAndFree();
        gatewayReg.Reset();
        OdrWorld::TearDown();
    }

    // A holding whose records are the test's (no recomputation).
    TAccStk* Holding(const QString& stkId, THoldType kind, int qry, int cur)
    {
        // One TAccStk carries all kinds of a stock. A second call for the same stock adds to the
        // existing object, and the kinds set earlier stay as they were.
        TAccStk* h = acc->AccStks->FindStk(stkId);
        if (!h) h = acc->AccStks->AddAccStk(std::make_unique<TAccStk>(acc, QString(), stkId), false);
        h->Dirty = false;
        h->Holds[kind].QryQty = qry;
        h->Holds[kind].CurQty = cur;
        return h;
    }

    QStringList Column(const THoldsModel& m, int col) const
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, col).data().toString();
        return out;
    }

    void SelectRow(TfrmHolds& w, int row)
    {
        // Select without Clear adds to the selection. Selecting a second row therefore leaves two
        // selected, which the button test counts on.
        w.GridHolds->selectionModel()->select(w.model.index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TestGateway gateway;
    TRegistration gatewayReg;
    std::unique_ptr<TStk> emerging;
};

TEST_F(Holds, RowsFollowTheKindsHeldAndTheKindBoxes)
{
    Holding(QStringLiteral("2330"), htBC, 2000, 2000);
    THoldsModel m;
    m.Reload(acc, THoldsOptions{});
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(Column(m, hcKind), QStringList{QStringLiteral("融資")});
    EXPECT_EQ(Column(m, hcStk), QStringList{QStringLiteral("2330  台積電")});
    EXPECT_EQ(m.index(0, hcKind).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    THoldsOptions noMargin;
    // The middle flag belongs to the margin kind, the only one held here, so no row is left.
    noMargin.Show = {true, false, true};
    m.Reload(acc, noMargin);
    EXPECT_EQ(m.rowCount(), 0);

    // A kind with only today's remaining quantity and nothing else is not shown.
    Holding(QStringLiteral("2330"), htC, 0, 1000);
    m.Reload(acc, THoldsOptions{});
    // The htBC holding from the start of the test is still there and gives the one row; htC, with
    // 0 and 1000, adds none.
    EXPECT_EQ(Column(m, hcKind), QStringList{QStringLiteral("融資")});
    // Without an account the model is emptied and does not keep its last rows.
    m.Reload(nullptr, THoldsOptions{});
    EXPECT_EQ(m.rowCount(), 0);
}

TEST_F(Holds, QuantitiesInSharesAndLots)
{
    struct Case {
        int cur;
        bool lots;
        const char* shown;
    };
    // A lot is 1000 shares. 2500 shares are 2.500 lots with three decimals, while whole lots such
    // as 3000 drop the decimals and show 3. Share counts get thousands separators, and the sign is
    // kept.
    const Case cases[] = {
        {2500, true, "2.500"},         {3000, true, "3"}, {2500, false, "2,500"}, {-1000, true, "-1"},
        {1234567, false, "1,234,567"},
    };
    for (const Case& c : cases) {
        // The queried quantity stays at 1000 so that the row is shown in every case; only the
        // current quantity varies.
        Holding(QStringLiteral("2330"), htC, 1000, c.cur);
        THoldsOptions o;
        o.Lots = c.lots;
        THoldsModel m;
        m.Reload(acc, o);
        ASSERT_EQ(m.rowCount(), 1) << c.cur;
        EXPECT_EQ(m.index(0, hcCur).data().toString(), QString::fromUtf8(c.shown)) << c.cur << " lots " << c.lots;
    }
}

TEST_F(Holds, PriceValueChangeAndTradedAverages)
{
    TAccStk* h = Holding(QStringLiteral("2330"), htC, 2000, 3000);
    h->Holds[htC].BuyQty = 1000;
    h->Holds[htC].BuyAmt = Currency(505000);
    THoldsModel m;
    m.Reload(acc, THoldsOptions{});
    ASSERT_EQ(m.rowCount(), 1);
    // No trade yet: the reference price.
    EXPECT_EQ(m.index(0, hcPrice).data().toString(), QStringLiteral("500"));
    // The value uses the current quantity, not the queried one: 3000 x 500 = 1,500,000, where 2000
    // would give 1,000,000.
    EXPECT_EQ(m.index(0, hcValue).data().toString(), QStringLiteral("1,500,000"));
    EXPECT_EQ(m.index(0, hcChange).data().toString(), QStringLiteral("0.00%"));
    EXPECT_EQ(m.index(0, hcBuy).data().toString(), QStringLiteral("1,000"));
    // The bought amount over the bought quantity: 505,000 / 1,000 = 505.00.
    EXPECT_EQ(m.index(0, hcBuyAvg).data().toString(), QStringLiteral("505.00"));
    EXPECT_EQ(m.index(0, hcBuyAmt).data().toString(), QStringLiteral("505,000"));
    // Nothing was sold, so there is no quantity to divide by and the average stays blank.
    EXPECT_TRUE(m.index(0, hcSellAvg).data().toString().isEmpty());
    const std::array<double, 3> totals = m.ValueTotals();
    EXPECT_DOUBLE_EQ(totals[htC], 1500000.0);
    EXPECT_DOUBLE_EQ(totals[htBC], 0.0);
}

TEST_F(Holds, ButtonsOnlyOverAWholeLotOrAnEmergingStock)
{
    Holding(QStringLiteral("2330"), htC, 1000, 0);   // sold out: no button
    Holding(QStringLiteral("2330"), htBC, 500, 500); // under a lot
    Holding(QStringLiteral("2330"), htBS, 1000, 1000);
    Holding(QStringLiteral("6999"), htC, 300, 300); // emerging: counted in shares
    THoldsModel m;
    m.Reload(acc, THoldsOptions{});
    ASSERT_EQ(m.rowCount(), 4);
    std::vector<bool> buttons;
    for (const auto& row : m.Rows()) buttons.push_back(row.Button);
    // Rows come by stock and, within 2330, in the order htC, htBC, htBS. The 300 shares of 6999
    // get a button although 500 shares of 2330 do not, since an emerging stock needs no whole lot.
    EXPECT_EQ(buttons, (std::vector<bool>{false, false, true, true}));
}

TEST_F(Holds, ClearHoldFollowsTheSelectionAndSendsNothing)
{
    Holding(QStringLiteral("6999"), htC, 3000, 3000);
    Holding(QStringLiteral("2330"), htC, 2000, 2000);
    TfrmHolds w(nullptr);
    w.ReloadGridHolds();
    ASSERT_EQ(w.model.rowCount(), 2);
    // The row is looked up, so the test does not depend on how the model sorts the two stocks.
    // With two rows, 1 - emergingRow is the other one.
    const int emergingRow = w.model.Row(0).Holding->StkId() == u"6999" ? 0 : 1;

    SelectRow(w, emergingRow);
    EXPECT_FALSE(w.btnClearHold->isEnabled());
    EXPECT_EQ(w.lbSelectCnt->text(), QStringLiteral("1"));

    SelectRow(w, 1 - emergingRow);
    // The emerging row is still selected. One ordinary stock in the selection is enough to enable
    // the button.
    EXPECT_TRUE(w.btnClearHold->isEnabled());
    EXPECT_EQ(w.lbSelectCnt->text(), QStringLiteral("2"));
    DefaultSink().clear();
    w.btnClearHold->click();
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_TRUE(transport.steps.isEmpty());
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("hold.btnClearHold.click")));
    EXPECT_FALSE(w.btnF6->isVisible());
    // Both holdings are of kind htC: 2000 x 500 + 3000 x 20 = 1,060,000.
    EXPECT_EQ(w.lbV1->text(), QStringLiteral("$1,060,000"));
}

TEST_F(Holds, TheThreeTotalsAndTheSeparatorBox)
{
    Holding(QStringLiteral("2330"), htC, 1000, 1000);
    Holding(QStringLiteral("2330"), htBC, 2000, 2000);
    Holding(QStringLiteral("2330"), htBS, 1500, 1500);
    Holding(QStringLiteral("6999"), htBC, 3000, 3000); // 60,000 at 20
    TfrmHolds w(nullptr);
    w.ReloadGridHolds();
    ASSERT_EQ(w.model.rowCount(), 4);
    // Each label sums one kind over all stocks: 1000 x 500 for htC, 2000 x 500 + 3000 x 20 for
    // htBC, and 1500 x 500 for htBS.
    EXPECT_EQ(w.lbV1->text(), QStringLiteral("$500,000"));
    EXPECT_EQ(w.lbV2->text(), QStringLiteral("$1,060,000"));
    EXPECT_EQ(w.lbV3->text(), QStringLiteral("$750,000"));
    // Unchecked, the quantities and amounts lose their separators; the totals keep theirs.
    w.cbx1000Sep->setChecked(false);
    // Row 1 is the margin holding of 2330: 2000 x 500, now without separators.
    EXPECT_EQ(w.model.Row(1).Cells[hcValue], QStringLiteral("1000000"));
    EXPECT_EQ(w.model.Row(1).Cells[hcCur], QStringLiteral("2000"));
    EXPECT_EQ(w.lbV2->text(), QStringLiteral("$1,060,000"));
}

TEST_F(Holds, ClearHoldNamesAStockMissingFromTheLists)
{
    Holding(QStringLiteral("9999"), htC, 1000, 1000);
    TfrmHolds w(nullptr);
    w.ReloadGridHolds();
    ASSERT_EQ(w.model.rowCount(), 1);
    // A stock the lists do not know still gets its row, but with neither a price nor a button.
    EXPECT_FALSE(w.model.Row(0).Button);
    EXPECT_TRUE(w.model.index(0, hcPrice).data().toString().isEmpty());
    SelectRow(w, 0);
    // The handler is called directly, so the message is checked whether or not the button is
    // enabled.
    w.btnClearHoldClick();
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("庫存股票 9999 於股票檔中不存在，無法以市價委託...")});
}

TEST_F(Holds, TheRegistrarsWindowIsTheHoldingsViewAndRebuildsWhenDirty)
{
    TViewsModule views(*state);
    // Making the module does not yet register a holdings view; ShowHolds does.
    EXPECT_EQ(Services().HoldsView.Get(), nullptr);
    views.ShowHolds();
    IHoldsView* view = Services().HoldsView.Get();
    ASSERT_NE(view, nullptr);
    auto* w = dynamic_cast<TfrmHolds*>(view);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("證券庫存"));
    // In front of the other windows that stay on top, as the order list is.
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(view->ShowsAcc(acc));
    EXPECT_FALSE(view->ShowsAcc(nullptr));
    EXPECT_EQ(w->model.rowCount(), 0);

    // Writing the records does not mark the view dirty, so the next tick leaves the rows alone.
    // Only SetHoldsDirty makes a tick rebuild.
    Holding(QStringLiteral("2330"), htC, 1000, 1000);
    w->SecTimerTimer(); // not dirty: nothing rebuilt
    EXPECT_EQ(w->model.rowCount(), 0);
    view->SetHoldsDirty();
    w->SecTimerTimer();
    EXPECT_EQ(w->model.rowCount(), 1);
    // The tick that rebuilds also clears the flag, so later ticks have nothing to do until it is
    // set again.
    EXPECT_FALSE(w->HoldsDirty);
    EXPECT_EQ(w->SecTimer.interval(), 2000);
}

} // namespace
