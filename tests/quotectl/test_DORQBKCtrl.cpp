// The quote control's runtime against a stand-in feed service on vynsim:
// connecting, subscribing with requests, the record handler's events and
// re-requests, bus data, a dropped connection, the log and the status file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "quotectl/DataHandler.h"
#include "tests/bus/BusPeers.h"
#include "tests/quotectl/ControlTestSupport.h"

using namespace qctest;

namespace {

// 2026-12-14 09:05:07 at UTC+8.
int64_t FixedUtc() { return 1797210307000LL; }

std::string Msg(const std::string& body) { return FeedPeer::Message(body); }

size_t IndexOf(const std::vector<std::string>& lines, const std::string& part)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(part) != std::string::npos) return i;
    return lines.size();
}

class DORQBKCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer = StartVynFeedPeer();
        ASSERT_TRUE(peer->ok()) << peer->Output();
    }
    // The control's login and reply subscription have reached the server.
    bool WaitLoggedIn(size_t count = 1)
    {
        return WaitUntil([&] { return peer->Lines("login-answer account=PLAV status=00").size() >= count; },
                         kDeadlineMs);
    }

    // The service answers to the client id it learns from a request.
    bool Introduce(CDORQBKCtrl& ctrl)
    {
        const size_t heard = peer->Requests().size();
        return ctrl.SendRequest(2, 1, "") > 0 && peer->WaitRequests(heard + 1);
    }

    ControlFolder folder;
    std::unique_ptr<FeedPeer> peer;
};

} // namespace

// Servers 0 and 5 take the classic feed object; every connect disconnects
// both objects first, even from the same server, and subscribes service 0.
TEST_F(DORQBKCtrlTest, ConnectWithServers0And5)
{
    ReadyControl<> c;
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.ctrl.Mode(), -1);
    struct Case {
        int16_t server;
        size_t logins, logouts;
    };
    for (const Case& k : {Case{0, 1, 0}, Case{5, 2, 1}, Case{0, 3, 2}}) {
        ASSERT_EQ(c.Connect(*peer, k.server), 0) << k.server;
        EXPECT_EQ(c.ctrl.Mode(), k.server);
        EXPECT_TRUE(c.ctrl.Connected());
        EXPECT_TRUE(c.ctrl.ThreadRunning());
        EXPECT_TRUE(c.ctrl.TimerRunning());
        ASSERT_TRUE(WaitLoggedIn(k.logins));
        EXPECT_EQ(peer->Lines("logout account=PLAV").size(), k.logouts) << k.server;
        EXPECT_TRUE(WaitUntil([&] { return peer->Lines("sub 2048 0xFFFF").size() >= k.logins; }, kDeadlineMs))
            << "service 0, every symbol";
    }
    EXPECT_EQ(peer->Lines("login account=PLAV group=PLENOR").size(), 3u);
    c.ctrl.DisconnectFeed();
    EXPECT_EQ(c.ctrl.Mode(), -1);
    EXPECT_FALSE(c.ctrl.ThreadRunning());
    EXPECT_FALSE(c.ctrl.TimerRunning());
    const std::string port = std::to_string(peer->port());
    const std::vector<std::string> expected = {
        "Connect to 127.0.0.1:" + port + " with 0 mode",
        "Subscribe [0] *",
        "Connect to 127.0.0.1:" + port + " with 5 mode",
        "Subscribe [0] *",
        "Connect to 127.0.0.1:" + port + " with 0 mode",
        "Subscribe [0] *",
        "Disconnect (0 mode)",
    };
    EXPECT_EQ(folder.LogLines(), expected);
}

// A failed connect keeps the mode and starts no thread or timer; it logs
// its line. A wrong feed password fails the login.
TEST_F(DORQBKCtrlTest, FailedConnect)
{
    struct Case {
        const char* name;
        std::string password;
        bool reachable;
        int result;
    };
    const Case cases[] = {
        {"nobody listens", "KWOD", false, -1},
        {"login refused", "not-the-password", true, -33},
    };
    for (const Case& k : cases) {
        ControlOptions options = ReadyControl<>::DefaultOptions();
        options.settings.feedPassword = k.password;
        ReadyControl<> c(options);
        ASSERT_TRUE(c.ok);
        const int port = k.reachable ? peer->port() : bustest::FreePort();
        EXPECT_EQ(c.ctrl.ConnectFeed("127.0.0.1", port, 0), k.result) << k.name;
        EXPECT_EQ(c.ctrl.Mode(), -1) << k.name;
        EXPECT_FALSE(c.ctrl.Connected()) << k.name;
        EXPECT_FALSE(c.ctrl.ThreadRunning()) << k.name;
        EXPECT_FALSE(c.ctrl.TimerRunning()) << k.name;
        const std::string line =
            "[" + std::to_string(k.result) + "] Failed to Connect 127.0.0.1:" + std::to_string(port) + " with 0 mode";
        EXPECT_EQ(folder.LogLines().back(), line) << k.name;
        EXPECT_EQ(folder.LogText().find(k.password), std::string::npos) << "no password in the log";
    }
}

// The feed password is a setting, read from the program folder's
// "QuoteCtl.ini"; it never reaches the log.
TEST_F(DORQBKCtrlTest, FeedPasswordSetting)
{
    struct Case {
        const char* file;
        const char* text;
        std::string password;
    };
    const Case cases[] = {
        {nullptr, nullptr, "KWOD"},
        {"QuoteCtl.ini", "[Feed]\nPassword=s3cret-pw\n", "s3cret-pw"},
        {"quotectl.INI", "; the feed login\n[ feed ]\n password = other pw \n[Other]\nPassword=x\n", "other pw"},
        {"QuoteCtl.ini", "[Other]\nPassword=x\n", "KWOD"},
    };
    for (const Case& k : cases) {
        bustest::TempDir dir;
        if (k.file) std::ofstream(dir.path() + "/" + k.file) << k.text;
        EXPECT_EQ(ReadControlSettings(dir.path()).feedPassword, k.password) << (k.text ? k.text : "no file");
    }

    std::unique_ptr<FeedPeer> other = StartVynFeedPeer("s3cret-pw");
    ASSERT_TRUE(other->ok());
    ControlOptions options = ReadyControl<>::DefaultOptions();
    options.settings.feedPassword = "s3cret-pw";
    ReadyControl<> c(options);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*other, 0), 0);
    EXPECT_EQ(c.ctrl.SubscribeSymbol(1, "2330", 1), 4);
    EXPECT_EQ(c.ctrl.ConnectFeed("127.0.0.1", bustest::FreePort(), 0), -1);
    c.ctrl.DisconnectFeed();
    c.ctrl.OnDestroy();
    const std::string log = folder.LogText();
    EXPECT_NE(log.find("Subscribe [1] 2330"), std::string::npos);
    EXPECT_NE(log.find("OnDestroy"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("KWOD"), std::string::npos);
}

// A flagged subscribe asks for the quotation before it subscribes; the
// first type-4 record answers it (NewData, type 2), the next is a recovery.
// "*" asks nothing.
TEST_F(DORQBKCtrlTest, SubscribeWithRequest)
{
    ReadyControl<> c;
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    EXPECT_EQ(c.ctrl.SubscribeSymbol(1, "2330", 1), 4);
    ASSERT_TRUE(peer->WaitRequests(1));
    EXPECT_EQ(peer->Requests()[0], "12=1^35=0x03^36=0x01^55=2330^");
    ASSERT_TRUE(WaitUntil([&] { return !peer->Lines("sub 2049 2330").empty(); }, kDeadlineMs));
    std::vector<std::string> transcript = peer->Lines("");
    EXPECT_LT(IndexOf(transcript, "channel=16454 subject=PLAV"), IndexOf(transcript, "sub 2049 2330"))
        << "the request goes first";

    EXPECT_EQ(c.ctrl.SubscribeSymbol(1, "*", 1), 1);
    EXPECT_EQ(c.ctrl.SubscribeSymbol(2, "2317", 0), 4);
    ASSERT_TRUE(peer->Reply(Msg("35=0x04^36=0x01^34=7^55=2330^125=100^")));
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return !c.events.lines.empty(); }));
    ASSERT_TRUE(peer->Reply(Msg("35=0x04^36=0x01^34=8^55=2330^125=101^")));
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.lines.size() >= 2; }));
    EXPECT_EQ(c.events.lines, std::vector<std::string>({"NewData 2 1 2330", "NewRecovery 4 1 2330 8"}));
    EXPECT_EQ(peer->Requests().size(), 1u) << "neither \"*\" nor an unflagged subscribe asks";
    std::string price;
    EXPECT_EQ(c.ctrl.Cache()->GetItem(1, "2330", 125, price), 0);
    EXPECT_EQ(price, "101");

    EXPECT_EQ(c.ctrl.UnsubscribeSymbol(1, "2330"), 4);
    ASSERT_TRUE(peer->Reply(Msg("35=0x04^36=0x01^34=9^55=2330^")));
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.lines.size() >= 3; }));
    EXPECT_EQ(c.events.lines.back(), "NewRecovery 4 1 2330 9");
    EXPECT_EQ(folder.LogLines().back(), "Subscribe [2] 2317") << "unsubscribing logs nothing";
}

// Which event each record type fires, as the host sees it.
TEST_F(DORQBKCtrlTest, EventPerRecordType)
{
    ReadyControl<> c;
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    ASSERT_TRUE(Introduce(c.ctrl));
    struct Case {
        std::string body, event;
    };
    const Case cases[] = {
        {"35=0x01^36=0x02^55=TXF^125=1^", "NewData 1 2 TXF"},
        {"35=0x02^36=0x02^55=TXF^", "NewData 2 2 TXF"},
        {"35=0x04^36=0x02^34=3^55=TXF^", "NewRecovery 4 2 TXF 3"},
        {"35=0x05^36=0x08^55=TXF^52=0^", "NewData 5 8 TXF"},
        {"35=0x08^36=0x08^34=1^50=L^59=A|B^", "NewRecovery 8 8 L 1"},
        {"35=0x0A^36=0x11^34=-1^55=TXF1^61=1|2|3|4|5^", "NewRecovery 10 17 TXF1 -1"},
        {"35=0x0C^36=0x11^34=2^50=TX^52=0^", "NewRecovery 12 17 TX 2"},
        {"35=0x0F^36=0x11^34=1^50=TX^59=TXF1^", "NewRecovery 15 17 TX 1"},
        {"35=0x11^36=0x11^34=65537^50=TX^", "NewRecovery 17 17 TX 1"},
        {"36=0x03^55=NOTYPE^", "NewData -1 3 NOTYPE"},
        {"35=0x30^36=0x03^55=X^", "NewData 48 3 X"},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(peer->Reply(Msg(k.body)));
        const size_t before = c.events.lines.size();
        ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.lines.size() > before; })) << k.body;
        EXPECT_EQ(c.events.lines.back(), k.event) << k.body;
    }
}

// A market that opens clears its quotes: each cleared symbol in the
// request-flag set is asked for again, whether its first status came or not.
TEST_F(DORQBKCtrlTest, StatusChangeReRequestsClearedSymbols)
{
    ReadyControl<> c;
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    c.ctrl.SubscribeSymbol(1, "2330", 1);
    c.ctrl.SubscribeSymbol(1, "2317", 1);
    c.ctrl.SubscribeSymbol(1, "1101", 0);
    ASSERT_TRUE(peer->WaitRequests(2));
    for (const char* body :
         {"35=0x04^36=0x01^55=2330^125=1^", "35=0x01^36=0x01^55=2317^125=2^", "35=0x01^36=0x01^55=1101^125=3^",
          "35=0x05^36=0x01^55=X^52=0^", "35=0x05^36=0x01^55=X^52=1^"})
        ASSERT_TRUE(peer->Reply(Msg(body)));
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.lines.size() >= 5; }));
    ASSERT_TRUE(peer->WaitRequests(4));
    const std::vector<std::string> expected = {"12=1^35=0x03^36=0x01^55=2330^", "12=1^35=0x03^36=0x01^55=2317^",
                                               "12=1^35=0x03^36=0x01^55=2317^", "12=1^35=0x03^36=0x01^55=2330^"};
    EXPECT_EQ(peer->Requests(), expected) << "cleared in symbol order; 1101 was never flagged";
    EXPECT_EQ(c.events.lines[0], "NewData 2 1 2330");
    std::string price;
    EXPECT_EQ(c.ctrl.Cache()->GetItem(1, "1101", 125, price), kQuoteSymbolNotCached);
}

// Bus-data requests are numbered from 1 on each connection; a kind the
// control does not know gives -1 and is neither sent nor logged.
TEST_F(DORQBKCtrlTest, RequestKinds)
{
    ReadyControl<> c;
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.ctrl.SendRequest(0, 1, "2330"), -3) << "not connected: the feed object's code";
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    struct Case {
        int kind, number;
        std::string text, body;
    };
    const Case cases[] = {
        {0, 1, "2330", "12=1^35=0x03^36=0x01^55=2330^"}, {1, 17, "TXF1", "12=1^35=0x09^36=0x11^55=TXF1^"},
        {2, 8, "ignored", "12=1^35=0x07^36=0x08^55=*^"}, {3, 17, "TX", "12=1^35=0x0B^36=0x11^50=TX^"},
        {3, 1, "TX", "12=1^35=0x0B^36=0x01^50=*^"},      {3, 64, "GC", "12=1^35=0x0B^36=0x40^50=GC^"},
        {4, 17, "TX", "12=1^35=0x0E^36=0x11^50=TX^"},    {5, 19, "TE", "12=1^35=0x0E^36=0x13^50=TE^"},
        {6, 15, "NEWS", "12=1^35=0x15^36=15^55=NEWS^"},  {6, 15, "NEWS", "12=2^35=0x15^36=15^55=NEWS^"},
    };
    for (const Case& k : cases) EXPECT_GT(c.ctrl.SendRequest(k.kind, k.number, k.text), 0) << k.body;
    EXPECT_EQ(c.ctrl.SendRequest(7, 1, "2330"), -1);
    EXPECT_EQ(c.ctrl.SendRequest(-1, 1, "2330"), -1);
    ASSERT_TRUE(peer->WaitRequests(std::size(cases)));
    c.ctrl.DisconnectFeed();
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    EXPECT_GT(c.ctrl.SendRequest(6, 15, "NEWS"), 0);
    ASSERT_TRUE(peer->WaitRequests(std::size(cases) + 1));
    const std::vector<std::string> heard = peer->Requests();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(heard[i], cases[i].body);
    EXPECT_EQ(heard.back(), "12=1^35=0x15^36=15^55=NEWS^") << "counted from 1 again";
    const std::string log = folder.LogText();
    EXPECT_NE(log.find("Request(6) [15] NEWS"), std::string::npos);
    EXPECT_NE(log.find("Request(2) [8] ignored"), std::string::npos);
    EXPECT_EQ(log.find("Request(7)"), std::string::npos);
    EXPECT_EQ(log.find("Request(-1)"), std::string::npos);
}

// Type 22: rows under "channel.subject"; a new version (the thirteenth kept
// field) replaces them; fewer fields read version 0.
TEST_F(DORQBKCtrlTest, BusDataVersionsAndRows)
{
    ReadyControl<> c;
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    ASSERT_TRUE(Introduce(c.ctrl));
    // 55 is the first kept field, 20 to 30 the next eleven, 31 the version.
    const std::string fields = "55=NEWS^20=a^21=a^22=a^23=a^24=a^25=a^26=a^27=a^28=a^29=a^30=a^";
    struct Case {
        std::string body;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"35=0x16^36=15^34=1^55=NEWS^ROW|0^", {"ROW|0"}},
        {"35=0x16^36=15^34=2^" + fields + "31=3^AAA|1^BBB|2^", {"AAA|1", "BBB|2"}},
        {"35=0x16^36=15^34=3^" + fields + "31=3^CCC|3^", {"AAA|1", "BBB|2", "CCC|3"}},
        {"35=0x16^36=15^34=4^" + fields + "31=4^DDD|4^", {"DDD|4"}},
        {"35=0x16^36=15^34=5^55=NEWS^EEE|5^", {"EEE|5"}},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(peer->Reply(Msg(k.body)));
        const size_t before = c.events.lines.size();
        ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.lines.size() > before; }));
        EXPECT_EQ(c.events.lines.back().substr(0, 23), "NewRecovery 22 15 NEWS ") << k.body;
        const std::vector<std::string>* rows = c.ctrl.BusDataRows(15, "NEWS");
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(*rows, k.rows) << k.body;
    }
    ASSERT_TRUE(peer->Reply(Msg("35=0x16^36=8191^34=1^55=NEWS^ROW|9^")));
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.Has("NewRecovery 22 8191 NEWS 1"); }));
    EXPECT_EQ(c.ctrl.BusDataRows(8191, "NEWS")->size(), 1u);
    c.ctrl.DisconnectFeed();
    EXPECT_EQ(c.ctrl.BusDataRows(15, "NEWS"), nullptr) << "a disconnect forgets them";
}

// Free bus messages reach the host as NewVynData with channel and subject.
TEST_F(DORQBKCtrlTest, FreeBusMessages)
{
    ReadyControl<> c;
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    ASSERT_TRUE(WaitLoggedIn());
    // "headline" to the control's connection on channel 77 of type 107.
    ASSERT_EQ(peer->Command("sendto PLAV 34893 NEWS 686561646c696e65"), "ok 1");
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return !c.events.lines.empty(); }));
    EXPECT_EQ(c.events.lines, std::vector<std::string>({"NewVynData 77 NEWS headline"}));
}

// vynsim drops the connection: one NewStatus (-3), the connection's state
// forgotten first, and the next tick completes the disconnect.
TEST_F(DORQBKCtrlTest, DroppedConnection)
{
    ReadyControl<> c;
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    ASSERT_TRUE(WaitLoggedIn());
    c.ctrl.SubscribeSymbol(1, "2330", 1);
    ASSERT_TRUE(peer->WaitRequests(1));
    bool flagsGoneFirst = false;
    c.events.onEvent = [&](const std::string& line) {
        if (line == "NewStatus -3") flagsGoneFirst = c.ctrl.BusDataRows(15, "NEWS") == nullptr;
    };
    ASSERT_TRUE(peer->Reply(Msg("35=0x16^36=15^55=NEWS^ROW^")));
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.ctrl.BusDataRows(15, "NEWS") != nullptr; }));

    ASSERT_EQ(peer->Command("close"), "ok");
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] {
        const std::vector<std::string> log = folder.LogLines();
        return c.events.Has("NewStatus -3") && !log.empty() && log.back() == "Disconnect (-1 mode)";
    }));
    EXPECT_TRUE(flagsGoneFirst);
    EXPECT_FALSE(c.ctrl.Connected());
    EXPECT_FALSE(c.ctrl.ThreadRunning());
    EXPECT_FALSE(c.ctrl.TimerRunning());
    c.ctrl.Pump();
    EXPECT_EQ(c.events.Count("NewStatus -3"), 1u);

    // The flag of 2330 went with the connection: its type 4 is a recovery.
    // vynsim closed the service's connection too: a fresh server.
    peer = StartVynFeedPeer();
    ASSERT_TRUE(peer->ok());
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    ASSERT_TRUE(Introduce(c.ctrl));
    ASSERT_TRUE(peer->Reply(Msg("35=0x04^36=0x01^34=1^55=2330^")));
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.Has("NewRecovery 4 1 2330 1"); }));
    EXPECT_EQ(c.events.Count("NewStatus -3"), 1u);
}

// The log's name and stamps and the status file's five lines, from the
// control's clock.
TEST_F(DORQBKCtrlTest, LogAndStatusFile)
{
    ControlOptions options = ReadyControl<>::DefaultOptions();
    options.clock = &FixedUtc;
    ReadyControl<> c(options);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    c.ctrl.DisconnectFeed();
    EXPECT_EQ(ControlFolder::Read(folder.path() + "/log/DORQBK_20261214.log"),
              "09:05:07 - Connect to 127.0.0.1:" + std::to_string(peer->port())
                  + " with 0 mode\n09:05:07 - Subscribe [0] *\n09:05:07 - Disconnect (0 mode)\n");
    // It names the feed's host: owner-only.
    struct stat st {};
    ASSERT_EQ(stat((folder.path() + "/log/DORQBK_20261214.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A status file an older run left readable to others is made owner-only too.
    std::ofstream(folder.path() + "/Packet_OCX_20261214090507.log") << "old\n";
    ASSERT_EQ(chmod((folder.path() + "/Packet_OCX_20261214090507.log").c_str(), 0644), 0);
    c.ctrl.DeinitializeFeeds();
    const std::string status = ControlFolder::Read(folder.path() + "/Packet_OCX_20261214090507.log");
    ASSERT_EQ(stat((folder.path() + "/Packet_OCX_20261214090507.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(std::regex_match(status, std::regex("VYNAPIQueue:8388608 Used:0 Full:0\n"
                                                    "DORQAPITotalCountsOfTXQueue:16384 Used:0 Full:0\n"
                                                    "DORQAPITotalCountsOfBCQueue:8192 Used:0 Full:0\n"
                                                    "DORQAPICountsOfDisconnected:0 DORQAPIDateOfStarted:"
                                                    "20[0-9]{6}_[0-9]+\n"
                                                    "OCXTotalCountsOfQueue:4194304 Used:0 Full:0\n")))
        << status;

    // Without a packet queue the last line stays 0.
    CDORQBKCtrl bare(c.events, options);
    ASSERT_EQ(bare.OnCreate(), 0);
    std::filesystem::remove(folder.path() + "/Packet_OCX_20261214090507.log");
    bare.DeinitializeFeeds();
    const std::string bareStatus = ControlFolder::Read(folder.path() + "/Packet_OCX_20261214090507.log");
    ASSERT_EQ(stat((folder.path() + "/Packet_OCX_20261214090507.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "made anew";
    EXPECT_NE(bareStatus.find("\nOCXTotalCountsOfQueue:0 Used:0 Full:0\n"), std::string::npos) << bareStatus;
}

// Over the feed, the whole cache stops at its bounds of symbols and ticks
// (small ones here): past them the oldest make room, counted and logged.
TEST_F(DORQBKCtrlTest, TheWholeCacheDropsItsOldestPastItsBounds)
{
    ControlOptions options = ReadyControl<>::DefaultOptions();
    options.quotes = 4;
    options.ticks = 5;
    ReadyControl<> c(options);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    ASSERT_TRUE(Introduce(c.ctrl));
    auto send = [&](const std::vector<std::string>& bodies) {
        const size_t before = c.events.lines.size();
        for (const std::string& b : bodies) ASSERT_TRUE(peer->Reply(Msg(b)));
        ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.lines.size() >= before + bodies.size(); }));
    };
    CDataHandler& cache = *c.ctrl.Cache();
    // Six ticks for a bound of five: A, which held ticks first, gives its oldest.
    send({"35=0x0A^36=0x01^34=2^55=A^61=1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20^",
          "35=0x0A^36=0x01^34=2^55=B^61=101|102|103|104|105|106|107|108|109|110^"});
    EXPECT_EQ(cache.GetTickCount(1, "A"), 3);
    EXPECT_EQ(cache.GetTickCount(1, "B"), 2);
    TickRecord first;
    ASSERT_EQ(cache.GetTick(1, "A", first, 0), kQuoteCacheOk);
    EXPECT_EQ(first.time, 6);
    EXPECT_EQ(cache.EvictedEntries(), 1u);

    // Five symbols of two services for a bound of four: A, the oldest, goes
    // with its ticks; the newest take no room from the others.
    send({"35=0x01^36=0x01^55=C^125=1^", "35=0x01^36=0x11^55=D^125=2^", "35=0x01^36=0x01^55=E^125=3^"});
    std::string text;
    EXPECT_EQ(cache.GetItem(1, "A", quotectl::kItemPrice, text), kQuoteSymbolNotCached);
    EXPECT_EQ(cache.GetTickCount(1, "B"), 2);
    for (auto [service, symbol] : {std::pair{1, "C"}, {17, "D"}, {1, "E"}})
        EXPECT_EQ(cache.GetItem(service, symbol, quotectl::kItemPrice, text), kQuoteCacheOk) << symbol;
    EXPECT_EQ(cache.EvictedEntries(), 2u);
    // The ticks A held are free again: B's and three more fit.
    send({"35=0x0A^36=0x01^34=2^55=B^61=111|112|113|114|115|116|117|118|119|120|121|122|123|124|125^"});
    EXPECT_EQ(cache.GetTickCount(1, "B"), 5);
    EXPECT_EQ(cache.EvictedEntries(), 2u);
    EXPECT_EQ(cache.DroppedEntries(), 0u) << "no list or symbol met its own bound";
    const std::string log = folder.LogText();
    EXPECT_NE(log.find("Cache at its whole bound: 1 oldest symbols or ticks dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("Cache at its whole bound: 2 oldest symbols or ticks dropped"), std::string::npos) << log;
}

// Over the feed, large items fill the cache's memory bound (a small one
// here): the oldest symbols make room, the memory counted stays under the
// bound, and the control logs it. Fields past their length are dropped and
// logged too.
TEST_F(DORQBKCtrlTest, TheCacheHoldsItsMemoryBoundDroppingTheOldest)
{
    constexpr size_t kBound = 128 * 1024;
    ControlOptions options = ReadyControl<>::DefaultOptions();
    options.bytes = kBound;
    ReadyControl<> c(options);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    ASSERT_TRUE(Introduce(c.ctrl));
    CDataHandler& cache = *c.ctrl.Cache();
    const size_t heard = c.events.lines.size();
    size_t sent = 0;
    auto send = [&](const std::string& body) {
        ASSERT_TRUE(peer->Reply(Msg(body)));
        ++sent;
        ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.lines.size() >= heard + sent; })) << sent;
    };
    // Ten symbols of 25 items of 1,000 bytes each: about 250 KB for a bound of 128 KB.
    const std::string large(1000, 'x');
    for (int symbol = 0; symbol < 10; ++symbol)
        for (int item = 0; item < 25; ++item) {
            send("35=0x01^36=0x01^55=S" + std::to_string(symbol) + "^" + std::to_string(1000 + item) + "=" + large
                 + "^");
            ASSERT_LE(cache.Bytes(), kBound) << symbol << " " << item;
        }
    std::string text;
    EXPECT_EQ(cache.GetItem(1, "S0", 1000, text), kQuoteSymbolNotCached) << "the oldest went";
    ASSERT_EQ(cache.GetItem(1, "S9", 1024, text), kQuoteCacheOk) << "the newest stays";
    EXPECT_EQ(text, large);
    EXPECT_GE(cache.EvictedEntries(), 5u);
    EXPECT_GT(cache.Bytes(), kBound / 2) << "what fits is kept";
    EXPECT_NE(folder.LogText().find("Cache at its whole bound: "), std::string::npos) << folder.LogText();

    // A value past 1,023 bytes, a symbol past 254: the fields go, the rest
    // of the record stays.
    send("35=0x01^36=0x01^55=S9^125=10^2000=" + std::string(1100, 'y') + "^");
    send("35=0x01^36=0x01^55=" + std::string(300, 'Z') + "^125=11^");
    EXPECT_EQ(cache.GetItem(1, "S9", 2000, text), kQuoteItemNotCached);
    ASSERT_EQ(cache.GetItem(1, "S9", quotectl::kItemPrice, text), kQuoteCacheOk);
    EXPECT_EQ(text, "10");
    EXPECT_EQ(cache.RefusedFields(), 2u);
    EXPECT_LE(cache.Bytes(), kBound);
    EXPECT_NE(folder.LogText().find("Fields past their length: 2 dropped"), std::string::npos) << folder.LogText();
}

// Over the feed, repeated symbol-list and tick-list parts and a flood the
// host does not drain in time stop at their bounds (small ones here): what
// goes past them is dropped, counted and logged, the rest is kept.
TEST_F(DORQBKCtrlTest, ListsAndThePacketQueueStopAtTheirBounds)
{
    ControlOptions options = ReadyControl<>::DefaultOptions();
    options.listSymbols = 5;
    options.symbolTicks = 4;
    options.queueBytes = 10 * 1200;
    ReadyControl<> c(options);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.Connect(*peer, 0), 0);
    ASSERT_TRUE(Introduce(c.ctrl));
    for (int part = 0; part < 3; ++part) {
        ASSERT_TRUE(peer->Reply(Msg("35=0x08^36=0x01^34=2^50=NORMAL^59=A|B|C^")));
        ASSERT_TRUE(peer->Reply(Msg("35=0x0A^36=0x01^34=2^55=2330^61=1|2|3|4|5|6|7|8|9|10^")));
        const size_t before = c.events.lines.size();
        ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.lines.size() >= before + 2; }));
    }
    MarketInfo info;
    ASSERT_TRUE(c.ctrl.Cache()->GetSymbolList(1, info));
    EXPECT_EQ(info.symbols, (std::vector<std::string>{"A", "B", "C", "A", "B"}));
    EXPECT_EQ(c.ctrl.Cache()->GetTickCount(1, "2330"), 4);
    EXPECT_EQ(c.ctrl.Cache()->DroppedEntries(), 4u + 2u);

    // Thirty records while the host does not pump: ten fit.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(peer->Reply(Msg("35=0x01^36=0x01^55=2330^125=" + std::to_string(i) + "^")));
    long values[kControlStatusValues];
    ASSERT_TRUE(WaitUntil([&] {
        c.ctrl.GetStatusValues(values);
        return values[13] + values[14] >= 30;
    })) << values[13] << " waiting, " << values[14] << " dropped";
    EXPECT_EQ(values[13], 10);
    EXPECT_EQ(values[14], 20);
    const size_t before = c.events.lines.size();
    ASSERT_TRUE(PumpUntil(c.ctrl, [&] { return c.events.lines.size() >= before + 10; }));
    const std::string log = folder.LogText();
    EXPECT_NE(log.find("Packet queue full: 20 packets dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("Lists at their bound:"), std::string::npos) << log;
}
