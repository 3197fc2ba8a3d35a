// End to end in one process: "內期未平倉查詢" as the views registrar makes
// it, for the derivatives account; its "查詢" goes through the link to the
// gateway simulator serving the sample folder, whose 219 reply comes back
// through the gateway's reply handler to the window: both the rows and the
// merged rows show the sample's carried TXF long, valued at the day's price;
// nothing the account never traded.
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include "tests/support/SampleMonths.h"
#include "app/AcctViewsWiring.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "gateway/session/GatewaySession.h"
#include "model/market/Contracts.h"
#include "model/market/FtrIds.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/shell/OdrHubTestKit.h"
#include "views/positions/FormXHolds.h"
#include "views/ViewsModule.h"

using namespace comutest;

namespace {

// The sample day's months: this one through its expiry, then the next.
QString MonthFromNow(int add) { return NearestMonths()[add].toString(QStringLiteral("yyyyMM")); }

class XHoldsEndToEnd : public OdrHubTransport {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrHubTransport::SetUp();
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        // The sample's TXF months are this month and the next, as the simulator serves them.
        for (int add : {0, 1}) {
            auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), MonthFromNow(add));
            f->IdYYYYMM = NewId3ToId(QStringLiteral("TXF")) + f->YYYYMM;
            txf[add] = FtrList->AddFtr(std::move(f));
            Contracts->AddFtr(txf[add])->Name = QStringLiteral("臺指");
        }
        // The program's own registration of the query replies' views.
        wiring_ = std::make_unique<TAcctViewsWiring>();
        ASSERT_EQ(GatewayServices().AcctViews.Get(), static_cast<IAcctQueryViews*>(wiring_.get()));
        comuReg_ = TRegistration::InFrontOf(frmComuSlot(), &comu);
        views = std::make_unique<TViewsModule>(*state);
        views->ShowXHolds();
        window = frmXHolds();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(views->PosWindow(QStringLiteral("frmXHolds"), false), window);
        window->WriteXAcc(xacc);
        ASSERT_EQ(window->XAcc(), xacc);
    }
    void TearDown() override
    {
        if (HasFailure() && gateway)
            for (const QString& l : gateway->Lines()) std::cerr << l.toStdString() << "\n";
        views.reset();
        comuReg_.Reset();
        wiring_.reset();
        gateway.reset();
        OdrHubTransport::TearDown();
    }

    std::unique_ptr<TViewsModule> views;
    std::unique_ptr<GwSim> gateway;
    TfrmXHolds* window = nullptr;
    TFtr* txf[2] = {};

private:
    std::unique_ptr<TAcctViewsWiring> wiring_;
    TRegistration comuReg_;
};

TEST_F(XHoldsEndToEnd, TheQueryBringsTheSampleCarriedLongIntoBothViews)
{
    gateway = std::make_unique<GwSim>("serve " QEL_SOURCE_DIR "/tools/gwsim/sample\n");
    ASSERT_NE(gateway->Port(), 0);
    ConnectTo(comu, *gateway);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));
    const TGatewaySession session(comu);

    window->SetNeedUpdate();
    window->btn219->click();
    EXPECT_FALSE(window->NeedUpdate());
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 219")));
    ASSERT_TRUE(WaitUntil([&] { return window->model.Detail.rowCount() > 0; })) << "the reply reaches the window";

    const TXHoldsTable& rows = window->model.Detail;
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.Row(0).Inst, txf[0]);
    const std::initializer_list<int> cols = {xcAckNo, xcBS, xcName, xcPrice, xcCallPrice, xcQty, xcValue, xcPL};
    auto cells = [&](const TXHoldsTable& t, int r, std::initializer_list<int> cs) {
        QStringList out;
        for (int c : cs) out << t.CellText(r, c);
        return out;
    };
    // The sample's 213 long at 17000, at the sample day's last price 17001:
    // worth 1 x 17001 x 200, a point's 200 up.
    EXPECT_EQ(cells(rows, 0, cols), (QStringList{"A0001", "B", QStringLiteral("FITX %1       臺指").arg(txf[0]->YYYYMM),
                                                 "17000", "17001", "1", "3,400,200", "200"}));
    EXPECT_FALSE(window->lbUpdateTime->text().isEmpty());

    // "同商品併單": one merged row per contract month.
    window->CB_001->setCurrentIndex(1);
    ASSERT_EQ(window->SG01->model()->rowCount(), 1);
    const std::initializer_list<int> sum = {scBS, scAvg, scQty, scPL, scValue};
    EXPECT_EQ(cells(window->model.Sum, 0, sum), (QStringList{"B", "17000.00", "1", "200", "3,400,200"}));
}

} // namespace
