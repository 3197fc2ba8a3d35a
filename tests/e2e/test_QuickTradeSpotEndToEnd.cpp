// A quick-trade window's quotes from the feed: the program's market data
// module with PlavBK over the bus server and the feed service simulator. A
// stock future shows its stock's last price and asks for it again only once
// more than 5 seconds of the program clock have passed; an index future asks
// nothing on its tick. A foreign future's ladder, bound before its first
// trade, stands around the reference and is laid out again around the
// first trade.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "gateway/GatewayServices.h"
#include "marketdata/MarketDataModule.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/core/QELGlobals.h"
#include "app/QuickTradeWiring.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "model/market/StkDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "shell/login/AfterLogin.h"
#include "shell/login/DialogLogin.h"
#include "tests/bus/VynSimPeer.h"
#include "tests/feed/FeedSimPeer.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/ScopedRegistry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/shell/OdrTestKit.h"

namespace {

constexpr TDateTime kSec = 1.0 / 86400;

// The stock's answer: a last price of 101.
const char kFeedScript[] = "when 0x03 * 2317\n"
                           "reply plain 35=0x04^36=0x01^55=2317^125=101^101=100.5^102=101^404=800^\n";

const QString kAsked = QStringLiteral("PLAV Service(1) RequestQuotation symbol: 2317; OK");

// The requests for the symbol the feed service received.
size_t Received(const feedtest::FeedSimPeer& service, const char* symbol = "2317")
{
    size_t n = 0;
    for (const std::string& l : service.Lines("request from=")) n += l.find(symbol) != std::string::npos ? 1 : 0;
    return n;
}

class SpotPriceFromTheFeed : public OdrWorld {
protected:
    void SetUp() override
    {
        OdrWorld::SetUp();
        ASSERT_TRUE(EnsureTestApp());
        ASSERT_TRUE(peers.isValid());
        ASSERT_TRUE(programDir.isValid());
        // The control writes its log under the current folder.
        previous = QDir::currentPath();
        QDir::setCurrent(peers.path());
        QDir().mkdir(QStringLiteral("log"));
        saved = {PLAV, FeedHost, FeedPort};
        PLAV = true;
        shell.logined = true;
        shellReg = TRegistration::InFrontOf(GatewayServices().ComuShell, &shell);
        WriteQuickTradeSettings(settingsDir, QStringLiteral("EnCallPrice=1\n"), qel, config, settings);

        TStkMasterRec rec;
        rec.Id = QStringLiteral("2317");
        rec.Name = QStringLiteral("鴻海");
        rec.RefPrice = Currency(100);
        rec.CeilPrice = Currency(110);
        rec.FloorPrice = Currency(90);
        under = GlobalMarket()->AddStk(std::make_unique<TStk>(rec));
        stkFtr = Keep(std::make_unique<TFtr>(QStringLiteral("DHF"), QStringLiteral("202603")));
        stkFtr->NewId = QStringLiteral("DHFC6");
        stkFtr->Stk = under;
        for (TFtr* f : {stkFtr, ftr}) {
            f->SetRefPrice(Currency(100));
            f->SetCeilPrice(Currency(110));
            f->SetFloorPrice(Currency(90));
        }
    }
    void TearDown() override
    {
        windows.clear();
        module.reset();
        shellReg.Reset();
        settings.reset();
        std::tie(PLAV, FeedHost, FeedPort) = saved;
        QDir::setCurrent(previous);
        OdrWorld::TearDown();
    }
    // The market data module as the login makes it: the feed in use.
    void ConnectFeed()
    {
        ASSERT_TRUE(QDir(programDir.path()).mkpath(QStringLiteral("Logs")));
        module = std::make_unique<TMarketDataModule>(programDir.path() + u'/', [] { return true; });
        ASSERT_EQ(ShellServices().QuoteFace.Get(), static_cast<IQuoteFace*>(module.get()));
        module->CreateFeedForm(false);
        // The attempt runs on its own thread; once connected, Connect says so.
        module->Connect();
        ASSERT_TRUE(comutest::WaitUntil([&] { return module->Connect(); }));
        module->EnablePvbkTimer();
    }
    TfrmQuickTrade* Window(TFtr* product)
    {
        auto w = std::make_unique<TfrmQuickTrade>(omFtr);
        w->SetXAcc(xacc);
        w->WriteQuote(product);
        windows.push_back(std::move(w));
        return windows.back().get();
    }
    bool FeedLogHas(const QString& part)
    {
        TQface& face = module->Face();
        face.FLogs->FlushLogs();
        QFile f(face.FLogs->FileName());
        return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(part);
    }
    // The feed log's lines of the stock's one-shot request.
    int Asked()
    {
        TQface& face = module->Face();
        face.FLogs->FlushLogs();
        QFile f(face.FLogs->FileName());
        if (!f.open(QIODevice::ReadOnly)) return -1;
        return int(QString::fromUtf8(f.readAll()).count(kAsked));
    }

    TScopedRegistry registry;
    QTemporaryDir peers, programDir, settingsDir;
    QString previous;
    std::tuple<bool, QString, int> saved;
    comutest::FakeShell shell;
    TRegistration shellReg;
    std::unique_ptr<TWenloIni> qel, config;
    std::unique_ptr<TdlgQuickTradeSettings> settings;
    TStk* under = nullptr;
    TFtr* stkFtr = nullptr;
    TDateTime now = EncodeDate(2026, 1, 15) + EncodeTime(10, 0, 10, 0);
    ScopedClock clock{[this] { return DateTimeToUnixMs(now) - 8LL * 3600 * 1000; }};
    std::unique_ptr<TMarketDataModule> module;
    std::vector<std::unique_ptr<TfrmQuickTrade>> windows;
};

TEST_F(SpotPriceFromTheFeed, AStockFutureAsksAtMostOnceInFiveSecondsAndAnIndexFutureNever)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral(QEL_REGSVR_EXE), {QStringLiteral("/s"), QStringLiteral(QEL_PLAVBK)}),
              0);
    const std::string accounts = peers.path().toStdString() + "/accounts.txt";
    std::ofstream(accounts) << "PLAV KWOD PLENOR\nbob secret-b *\n";
    bustest::VynSimPeer sim({"--accounts", accounts});
    ASSERT_TRUE(sim.ok()) << sim.Output();
    feedtest::FeedSimPeer service = feedtest::StartFeedSim(sim, kFeedScript);
    ASSERT_TRUE(service.ok()) << service.Output();
    FeedHost = QStringLiteral("127.0.0.1");
    FeedPort = sim.port();
    ConnectFeed();

    // Binding asks for the stock once; the control keeps its answer.
    TfrmQuickTrade* w = Window(stkFtr);
    ASSERT_EQ(Asked(), 1);
    ASSERT_TRUE(comutest::WaitUntil([&] { return Received(service) >= 1; })) << service.Output();
    ASSERT_TRUE(comutest::WaitUntil([&] { return module->GetStkSal(under) == Currency(101); }));

    w->SecTimerTimer();
    EXPECT_EQ(Asked(), 2) << "the seconds of the clock since no request are past 5";
    QLabel* label = QTView(w).PanelLabel(QStringLiteral("L_StkPrice"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("現貨價:101"));
    EXPECT_EQ(w->Core().SFPrice(), Currency(101));
    const TDateTime asked = QTView(w).TimeStkPrice();
    EXPECT_NEAR(asked, now, 0.001 * kSec);
    for (double s : {1.0, 3.0, 5.0, 5.9}) {
        now = asked + s * kSec;
        w->SecTimerTimer();
        EXPECT_EQ(Asked(), 2) << s;
    }
    now = asked + 6 * kSec;
    w->SecTimerTimer();
    EXPECT_EQ(Asked(), 3);
    EXPECT_NEAR(QTView(w).TimeStkPrice(), now, 0.001 * kSec);
    ASSERT_TRUE(comutest::WaitUntil([&] { return Received(service) >= 3; })) << service.Output();

    // An index future: its spot price comes with the market information.
    TfrmQuickTrade* index = Window(ftr);
    const int before = Asked();
    for (int s : {6, 10, 20}) {
        now += s * kSec;
        index->SecTimerTimer();
    }
    EXPECT_EQ(Asked(), before);
    EXPECT_EQ(QTView(index).TimeStkPrice(), 0.0);
}

// The feed's answer to the foreign future: its reference, no trade yet.
const char kForeignScript[] = "when 0x03 * ESZ6\n"
                              "reply plain 35=0x04^36=0x12^55=ESZ6^10068=6000^\n";

class ForeignLadderFromTheFeed : public SpotPriceFromTheFeed {
protected:
    void SetUp() override
    {
        SpotPriceFromTheFeed::SetUp();
        ExFtrMapping->R62VYN.AddMapping("CME", "ES", "", "ES", "1", "1");
        ExFtrMapping->VYN2R6.AddMapping("", "ES", "CME", "ES", "1", "1");
        auto made = std::make_unique<TExFtr>(QStringLiteral("CMEES"), QStringLiteral("202612"));
        made->TKPNT = Cur("0.25");
        made->SetRefPrice(Currency(6000));
        es = made.get();
        ExFtrList->AddExFtr(std::move(made));
        ASSERT_EQ(es->GetVYNID(), QStringLiteral("ESZ6"));
    }
    void TearDown() override
    {
        windows.clear();
        registry.reset();
        quoteWindows.reset();
        SpotPriceFromTheFeed::TearDown();
    }
    // A window on the foreign future, in the registry the dispatch hands quotes to.
    TfrmQuickTrade& Window()
    {
        quoteWindows = std::make_unique<TQuickTradeQuoteWindows>();
        registry = std::make_unique<TdlgSelFtrOpt>();
        auto w = std::make_unique<TfrmQuickTrade>(omExFtr);
        w->SetXAcc(xacc);
        w->WriteQuote(es);
        w->JoinRegistry(*registry);
        w->show();
        windows.push_back(std::move(w));
        return *windows.back();
    }
    static int Rungs(const TfrmQuickTrade& w) { return w.Core().gridX().RowCount() - 4; }
    static QString Rung(const TfrmQuickTrade& w, int row) { return w.Core().gridX().Cells(lcPrice, row); }
    static int Row(const TfrmQuickTrade& w, int price)
    {
        const TQuickTradeCore& c = w.Core();
        const int idx = c.GetPriceIdx(Currency(price));
        return idx < 0 ? -1 : c.RowOfIndex(idx);
    }

    TExFtr* es = nullptr;
    std::unique_ptr<TQuickTradeQuoteWindows> quoteWindows;
    std::unique_ptr<TdlgSelFtrOpt> registry;
};

TEST_F(ForeignLadderFromTheFeed, BoundBeforeTheFirstTradeTheLadderStandsAroundTheReferenceUntilTheTrade)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral(QEL_REGSVR_EXE), {QStringLiteral("/s"), QStringLiteral(QEL_PLAVBK)}),
              0);
    const std::string accounts = peers.path().toStdString() + "/accounts.txt";
    std::ofstream(accounts) << "PLAV KWOD PLENOR\nbob secret-b *\n";
    bustest::VynSimPeer sim({"--accounts", accounts});
    ASSERT_TRUE(sim.ok()) << sim.Output();
    feedtest::FeedSimPeer service = feedtest::StartFeedSim(sim, kForeignScript);
    ASSERT_TRUE(service.ok()) << service.Output();
    FeedHost = QStringLiteral("127.0.0.1");
    FeedPort = sim.port();
    ConnectFeed();

    // Bound before any quote, as a window restored at login is: a fifth of
    // the reference either side, from 4800.25 up to 7200.25, nothing at 0 or below.
    TfrmQuickTrade& w = Window();
    EXPECT_EQ(Rungs(w), 9601);
    EXPECT_EQ(Rung(w, kFirstRungRow), QStringLiteral("7200.25"));
    EXPECT_EQ(Rung(w, w.Core().FooterRow() - 1), QStringLiteral("4800.25"));
    ASSERT_TRUE(comutest::WaitUntil([&] { return Received(service, "ESZ6") >= 1; })) << service.Output();
    // The snapshot carries the reference and no trade: the ladder stays.
    ASSERT_TRUE(comutest::WaitUntil([&] {
        module->Form().UpDateTimerTimer();
        return FeedLogHas(QStringLiteral("uptFtrOpt[ESZ6]"));
    }));
    EXPECT_EQ(Rungs(w), 9601);
    EXPECT_EQ(Row(w, 7500), -1);

    // The first trade, beyond a fifth of the reference: the ladder is built
    // again around it (twice the distance either side) and marks its row.
    ASSERT_EQ(service.Command("bcast 18 ESZ6 plain 35=0x01^36=0x12^55=ESZ6^10068=6000^125=7500^404=1^413=1^"),
              "ok");
    ASSERT_TRUE(comutest::WaitUntil([&] {
        module->Form().UpDateTimerTimer();
        return w.Core().CurSalPrice() == Currency(7500);
    }));
    EXPECT_EQ(Rungs(w), 24001);
    EXPECT_EQ(Rung(w, kFirstRungRow), QStringLiteral("9000.25"));
    EXPECT_EQ(Rung(w, w.Core().FooterRow() - 1), QStringLiteral("3000.25"));
    ASSERT_GT(Row(w, 7500), 0);
    EXPECT_EQ(w.Core().CurSalPriceRow(), Row(w, 7500));
    EXPECT_EQ(Rung(w, Row(w, 7500)), QStringLiteral("7500.00"));
}

} // namespace
