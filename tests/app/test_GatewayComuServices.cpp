// The main window's scheduled reload reaches the real link's loaders
// through what start-up registers for the communication forms.
#include <gtest/gtest.h>

#include "gateway/link/FormComu.h"
#include "app/GatewayWiring.h"
#include "tests/support/shell/LoginTestKit.h"
#include "tests/support/gateway/ComuTestView.h"
#include "gateway/reffiles/NewLoadFile.h"
#include "shell/ShellServices.h"

namespace {

class ComuServicesTest : public LoginTest {
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        // The real registration, not the fixture's stand-in.
        comuReg_.Reset();
    }
    // The cast gives null unless the main window's gateway is this wiring, so it is for use after
    // Start.
    TGatewayWiring* Wiring() const { return dynamic_cast<TGatewayWiring*>(main_->Gateway()); }
    // Nothing listens there: every connection of the loader is refused at once.
    void AimProxyAtNothing()
    {
        TSocketTarget t;
        t.Address = QStringLiteral("127.0.0.1");
        t.Port = 9;
        Wiring()->SetSocketTarget(TGwSocketId::SktProxy, t);
    }
};

TEST_F(ComuServicesTest, StartUpRegistersTheLinkAndWithdrawsItAtTheEnd)
{
    Start(QStringLiteral("[Params]\nEnFtr=-1\nEnForeign=-1\n"));
    IComuServices* comu = ShellServices().Comu.Get();
    ASSERT_NE(comu, nullptr);
    AimProxyAtNothing();
    EXPECT_EQ(comu->ProxyAddress(), QStringLiteral("127.0.0.1"));
    comu->AddProxyQ("frame");
    EXPECT_EQ(TComuTestView(frmComu()).SendQueue().last(), QByteArray("frame"));
    EXPECT_FALSE(comu->ProcOdrsThreadAssigned());
    comu->CreateProcOdrsThread();
    EXPECT_TRUE(comu->ProcOdrsThreadAssigned());
    Stop();
    EXPECT_EQ(ShellServices().Comu.Get(), nullptr);
}

TEST_F(ComuServicesTest, TheScheduledReloadRunsTheLoaderOverTheDerivativeFiles)
{
    Start(QStringLiteral("[Params]\nEnFtr=-1\nEnForeign=-1\nOldGetFile=0\n"));
    AimProxyAtNothing();
    TNewLoadFile* loader = Wiring()->Loader();
    ASSERT_NE(loader, nullptr);
    bool ended = false;
    QObject::connect(loader, &TNewLoadFile::runEnded, [&ended](bool) { ended = true; });
    state_->Logined = true;
    main_->ReloadP08();
    EXPECT_TRUE(state_->ReLP08);
    std::vector<TFileType> types;
    for (const auto& f : loader->Files()) types.push_back(f->FileType);
    // Comparing vectors checks the order of the files as well as which ones are there.
    EXPECT_EQ(types, (std::vector<TFileType>{FTP09F, FTP09O, FTP08F, FTP08O, FTRAHSTB, FTMHSTB}));
    EXPECT_EQ(frmComu()->ExeLoginList(), nullptr) << "the older step list stays unused";
    // Every connection is refused: the run ends once its threads have said so.
    QElapsedTimer waited;
    // No other event loop runs here, so the wait pumps events itself; after 20 seconds it gives up
    // and the flag is still false.
    waited.start();
    while (!ended && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(ended);
    state_->Logined = false;
    EXPECT_TRUE(Stop().contains(QStringLiteral("==ReloadP08==")));
}

TEST_F(ComuServicesTest, WithTheOlderModeTheReloadBuildsTheStepListInstead)
{
    Start(QStringLiteral("[Params]\nEnFtr=-1\nEnForeign=-1\nOldGetFile=-1\n"));
    state_->Logined = true;
    main_->ReloadP08();
    EXPECT_NE(frmComu()->ExeLoginList(), nullptr);
    // OldGetFile=-1 sends the reload to the step list, so the loader is left without files.
    EXPECT_TRUE(Wiring()->Loader()->Files().empty());
    EXPECT_NE(frmLoginStatus(), nullptr);
    state_->Logined = false;
}

} // namespace
