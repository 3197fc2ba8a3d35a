// End to end in one process: orders placed through the order hub take
// sequence numbers fetched from the simulator, go out on the proxy link and
// come back accepted by the simulator, applied by the order worker.
#include "tests/support/shell/OdrHubTestKit.h"

using namespace comutest;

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
