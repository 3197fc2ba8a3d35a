// The order hub's transport over frmComu: what it registers, how it runs
// the send steps, and the repricing it completes through the hub.
#include "tests/support/shell/OdrHubTestKit.h"
#include "tests/support/gateway/ComuTestView.h"

#include "model/trading/AccDefs.h"
#include "shell/certs/EKeyLogin.h"
#include "gateway/xml/FormComuXml.h"
#include "gateway/session/SessionGlobals.h"
#include "model/trading/XOdrBooks.h"
#include "shell/ShellServices.h"

using namespace comutest;

TEST_F(OdrHubTransport, RegistersOnlyWhatNobodyHas)
{
    // mine takes the order transport slot before real registers, so real must leave that slot
    // alone and fill the three that are still empty. Unregister has to be as selective: it empties
    // the slots real filled, and mine is still found afterwards.
    TTestTransport mine;
    TRegistration mineReg(ShellServices().OdrTransport, &mine);
    real.Register();
    EXPECT_EQ(OdrTransport(), &mine);
    EXPECT_EQ(ShellServices().Comu.Get(), &real);
    EXPECT_EQ(XOdrSendChecks(), &real);
    EXPECT_EQ(StkReprice(), &real);
    real.Unregister();
    EXPECT_EQ(OdrTransport(), &mine);
    EXPECT_EQ(ShellServices().Comu.Get(), nullptr);
    EXPECT_EQ(XOdrSendChecks(), nullptr);
    EXPECT_EQ(StkReprice(), nullptr);
    mineReg.Reset();
}

TEST_F(OdrHubTransport, TheEKeyTableReachesTheSessionsLoginTimer)
{
    real.Register();
    ASSERT_EQ(EKeyLogin(), &real);
    // The addresses are compared, so the login must hand out the shared account list itself; a
    // copy with equal entries would fail.
    EXPECT_EQ(&EKeyLogin()->AccObjList(), ELoginAccs);
    EXPECT_FALSE(comu.AutoQry001Timer.isActive());
    EKeyLogin()->EnableAutoQry001();
    EXPECT_TRUE(comu.AutoQry001Timer.isActive());
    TComuTestView(comu).F001Acc() = acc;
    EKeyLogin()->ClearF001Acc();
    EXPECT_EQ(TComuTestView(comu).F001Acc(), nullptr);
    real.Unregister();
    EXPECT_EQ(EKeyLogin(), nullptr);
}

TEST_F(OdrHubTransport, SendStepsRunAtOnceAndKeepTheirTimers)
{
    real.Register();
    real.StartSendTimers();
    EXPECT_TRUE(comu.Timer101Close.isActive() && comu.Timer201Close.isActive());
    EXPECT_FALSE(comu.Timer202Close.isActive());
    // Two numbers are stocked: the first is drawn by hand, which leaves a count of 1, and the
    // second is there for the order that Go places.
    comu.OdrSeqNoList = {"00000001", "00000002"};
    EXPECT_EQ(GetNextOdrSeqNo(), "00000001");
    EXPECT_EQ(real.OdrSeqNoCount(), 1);
    // Nothing is linked: the stock order waits sent, as queued.
    TOdrObj* o = Go(stk, acc, 3);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(StkBooks().OdrsSent.Contains(static_cast<TOdr*>(o)));
    EXPECT_EQ(TComuTestView(comu).SendQueue().size(), 1);
    RunSendStep(TOdrSendStep::XOdr202);
    EXPECT_TRUE(comu.Timer202Close.isActive());
    // The change steps of the order list each keep their own timer.
    const std::pair<TOdrSendStep, QTimer*> changeSteps[] = {{TOdrSendStep::Odr102, &comu.Timer102Close},
                                                            {TOdrSendStep::XOdr205, &comu.Timer205Close},
                                                            {TOdrSendStep::ExXOdr853, &comu.Timer853Close}};
    for (const auto& [step, timer] : changeSteps) {
        EXPECT_FALSE(timer->isActive());
        RunSendStep(step);
        EXPECT_TRUE(timer->isActive());
    }
    // Without the proxy link nothing starts.
    TfrmComu direct;
    TOrderWorker w2{direct};
    TComuOdrTransport t2{direct, w2};
    t2.StartSendTimers();
    EXPECT_FALSE(direct.Timer101Close.isActive());
}

TEST_F(OdrHubTransport, AcceptedCutOfARepricedOrderSendsTheRestAtTheNewPrice)
{
    real.Register();
    // Go uses 00000011 for the order being repriced, which leaves 00000012 for the order that
    // replaces it.
    comu.OdrSeqNoList = {"00000011", "00000012"};
    auto* o = static_cast<TOdr*>(Go(stk, acc, 10));
    ASSERT_NE(o, nullptr);
    // The first send is wiped from the sent book and the queue, so the single entry found in each
    // at the end can only be the replacement.
    StkBooks().OdrsSent.DelOdr(o);
    TComuTestView(comu).SendQueue().clear();
    o->SetAckNo("R0001");
    o->SetQtyLeft(10);
    o->ChangingPrice = true;
    o->NewPrice = Cur("505");
    // The change is filed under 00000099, the request number that the reply header repeats. The
    // reply takes the order from 10 left to 4, so the 6 that were cut go out again at 505, as a
    // new order with its own number.
    StkBooks().OdrsChgSent.AddOdr(o, "00000099", "0006");
    THeader h;
    h.setReqNo("00000099");
    h.setTxId("102");
    h.setRetCode("000000");
    // The body must be complete before setBodyLen measures it, and the length must be set before
    // h.Data() is turned into bytes for the frame.
    const QByteArray body = QByteArray(8, ' ') + "101530" + "0010" + "0004";
    h.setBodyLen(int(body.size()));
    comu.Proc102(Frame(ToAnsi(h.Data()) + body));
    EXPECT_EQ(o->QtyLeft(), 4);
    EXPECT_FALSE(o->ChangingPrice);
    ASSERT_EQ(StkBooks().OdrsSent.Count(), 1);
    TOdr* again = StkBooks().OdrsSent.GetOdr(0);
    EXPECT_EQ(again->OdrSeqNo(), "00000012");
    EXPECT_EQ(again->Qty(), 6);
    EXPECT_EQ(again->Price(), Cur("505"));
    EXPECT_EQ(again->Acc(), acc);
    EXPECT_EQ(again->StkId(), o->StkId());
    EXPECT_EQ(again->BS(), o->BS());
    EXPECT_EQ(TComuTestView(comu).SendQueue(), QByteArrayList{again->Get101ReqMsg()});
}

TEST_F(OdrHubTransport, TheXmlSendStepAndOrderWatchReachTheXmlGateway)
{
    real.Register();
    TComuXmlSettings settings;
    settings.PROXY = settings.PROXYF = true;
    TfrmComuXml xml(nullptr, settings);
    TXOdr* o = Accepted(xacc, ftr, "A0001");
    // The 4 given here comes out as exectype='4' in the frame. The step takes the entry off the
    // list of unsent changes and puts the frame in comu's send queue, although xml is a separate
    // object.
    XOdrBooks().XOdrsNewSend.AddSend(std::make_unique<TXOdrNewSend>(
        QStringLiteral("00000099"), QStringLiteral("4"), o, 0, Currency(), QString(), QString(), false, QString()));
    RunSendStep(TOdrSendStep::XmlOrder);
    EXPECT_TRUE(XOdrBooks().XOdrsNewSend.isEmpty());
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 1);
    EXPECT_TRUE(TComuTestView(comu).SendQueue()[0].contains("exectype='4'"));

    // A nonzero value is planted so that the return to 0 shows the watch starting afresh.
    xml.GwOrderTimeout = 50;
    StartGwOrderWatch();
    EXPECT_EQ(xml.GwOrderTimeout, 0);
    EXPECT_TRUE(xml.GwOrderTimer.isActive());
    xml.GwOrderTimer.stop();
}
