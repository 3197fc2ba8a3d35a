// The multi-order switches read false until the gateway's 077 login reply
// has been applied: the login against the gateway simulator.
#include <QTemporaryDir>
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "tests/support/gateway/SessionTestKit.h"

using namespace comutest;

class QuickTradeLoginTest : public SessionTest {};

TEST_F(QuickTradeLoginTest, StoredMultiOrdersApplyOnlyOnceTheLoginReplyIsIn)
{
    QTemporaryDir files;
    TWenloIni config(files.filePath("config.ini"));
    config.WriteBool("Quick Trade", "StkMulOrds", true);
    config.WriteBool("Quick Trade", "FtrMulOrds", true);
    const TWenloIni qel(files.filePath("QEL.ini"));
    TdlgQuickTradeSettings s(config, qel, files.path() + '/', {});
    EXPECT_FALSE(s.GetStkMulOrds());
    EXPECT_FALSE(s.GetFtrMulOrds());

    GwSim sim("serve " QEL_SOURCE_DIR "/tests/gateway/data/session\n");
    ASSERT_NE(sim.Port(), 0);
    comu->LoginCheck();
    ConnectTo(*comu, sim);
    ASSERT_TRUE(sim.WaitLine(QStringLiteral("SERVED 077")));
    EXPECT_TRUE(WaitUntil([&] { return s.GetStkMulOrds(); }));
    EXPECT_TRUE(s.GetFtrMulOrds());
    // The switches themselves still count.
    config.WriteBool("Quick Trade", "StkMulOrds", false);
    EXPECT_FALSE(s.GetStkMulOrds());
    EXPECT_TRUE(s.GetFtrMulOrds());
}
