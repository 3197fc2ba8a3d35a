// End to end in one process: "內期未平倉" as the views registrar makes it,
// shown for the derivatives account, follows a TXF order placed through the
// order hub and filled by the gateway simulator serving the sample folder:
// the fill marks the window through the report path, its next tick shows
// the position; "權益查詢" reaches the simulator as a 225 query.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>
#include "common/WenloIni.h"
#include "gateway/session/GatewaySession.h"
#include "model/market/Contracts.h"
#include "tests/e2e/ReportStreamsKit.h"
#include "tests/support/TestSupport.h"
#include "views/positions/FormRTXHolds.h"
#include "views/ViewsModule.h"
#include "tests/support/shell/OdrRequestKit.h"

using namespace comutest;

namespace {

class RTXHoldsEndToEnd : public OrderReportsEndToEnd {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OrderReportsEndToEnd::SetUp();
        state->LoadAckMatOK = true;
        state->Logined = true;
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        Contracts->AddFtr(ftr)->ratio = Currency(200);
        ftr->SetRefPrice(Cur("17000"));
        comuReg_ = TRegistration::InFrontOf(frmComuSlot(), &comu);
        views = std::make_unique<TViewsModule>(*state);
        views->ShowRTXHolds();
        window = dynamic_cast<TfrmRTXHolds*>(views->PosWindow(QStringLiteral("frmRTXHolds"), false));
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(Services().RTXHoldsView.Get(), static_cast<IRTXHoldsView*>(window));
        // The test takes the ticks itself.
        window->Timer1.stop();
        window->WriteXAcc(xacc);
        ASSERT_EQ(window->XAcc(), xacc);
    }
    void TearDown() override
    {
        views.reset();
        comuReg_.Reset();
        OrderReportsEndToEnd::TearDown();
    }
    // The sample folder's answers, with the sample's order script.
    void StartSample()
    {
        const QDir sample(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample"));
        for (const QString& name : sample.entryList(QDir::Files))
            if (name != u"orders.txt") QFile::copy(sample.filePath(name), ordersDir.filePath(name));
        QFile orders(sample.filePath(QStringLiteral("orders.txt")));
        ASSERT_TRUE(orders.open(QIODevice::ReadOnly));
        Start(orders.readAll());
    }

    std::unique_ptr<TViewsModule> views;
    TfrmRTXHolds* window = nullptr;

private:
    TRegistration comuReg_;
};

TEST_F(RTXHoldsEndToEnd, AFilledTxfOrderShowsAtTheNextTickAndTheMarginQueryGoesOut)
{
    StartSample();
    ASSERT_TRUE(Resumed("FTR", 0));
    EXPECT_EQ(window->model.RowOf(ftr), -1);

    auto* odr = static_cast<TXOdr*>(entry->GoSendOdr(LimitOrder(ftr, xacc, bsBuy, 2, Cur("17250"))));
    ASSERT_NE(odr, nullptr);
    // The acceptance marks the window too: tick until the fill shows.
    ASSERT_TRUE(WaitUntil([&] {
        if (!window->Dirty()) return false;
        window->Timer1Timer();
        const int r = window->model.RowOf(ftr);
        return r >= 2 && window->model.CellText(r, rcTodayB) == QStringLiteral("2");
    })) << "the fill marks the window";
    EXPECT_FALSE(window->Dirty());
    const int row = window->model.RowOf(ftr);
    ASSERT_GE(row, 2);
    EXPECT_EQ(window->model.CellText(row, rcNetB), QStringLiteral("2"));
    EXPECT_EQ(window->model.CellText(row, rcTodayB), QStringLiteral("2"));
    EXPECT_EQ(window->model.CellText(row, rcPrice), TFtrOpt::GetPriceString(Cur("17000")));
    EXPECT_EQ(window->model.CellText(row, rcAvg), QStringLiteral("17250.00"));
    EXPECT_EQ(window->model.CellText(row, rcPL), QStringLiteral("-100,000"));

    // The session builds the margin request the button asks for.
    const TGatewaySession session(comu);
    window->btnXPLRefresh->click();
    EXPECT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 225")));

    xacc->XPLClosePL = Cur("5000");
    xacc->XPLku = Cur("120000");
    xacc->XPLce = Cur("150000");
    window->UpdateXPL(xacc, false);
    EXPECT_EQ(window->ed_XPL1->text(), QStringLiteral("5,000"));
    EXPECT_EQ(window->ed_XPL2->text(), QStringLiteral("120000"));
    EXPECT_EQ(window->ed_XPL3->text(), QStringLiteral("150000"));
    window->UpdateXPL(xacc, true);
    for (QLineEdit* e : {window->ed_XPL1, window->ed_XPL2, window->ed_XPL3}) EXPECT_TRUE(e->text().isEmpty());
}

} // namespace
