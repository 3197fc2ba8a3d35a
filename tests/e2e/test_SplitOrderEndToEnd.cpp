// End to end in one process: the split-order settings, made as the program
// makes them, split a futures order from the order hub into the orders the
// gateway simulator serves over the real transport.
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrHubTestKit.h"
#include "views/orders/FormCutXOrd.h"
#include "views/ViewsModule.h"
#include <algorithm>

using namespace comutest;

namespace {

class SplitOrderEndToEnd : public OdrHubTransport {
protected:
    void SetUp() override
    {
        // The settings are a window: widgets before the core application the kit would make.
        ASSERT_TRUE(EnsureTestApp());
        OdrHubTransport::SetUp();
    }
    // 25 lots of the future sent with the settings file holding Ftr=10:
    // the lots of each order the gateway accepted, in the order they were
    // sent, once it has served count of them.
    QList<int> SendTwentyFiveLots(int count)
    {
        WriteText(folder_.Path("User/CutXOrd.ini"), "[qty]\nFtr=10\n");
        TViewsModule views(*state);
        views.CreateLoginForms(nullptr);
        const std::unique_ptr<TfrmCutXOrd> form(frmCutXOrd());

        GwSim seq("serve .\n");
        GwSim gateway("serve .\n");
        EXPECT_NE(seq.Port(), 0);
        EXPECT_NE(gateway.Port(), 0);
        comu.SktQELServer.Target.Port = seq.Port();
        real.Register();
        real.StartSendTimers();
        real.GetNewOdrSeqNo();
        EXPECT_TRUE(WaitUntil([&] { return real.OdrSeqNoCount() == 1000; }));
        ConnectTo(comu, gateway);
        EXPECT_TRUE(WaitUntil([&] { return comu.SktProxy.Connected(); }));

        EXPECT_NE(Go(ftr, xacc, 25), nullptr);
        const TXOdrsOK& accepted = XOdrBooks().XOdrsOK;
        EXPECT_TRUE(WaitUntil([&] { return accepted.Count() == count; })) << accepted.Count() << "\n"
                                                                          << gateway.Lines().join('\n').toStdString();
        // The simulator's line may be read after the reply it printed it for.
        EXPECT_TRUE(WaitUntil([&] { return gateway.Count("SERVED 201") >= count; }));
        served = gateway.Count("SERVED 201");
        QList<TXOdr*> orders;
        for (qsizetype i = 0; i < accepted.Count(); ++i) orders << accepted.GetXOdr(i);
        std::sort(orders.begin(), orders.end(),
                  [](const TXOdr* a, const TXOdr* b) { return a->OdrSeqNo() < b->OdrSeqNo(); });
        QList<int> lots;
        for (const TXOdr* o : orders) lots << o->Qty();
        return lots;
    }

    int served = 0;
};

TEST_F(SplitOrderEndToEnd, AFuturesOrderAboveTheSplitSizeGoesOutInPieces)
{
    EXPECT_EQ(SendTwentyFiveLots(3), QList<int>({10, 10, 5}));
    EXPECT_EQ(served, 3);
    EXPECT_TRUE(sink.errors().isEmpty()) << sink.errors().join('\n').toStdString();
}

TEST_F(SplitOrderEndToEnd, WithSplittingOffTheSiteWideOrderGoesOutWhole)
{
    EnCutXOrd = false;
    EXPECT_EQ(SendTwentyFiveLots(1), QList<int>({25}));
    EXPECT_EQ(served, 1);
}

} // namespace
