// The feed client over the quote control (frmPLAV): both real controls
// against the feed service simulator on the bus server (PlavBK) or an MQTT
// broker (DORQBK, its Solace transport), and a scripted stand-in under
// DORQBK's ProgID for the refusals and failures the real control cannot be
// made to give at will.
#include <gtest/gtest.h>
#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>

#include "common/Clock.h"
#include "common/Sinks.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/feed/FeedClient.h"
#include "marketdata/feed/FeedControlHosts.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "shell/login/AfterLogin.h"
#include "shell/login/DialogLogin.h"
#include "shell/settings/SiteSettings.h"
#include "tests/bus/VynSimPeer.h"
#include "tests/feed/FeedSimPeer.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "tests/support/ScopedRegistry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/platform/MosquittoBroker.h"

namespace {

using namespace mdkit;

// The feed service's answers: the index, the nearest index future, a stock.
const char kFeedScript[] = "when 0x03 * T001\n"
                           "reply plain 35=0x04^36=0x01^55=T001^125=17000^129=16900^404=5000^423=123^505=17001^"
                           "143=093000^\n"
                           "when 0x03 * TXFA6\n"
                           "reply plain 35=0x04^36=0x11^55=TXFA6^125=17010^101=17009^102=17011^404=12^205=17008^\n"
                           "when 0x03 * 2330\n"
                           "reply plain 35=0x04^36=0x01^55=2330^125=105.5^101=105^102=106^404=1000^\n";

// A bus server that takes every connection, sends a well-formed 13-byte
// header announcing 1,000 bytes and then nothing. Its own thread, so it
// answers whatever the main thread does.
class StallingPeer {
public:
    StallingPeer()
    {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 8) != 0
            || getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~StallingPeer()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        // Closing ends the attempt that waits on it.
        for (int fd : taken_) close(fd);
        if (listen_ >= 0) close(listen_);
    }
    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    int accepted() const { return accepted_; }
    // Connections the client has shut or closed while the peer still stalled.
    int hungUp() const { return hungUp_; }

private:
    void Run()
    {
        // Length 1,000 (little-endian), channel 1, priority 1, no cipher or
        // deflate, checksum 0, no subject.
        const unsigned char header[13] = {0xE8, 0x03, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
        std::vector<int> open;
        while (!stop_) {
            // The client's end of a taken connection: reads as 0 bytes.
            for (auto it = open.begin(); it != open.end();) {
                char byte;
                const ssize_t n = recv(*it, &byte, 1, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    ++hungUp_;
                    it = open.erase(it);
                } else {
                    ++it;
                }
            }
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            (void)!send(fd, header, sizeof header, MSG_NOSIGNAL);
            taken_.push_back(fd);
            open.push_back(fd);
            ++accepted_;
        }
    }
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> hungUp_{0};
    std::vector<int> taken_;
    std::thread thread_;
};

class FeedClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        // The controls write their log under the current folder.
        previous_ = QDir::currentPath();
        ASSERT_TRUE(controlDir_.isValid());
        QDir::setCurrent(controlDir_.path());
        QDir().mkdir(QStringLiteral("log"));
        PLAV = true;
        IsDemo = false;
        PLAVTimes = 10;
        PLAVSecs = 1;
        FeedHost = QStringLiteral("127.0.0.1");
        FeedPort = 0;
        DefaultSink().clear();
        CreateFtrOptLists();
        txf = FtrList->AddFtr(MakeFtr("TXF", QStringLiteral("202601")));
        txfB = FtrList->AddFtr(MakeFtr("TXF", QStringLiteral("202602")));
        stk = market.AddStk(MakeStk(QStringLiteral("2330")));
        SetGlobalMarket(&market);
        face = std::make_unique<TQface>(folder.Path());
        cqmod = std::make_unique<TfrmCQMod>(*face);
        registry.quickTrade = {&window};
        windowsReg = TRegistration(MarketDataServices().QuoteWindows, &registry);
        std::ofstream(Script()).close();
        qputenv("QEL_SCRIPTED_CONTROL", Script().c_str());
    }
    void TearDown() override
    {
        feed.reset();
        host.reset();
        windowsReg.Reset();
        cqmod.reset();
        face.reset();
        SetGlobalMarket(nullptr);
        FreeFtrOptLists();
        PLAV = false;
        PLAVTimes = 10;
        PLAVSecs = 10;
        qunsetenv("QEL_SCRIPTED_CONTROL");
        QDir::setCurrent(previous_);
    }

    bool Register(const char* library)
    {
        return QProcess::execute(QStringLiteral(QEL_REGSVR_EXE), {QStringLiteral("/s"), QLatin1String(library)}) == 0;
    }
    std::string Script() const { return controlDir_.path().toStdString() + "/script.txt"; }
    void WriteScript(const std::string& text) { std::ofstream(Script()) << text; }
    // The stand-in's calls of one member, as "Member args".
    QStringList Calls(const QString& member) const
    {
        QFile f(QString::fromStdString(Script() + ".calls"));
        QStringList out;
        if (f.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
                if (line.section(u' ', 0, 0) == member) out << line;
        return out;
    }
    // The form as the login makes it, with the control of the host form.
    void Make(bool dorq)
    {
        if (dorq) host = std::make_unique<TfrmDORQObj>();
        else host = std::make_unique<TfrmPLAVObj>();
        feed = std::make_unique<TfrmPLAV>(*face, *host, [] { return true; });
        feed->init();
    }
    // As the login starts the feed; the attempt's result is back on return.
    void Login()
    {
        feed->IsConnect = feed->Connect();
        feed->EnablePvbkTimer();
        if (feed->IsConnect) cqmod->uptquery();
        Settle();
    }
    void Settle() { ASSERT_TRUE(WaitUntil([this] { return !feed->Connecting(); })); }
    // One reconnect tick, and the result of the attempt it may start.
    void Tick()
    {
        feed->pvbktimerTimer();
        Settle();
    }
    int Count(const QString& line) { return int(FeedLog(*face).count(line)); }
    bool WaitLog(const QString& line, int count = 1)
    {
        return WaitUntil([&] { return Count(line) >= count; });
    }
    // The symbols subscribed after the n-th successful connect.
    QStringList SubscribedAfter(int connects)
    {
        QStringList out;
        int seen = 0;
        for (const QString& line : FeedLog(*face)) {
            if (line == QStringLiteral("PLAV Connect OK")) ++seen;
            else if (seen == connects && line.endsWith(QStringLiteral("; OK"))
                     && line.contains(QStringLiteral("Subscribe")))
                out << line.section(u' ', 4, 4).chopped(1);
        }
        return out;
    }

    TScopedRegistry reg;
    QTemporaryDir controlDir_;
    QString previous_;
    ScopedClock clock_ = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + 0.5);
    TFolder folder;
    TMarket market;
    TFtr* txf = nullptr;
    TFtr* txfB = nullptr;
    TStk* stk = nullptr;
    std::unique_ptr<TFtr> mini = MakeFtr("MXF", QStringLiteral("202602"));
    TCalls calls;
    TRecordingQuickTrade window{calls, "qt", mini.get()};
    TRecordingRegistry registry;
    TRegistration windowsReg;
    std::unique_ptr<TQface> face;
    std::unique_ptr<TfrmCQMod> cqmod;
    std::unique_ptr<TFeedHostForm> host;
    std::unique_ptr<TfrmPLAV> feed;
};

// PlavBK on the bus server: the login's connect subscribes the index, the
// nearest index future and the window's product; the answers reach the
// instruments, the market information and the window.
TEST_F(FeedClientTest, PlavBKConnectsSubscribesAndApplies)
{
    ASSERT_TRUE(Register(QEL_PLAVBK_PATH));
    const std::string accounts = controlDir_.path().toStdString() + "/accounts.txt";
    std::ofstream(accounts) << "PLAV KWOD PLENOR\nbob secret-b *\n";
    bustest::VynSimPeer sim({"--accounts", accounts});
    ASSERT_TRUE(sim.ok()) << sim.Output();
    feedtest::FeedSimPeer service = feedtest::StartFeedSim(sim, kFeedScript);
    ASSERT_TRUE(service.ok()) << service.Output();
    FeedPort = sim.port();

    Make(false);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("TfrmPLAV.FormCreate")));
    Login();
    ASSERT_TRUE(feed->IsConnect) << FeedLog(*face).join(u'\n').toStdString();
    EXPECT_EQ(MarketDataServices().FeedForm.Get(), static_cast<IFeedSource*>(feed.get()));
    face->AddStk(stk, QStringLiteral("4"));
    ASSERT_TRUE(WaitLog(QStringLiteral("uptMis[T001] :17000 :5000 :16900 :17001 :093000")))
        << FeedLog(*face).join(u'\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] {
        return calls.contains(QStringLiteral("qt TXFA6")) && calls.contains(QStringLiteral("qt 2330"))
               && calls.contains(QStringLiteral("qt MIS"));
    })) << calls.join(u'\n').toStdString();

    const QStringList log = FeedLog(*face);
    for (const char* line :
         {"pvbk.Initialize > 1", "PLAV Connect OK", "PLAV AddMis MisId:T001", "PLAV AddMisQueue MisId:T001",
          "PLAV AddFtrOpt Id:TXFA6", "PLAV AddStk StkId(4):2330", "PLAV Service(1) RequestQuotation symbol: T001; OK",
          "PLAV Service(17) Subscribe symbol: TXFA6; OK", "PLAV Service(17) Subscribe symbol: MXFB6; OK",
          "PLAV Service(1) Subscribe symbol: 2330; OK", "uptFtrOpt[TXFA6] :17010 :12 :17009 :17011 :0 :0 :17008 :F",
          "uptstk[2330](105.5,1000)"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("PLAV Connect:127.0.0.1:%1;Connect Times:1").arg(sim.port())));
    EXPECT_EQ(txf->SalPrice(), Currency(17010));
    EXPECT_EQ(txf->RealCallPrice(), Currency(17008));
    EXPECT_EQ(stk->SalPrice(), Currency::fromRaw(1055000));
    EXPECT_EQ(feed->MktInfo(), &GlobalMktInfo());
    EXPECT_EQ(GlobalMktInfo().FMisPrice, Currency(17001));
    EXPECT_EQ(GlobalMktInfo().FTradeShares, 5000);
    EXPECT_TRUE(calls.contains(QStringLiteral("qt MIS")));
}

// Values the feed broadcasts that cannot be a stock's price never reach the
// stock: the last price stays, each kind is feed-logged once however often
// it comes, and a good value after them applies. PlavBK over the bus
// server, the values broadcast by feedsim.
TEST_F(FeedClientTest, UnreadableOrNegativeFeedValuesKeepTheLastPrice)
{
    ASSERT_TRUE(Register(QEL_PLAVBK_PATH));
    const std::string accounts = controlDir_.path().toStdString() + "/accounts.txt";
    std::ofstream(accounts) << "PLAV KWOD PLENOR\nbob secret-b *\n";
    bustest::VynSimPeer sim({"--accounts", accounts});
    ASSERT_TRUE(sim.ok()) << sim.Output();
    feedtest::FeedSimPeer service = feedtest::StartFeedSim(sim, kFeedScript);
    ASSERT_TRUE(service.ok()) << service.Output();
    FeedPort = sim.port();
    Make(false);
    Login();
    ASSERT_TRUE(feed->IsConnect);
    face->AddStk(stk, QStringLiteral("4"));
    ASSERT_TRUE(WaitLog(QStringLiteral("uptstk[2330](105.5,1000)"))) << FeedLog(*face).join(u'\n').toStdString();

    // An empty or blank last price is no trade, not a trade at 0, and no fault.
    const char* const bad[] = {"nan", "abc", "1e400", "123456789012345678901234567890",
                               "-5",  "nan", "-5",    "",
                               "\\x20\\x20\\x09"};
    int volume = 2000;
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        ++volume;
        ASSERT_EQ(service.Command("bcast 1 2330 plain 35=0x01^36=0x01^55=2330^125=" + std::string(text)
                                  + "^404=" + std::to_string(volume) + "^"),
                  "ok");
        ASSERT_TRUE(WaitLog(QStringLiteral("uptstk[2330](105.5,%1)").arg(volume)))
            << FeedLog(*face).join(u'\n').toStdString();
        EXPECT_EQ(stk->SalPrice(), Currency::fromRaw(1055000));
    }
    const QStringList log = FeedLog(*face);
    auto lines = [&](const char* start) {
        return std::count_if(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(QLatin1String(start)); });
    };
    EXPECT_EQ(lines("PLAV item unreadable, kept: 2330 "), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(lines("PLAV item impossible, kept: 2330 "), 1) << log.join(u'\n').toStdString();
    EXPECT_GE(feed->RefusedItems(), 7u);
    // The person is told, once a kind: the price does not move for a reason.
    EXPECT_EQ(DefaultSink().errors().filter(QStringLiteral("PLAV 行情欄位無法辨識，未套用: 2330 ")).size(), 1)
        << DefaultSink().errors().join(u'\n').toStdString();
    EXPECT_EQ(DefaultSink().errors().filter(QStringLiteral("PLAV 行情價量不合理，未套用: 2330 ")).size(), 1)
        << DefaultSink().errors().join(u'\n').toStdString();

    ASSERT_EQ(service.Command("bcast 1 2330 plain 35=0x01^36=0x01^55=2330^125=106^404=3000^"), "ok");
    ASSERT_TRUE(WaitLog(QStringLiteral("uptstk[2330](106,3000)"))) << FeedLog(*face).join(u'\n').toStdString();
    EXPECT_EQ(stk->SalPrice(), Currency(106));
}

// A bus server that takes PlavBK's connection and stalls: the control waits
// for it, and meanwhile the main thread goes on (its timer keeps firing).
// The failed attempt is reported as any failed connect is, and the next one
// follows PLAVSecs ticks later.
TEST_F(FeedClientTest, AStallingFeedServerLeavesTheMainThreadFree)
{
    ASSERT_TRUE(Register(QEL_PLAVBK_PATH));
    StallingPeer peer;
    ASSERT_TRUE(peer.ok());
    FeedPort = peer.port();
    PLAVSecs = 1;
    Make(false);
    const QString first = QStringLiteral("PLAV Connect:127.0.0.1:%1;Connect Times:1").arg(peer.port());
    const QString second = QStringLiteral("PLAV Connect:127.0.0.1:%1;Connect Times:2").arg(peer.port());
    auto failed = [](const QStringList& log) {
        return std::count_if(log.begin(), log.end(),
                             [](const QString& l) { return l.startsWith(QLatin1String("PLAV Connect fail, Error(")); });
    };
    // Beats of the main thread's timer while the first attempt has begun
    // and has not ended.
    int beatsWhileConnecting = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const QStringList log = FeedLog(*face);
        if (log.contains(first) && failed(log) == 0) ++beatsWhileConnecting;
    });
    beat.start(50);
    feed->IsConnect = feed->Connect();
    feed->EnablePvbkTimer();
    EXPECT_FALSE(feed->IsConnect);
    ASSERT_TRUE(WaitUntil([&] { return failed(FeedLog(*face)) >= 1; })) << FeedLog(*face).join(u'\n').toStdString();
    EXPECT_GE(beatsWhileConnecting, 3) << "the main thread went on while the control waited";
    EXPECT_FALSE(feed->IsConnect);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("B VYN 行情斷線")));
    // The reconnect timer tries again; the peer takes that one too.
    ASSERT_TRUE(WaitLog(second)) << FeedLog(*face).join(u'\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return peer.accepted() >= 2; }));
    EXPECT_EQ(Count(QStringLiteral("PLAV Connect OK")), 0);
}

// The feed form goes (the program stops) while its connect waits on a
// server that stalls: the form shuts the attempt's link rather than wait
// out the control's own limit, and the server sees the client hang up
// while it still stalls.
TEST_F(FeedClientTest, AConnectWaitingOnAStallingServerEndsWithTheForm)
{
    ASSERT_TRUE(Register(QEL_PLAVBK_PATH));
    StallingPeer peer;
    ASSERT_TRUE(peer.ok());
    FeedPort = peer.port();
    Make(false);
    feed->IsConnect = feed->Connect();
    ASSERT_TRUE(feed->Connecting());
    ASSERT_TRUE(WaitUntil([&] { return peer.accepted() == 1; }));
    DefaultSink().clear();
    feed.reset();
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("PLAV Connect dropped: 1 link(s) shut")))
        << DefaultSink().lines().join(u'\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return peer.hungUp() == 1; }));
}

// The bus server drops the client: NewStatus -3, then after PLAVSecs ticks
// a new connect that subscribes only the index future, the index and the
// window's product, not the stock subscribed before.
TEST_F(FeedClientTest, PlavBKLossAndReconnect)
{
    ASSERT_TRUE(Register(QEL_PLAVBK_PATH));
    const std::string accounts = controlDir_.path().toStdString() + "/accounts.txt";
    std::ofstream(accounts) << "PLAV KWOD PLENOR\nbob secret-b *\n";
    bustest::VynSimPeer sim({"--accounts", accounts});
    ASSERT_TRUE(sim.ok()) << sim.Output();
    feedtest::FeedSimPeer service = feedtest::StartFeedSim(sim, kFeedScript);
    ASSERT_TRUE(service.ok()) << service.Output();
    FeedPort = sim.port();
    PLAVSecs = 2;

    Make(false);
    Login();
    ASSERT_TRUE(feed->IsConnect);
    face->AddStk(stk, QStringLiteral("4"));
    ASSERT_TRUE(WaitLog(QStringLiteral("uptstk[2330](105.5,1000)")));
    EXPECT_TRUE(SubscribedAfter(1).contains(QStringLiteral("2330")));

    ASSERT_EQ(sim.Command("close"), "ok");
    ASSERT_TRUE(WaitLog(QStringLiteral("PLAV NewStatus:-3"))) << FeedLog(*face).join(u'\n').toStdString();
    EXPECT_FALSE(feed->IsConnect);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("C VYN 行情斷線")));
    ASSERT_TRUE(service.WaitLines("ready", 2)) << "the service is back on the bus";
    ASSERT_TRUE(WaitLog(QStringLiteral("PLAV Connect OK"), 2)) << FeedLog(*face).join(u'\n').toStdString();
    EXPECT_EQ(Count(QStringLiteral("PLAV Connect:127.0.0.1:%1;Connect Times:1").arg(sim.port())), 2);
    ASSERT_TRUE(WaitLog(QStringLiteral("PLAV Service(17) Subscribe symbol: MXFB6; OK"), 2));
    ASSERT_TRUE(WaitLog(QStringLiteral("PLAV Service(1) Subscribe symbol: T001; OK"), 2));
    ASSERT_TRUE(WaitLog(QStringLiteral("PLAV Service(17) Subscribe symbol: TXFA6; OK"), 2));
    QStringList after = SubscribedAfter(2);
    after.sort();
    EXPECT_EQ(after, (QStringList{"MXFB6", "T001", "TXFA6"}));
    EXPECT_TRUE(face->PLAVList.isEmpty()) << "the stock is not subscribed again";
    EXPECT_TRUE(DefaultSink().errors().isEmpty()) << DefaultSink().errors().join(u'\n').toStdString();
}

// DORQBK always connects in mode 1, its Solace transport: here an MQTT
// broker with the feed service simulator beside it.
TEST_F(FeedClientTest, DORQBKOverTheBroker)
{
    ASSERT_TRUE(Register(QEL_DORQBK_PATH));
    mqtttest::MosquittoBroker broker(mqtttest::MosquittoBroker::Users{{"plenor_user", "morvan_zq"}});
    ASSERT_TRUE(broker.ok()) << broker.Output();
    feedtest::FeedSimPeer service("--mqtt", "127.0.0.1:" + std::to_string(broker.port()), kFeedScript,
                                  {"--account", "plenor_user", "--password", "morvan_zq"});
    ASSERT_TRUE(service.ok()) << service.Output();
    FeedPort = broker.port();

    Make(true);
    Login();
    ASSERT_TRUE(feed->IsConnect) << FeedLog(*face).join(u'\n').toStdString();
    ASSERT_TRUE(WaitLog(QStringLiteral("uptMis[T001] :17000 :5000 :16900 :17001 :093000")))
        << FeedLog(*face).join(u'\n').toStdString();
    ASSERT_TRUE(WaitLog(QStringLiteral("uptFtrOpt[TXFA6] :17010 :12 :17009 :17011 :0 :0 :17008 :F")));
}

// Failed connects: each writes its text, clears what was queued and adds an
// error-list line; the tick run right after only counts, so attempts come
// one timer tick apart however small PLAVSecs is; after PLAVTimes failures
// the timer stops for good, and with 0 the attempts never stop.
TEST_F(FeedClientTest, FailedConnectsAndTheirLimit)
{
    ASSERT_TRUE(Register(QEL_SCRIPTEDCTL_PATH));
    const QString lost = QStringLiteral(" VYN 行情斷線(目前您的行情連線不穩定，請檢查網路環境) ...   ");
    const QString lostForGood = QStringLiteral(" VYN 行情斷線重連失敗(目前您的行情連線不穩定，請檢查網路環境) ...   ");
    const struct {
        int times, secs, ticks;
        int connects;      // Connect calls in all
        bool timerOn;      // the reconnect timer after the ticks
        QString lastError; // the error list's last line
    } cases[] = {
        {2, 1, 10, 2, false, lostForGood},
        {0, 1, 10, 11, true, lost},
        {3, 0, 1, 2, true, lost},
        {5, 3, 6, 4, true, lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.times << ' ' << c.secs << ' ' << c.ticks);
        PLAVTimes = c.times;
        PLAVSecs = c.secs;
        QFile::remove(QString::fromStdString(Script() + ".calls"));
        WriteScript("Connect -1 -33 -7 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1\n");
        DefaultSink().clear();
        Make(true);
        face->AddStk(stk, QStringLiteral("4"));
        Login();
        EXPECT_FALSE(feed->IsConnect);
        EXPECT_EQ(Calls(QStringLiteral("Connect")).size(), 1) << "the tick after a failure never connects";
        EXPECT_TRUE(face->PLAVQueue.isEmpty());
        for (int i = 0; i < c.ticks; ++i) Tick();
        EXPECT_EQ(Calls(QStringLiteral("Connect")).size(), c.connects);
        EXPECT_EQ(feed->PvbkTimerEnabled(), c.timerOn);
        EXPECT_EQ(DefaultSink().errors().value(DefaultSink().errors().size() - 1), c.lastError);
        feed.reset();
        host.reset();
    }
    const QStringList log = FeedLog(*face);
    for (const char* line : {"PLAV Connect fail, Error(-1) socket 錯誤", "PLAV Connect fail, Error(-33) 沒有授權",
                             "PLAV Connect fail, Error(-7) "})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("B VYN 行情斷線")));
    EXPECT_EQ(Calls(QStringLiteral("Connect")).value(0), QStringLiteral("Connect 127.0.0.1 0 1")) << "mode 1";
}

// After PLAVTimes failures no tick connects again (the login still starts
// the timer), and in demo mode the error list is spared the last line.
TEST_F(FeedClientTest, TheLimitInDemoModeAddsNoErrorLine)
{
    ASSERT_TRUE(Register(QEL_SCRIPTEDCTL_PATH));
    WriteScript("Connect -1 -1 -1\n");
    PLAVTimes = 1;
    IsDemo = true;
    Make(true);
    Login();
    IsDemo = false;
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(Calls(QStringLiteral("Connect")).size(), 1);
    EXPECT_TRUE(DefaultSink().errors().isEmpty());
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("A VYN 行情斷線")));
}

// Refusals end a drain pass; the next pass tries the same head. The fourth
// refusal of a drain drops the head, and every later one the entry it met,
// stocks and market information as well as futures.
TEST_F(FeedClientTest, RefusalsInOneDrain)
{
    ASSERT_TRUE(Register(QEL_SCRIPTEDCTL_PATH));
    WriteScript("Subscribe -5 -5 -5 -5 -5\n");
    Make(true);
    Login();
    ASSERT_TRUE(feed->IsConnect);
    face->AddFtrOpt(txfB);
    // MXFB6, TXFA6, TXFB6 queued (sorted by key), and T001.
    for (int pass = 0; pass < 6; ++pass) feed->DrainQueues();
    EXPECT_EQ(Count(QStringLiteral("PLAV Error(-5) PLAV INVALIDED SYMBOL - 商品代碼錯誤")), 5);
    EXPECT_EQ(face->PLAVFtrList.IndexOf(QStringLiteral("MXFB6")), -1) << "dropped at the fourth";
    EXPECT_EQ(face->PLAVFtrList.IndexOf(QStringLiteral("TXFA6")), -1) << "dropped at the fifth";
    EXPECT_EQ(face->PLAVFtrList.IndexOf(QStringLiteral("TXFB6")), 0);
    EXPECT_EQ(face->PLAVMisList, QStringList{"T001"});
    EXPECT_FALSE(feed->IsAddStk);
    // Each pass met one refusal at most.
    EXPECT_EQ(Calls(QStringLiteral("Subscribe")).size(), 7);
}

// A stock the control refuses for good: each pass asks once and returns, so
// the event loop goes on between the passes of the drain thread, and the
// fourth refusal drops the stock; the index behind it is subscribed.
TEST_F(FeedClientTest, AStockRefusedForGoodIsDroppedWhileTheLoopRuns)
{
    ASSERT_TRUE(Register(QEL_SCRIPTEDCTL_PATH));
    WriteScript("RequestQuotation 0 0 -5 -5 -5 -5\n");
    registry.quickTrade.clear();
    Make(true);
    Login(); // TXFA6 and T001 take the first two requests
    ASSERT_TRUE(feed->IsConnect);
    ASSERT_TRUE(WaitUntil([&] { return face->PLAVMisList.contains(QStringLiteral("T001")); }));
    face->AddStk(stk, QStringLiteral("4"));
    face->AddMis(QStringLiteral("T002"));
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(5);
    feed->DrainQueues();
    EXPECT_EQ(Calls(QStringLiteral("RequestQuotation")).size(), 3) << "one refusal, and the pass ended";
    ASSERT_TRUE(WaitUntil([&] { return face->PLAVMisList.contains(QStringLiteral("T002")); }))
        << FeedLog(*face).join(u'\n').toStdString();
    EXPECT_EQ(Calls(QStringLiteral("RequestQuotation")).size(), 7);
    EXPECT_TRUE(face->PLAVList.isEmpty());
    EXPECT_TRUE(face->PLAVQueue.isEmpty());
    EXPECT_GE(ticks, 3) << "the loop ran between the passes";
}

// Events of futures: a service-19 event for a future whose group is not the
// after-hours one applies nothing but still queues and logs it; a spread
// is found by its legs, and nothing happens when a leg is unknown.
TEST_F(FeedClientTest, FutureEventsBySessionAndSpreads)
{
    ASSERT_TRUE(Register(QEL_SCRIPTEDCTL_PATH));
    TFtr* spread = Ftr2List->AddFtr(std::make_unique<TFtr>(txf, txfB));
    ASSERT_TRUE(spread);
    WriteScript("value 17 TXFA6 125 17010\nvalue 17 TXFA6 205 17005\nvalue 17 " + spread->NewId.toStdString()
                + " 125 45\n");
    Make(true);
    const struct {
        int16_t service;
        QString symbol;
        TFtr* product;
        Currency sal;
        QString line; // the feed log's update line, empty for none
    } cases[] = {
        {19, "TXFA6", txf, Currency(), "uptFtrOpt[TXFA6] :0 :0 :0 :0 :0 :0 :0 :F"},
        {17, "TXFA6", txf, Currency(17010), "uptFtrOpt[TXFA6] :17010 :0 :0 :0 :0 :0 :17005 :F"},
        {17, "TXFA6/B6", spread, Currency(45), "uptFtrOpt[" + spread->NewId + "] :45 :0 :0 :0 :0 :0 :45 :F"},
        {17, "TXFA6/C6", spread, Currency(45), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol.toStdString() + " " + std::to_string(c.service));
        calls.clear();
        const int before = int(FeedLog(*face).size());
        feed->pvbk123NewData(1, c.service, c.symbol);
        EXPECT_EQ(c.product->SalPrice(), c.sal);
        const QStringList added = FeedLog(*face).mid(before);
        if (c.line.isEmpty()) {
            EXPECT_TRUE(added.isEmpty()) << added.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(added, QStringList{c.line});
            EXPECT_TRUE(WaitUntil([&] { return calls.contains(QStringLiteral("qt ") + c.product->FullID()); }));
        }
    }
}

// The feed's fraction prices in the held form.
TEST(ConvertFractionPrice, PointsAndFractions)
{
    const struct {
        int pBase, method;
        const char* in;
        const char* out;
    } cases[] = {
        {32, 3, "110.21", "110.021"},    {256, 3, "110.2113", "110.169"}, {256, 3, "110.2137", "110.171"},
        {256, 3, "110.2162", "110.173"}, {256, 3, "110.2187", "110.175"}, {256, 3, "110.21", "110.168"},
        {1, 3, "110.21", "110.21"},      {0, 3, "110.21", "110.21"},      {32, 3, "110", "110"},
        {32, 1, "110.5", "110.016"},     {4, 1, "3.75", "3.003"},
    };
    for (const auto& c : cases) {
        Currency in, out;
        ASSERT_TRUE(Currency::tryParse(QLatin1String(c.in), in));
        ASSERT_TRUE(Currency::tryParse(QLatin1String(c.out), out));
        EXPECT_EQ(ConvertFractionPrice(c.pBase, c.method, in), out) << c.pBase << ' ' << c.method << ' ' << c.in;
    }
}

// The last price of a stock straight from the control: the trial price
// before the first trade.
TEST_F(FeedClientTest, GetStkSalFallsBackToTheTrialPrice)
{
    ASSERT_TRUE(Register(QEL_SCRIPTEDCTL_PATH));
    WriteScript("value 1 2330 257 98.5\nvalue 1 2317 125 101\n");
    Make(true);
    EXPECT_EQ(feed->GetStkSal(QStringLiteral("2330")), Currency::fromRaw(985000));
    EXPECT_EQ(feed->GetStkSal(QStringLiteral("2317")), Currency(101));
    const QStringList log = FeedLog(*face);
    EXPECT_EQ(log.mid(log.size() - 3), (QStringList{"PLAV GetStkSal service(1) symbol:2330 125 = 0",
                                                    "PLAV GetStkSal service(1) symbol:2330 257 = 98.5",
                                                    "PLAV GetStkSal service(1) symbol:2317 125 = 101"}));
}

// Market information is queued only when one of its five values changed.
TEST_F(FeedClientTest, UnchangedMarketInformationIsNotQueued)
{
    ASSERT_TRUE(Register(QEL_SCRIPTEDCTL_PATH));
    WriteScript("value 1 T001 125 17000\nvalue 1 T001 143 090000\n");
    Make(true);
    for (int i = 0; i < 2; ++i) feed->pvbk123NewData(1, 1, QStringLiteral("T001"));
    EXPECT_EQ(Count(QStringLiteral("PLAV UpdateMis service(1) symbol:T001")), 2);
    EXPECT_EQ(Count(QStringLiteral("uptMis[T001] :17000 :0 :0 :0 :090000")), 1);
    WriteScript("value 1 T001 125 17000\nvalue 1 T001 404 7\n");
    feed->pvbk123NewData(1, 1, QStringLiteral("T001"));
    EXPECT_EQ(Count(QStringLiteral("uptMis[T001] :17000 :7 :0 :0 :")), 1);
    ASSERT_TRUE(WaitUntil([&] { return calls.count(QStringLiteral("qt MIS")) == 2; }));
    feed->pvbk123NewData(-1, 1, QStringLiteral("T001"));
    EXPECT_EQ(Count(QStringLiteral("PLAV UpdateMis service(1) symbol:T001")), 3) << "a negative data type is ignored";
}

} // namespace
