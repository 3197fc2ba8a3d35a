// End to end in one process: "保證金查詢" as the views registrar makes it at
// login, with the account views' wiring of the program, against the gateway
// simulator serving the sample folder: "查詢" brings the sample's NTD
// statement into the window and its figures into "內期未平倉"; 一鍵最佳化
// reaches the simulator as a 233 request.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>
#include "app/AcctViewsWiring.h"
#include "common/WenloIni.h"
#include "gateway/session/GatewaySession.h"
#include "tests/e2e/ReportStreamsKit.h"
#include "tests/support/TestSupport.h"
#include "views/positions/FormRTXHolds.h"
#include "views/margin/FormXPL.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/trading/XPosDefs.h"
#include "views/ViewsModule.h"
#include "tests/support/shell/OdrRequestKit.h"

using namespace comutest;

namespace {

class XPLEndToEnd : public OrderReportsEndToEnd {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OrderReportsEndToEnd::SetUp();
        state->LoadAckMatOK = true;
        state->Logined = true;
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        state->iniClient = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("Client.ini")));
        comuReg_ = TRegistration::InFrontOf(frmComuSlot(), &comu);
        views = std::make_unique<TViewsModule>(*state);
        wiring = std::make_unique<TAcctViewsWiring>();
        ASSERT_EQ(GatewayServices().AcctViews.Get(), static_cast<IAcctQueryViews*>(wiring.get()));
        views->CreateXPL();
        xpl = frmXPL();
        ASSERT_NE(xpl, nullptr);
        views->ShowRTXHolds();
        positions = dynamic_cast<TfrmRTXHolds*>(views->PosWindow(QStringLiteral("frmRTXHolds"), false));
        ASSERT_NE(positions, nullptr);
        positions->Timer1.stop();
        positions->WriteXAcc(xacc);
        xpl->WriteXAcc(xacc);
        xacc->ekeyed = true;
        xacc->logined = true;
    }
    void TearDown() override
    {
        wiring.reset();
        views.reset();
        comuReg_.Reset();
        OrderReportsEndToEnd::TearDown();
    }
    // The sample folder; carried: another 213 answer's text in place of the sample's.
    void StartSample(const QByteArray& carried = QByteArray())
    {
        const QDir sample(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample"));
        for (const QString& name : sample.entryList(QDir::Files))
            if (name != u"orders.txt" && !(name == u"213.txt" && !carried.isEmpty()))
                QFile::copy(sample.filePath(name), ordersDir.filePath(name));
        if (!carried.isEmpty()) {
            QFile f(ordersDir.filePath(QStringLiteral("213.txt")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(carried);
        }
        QFile orders(sample.filePath(QStringLiteral("orders.txt")));
        ASSERT_TRUE(orders.open(QIODevice::ReadOnly));
        Start(orders.readAll());
    }

    std::unique_ptr<TViewsModule> views;
    std::unique_ptr<TAcctViewsWiring> wiring;
    TfrmXPL* xpl = nullptr;
    TfrmRTXHolds* positions = nullptr;

private:
    TRegistration comuReg_;
};

TEST_F(XPLEndToEnd, TheQueryShowsTheNtdStatementAndFillsThePositionsWindow)
{
    StartSample();
    const TGatewaySession session(comu);
    ASSERT_TRUE(xpl->btn218->isEnabled());
    xpl->btn218->click();
    EXPECT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 225")));
    // The reply is queued for the window's own 100 ms timer.
    ASSERT_TRUE(WaitUntil([&] { return xpl->cbxCurrency->count() > 0; })) << "the statement reached the window";
    EXPECT_EQ(xpl->XAcc(), xacc);
    EXPECT_EQ(xpl->cbxCurrency->currentText(), QStringLiteral("NTD"));
    EXPECT_EQ(xpl->gridModel.Cell(0, TXPLGridModel::colValue), QStringLiteral("1,000,000"));
    // Nothing filled today: no closing profit, fee or tax; the sample's
    // carried long at 17000 floats a point's 200 at the day's last price
    // (17001), there are no options, and one lot's margins are held: the
    // available margin is the equity less 184,000.
    EXPECT_EQ(xpl->gridModel.Cell(7, TXPLGridModel::colValue), QStringLiteral("200"));
    EXPECT_EQ(xpl->gridModel.Cell(8, TXPLGridModel::colValue), QStringLiteral("184,000"));
    EXPECT_EQ(xpl->gridModel.Cell(10, TXPLGridModel::colValue), QStringLiteral("141,000"));
    EXPECT_EQ(xpl->gridModel.Cell(16, TXPLGridModel::colValue), QStringLiteral("0"));
    EXPECT_EQ(xpl->gridModel.Cell(17, TXPLGridModel::colValue), QStringLiteral("1,000,200"));
    EXPECT_EQ(xacc->XPLku, Currency(816200));
    EXPECT_EQ(positions->ed_XPL1->text(), QStringLiteral("0"));
    EXPECT_EQ(positions->ed_XPL2->text(), QStringLiteral("816200"));
    EXPECT_EQ(positions->ed_XPL3->text(), QStringLiteral("1000200"));
    // The positions window now finds the margin window on its account.
    EXPECT_EQ(positions->XPLWindow, static_cast<IXPLWindow*>(xpl));
}

// A position opened and closed by orders that fill: the statement the
// gateway sends reports what the fills made, less the sample day's fee (50
// a contract a side) and tax (0.00002 of the value), and 已實現損益 shows it.
TEST_F(XPLEndToEnd, TheRealisedProfitIsWhatTheDaysFillsMade)
{
    StartSample();
    ASSERT_TRUE(Resumed("FTR", 0));
    struct Case {
        TBS side;
        int qty;
        const char* price;
    };
    // Long 2 at 17000, 1 more at 17010; 3 sold at 17020: closed 2 x 20 + 1 x 10 points.
    for (const Case& c : {Case{bsBuy, 2, "17000"}, Case{bsBuy, 1, "17010"}, Case{bsSell, 3, "17020"}}) {
        auto* odr = static_cast<TXOdr*>(entry->GoSendOdr(LimitOrder(ftr, xacc, c.side, c.qty, Cur(c.price))));
        ASSERT_NE(odr, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return odr->Status() == osAllDealed; })) << c.price;
    }
    TXAccFtrOpt* pos = xacc->XAccFtrOpts ? xacc->XAccFtrOpts->FindXAccFtrOpt(ftr) : nullptr;
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->CanUse(), 0);

    const TGatewaySession session(comu);
    xpl->btn218->click();
    EXPECT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 225")));
    ASSERT_TRUE(WaitUntil([&] { return xpl->cbxCurrency->count() > 0; })) << "the statement reached the window";
    // 10,000 closed; fees 6 x 50; tax per fill rounded: 136, 68 (68.04), 204 (204.24).
    const int close = 10000, fee = 300, tax = 136 + 68 + 204;
    EXPECT_EQ(xacc->XPLClosePL, Currency(close));
    EXPECT_EQ(xacc->XPLFee, Currency(fee));
    EXPECT_EQ(xacc->XPLTax, Currency(tax));
    EXPECT_EQ(positions->ed_XPL1->text(), QStringLiteral("9,292"));
    // The day's balance moves with them; the transfers stay nil.
    EXPECT_EQ(xpl->gridModel.Cell(6, TXPLGridModel::colValue), QStringLiteral("1,009,292"));
    EXPECT_EQ(xpl->gridModel.Cell(1, TXPLGridModel::colValue), QStringLiteral("0"));
}

// A long of 3 at 16,980 carried from the day before (the gateway's 213
// answer, which the program asks for as its schedule does): selling 2 of it
// at 17,020 closes 2 x 40 points of it, and 已實現損益 shows that less the
// sale's fee and tax.
TEST_F(XPLEndToEnd, SellingPartOfYesterdaysPositionRealisesItsProfit)
{
    auto owned = std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202403"));
    owned->NewId = QStringLiteral("TXFC4");
    owned->IdYYYYMM = NewId3ToId(QStringLiteral("TXF")) + owned->YYYYMM;
    TFtr* txf = FtrList->AddFtr(std::move(owned));
    // The 213 line: date 9, acknowledgement 27, id 46, month 56, side 76, lots 87, price 97, time 152.
    QByteArray line(177, ' ');
    for (const auto& [pos, text] : std::initializer_list<std::pair<int, const char*>>{
             {9, "20240304"}, {27, "A0001"}, {46, "TXF"}, {56, "202403"}, {76, "B"}, {87, "3"}, {97, "16980"},
             {152, "13450000"}, {177, "0"}})
        line.replace(pos - 1, qstrlen(text), text);
    StartSample("fixed 213 branch={branch} acc={acc} -- 000" + line + "\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    const TGatewaySession session(comu);
    comu.GetXHold0(xacc);
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 213")));
    TXAccFtrOpt* pos = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        pos = xacc->XAccFtrOpts ? xacc->XAccFtrOpts->FindXAccFtrOpt(txf) : nullptr;
        return pos && pos->CanUse() == 3;
    })) << "the carried long reaches the position";

    auto* odr = static_cast<TXOdr*>(entry->GoSendOdr(LimitOrder(txf, xacc, bsSell, 2, Cur("17020"))));
    ASSERT_NE(odr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return odr->Status() == osAllDealed; }));
    ASSERT_TRUE(WaitUntil([&] { return pos->CanUse() == 1; })) << pos->CanUse();

    xpl->btn218->click();
    EXPECT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 225")));
    ASSERT_TRUE(WaitUntil([&] { return xpl->cbxCurrency->count() > 0; })) << "the statement reached the window";
    // 16,000 closed; fee 2 x 50; tax 136 (136.16): the carried lots paid theirs the day before.
    EXPECT_EQ(xacc->XPLClosePL, Currency(16000));
    EXPECT_EQ(xacc->XPLFee, Currency(100));
    EXPECT_EQ(xacc->XPLTax, Currency(136));
    EXPECT_EQ(positions->ed_XPL1->text(), QStringLiteral("15,764"));
}

TEST_F(XPLEndToEnd, OneKeyCombinationReachesTheGateway)
{
    StartSample();
    const TGatewaySession session(comu);
    ASSERT_TRUE(xpl->btn233->isEnabled());
    xpl->btn233->click();
    EXPECT_FALSE(xpl->btn233->isEnabled());
    EXPECT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 233")));
}

} // namespace
