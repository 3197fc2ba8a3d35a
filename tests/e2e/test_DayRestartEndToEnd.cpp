// End to end in one process: a same-day restart of the gateway simulator
// and of QEL's side of the session (its report streams log in again and
// resume after the lines the day's journal holds, its link connects again)
// loses nothing. The simulator keeps its day in a folder (--day), as
// ./run.sh runs it: an order filled after the restart gets a new order
// number, its acknowledgement and fill come on the futures stream past the
// resume point, and the order list and "內期未平倉" show them.
#include <QDir>
#include <QTemporaryDir>
#include "common/WenloIni.h"
#include "model/market/Contracts.h"
#include "tests/e2e/ReportStreamsKit.h"
#include "tests/support/TestSupport.h"
#include "views/positions/FormRTXHolds.h"
#include "views/orders/FormXOdrs.h"
#include "views/ViewsModule.h"
#include "views/orders/XOdrCells.h"
#include "tests/support/shell/OdrRequestKit.h"

using namespace comutest;

namespace {

class DayRestartEndToEnd : public OrderReportsEndToEnd {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OrderReportsEndToEnd::SetUp();
        ASSERT_TRUE(dayDir.isValid());
        // A restart of the day comes after login: the link keeps trying a
        // lost gateway; before login it would give up after one attempt.
        shell.logined = true;
        shellReg = TRegistration(GatewayServices().ComuShell, &shell);
        state->LoadAckMatOK = true;
        state->Logined = true;
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        Contracts->AddFtr(ftr)->ratio = Currency(200);
        ftr->SetRefPrice(Cur("17000"));
        views = std::make_unique<TViewsModule>(*state);
        views->ShowXOdrs();
        list = dynamic_cast<TfrmXOdrs*>(views->PosWindow(QStringLiteral("frmXOdrs"), false));
        ASSERT_NE(list, nullptr);
        views->ShowRTXHolds();
        holds = dynamic_cast<TfrmRTXHolds*>(views->PosWindow(QStringLiteral("frmRTXHolds"), false));
        ASSERT_NE(holds, nullptr);
        holds->Timer1.stop(); // the test takes the ticks itself
        holds->WriteXAcc(xacc);
    }
    void TearDown() override
    {
        views.reset();
        OrderReportsEndToEnd::TearDown();
        shellReg.Reset();
    }
    // The simulators as ./run.sh starts them: each keeps its day in a folder of its own.
    QStringList GatewayDay() const { return {QStringLiteral("--day"), dayDir.filePath(QStringLiteral("gwsim"))}; }
    QStringList SeqDay() const { return {QStringLiteral("--day"), dayDir.filePath(QStringLiteral("gwsim-seqno"))}; }

    // Both sides stop and start again the same day: the simulators end and
    // run again on their folders, the link connects again and the streams
    // log in again from the journal's last lines.
    void Restart()
    {
        streams.reset();
        gateway.reset();
        seq.reset();
        seq = std::make_unique<GwSim>("serve .\n", SeqDay());
        gateway = std::make_unique<GwSim>(
            "streams 0 0 0 500\nserve " + QDir(ordersDir.path()).absolutePath().toUtf8() + "\n", GatewayDay());
        ASSERT_NE(seq->Port(), 0);
        ASSERT_NE(gateway->Port(), 0);
        ASSERT_TRUE(gateway->WaitLine(QStringLiteral("STREAMS ")));
        for (const QString& l : gateway->Lines())
            if (l.startsWith(QStringLiteral("STREAMS "))) {
                const QStringList w = l.split(u' ');
                for (int i = 0; i < 3; ++i) streamPorts[i] = quint16(w.value(i + 1).toUInt());
            }
        comu.SktQELServer.Target.Port = seq->Port();
        ASSERT_TRUE(WaitUntil([&] { return !comu.SktProxy.Connected(); }));
        ConnectTo(comu, *gateway);
        ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));
        streams = std::make_unique<TAckMatStreams>(comu, reportstreams::ProxyStreams());
        OpenStream(tcStk, 0);
        OpenStream(tcFtr, 1);
        OpenStream(tcExFtr, 2);
    }
    TXOdr* Place(int qty, const char* price)
    {
        return static_cast<TXOdr*>(entry->GoSendOdr(LimitOrder(ftr, xacc, bsBuy, qty, Cur(price))));
    }
    bool Dealt(TXOdr* odr)
    {
        return WaitUntil([&] {
            const int row = list->model.RowOf(odr);
            return row >= 0 && list->model.CellText(row, list->model.ColumnOf(xocMsg)) == QStringLiteral("已成交");
        });
    }
    QString Cell(TXOdr* odr, TXOdrColItem col) const
    {
        const int row = list->model.RowOf(odr);
        return row < 0 ? QStringLiteral("(no row)") : list->model.CellText(row, list->model.ColumnOf(col));
    }
    // The position's bought lots once the window's tick shows want.
    bool HoldsBought(const QString& want)
    {
        return WaitUntil([&] {
            holds->Timer1Timer();
            const int r = holds->model.RowOf(ftr);
            return r >= 0 && holds->model.CellText(r, rcNetB) == want;
        });
    }

    QTemporaryDir dayDir;
    comutest::FakeShell shell;
    TRegistration shellReg;
    std::unique_ptr<TViewsModule> views;
    TfrmXOdrs* list = nullptr;
    TfrmRTXHolds* holds = nullptr;
};

TEST_F(DayRestartEndToEnd, AFillAfterASameDayRestartReachesTheOrderListAndThePosition)
{
    Start("201 x0 fill=all\n", GatewayDay(), SeqDay());
    ASSERT_TRUE(Resumed("FTR", 0));
    TXOdr* first = Place(2, "17250");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Dealt(first)) << Cell(first, xocMsg).toStdString();
    ASSERT_TRUE(HoldsBought(QStringLiteral("2")));
    const int journalled = journal.LastLineno(tcFtr);
    ASSERT_EQ(journalled, 2) << "the acknowledgement and the fill";

    Restart();
    // The new session asks for what follows the journal.
    ASSERT_TRUE(Resumed("FTR", journalled));
    TXOdr* second = Place(1, "17300");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Dealt(second)) << Cell(second, xocMsg).toStdString();
    EXPECT_NE(second->AckNo().trimmed(), first->AckNo().trimmed()) << "the day's order numbers go on";
    EXPECT_EQ(Cell(second, xocDeal), QStringLiteral("1"));
    EXPECT_TRUE(HoldsBought(QStringLiteral("3"))) << "the position takes the fill after the restart";
    EXPECT_EQ(journal.Numbers(tcFtr), (QList<int>{1, 2, 3, 4}));
    for (const QString& e : sink.errors()) EXPECT_FALSE(e.contains(QStringLiteral("回報主機序號落後"))) << e.toStdString();
}

} // namespace
