// The journal-replay window: when the replay counts as complete, and the
// stop when a report stream never connects.
#include "tests/support/shell/OdrTestKit.h"

#include <QLabel>
#include <QTimer>
#include "common/Clock.h"
#include "shell/login/FormAckMatInit.h"
#include "gateway/xml/FormComuXml.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include "tests/support/TestSupport.h"

namespace {

// Records the window's callbacks as text in one list, so a test can compare which calls came and
// in what order. An empty list means the window has reported neither completion nor the stop.
class TTestHost : public IAckMatInitHost {
public:
    void AckMatLoaded() override { calls << "AckMatLoaded"; }
    void InitAfterLogin2X() override { calls << "InitAfterLogin2X"; }
    void doTerminat(const QString& aMsg, bool isSaveINI) override
    {
        // The flag is joined on as a bare T or F. In the expected "NO Socket T" the blank before
        // the T therefore belongs to the message itself.
        calls << "doTerminat " + aMsg + (isSaveINI ? "T" : "F");
    }
    QStringList calls;
};

class ReplayWindowTest : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        // The three switches are globals that outlive a test, so their values are taken before
        // they are overwritten and TearDown puts them back.
        saved_ = {EnStk, EnFtr, EnForeign};
        EnStk = true;
        EnFtr = true;
        EnForeign = true;
        window = std::make_unique<TfrmAckMatInit>();
        window->Host = &host;
        window->Start({tcFtr, tcExFtr});
        // Drops what Start logged, so the log checks see only what the test itself causes.
        DefaultSink().clear();
    }
    void TearDown() override
    {
        // The window goes first, while its host, the switches and the base fixture are still in
        // place. Left to the member's destructor, it would outlive OdrWorld::TearDown.
        window.reset();
        std::tie(EnStk, EnFtr, EnForeign) = saved_;
        OdrWorld::TearDown();
    }
    // Both journals replayed, both streams connected and delivering, quiet since the start.
    void AllReady()
    {
        // With both login categories done the window starts its timer, but the tests call the
        // handler directly and do not wait for it.
        window->SetAckMatDone(tcFtr, true);
        window->SetAckMatDone(tcExFtr, true);
        transport.connected[tcFtr] = transport.connected[tcExFtr] = true;
        // Zero means the stream has delivered but no record has been counted. The starting value
        // is -1, which holds the window open.
        window->AckMatMissCnt[tcFtr] = window->AckMatMissCnt[tcExFtr] = 0;
    }

    // The lambda reads nowMs at each call, so adding to nowMs moves the program's time without
    // waiting.
    ScopedClock clock_{[this] { return nowMs; }};
    // The subtraction is in days: 08:00 less 8/24 is midnight UTC, which the window logs as
    // 08:00:00.000 in a zone eight hours ahead.
    int64_t nowMs = DateTimeToUnixMs(EncodeDate(2024, 3, 5) + EncodeTime(8, 0, 0, 0) - 8.0 / 24);
    TTestHost host;
    std::unique_ptr<TfrmAckMatInit> window;

private:
    std::tuple<bool, bool, bool> saved_;
};

TEST_F(ReplayWindowTest, StartsWithTheLoginsCategoriesOpen)
{
    EXPECT_TRUE(window->GetAckMatDone(tcStk)) << "outside the login counts as done";
    EXPECT_FALSE(window->GetAckMatDone(tcFtr));
    EXPECT_EQ(window->AckMatMissCnt[tcFtr], -1);
    EXPECT_FALSE(window->isAllDone());
    // One of the two categories is not enough to start the timer. The second one starts it and
    // wakes the transport once.
    window->SetAckMatDone(tcFtr, true);
    EXPECT_FALSE(window->tmr_ProcMissAckMat->isActive());
    // The queue length is set before the last category completes, because the start line logs it
    // as "LoadAckmat Start 12".
    transport.queued = 12;
    window->SetAckMatDone(tcExFtr, true);
    EXPECT_TRUE(window->tmr_ProcMissAckMat->isActive());
    EXPECT_EQ(transport.wakes, 1);
    EXPECT_TRUE(DefaultSink().lines().contains("LoadAckmat Start 12"));
}

TEST_F(ReplayWindowTest, StopsTheProgramAfterSixteenUnconnectedTicks)
{
    AllReady();
    transport.connected[tcExFtr] = false;
    // Ticks 1 to 16 only raise the counter; the stop comes on tick 17, when the limit of 16 is
    // exceeded.
    for (int i = 0; i < 16; ++i) window->tmr_ProcMissAckMatTimer();
    EXPECT_EQ(window->AckMatTimeOutCnt[tcExFtr], 16);
    EXPECT_TRUE(host.calls.isEmpty());

    window->tmr_ProcMissAckMatTimer();
    EXPECT_EQ(host.calls, QStringList{"doTerminat tmr_ProcMissAckMatTimer NO Socket T"});
    EXPECT_EQ(prompts.messages, QStringList{"外期 委託回報無法連線 請聯絡系統管理員"});
    EXPECT_FALSE(window->tmr_ProcMissAckMat->isActive());
    EXPECT_TRUE(DefaultSink().lines().contains("tmr_ProcMissAckMatTimer NO Socket ExFtr"));
}

TEST_F(ReplayWindowTest, NothingCountsWhileReportsAreStillApplied)
{
    AllReady();
    transport.connected[tcFtr] = false;
    transport.applied = false;
    // Thirty ticks are well past the limit of 16, so a counter still at zero shows that it stands
    // still while reports are being applied.
    for (int i = 0; i < 30; ++i) window->tmr_ProcMissAckMatTimer();
    EXPECT_EQ(window->AckMatTimeOutCnt[tcFtr], 0);
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(ReplayWindowTest, CompleteOnceEveryStreamDeliversAndIsQuiet)
{
    AllReady();
    // Back to "nothing delivered yet" for one stream, which alone must keep the window open and be
    // named in the Exit A line.
    window->AckMatMissCnt[tcExFtr] = -1;
    window->tmr_ProcMissAckMatTimer();
    EXPECT_TRUE(DefaultSink().lines().contains("tmr_ProcMissAckMatTimer Exit A ExFtr"));

    // A record counted during the replay holds the category for a second.
    entry->AddAckMat(tcExFtr, QStringLiteral("\x02<ack lineno='1'/>\x03"));
    // The count starts at -1, so the first record only brings it to 0 and the second to 1, the
    // number the panel shows.
    EXPECT_EQ(window->AckMatMissCnt[tcExFtr], 0);
    entry->AddAckMat(tcExFtr, QStringLiteral("\x02<ack lineno='2'/>\x03"));
    EXPECT_EQ(window->AckMatMissCnt[tcExFtr], 1);
    EXPECT_EQ(window->pnl_ExFtr->text(), "回補回報筆數 1");
    // One millisecond short of the quiet second after the last record, which came at 08:00:00.000.
    nowMs += 999;
    window->tmr_ProcMissAckMatTimer();
    EXPECT_TRUE(DefaultSink().lines().contains("tmr_ProcMissAckMatTimer Exit B ExFtr LastTime = 08:00:00.000"));
    EXPECT_TRUE(host.calls.isEmpty());

    // Now exactly 1000 ms have passed, and that is enough: the limit is inclusive.
    nowMs += 1;
    window->tmr_ProcMissAckMatTimer();
    EXPECT_EQ(host.calls, QStringList({"AckMatLoaded", "InitAfterLogin2X"}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(DefaultSink().lines().contains("LoadAckmat End 0"));
}

TEST_F(ReplayWindowTest, AfterTheReplayRecordsAreNoLongerCounted)
{
    state->LoadAckMatOK = true;
    entry->AddAckMat(tcFtr, QStringLiteral("\x02") + "0000001ACK" + QStringLiteral("\x03"));
    // A counted record would have raised this to 0.
    EXPECT_EQ(window->AckMatMissCnt[tcFtr], -1);
}

TEST_F(ReplayWindowTest, EmergingStocksHaveNoPanel)
{
    // This category has no label to write to, so the call must simply return. The next message
    // shows that the panels still work.
    window->DispAckMatMsg(tcEStk, "x");
    window->DispAckMatMsg(tcStk, "證券載入回報檔案...");
    EXPECT_EQ(window->pnl_Stk->text(), "證券載入回報檔案...");
}

TEST_F(ReplayWindowTest, WithTheXmlGatewayFuturesAreReadyOnceItsReportSocketIsConnected)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    TComuXmlSettings settings;
    settings.IP = QStringLiteral("127.0.0.1");
    // The listening port is chosen by the system, so it has to be read back from the server.
    settings.port_resp = server.serverPort();
    TfrmComuXml xml(nullptr, settings);
    EnDMA = true;
    AllReady();
    // The link's own futures stream is never opened in this mode.
    transport.connected[tcFtr] = false;
    window->AckMatMissCnt[tcFtr] = -1;

    // The socket is not open yet, so this tick counts against futures although the foreign stream
    // is ready.
    window->tmr_ProcMissAckMatTimer();
    EXPECT_EQ(window->AckMatTimeOutCnt[tcFtr], 1);
    EXPECT_TRUE(host.calls.isEmpty());

    xml.StartResp();
    QElapsedTimer t;
    t.start();
    while (!xml.RespConnected() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(xml.RespConnected());
    // The foreign stream is still waited for as before.
    transport.connected[tcExFtr] = false;
    window->tmr_ProcMissAckMatTimer();
    EXPECT_EQ(window->AckMatTimeOutCnt[tcExFtr], 1);
    EXPECT_TRUE(host.calls.isEmpty());

    transport.connected[tcExFtr] = true;
    window->tmr_ProcMissAckMatTimer();
    // The link's futures stream is still unconnected and its count still -1, so it is the
    // gateway's socket that made futures ready.
    EXPECT_EQ(host.calls, QStringList({"AckMatLoaded", "InitAfterLogin2X"}));
}

} // namespace
