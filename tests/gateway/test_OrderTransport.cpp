// Orders of both kinds through the send timers to the gateway simulator and
// back through the order worker: the books and statuses they end in.
#include <QDir>
#include <QTemporaryDir>

#include "tests/support/gateway/ComuTestKit.h"
#include "model/market/FtrDefs.h"
#include "model/trading/OdrStore.h"
#include "gateway/orders/ProcOdrsThread.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "tests/support/model/test_StkReqEnv.h"
#include "gateway/GatewayServices.h"

using namespace comutest;

namespace {
// A served folder holding the order script.
class ServedOrders {
public:
    // Writes the script while constructing, and the file is closed when the constructor ends, so
    // the text is on disk before a simulator is started. The folder is removed with this object,
    // which therefore has to outlive the simulator reading from it.
    explicit ServedOrders(const QByteArray& script)
    {
        QFile f(dir_.filePath(QStringLiteral("orders.txt")));
        if (f.open(QIODevice::WriteOnly)) f.write(script);
    }
    QByteArray Scenario() const { return "serve " + dir_.path().toUtf8() + "\n"; }

private:
    QTemporaryDir dir_;
};

// Adds n to the base and pads with zeros to eight digits: Seq(30000000, 7) gives "30000007". The
// separate bases keep new orders and changes of both kinds from sharing a number.
QString Seq(int base, int n) { return QStringLiteral("%1").arg(base + n, 8, 10, QLatin1Char('0')); }
} // namespace

// Connects one comu and its own order worker to a simulator, and files and sends orders by calling
// the timer handlers directly. The worker holds a reference to comu, so it is declared after it
// and destroyed first.
class OrderTransport : public ComuTest {
protected:
    void SetUp() override
    {
        ComuTest::SetUp();
        // The earlier registration is given up first. In a plain assignment the new one would be
        // made while the old one was still held.
        workerReg.Reset();
        workerReg = TRegistration(GatewayServices().Worker, &owner);
        // The send handlers leave orders in the new book while this setting is off, so no test
        // here would get anything onto the link without it.
        comu.Settings.PROXY = true;
        xacc.BranchID = QStringLiteral("646");
        xacc.AccNo = QStringLiteral("1234567");
        xacc.SetName(QStringLiteral("Test"));
        ftr.NewId = QStringLiteral("TXFC4");
        ftr.NewId3 = QStringLiteral("TXF");
        ftr.IdYYYYMM = QStringLiteral("FITX   202403");
    }
    void TearDown() override
    {
        CreateXOdrBooks();
        ComuTest::TearDown();
    }
    // Files the order as new and runs the send handler at once, so the orders go out one by one in
    // the order of the calls. The scripts below depend on that.
    TOdr* NewStk(int n, int qty)
    {
        TOdr* o = OdrStore().Add(TOdr::CreateNewOdr(Seq(10000000, n), acc, "2330", OTypes().FindOTypesById("0"),
                                                    pNormal, bsBuy, qty, Currency(100), QString(), 0, olROD, mtLimit,
                                                    nullptr, QString(), QString()));
        StkBooks().OdrsNew.AddOdr(o);
        comu.Timer101CloseTimer();
        return o;
    }
    // The futures counterpart. The order is given the addresses of xacc and ftr, which are fixture
    // members for that reason and are filled in by SetUp before any order is made.
    TXOdr* NewFtr(int n, int qty)
    {
        TXOdr* o = OdrStore().Add(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), Seq(20000000, n), &xacc, bsSell, &ftr,
                                                         qty, Currency(16500), false, mtLimit, olROD));
        XOdrBooks().XOdrsNew.AddXOdr(o);
        comu.Timer201CloseTimer();
        return o;
    }

    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TXAcc xacc;
    TFtr ftr{QStringLiteral("FITX"), QStringLiteral("202403")};
    TfrmComu comu;
    TOrderWorker owner{comu};
};

TEST_F(OrderTransport, MixedOrdersEndInTheirBooks)
{
    // Lines for one function are used up in order, each for as many requests as its x count says.
    // Stock: 10 refused, 5 at risk level 3, 5 timed out, leaving 60 of 80 accepted. Futures: 10
    // refused and 5 timed out, leaving 65. Of the cancels, the first 3 futures ones are refused.
    ServedOrders served("# refusals, risk and time-outs first; then every order is accepted\n"
                        "101 x10 ret=000123 msg=NO\\sMONEY\n"
                        "101 x5 ret=000900 msg=ABCDEFGHLEVEL3\\sRISK\n"
                        "101 x5 ret=000008 msg=LATE\n"
                        "201 x10 ret=000123 msg=NO\\sMARGIN\n"
                        "201 x5 ret=000008\n"
                        "202 x3 ret=000123 msg=GONE\n");
    GwSim sim(served.Scenario());
    ASSERT_NE(sim.Port(), 0);
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));

    std::vector<TOdr*> stk;
    std::vector<TXOdr*> ftrs;
    // The two kinds alternate on one link, yet the script counts per function, so index i is also
    // the position of the request in its own script. Quantities run from 1 to 9 and from 1 to 4,
    // so a mixed-up order would show.
    for (int i = 0; i < 80; ++i) {
        stk.push_back(NewStk(i, 1 + i % 9));
        ftrs.push_back(NewFtr(i, 1 + i % 4));
    }
    TStkBooks& sb = StkBooks();
    TXOdrBooks& xb = XOdrBooks();
    // Each side adds up to 75, not 80: the five timed-out orders of each kind stay in the sent
    // book and are looked for below.
    ASSERT_TRUE(WaitUntil([&] {
        return sb.OdrsOK.Count() == 60 && sb.OdrsFail.Count() == 15 && xb.XOdrsOK.Count() == 65
               && xb.XOdrsFail.Count() == 10;
    })) << sb.OdrsOK.Count()
        << " " << sb.OdrsFail.Count() << " " << xb.XOdrsOK.Count() << " " << xb.XOdrsFail.Count();

    for (int i = 0; i < 80; ++i) {
        SCOPED_TRACE(i);
        // The index ranges follow the script: 0 to 9 refused, 10 to 14 forceable, 15 to 19 timed
        // out, 20 onwards accepted. For futures the time-outs come directly after the refusals, at
        // 10 to 14.
        const TOdrStatus s = i < 10 ? osErr : i < 15 ? osErrCanForce : i < 20 ? osTimeout : osOK;
        EXPECT_EQ(stk[size_t(i)]->Status(), s);
        EXPECT_EQ(sb.OdrsSent.Contains(stk[size_t(i)]), s == osTimeout);
        if (s == osErrCanForce) {
            EXPECT_EQ(stk[size_t(i)]->ErrLevel(), 3);
        }
        if (s == osOK) {
            EXPECT_EQ(stk[size_t(i)]->QtyLeft(), 1 + i % 9);
        }
        const TOdrStatus x = i < 10 ? osErr : i < 15 ? osTimeout : osOK;
        EXPECT_EQ(ftrs[size_t(i)]->Status(), x);
        EXPECT_EQ(xb.XOdrsSent.FindXOdr(ftrs[size_t(i)]), x == osTimeout);
    }
    // Refused stock orders are listed, forceable ones and futures refusals
    // (EnOdrErr) are not.
    EXPECT_EQ(sink.errors().size(), 10);

    // Cancels of 20 accepted orders of each kind.
    sink.clear();
    // Accepted stock orders start at index 20 and accepted futures at 15. The new quantity "0000"
    // makes each change a cancel, and each gets a number of its own, by which its reply finds it.
    for (int i = 0; i < 20; ++i) {
        sb.OdrsChg.AddOdr(stk[size_t(20 + i)], Seq(30000000, i), "0000");
        xb.XOdrsChg.AddXOdr(ftrs[size_t(15 + i)], Seq(40000000, i), "0000");
    }
    comu.Timer102CloseTimer();
    comu.Timer202CloseTimer();
    // Stock cancels are finished by their replies, so that book empties. Of 20 futures cancels
    // only the 3 refused ones leave, and 17 remain.
    ASSERT_TRUE(WaitUntil([&] { return sb.OdrsChgSent.Count() == 0 && xb.XOdrsChgSent.Count() == 17; }));
    // The counts alone do not show that the worker is through, so the statuses and errors are read
    // only after it has suspended.
    ASSERT_TRUE(WaitUntil([&] { return owner.Thread()->Suspended(); }));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        TOdr* o = stk[size_t(20 + i)];
        EXPECT_EQ(o->Status(), osCanceled);
        EXPECT_EQ(o->QtyLeft(), 0);
        EXPECT_EQ(o->QtyCanceled(), o->Qty());
        // The futures cancels wait for the report stream; the refused ones are settled.
        TXOdr* x = ftrs[size_t(15 + i)];
        EXPECT_EQ(x->Status(), osOK);
        // The script refuses the first three, so 40000000 to 40000002 are gone from the book and
        // 40000003 onwards still lead to their orders.
        EXPECT_EQ(xb.XOdrsChgSent.FindXOdr(Seq(40000000, i)) == x, i >= 3);
    }
    EXPECT_EQ(sink.errors(), QStringList(3, QStringLiteral("刪改委託失敗!! 原因: GONE")));
    // The simulator's own account of what it answered arrives on its output
    // after the replies themselves.
    sim.WaitLine("SERVED 202", 20);
    // Each request is answered exactly once, refusals and time-outs included. A larger count would
    // mean something had been sent twice.
    EXPECT_EQ(sim.Count("SERVED 101"), 80);
    EXPECT_EQ(sim.Count("SERVED 201"), 80);
    EXPECT_EQ(sim.Count("SERVED 102"), 20);
    EXPECT_EQ(sim.Count("SERVED 202"), 20);
}

TEST_F(OrderTransport, SilentGatewayLeavesTheOrderSent)
{
    ServedOrders served("101 silent\n");
    GwSim sim(served.Scenario());
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));
    TOdr* quiet = NewStk(0, 5);
    TOdr* answered = NewStk(1, 5);
    // The script silences one request only, so the second order is answered. Waiting for it shows
    // that the gateway got past the first, whose status can then be checked without a fixed delay.
    ASSERT_TRUE(WaitUntil([&] { return answered->Status() == osOK; }));
    EXPECT_EQ(quiet->Status(), osNew);
    EXPECT_TRUE(StkBooks().OdrsSent.Contains(quiet));
    sim.WaitLine("SILENT 101");
    EXPECT_EQ(sim.Count("SILENT 101"), 1);
}

TEST_F(OrderTransport, ScriptedAcknowledgementAndTime)
{
    ServedOrders served("101 ack=Z9876 time=20240305093015\n201 ack=Q12345678 time=20240306134501\n");
    GwSim sim(served.Scenario());
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));
    TOdr* o = NewStk(0, 5);
    TXOdr* x = NewFtr(0, 2);
    ASSERT_TRUE(WaitUntil([&] { return o->Status() == osOK && x->Status() == osOK; }));
    EXPECT_EQ(o->AckNo(), "Z9876");
    EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", o->OdrTime()), "20240305093015");
    // The script sends Q12345678, but the order keeps just the first five characters. The stock
    // number above has five already and comes through whole.
    EXPECT_EQ(x->AckNo(), "Q1234");
    EXPECT_EQ(x->QtyXLeft(), 2);
    EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", x->OdrTime()), "20240306134501");
}

TEST_F(OrderTransport, ServedSequenceNumbersComeInConsecutiveBlocks)
{
    GwSim sim("serve .\n");
    SetSocketTarget(comu.SktQELServer.Target, QStringLiteral("127.0.0.1"));
    comu.SktQELServer.Target.Port = sim.Port();
    comu.GetNewOdrSeqNo();
    // The size and the flag are both awaited, so the second request starts only when the first has
    // ended. Each request brings 1000 numbers.
    ASSERT_TRUE(WaitUntil([&] { return comu.OdrSeqNoList.size() == 1000 && !comu.fGetSeqNo; }));
    comu.GetNewOdrSeqNo();
    ASSERT_TRUE(WaitUntil([&] { return comu.OdrSeqNoList.size() == 2000 && !comu.fGetSeqNo; }));
    // The first entry comes from the first block and the last from the second, so the second block
    // runs on from the first instead of starting again.
    EXPECT_EQ(*comu.OdrSeqNoList.begin(), "00000001");
    EXPECT_EQ(*comu.OdrSeqNoList.rbegin(), "00002000");
    sim.WaitLine("SERVED SEQ", 2);
    EXPECT_EQ(sim.Count("SERVED SEQ"), 2);
}

TEST_F(OrderTransport, ABurstAgainstAStalledGatewayKeepsTheLinkAndGetsEveryReply)
{
    // The gateway reads nothing for half a second after it accepts, so the
    // burst meets a full socket and no reply for a while: only time counts
    // towards the silence watchdog, never the number of sends.
    constexpr int kBurst = 5000;
    ServedOrders served("");
    // The steps run in turn: the connection is accepted, nothing is read for 500 milliseconds, and
    // only then are orders served.
    GwSim sim("accept\nsilent 500\n" + served.Scenario());
    ASSERT_NE(sim.Port(), 0);
    ConnectTo(comu, sim);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));

    std::vector<TOdr*> burst;
    burst.reserve(kBurst);
    for (int i = 0; i < kBurst; ++i) burst.push_back(NewStk(i, 1));
    ASSERT_TRUE(WaitUntil([&] { return StkBooks().OdrsOK.Count() == kBurst; }, 120000)) << StkBooks().OdrsOK.Count();

    for (TOdr* o : burst) EXPECT_EQ(o->Status(), osOK);
    EXPECT_TRUE(comu.SktProxy.Connected());
    EXPECT_TRUE(comu.TimerProxyClose.isActive());
    EXPECT_TRUE(shell.terminations.isEmpty());
    EXPECT_EQ(shell.newQel, 0);
    EXPECT_TRUE(sink.errors().isEmpty());
    ASSERT_TRUE(sim.WaitLine("SERVED 101", kBurst));
    // The link being up at the end would not rule out a drop and a reconnect in between. A single
    // accepted connection does.
    EXPECT_EQ(sim.Count("ACCEPTED "), 1);
}
