// One position as every window shows it, against the gateway simulator
// serving the sample folder: a long carried from the day before (the
// gateway's 213 answer) and the day's fills through the order hub and the
// report streams. The ladder's 損益, 內期未平倉's 浮動損益, 保證金查詢's
// 期貨平倉損益淨額 and 未沖銷期貨浮動損益 (the gateway's statement) and
// 內期未平倉查詢's lines (the gateway's 219 answer) agree at the day's last
// price, in whole dollars, and what was realised plus what floats is what
// the trades made; 保證金查詢's margins are a lot's times the lots held.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include "app/AcctViewsWiring.h"
#include "common/WenloIni.h"
#include "gateway/link/FormComu.h"
#include "gateway/session/GatewaySession.h"
#include "model/market/Contracts.h"
#include "model/market/FtrIds.h"
#include "model/trading/XPosDefs.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/quicktrade/QuickTradeGwSimKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "views/ViewsModule.h"
#include "views/margin/FormXPL.h"
#include "views/positions/FormRTXHolds.h"
#include "views/positions/FormXHolds.h"

using namespace comutest;

namespace {

// The sample day's TXF as its prices file gives it (tools/gwsim/sample/prices.txt):
// the reference, the last trade every simulator quotes, the contract size
// and the margins a lot held.
struct DayTxf {
    int ref = 0, last = 0, size = 0;
    qint64 margin = 0, maint = 0;
};
const DayTxf& Txf()
{
    static const DayTxf day = [] {
        DayTxf d;
        QFile f(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample/prices.txt"));
        if (!f.open(QIODevice::ReadOnly)) return d;
        for (const QString& line : QString::fromLatin1(f.readAll()).split(u'\n')) {
            const QStringList w = line.section(u'#', 0, 0).simplified().split(u' ', Qt::SkipEmptyParts);
            if (w.size() < 5 || w[0] != u"TXF") continue;
            d.ref = d.last = w[1].toInt();
            d.size = w[4].toInt();
            for (const QString& kv : w.mid(5)) {
                const QString key = kv.section(u'=', 0, 0), value = kv.section(u'=', 1);
                if (key == u"last") d.last = value.toInt();
                else if (key == u"margin") d.margin = value.toLongLong();
                else if (key == u"maint") d.maint = value.toLongLong();
            }
        }
        return d;
    }();
    return day;
}

struct Fill {
    TBS side;
    int qty, price;
};

class PositionWindowsAgree : public QuickTradeOverGwSim {
protected:
    void SetUp() override
    {
        QuickTradeOverGwSim::SetUp();
        state->Logined = true;
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        state->iniClient = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("Client.ini")));
        shell.logined = true;
        shellReg = TRegistration::InFrontOf(GatewayServices().ComuShell, &shell);
        Settings(QStringLiteral("XPLPos=1\n"));
        // The future the 213 answer names, in the market's list; the market at the day's price.
        auto owned = std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202403"));
        owned->NewId = QStringLiteral("TXFC4");
        owned->IdYYYYMM = NewId3ToId(QStringLiteral("TXF")) + owned->YYYYMM;
        txf = FtrList->AddFtr(std::move(owned));
        txf->FlowGroup = group.get();
        ASSERT_GT(Txf().size, 0) << "the sample day's TXF";
        txf->SetRefPrice(Currency(Txf().ref));
        txf->SetCeilPrice(Currency(Txf().ref + 1700));
        txf->SetFloorPrice(Currency(Txf().ref - 1700));
        // The last trade the quote simulators show.
        txf->SetSalPrice(Currency(Txf().last));
        Contracts->AddFtr(txf)->ratio = Currency(Txf().size);

        comuReg = TRegistration::InFrontOf(frmComuSlot(), &comu);
        wiring = std::make_unique<TAcctViewsWiring>();
        viewsModule = std::make_unique<TViewsModule>(*state);
        viewsModule->CreateXPL();
        xpl = frmXPL();
        ASSERT_NE(xpl, nullptr);
        viewsModule->ShowRTXHolds();
        positions = dynamic_cast<TfrmRTXHolds*>(viewsModule->PosWindow(QStringLiteral("frmRTXHolds"), false));
        ASSERT_NE(positions, nullptr);
        positions->Timer1.stop();
        positions->WriteXAcc(xacc);
        viewsModule->ShowXHolds();
        holds = frmXHolds();
        ASSERT_NE(holds, nullptr);
        holds->WriteXAcc(xacc);
        xpl->WriteXAcc(xacc);
        xacc->ekeyed = true;
        xacc->logined = true;
    }
    void CloseWindows() override
    {
        session.reset();
        ladder.reset();
        viewsModule.reset();
        wiring.reset();
        comuReg.Reset();
        shellReg.Reset();
        if (txf) txf->FlowGroup = nullptr;
    }

    // The sample folder, whose 213 answer carries a long of one lot at the
    // day's price in this month's TXF, and the sample's order script.
    void StartWithCarriedLong()
    {
        const QDir sample(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample"));
        for (const QString& name : sample.entryList(QDir::Files))
            if (name != u"orders.txt" && name != u"213.txt")
                QFile::copy(sample.filePath(name), ordersDir.filePath(name));
        // The 213 line: date 9, acknowledgement 27, id 46, month 56, side 76, lots 87, price 97, time 152.
        QByteArray line(177, ' ');
        for (const auto& [pos, text] : std::initializer_list<std::pair<int, const char*>>{
                 {9, "20240304"}, {27, "A0001"}, {46, "TXF"}, {56, "202403"}, {76, "B"}, {87, "1"}, {97, "17000"},
                 {152, "13450000"}, {177, "0"}})
            line.replace(pos - 1, qstrlen(text), text);
        QFile carried(ordersDir.filePath(QStringLiteral("213.txt")));
        ASSERT_TRUE(carried.open(QIODevice::WriteOnly));
        carried.write("fixed 213 branch={branch} acc={acc} -- 000" + line + "\n");
        carried.close();
        QFile orders(sample.filePath(QStringLiteral("orders.txt")));
        ASSERT_TRUE(orders.open(QIODevice::ReadOnly));
        Start(orders.readAll());
        ASSERT_TRUE(Resumed("FTR", 0));
        session = std::make_unique<TGatewaySession>(comu);
        comu.GetXHold0(xacc);
        ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 213")));
        ASSERT_TRUE(WaitUntil([&] {
            pos = xacc->XAccFtrOpts ? xacc->XAccFtrOpts->FindXAccFtrOpt(txf) : nullptr;
            return pos && pos->CanUse() == 1;
        })) << "the carried long reaches the position";
    }

    // Each fill placed through the order hub and brought back by the stream.
    void Trade(const std::vector<Fill>& fills)
    {
        int held = pos->CanUse();
        for (const Fill& f : fills) {
            TXOdr* odr = Place(txf, xacc, f.side, f.qty, f.price);
            ASSERT_NE(odr, nullptr);
            held += f.side == bsBuy ? f.qty : -f.qty;
            ASSERT_TRUE(WaitUntil([&] { return odr->Status() == osAllDealed && pos->CanUse() == held; }))
                << f.price << " " << pos->CanUse();
        }
    }

    // The ladder's 損益 label, the window opened on the position.
    QString LadderProfit()
    {
        if (!ladder) {
            ladder = NewBoundWindow(omFtr, txf);
            EXPECT_EQ(ladder->Core().XAcc(), xacc);
        }
        ladder->UpdateCanUseTimerTimer();
        return QTView(ladder).PanelLabel(QStringLiteral("PnlXPL01_1_Text"))->text();
    }
    QString PositionsProfit()
    {
        // As the fills mark it; its timer's tick reloads it.
        positions->SetDirty(true);
        positions->Timer1Timer();
        const int row = positions->model.RowOf(txf);
        return row < 0 ? QStringLiteral("no row") : positions->model.CellText(row, rcPL);
    }
    // 保證金查詢's 查詢: the gateway's statement of the account.
    void QueryStatement()
    {
        const int served = int(gateway->Lines().filter(QStringLiteral("SERVED 225")).size());
        xpl->btn218->click();
        ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 225"), served + 1));
        ASSERT_TRUE(WaitUntil([&] { return xpl->cbxCurrency->count() > 0; })) << "the statement reached the window";
    }
    // 內期未平倉查詢's 查詢: the gateway's open lots of the account, as
    // (lots, floating profit) summed over the lines, and the lines' acknowledgement numbers.
    std::pair<int, qint64> QueryOpenLots(QStringList* acks)
    {
        holds->btn219->click();
        EXPECT_TRUE(gateway->WaitLine(QStringLiteral("SERVED 219")));
        EXPECT_TRUE(WaitUntil([&] { return holds->model.Detail.rowCount() > 0; })) << "the reply reaches the window";
        int lots = 0;
        qint64 floating = 0;
        for (int r = 0; r < holds->model.Detail.rowCount(); ++r) {
            EXPECT_EQ(holds->model.Detail.Row(r).Inst, txf) << r;
            lots += holds->model.Detail.CellText(r, xcQty).toInt();
            floating += QString(holds->model.Detail.CellText(r, xcPL)).remove(u',').toLongLong();
            acks->append(holds->model.Detail.CellText(r, xcAckNo));
        }
        return {lots, floating};
    }

    // What the carried long and the fills made, valued at the day's last price.
    static qint64 TrueProfit(const std::vector<Fill>& fills)
    {
        qint64 points = -17000, held = 1;
        for (const Fill& f : fills) {
            points += (f.side == bsBuy ? -1 : 1) * qint64(f.qty) * f.price;
            held += f.side == bsBuy ? f.qty : -f.qty;
        }
        return (points + held * Txf().last) * Txf().size;
    }

    // Every window, each against the figures it should show.
    void ExpectAgreement(const std::vector<Fill>& fills, qint64 realised, qint64 floating, int lots, int lines)
    {
        EXPECT_EQ(realised + floating, TrueProfit(fills));
        const QString whole = floating == 0 ? QString() : QString::number(floating);
        EXPECT_EQ(LadderProfit(), whole);
        EXPECT_EQ(PositionsProfit(), QLocale(QLocale::English).toString(floating));

        QueryStatement();
        EXPECT_EQ(xacc->XPLClosePL, Currency(int64_t(realised)));
        // B1 rows: 期貨平倉損益淨額 4, 未沖銷期貨浮動損益 7.
        EXPECT_EQ(xpl->gridModel.Cell(4, TXPLGridModel::colValue), QLocale(QLocale::English).toString(realised));
        EXPECT_EQ(xpl->gridModel.Cell(7, TXPLGridModel::colValue), QLocale(QLocale::English).toString(floating));
        // The margins follow the lots held (8 原始, 10 維持); 可動用 (13) is
        // the equity (權益總值, 17) less the initial margin.
        const QLocale en(QLocale::English);
        EXPECT_EQ(xpl->gridModel.Cell(8, TXPLGridModel::colValue), en.toString(lots * Txf().margin));
        EXPECT_EQ(xpl->gridModel.Cell(10, TXPLGridModel::colValue), en.toString(lots * Txf().maint));
        const qint64 equity = QString(xpl->gridModel.Cell(17, TXPLGridModel::colValue)).remove(u',').toLongLong();
        EXPECT_GT(equity, 0);
        EXPECT_EQ(xpl->gridModel.Cell(13, TXPLGridModel::colValue), en.toString(equity - lots * Txf().margin));

        QStringList shownAcks;
        const auto [shownLots, shownFloating] = QueryOpenLots(&shownAcks);
        EXPECT_EQ(shownLots, lots);
        EXPECT_EQ(shownFloating, floating);
        // The carried lot first, then today's lots still open.
        ASSERT_EQ(shownAcks.size(), lines) << shownAcks.join(u' ').toStdString();
        EXPECT_EQ(shownAcks.first(), QStringLiteral("A0001"));
    }

    FakeShell shell;
    TRegistration shellReg, comuReg;
    std::unique_ptr<TAcctViewsWiring> wiring;
    std::unique_ptr<TViewsModule> viewsModule;
    std::unique_ptr<TGatewaySession> session;
    std::unique_ptr<TfrmQuickTrade> ladder;
    TfrmXPL* xpl = nullptr;
    TfrmRTXHolds* positions = nullptr;
    TfrmXHolds* holds = nullptr;
    TFtr* txf = nullptr;
    TXAccFtrOpt* pos = nullptr;
};

// Today's sale offsets today's purchase before the carried lot: 2 x 2
// points realised, the carried long at 17000 left floating at the day's
// last price, as the ladder shows it.
TEST_F(PositionWindowsAgree, TodaysFillsOffsetEachOtherBeforeTheCarriedLot)
{
    StartWithCarriedLong();
    const std::vector<Fill> fills = {{bsBuy, 2, 16999}, {bsSell, 2, 17001}};
    Trade(fills);
    ExpectAgreement(fills, 800, qint64(Txf().last - 17000) * Txf().size, 1, 1);
}

// Three lots at an average of 17000.3333...: the money comes from their
// exact cost (51001 points), in every window, and the margins are three lots'.
TEST_F(PositionWindowsAgree, AnAverageOfThirdsShowsWholeDollars)
{
    StartWithCarriedLong();
    const std::vector<Fill> fills = {{bsBuy, 1, 17000}, {bsBuy, 1, 17001}};
    Trade(fills);
    ASSERT_EQ(pos->CanUseAvgPrice(), Cur("17000.3333"));
    ExpectAgreement(fills, 0, (qint64(Txf().last) * 3 - 51001) * Txf().size, 3, 3);
}

} // namespace
