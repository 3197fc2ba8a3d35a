// End to end in one process, the gateway simulator serving the sample
// folder: "外期未平倉" as the views registrar makes it at login, shown for
// the futures account, sends the foreign-account command and shows the
// sample's CMEES record in both views with the three margin figures;
// "證券庫存" after the holdings query lists the sample's 2330 and 2317
// with their totals, and a stock order the simulator fills shows at the
// window's next tick.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include "tests/support/SampleMonths.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/WenloIni.h"
#include "gateway/session/GatewaySession.h"
#include "model/market/Contracts.h"
#include "model/trading/HoldDefs.h"
#include "tests/e2e/ReportStreamsKit.h"
#include "tests/support/TestSupport.h"
#include "app/AcctViewsWiring.h"
#include "tests/support/views/ViewsTestKit.h"
#include "views/positions/FormHolds.h"
#include "views/positions/FormXExHolds.h"
#include "views/ViewsModule.h"

using namespace comutest;

namespace {

class AccountViewsEndToEnd : public OrderReportsEndToEnd {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OrderReportsEndToEnd::SetUp();
        state->LoadAckMatOK = true;
        state->Logined = true;
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniClient = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("Client.ini")));
        comuReg_ = TRegistration::InFrontOf(frmComuSlot(), &comu);
        queryReg_ = TRegistration(Services().ExFtrHoldQuery, &comu);
        // The program's own registration of the query replies' views.
        wiring = std::make_unique<TAcctViewsWiring>();
        ASSERT_EQ(GatewayServices().AcctViews.Get(), static_cast<IAcctQueryViews*>(wiring.get()));
        faceReg_ = TRegistration(ShellServices().QuoteFace, &face);
        comu.Settings.EnForeign = true;
        // The form was made before the application: its query timer starts now.
        comu.AutoQryHoldTimer.start();
        views = std::make_unique<TViewsModule>(*state);
    }
    void TearDown() override
    {
        views.reset();
        faceReg_.Reset();
        wiring.reset();
        queryReg_.Reset();
        comuReg_.Reset();
        OrderReportsEndToEnd::TearDown();
    }
    // The sample folder's answers, with the sample's order script.
    // The sample's product as the reference files give it, in the nearest
    // month as the simulator moves the sample day to today.
    static TExFtr* AddSampleES()
    {
        const QString month = NearestMonths()[0].toString(QStringLiteral("yyyyMM"));
        TExFtr* es = ExFtrList->AddExFtr(std::make_unique<TExFtr>(QStringLiteral("CMEES"), month));
        es->SetName(QStringLiteral("E-mini S&P"));
        es->TKPNT = Cur("0.25");
        es->TKAMT = Cur("12.5");
        ExContracts->AddContract(std::make_unique<TContract>(QStringLiteral("1CMEES"), true, nullptr, true,
                                                             QStringLiteral("E-mini S&P")));
        return es;
    }

    void StartSample()
    {
        const QDir sample(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample"));
        for (const QString& name : sample.entryList(QDir::Files))
            if (name != u"orders.txt") QFile::copy(sample.filePath(name), ordersDir.filePath(name));
        QFile orders(sample.filePath(QStringLiteral("orders.txt")));
        ASSERT_TRUE(orders.open(QIODevice::ReadOnly));
        Start(orders.readAll());
    }

    std::unique_ptr<TAcctViewsWiring> wiring;
    TRecordingFace face;
    std::unique_ptr<TViewsModule> views;

private:
    TRegistration comuReg_, queryReg_, faceReg_;
};

TEST_F(AccountViewsEndToEnd, TheForeignWindowShowsTheSamplePositionWithItsPriceAndMargin)
{
    TExFtr* es = AddSampleES();
    es->SetSalPrice(Cur("5000.25"));

    StartSample();
    const TGatewaySession session(comu);
    // Made at login, shown from the menu: the show sends the command.
    ShellServices().AccountViewsLogin.Get()->CreateXExHolds();
    TfrmXExHolds* w = frmXExHolds();
    ASSERT_NE(w, nullptr);
    w->tmr_ExHoldSalPrice.stop(); // the test takes the ticks
    ShellServices().AccountViews.Get()->ShowXExHolds();
    ASSERT_EQ(w->XAcc(), xacc);
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED hacctinfo")));
    EXPECT_TRUE(gateway->Transcript().contains("cmdname='hacctinfo'"));
    EXPECT_TRUE(gateway->Transcript().contains("qelacc='" + xacc->AccNo.toLatin1() + "'"));
    ASSERT_TRUE(WaitUntil([&] { return w->detail.rowCount() == 2 && w->detail.Row(1).Inst == es; }))
        << "the reply rebuilds the window";
    EXPECT_EQ(face.subscribed, QList<TFtrOpt*>{es});

    EXPECT_EQ(w->detail.CellText(1, xhName), QStringLiteral("E-mini S&P ") + es->YYYYMM + QStringLiteral(" CMEES"));
    EXPECT_EQ(w->detail.CellText(1, xhBS), QStringLiteral("B"));
    EXPECT_EQ(w->detail.CellText(1, xhQty), QStringLiteral("2"));
    EXPECT_EQ(w->detail.CellText(1, xhFill), QStringLiteral("4990.5"));
    EXPECT_EQ(w->detail.CellText(1, xhCurr), QStringLiteral("USD"));
    EXPECT_EQ(w->ed_XPL_mrnet->text(), QStringLiteral("12000"));
    EXPECT_EQ(w->ed_XPL_balnord->text(), QStringLiteral("850000"));
    EXPECT_EQ(w->ed_XPL_baln->text(), QStringLiteral("1000000"));
    EXPECT_FALSE(w->lbUpdateTime->text().isEmpty());

    // The one-second step: 2 x 9.75 points x 50 a point.
    w->tmr_ExHoldSalPriceTimer();
    EXPECT_EQ(w->detail.CellText(1, xhPrice), QStringLiteral("5000.25"));
    EXPECT_EQ(w->detail.CellText(1, xhDiff), QStringLiteral("9.75"));
    EXPECT_EQ(w->detail.CellText(1, xhPL), QStringLiteral("975"));

    // The summary: one row for the position.
    w->CB_001->setCurrentIndex(1);
    w->tmr_ExHoldSalPriceTimer();
    ASSERT_EQ(w->summary.rowCount(), 3);
    EXPECT_EQ(w->summary.CellText(2, xsName), w->detail.CellText(1, xhName));
    EXPECT_EQ(w->summary.CellText(2, xsNetB), QStringLiteral("2"));
    EXPECT_EQ(w->summary.CellText(2, xsAvg), QStringLiteral("4990.5"));
    EXPECT_EQ(w->summary.CellText(2, xsPL), QStringLiteral("975"));
}

// Before the first quote of the product the position has no price to
// compare with: both views leave the price and the difference empty (not a
// price of 0 and the whole cost as the difference) until a price comes.
TEST_F(AccountViewsEndToEnd, TheForeignWindowShowsNoPriceAndNoDifferenceBeforeTheFirstQuote)
{
    TExFtr* es = AddSampleES();

    StartSample();
    const TGatewaySession session(comu);
    ShellServices().AccountViewsLogin.Get()->CreateXExHolds();
    TfrmXExHolds* w = frmXExHolds();
    ASSERT_NE(w, nullptr);
    w->tmr_ExHoldSalPrice.stop(); // the test takes the ticks
    ShellServices().AccountViews.Get()->ShowXExHolds();
    ASSERT_TRUE(WaitUntil([&] { return w->detail.rowCount() == 2 && w->detail.Row(1).Inst == es; }));

    struct View {
        const char* name;
        int page, row, price, cost, diff;
        const TXExGridModel& model;
    };
    const View views[] = {{"detail", 0, 1, xhPrice, xhFill, xhDiff, w->detail},
                          {"summary", 1, 2, xsPrice, xsAvg, xsDiff, w->summary}};
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        w->CB_001->setCurrentIndex(v.page);
        w->tmr_ExHoldSalPriceTimer();
        EXPECT_EQ(v.model.CellText(v.row, v.cost), QStringLiteral("4990.5"));
        EXPECT_EQ(v.model.CellText(v.row, v.price), QString());
        EXPECT_EQ(v.model.CellText(v.row, v.diff), QString());
    }
    // The first quote fills them in at the next step.
    es->SetSalPrice(Cur("5000.25"));
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        w->CB_001->setCurrentIndex(v.page);
        w->tmr_ExHoldSalPriceTimer();
        EXPECT_EQ(v.model.CellText(v.row, v.price), QStringLiteral("5000.25"));
        EXPECT_EQ(v.model.CellText(v.row, v.diff), QStringLiteral("9.75"));
    }
}

TEST_F(AccountViewsEndToEnd, TheInventoryListsTheQueriedHoldingsAndAFilledOrderAtTheNextTick)
{
    TStkMasterRec rec;
    rec.Id = QStringLiteral("2317  ");
    rec.Name = QStringLiteral("鴻海");
    rec.RefPrice = Currency(100);
    rec.CeilPrice = Currency(110);
    rec.FloorPrice = Currency(90);
    GlobalMarket()->AddStk(std::make_unique<TStk>(rec));

    StartSample();
    ASSERT_TRUE(Resumed("STK", 0));
    const TGatewaySession session(comu);
    comu.Get113(acc);
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 113")));
    ASSERT_TRUE(WaitUntil([&] { return acc->HoldQueried; })) << "the holdings reply";

    views->ShowHolds();
    auto* w = dynamic_cast<TfrmHolds*>(Services().HoldsView.Get());
    ASSERT_NE(w, nullptr);
    w->SecTimer.stop(); // the test takes the ticks
    const auto tick = [w] {
        if (!w->HoldsDirty) return false;
        w->SecTimerTimer();
        return true;
    };
    QStringList stocks;
    for (int r = 0; r < w->model.rowCount(); ++r) stocks << w->model.Row(r).Holding->StkId();
    EXPECT_EQ(stocks, (QStringList{"2317", "2330"}));
    // The first figures show as the holdings worker gives them, without
    // waiting for a tick (the first paint's $0 is not left standing).
    ASSERT_TRUE(WaitUntil([&] { return w->lbV1->text() == QStringLiteral("$1,100,000"); }))
        << w->lbV1->text().toStdString();
    EXPECT_EQ(w->lbV2->text(), QStringLiteral("$0"));
    EXPECT_EQ(w->lbV3->text(), QStringLiteral("$0"));

    // A bought lot of 2330 filled by the simulator.
    auto* odr = static_cast<TOdr*>(Go(stk, acc, 1));
    ASSERT_NE(odr, nullptr);
    int row = -1;
    ASSERT_TRUE(WaitUntil([&] {
        tick();
        for (int r = 0; r < w->model.rowCount(); ++r)
            if (w->model.Row(r).Holding->StkId() == u"2330" && w->model.Row(r).Kind == htC) row = r;
        return row >= 0 && !w->model.Row(row).Cells[hcBuy].isEmpty();
    })) << "the fill marks the window";
    EXPECT_EQ(odr->Status(), osAllDealed);
    EXPECT_EQ(w->model.Row(row).Cells[hcBuy], QStringLiteral("1,000"));
    EXPECT_EQ(w->model.Row(row).Cells[hcBuyAvg], QStringLiteral("500.00"));
    EXPECT_EQ(w->model.Row(row).Cells[hcQry], QStringLiteral("2,000"));
}

} // namespace
