// End to end in one process: orders placed through the order hub take
// sequence numbers fetched from the simulator, go out on the proxy link and
// come back accepted by the simulator, applied by the order worker.
#include <QDateTime>
#include <atomic>

#include "common/Clock.h"
#include "tests/support/shell/OdrHubTestKit.h"
#include "tests/support/gateway/ComuTestView.h"

using namespace comutest;

namespace {
// The program clock, from now on moved only by the test.
class SteppedClock {
public:
    SteppedClock() : scope_([this] { return now_.load(); }) {}
    void Step(int64_t ms) { now_ += ms; }

private:
    std::atomic<int64_t> now_{QDateTime::currentMSecsSinceEpoch()};
    ScopedClock scope_;
};
} // namespace

class OrderEndToEnd : public OdrHubTransport {};

TEST_F(OrderEndToEnd, OrdersFromTheHubAreAcceptedByTheGateway)
{
    GwSim seq("serve .\n");
    GwSim gateway("serve .\n");
    ASSERT_NE(seq.Port(), 0);
    ASSERT_NE(gateway.Port(), 0);
    comu.SktQELServer.Target.Port = seq.Port();
    real.Register();
    real.StartSendTimers();
    real.GetNewOdrSeqNo();
    ASSERT_TRUE(WaitUntil([&] { return real.OdrSeqNoCount() == 1000; }));
    ConnectTo(comu, gateway);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));

    auto* stkOdr = static_cast<TOdr*>(Go(stk, acc, 3));
    auto* ftrOdr = static_cast<TXOdr*>(Go(ftr, xacc, 2));
    ASSERT_NE(stkOdr, nullptr);
    ASSERT_NE(ftrOdr, nullptr);
    EXPECT_EQ(stkOdr->OdrSeqNo(), "00000001");
    EXPECT_EQ(ftrOdr->OdrSeqNo(), "00000002");
    ASSERT_TRUE(WaitUntil([&] { return stkOdr->Status() == osOK && ftrOdr->Status() == osOK; }))
        << int(stkOdr->Status()) << " " << int(ftrOdr->Status()) << "\n"
        << gateway.Lines().join('\n').toStdString() << "\n"
        << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(StkBooks().OdrsOK.Contains(stkOdr));
    EXPECT_TRUE(XOdrBooks().XOdrsOK.Contains(ftrOdr));
    EXPECT_EQ(stkOdr->QtyLeft(), 3);
    EXPECT_EQ(ftrOdr->QtyXLeft(), 2);
    EXPECT_FALSE(stkOdr->AckNo().trimmed().isEmpty());
    // The simulator prints what it served only after the reply is out.
    gateway.WaitLine("SERVED 101");
    gateway.WaitLine("SERVED 201");
    EXPECT_EQ(gateway.Count("SERVED 101"), 1);
    EXPECT_EQ(gateway.Count("SERVED 201"), 1);
    EXPECT_TRUE(sink.errors().isEmpty()) << sink.errors().join('\n').toStdString();
}

TEST_F(OrderEndToEnd, OrdersPlacedWhileTheGatewayIsGoneGoOnceAfterTheReconnectAndQelKeepsRunning)
{
    // Logged in: the link logs in again on each connection.
    FakeShell shell;
    shell.logined = true;
    FakeSession session;
    const QByteArray login = "\x02<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A123456789' "
                             "cust_pass='demo123' login_sys='ZOB' login_type='0' />\x03\n";
    session.reqs[TGwReq::Req077] = login;
    TRegistration shellReg(GatewayServices().ComuShell, &shell);
    TRegistration sessionReg(GatewayServices().Session, &session);
    SteppedClock clock;
    comu.Settings.En077 = true;
    comu.SetLoginCount(1);

    GwSim seq("serve .\n");
    // The gateway drops the link and refuses connections until told, then serves.
    GwSim gateway("accept\nawait\ndrop\nrefuse\nawait\nlisten\nserve " QEL_SOURCE_DIR "/tools/gwsim/sample\n");
    ASSERT_NE(seq.Port(), 0);
    ASSERT_NE(gateway.Port(), 0);
    comu.SktQELServer.Target.Port = seq.Port();
    real.Register();
    real.StartSendTimers();
    real.GetNewOdrSeqNo();
    ASSERT_TRUE(WaitUntil([&] { return real.OdrSeqNoCount() == 1000; }));
    ConnectTo(comu, gateway);
    ASSERT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));
    ASSERT_TRUE(gateway.WaitTranscript(login.size() - 1));

    gateway.Go();
    ASSERT_TRUE(WaitUntil([&] { return !comu.SktProxy.Connected(); }));
    // Longer than the silence that restarts QEL on a live link.
    clock.Step(40 * 1000);
    auto* stkOdr = static_cast<TOdr*>(Go(stk, acc, 3));
    auto* ftrOdr = static_cast<TXOdr*>(Go(ftr, xacc, 2));
    ASSERT_NE(stkOdr, nullptr);
    ASSERT_NE(ftrOdr, nullptr);
    EXPECT_TRUE(shell.terminations.isEmpty()) << shell.terminations.join('\n').toStdString();
    EXPECT_EQ(shell.newQel, 0);
    EXPECT_EQ(gateway.Transcript().size(), login.size() - 1) << "sent while the link was down";

    gateway.Go();
    ASSERT_TRUE(WaitUntil([&] { return stkOdr->Status() == osOK && ftrOdr->Status() == osOK; }))
        << int(stkOdr->Status()) << " " << int(ftrOdr->Status()) << "\n"
        << gateway.Lines().join('\n').toStdString() << "\n"
        << sink.lines().join('\n').toStdString();
    gateway.WaitLine("SERVED 101");
    gateway.WaitLine("SERVED 201");
    EXPECT_EQ(gateway.Count("SERVED 101"), 1);
    EXPECT_EQ(gateway.Count("SERVED 201"), 1);
    // On the new connection the login goes first, each order after it once.
    const QByteArray wire = gateway.Transcript();
    const qsizetype relogin = wire.lastIndexOf("gate_func='077'");
    ASSERT_GT(relogin, qsizetype(login.size()));
    for (const QByteArray& seqNo : {stkOdr->OdrSeqNo().toLatin1(), ftrOdr->OdrSeqNo().toLatin1()})
        EXPECT_GT(wire.indexOf(seqNo), relogin) << seqNo.constData() << "\n" << wire.constData();
    EXPECT_TRUE(shell.terminations.isEmpty());
    EXPECT_EQ(shell.newQel, 0);
}
