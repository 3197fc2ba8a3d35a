// Hot-standby groups, the service directory and the version and usage
// reports of the bus client class, against the simulator, which relays the
// group status, plays the directory and asks for the reports.
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "tests/bus/BusClient.h"
#include "bus/VYNInternal.h"
#include "bus/VYNProtocol.h"
#include "tests/fuzz/FuzzBus.h"

using namespace bustest;

namespace {

struct Login {
    const char* account;
    const char* password;
};
constexpr Login kAnn{"ann", "secret-n"}, kBen{"ben", "secret-e"}, kCid{"cid", "secret-c"};

// Initialized, connected and logged in, or a failed assertion.
void Start(Bus& bus, const VynSimPeer& sim, const Login& login)
{
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login(login.account, login.password, "ANY"), 0);
}

// One receive on each client: what a caller that keeps receiving does, and
// what runs the timers of the group and version protocols. Returns the
// first code other than 0 and a message length.
int PumpOnce(std::vector<Bus*> buses)
{
    int code = 0;
    for (Bus* b : buses) {
        unsigned char data[1400];
        char subject[256];
        CHANNEL_TYPE type;
        unsigned short offset;
        const int r = b->api.vyn_recv(&type, &offset, subject, data, sizeof data);
        if (r < 0 && code == 0) code = r;
    }
    return code;
}

// Keeps the clients receiving until `done` holds; false after `timeoutMs`.
bool PumpUntil(std::vector<Bus*> buses, const std::function<bool()>& done, int timeoutMs = 20000)
{
    return VynSimPeer::WaitUntil(
        [&] {
            PumpOnce(buses);
            return done();
        },
        timeoutMs);
}

} // namespace

// Three members rank by connect time; one that leaves makes room at once,
// and its status records went through the server decoded.
TEST(BusGroups, RanksFollowConnectTimeAndLeaving)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus a, b, c;
    const Login logins[] = {kAnn, kBen, kCid};
    Bus* buses[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        Start(*buses[i], sim, logins[i]);
        // Connect stamps are milliseconds apart at least.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    char group[] = "HS.A";
    Bus outsider;
    EXPECT_EQ(outsider.api.vyn_addgroup(group), -11) << "not connected";
    EXPECT_EQ(outsider.api.vyn_getgroupStatus(), -11);
    char empty[] = "";
    std::string longName(32, 'g');
    EXPECT_EQ(a.api.vyn_addgroup(empty), -26);
    EXPECT_EQ(a.api.vyn_addgroup(longName.data()), -26);
    EXPECT_EQ(a.api.vyn_getgroupStatus(), 0) << "no member known";
    for (Bus* bus : buses) ASSERT_EQ(bus->api.vyn_addgroup(group), 0);

    const auto ranks = [&](int ra, int rb, int rc) {
        return PumpUntil({&a, &b, &c}, [&] {
            return a.api.vyn_getgroupStatus() == ra && b.api.vyn_getgroupStatus() == rb
                   && c.api.vyn_getgroupStatus() == rc;
        });
    };
    EXPECT_TRUE(ranks(1, 2, 3)) << a.api.vyn_getgroupStatus() << b.api.vyn_getgroupStatus()
                                << c.api.vyn_getgroupStatus();
    // The server's transcript line may come after its answer.
    EXPECT_TRUE(sim.WaitLines("group-status group=HS.A", 3, 60000));
    EXPECT_TRUE(sim.Lines("bad-group-status").empty());

    a.api.vyn_disconnect();
    EXPECT_TRUE(sim.WaitLines(" status=1 ", 1)) << "the leaving record";
    EXPECT_TRUE(PumpUntil({&b, &c}, [&] { return b.api.vyn_getgroupStatus() == 1 && c.api.vyn_getgroupStatus() == 2; }))
        << b.api.vyn_getgroupStatus() << c.api.vyn_getgroupStatus();
}

// A member that stops sending is dropped once it has been silent for ten
// seconds; the bus clock is moved on instead of waiting.
TEST(BusGroups, SilentMembersAreDropped)
{
    std::atomic<int64_t> skew{0};
    ScopedBusClock clock([&] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + skew.load();
    });
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus a, b, c;
    Start(a, sim, kAnn);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Start(b, sim, kBen);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Start(c, sim, kCid);
    char group[] = "HS.B";
    for (Bus* bus : {&a, &b, &c}) ASSERT_EQ(bus->api.vyn_addgroup(group), 0);
    ASSERT_TRUE(
        PumpUntil({&a, &b, &c}, [&] { return b.api.vyn_getgroupStatus() == 2 && c.api.vyn_getgroupStatus() == 3; }));

    // The first member stops receiving, so it stops sending: once its last
    // record is more than ten seconds old it is gone.
    skew = 14000;
    EXPECT_TRUE(PumpUntil({&b, &c}, [&] { return b.api.vyn_getgroupStatus() == 1 && c.api.vyn_getgroupStatus() == 2; }))
        << b.api.vyn_getgroupStatus() << c.api.vyn_getgroupStatus();
}

// A service registered by one client is found by another, which then hears
// of its close: once by reading straight from the connection before any
// receive, once from the answers the receives kept.
TEST(BusDirectory, RegisterQueryAndCloseNotice)
{
    for (const bool receiving : {false, true}) {
        SCOPED_TRACE(receiving ? "answers kept by the receive" : "answers read straight");
        Accounts accounts;
        VynSimPeer sim = StartSim(accounts);
        ASSERT_TRUE(sim.ok());
        Bus server, client;
        Start(server, sim, kAnn);
        Start(client, sim, kBen);
        char name[] = "QUOTES", subject[] = "Q.ALL";
        EXPECT_EQ(server.api.vyn_updateService(name, CHANNEL_BROADCAST, 5, subject, 0x107), 0);
        ASSERT_TRUE(sim.WaitLines("directory op=1 name=QUOTES channel=2053 subject=Q.ALL value=7 target=", 1));
        if (receiving) {
            EXPECT_EQ(PumpOnce({&client}), 0);
        }

        EXPECT_EQ(client.api.vyn_getService(name), 0);
        const std::string own = "_DSP_" + client.ClientId();
        EXPECT_TRUE(sim.WaitLines("directory op=2 name=QUOTES channel=0 subject= value=0 target=" + own, 1));
        CHANNEL_TYPE type = CHANNEL_CONTROL;
        unsigned short offset = 0;
        char found[256] = {};
        int r = 1;
        EXPECT_TRUE(VynSimPeer::WaitUntil(
            [&] {
                if (receiving) PumpOnce({&client});
                r = client.api.vyn_getServiceDown(name, &type, &offset, found);
                return r != 1;
            },
            10000));
        ASSERT_EQ(r, 0);
        EXPECT_EQ(type, CHANNEL_BROADCAST);
        EXPECT_EQ(offset, 5);
        EXPECT_STREQ(found, "Q.ALL");
        EXPECT_TRUE(sim.WaitLines("sub 1025 QUOTES.102.5.Q.ALL", 1)) << "the close notice is subscribed";

        // The registering client leaves: its service closes with it.
        server.api.vyn_disconnect();
        EXPECT_TRUE(sim.WaitLines("directory op=0 name=QUOTES channel=2053 subject=Q.ALL", 1));
        int code = 0;
        EXPECT_TRUE(VynSimPeer::WaitUntil([&] { return (code = PumpOnce({&client})) != 0; }, 10000));
        EXPECT_EQ(code, -27);
        char reset[17] = {};
        EXPECT_EQ(client.api.vyn_getResetServiceName(reset), 0);
        EXPECT_STREQ(reset, "QUOTES");
        EXPECT_TRUE(client.api.vyn_isAuthorized()) << "a close notice ends nothing";
    }
}

TEST(BusDirectory, ChecksBeforeTheDirectory)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    char name[] = "S", subject[] = "X", reset[17];
    CHANNEL_TYPE type;
    unsigned short offset;
    char found[256];
    EXPECT_EQ(bus.api.vyn_getService(name), -11);
    EXPECT_EQ(bus.api.vyn_getResetServiceName(reset), -11);
    ASSERT_EQ(bus.Connect(sim), 0);
    EXPECT_EQ(bus.api.vyn_updateService(name, CHANNEL_BROADCAST, 1, subject, 0), -18);
    EXPECT_EQ(bus.api.vyn_getService(name), -18);
    EXPECT_EQ(bus.api.vyn_getServiceDown(name, &type, &offset, found), -18);
    EXPECT_EQ(bus.api.vyn_getResetServiceName(reset), -18);
    ASSERT_EQ(bus.Login("ann", "secret-n", "ANY"), 0);
    std::string longName(17, 'n');
    EXPECT_EQ(bus.api.vyn_updateService(longName.data(), CHANNEL_BROADCAST, 1, subject, 0), -21);
    EXPECT_EQ(bus.api.vyn_getService(longName.data()), -21);
    std::string longSubject(256, 's');
    EXPECT_EQ(bus.api.vyn_updateService(name, CHANNEL_BROADCAST, 1, longSubject.data(), 0), -2);
    EXPECT_EQ(bus.api.vyn_getServiceDown(name, &type, &offset, found), 1) << "nothing asked yet";
    EXPECT_EQ(bus.api.vyn_getResetServiceName(reset), 0);
    EXPECT_STREQ(reset, "");
}

// The answer for another service arriving first is kept for its own
// question; a message of the caller read on the way is kept for its receive.
TEST(BusDirectory, AnswersForOtherNamesAndCallerMessagesAreKept)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus server, client;
    Start(server, sim, kAnn);
    Start(client, sim, kBen);
    char a[] = "SVC.A", b[] = "SVC.B", subjectA[] = "A.ONE", subjectB[] = "B.TWO";
    ASSERT_EQ(server.api.vyn_updateService(a, CHANNEL_TYPED_106, 10, subjectA, 0), 0);
    ASSERT_EQ(server.api.vyn_updateService(b, CHANNEL_TYPED_107, 20, subjectB, 0), 0);
    ASSERT_TRUE(sim.WaitLines("directory op=1 name=SVC.B", 1));
    ASSERT_EQ(client.Subscribe(102, 9, "NEWS"), 0);
    ASSERT_TRUE(sim.WaitLines("sub 2057 NEWS", 1));
    VYN_IO_INFO before{};
    client.api.vyn_getIOInfo(&before);
    // A broadcast, A's answer, another broadcast, in this order to the client.
    ASSERT_EQ(server.Bcsend(9, "NEWS", "first"), 0);
    ASSERT_TRUE(sim.WaitLines("data channel=2057", 1));
    ASSERT_EQ(client.api.vyn_getService(a), 0);
    ASSERT_TRUE(sim.WaitLines("directory-answer name=SVC.A", 1));
    ASSERT_EQ(server.Bcsend(9, "NEWS", "second"), 0);

    CHANNEL_TYPE type;
    unsigned short offset;
    char found[256];
    // Asked for B, it reads on until the queue is empty and three packets
    // came (a heartbeat echo among them at most): A's answer was one.
    EXPECT_TRUE(VynSimPeer::WaitUntil(
        [&] {
            EXPECT_EQ(client.api.vyn_getServiceDown(b, &type, &offset, found), 1);
            VYN_IO_INFO io{};
            client.api.vyn_getIOInfo(&io);
            return io.received >= before.received + 3 && client.api.vyn_getRecvBufUsed() == 0;
        },
        5000));
    EXPECT_TRUE(sim.Lines("sub 1025 SVC.").empty()) << "nothing found yet";
    EXPECT_EQ(client.api.vyn_getServiceDown(a, &type, &offset, found), 0) << "kept from before";
    EXPECT_EQ(type, CHANNEL_TYPED_106);
    EXPECT_EQ(offset, 10);
    EXPECT_STREQ(found, "A.ONE");
    // The caller's messages read on the way are all there, in order.
    EXPECT_EQ(client.Recv().data, "first");
    EXPECT_EQ(client.Recv().data, "second");
}

// The version report goes out after the request's random delay (at most
// ten seconds), with the application texts, and only to a request whose
// filter names this client.
TEST(BusReports, VersionReportAfterItsDelay)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    Start(bus, sim, kAnn);
    char product[] = "QEL", group[] = "DESK", none[] = "", t3[] = "three", t4[] = "four", t5[] = "five";
    bus.api.vyn_setappname(product, group, none, t3, t4, t5);
    ASSERT_TRUE(sim.WaitLines("sub 1029 _CMD_API", 1));
    ASSERT_EQ(sim.Command("version QEL -"), "ok 1");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil(
        {&bus}, [&] { return !sim.Lines("version-report").empty(); }, 20000));
    EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    const std::string line = sim.Lines("version-report")[0];
    EXPECT_NE(line.find("version-report product=QEL group=DESK client=" + bus.ClientId()
                        + " text3=three text4=four text5=five platform=WIN32 api=1.3.1R03"),
              std::string::npos)
        << line;
    EXPECT_TRUE(sim.Lines("bad-version-report").empty());
}

// Counts start on request (when the filter names this client), go out at
// the disconnect, and stop when asked.
TEST(BusReports, UsageCountsAtDisconnect)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    Start(bus, sim, kAnn);
    char product[] = "QEL", none[] = "";
    bus.api.vyn_setappname(product, none, none, none, none, none);
    ASSERT_EQ(bus.Subscribe(102, 1, "MARK"), 0);
    ASSERT_TRUE(sim.WaitLines("sub 2049 MARK", 1));
    // A marker after each request: once it arrives the request was handled.
    const auto request = [&](const std::string& command) {
        ASSERT_EQ(sim.Command(command), "ok 1");
        ASSERT_EQ(sim.Command("send 2049 MARK 6D"), "ok 1");
        ASSERT_EQ(bus.Recv().subject, "MARK");
    };
    char open[] = "open", close[] = "close";
    request("usage 1 OTHER -");
    bus.api.vyn_setfunction(open);
    request("usage 1 - DESK");
    bus.api.vyn_setfunction(open);
    request("usage 1 QEL -");
    for (int i = 0; i < 3; ++i) bus.api.vyn_setfunction(open);
    bus.api.vyn_setfunction(close);
    bus.api.vyn_setfunction(none);
    bus.api.vyn_disconnect();
    ASSERT_TRUE(sim.WaitLines("usage-report", 1));
    EXPECT_NE(sim.Lines("usage-report")[0].find("usage-report bytes=23 product=QEL group= close=1 open=3"),
              std::string::npos)
        << sim.Lines("usage-report")[0];

    // Counting stays on over a reconnect; a stop forgets what was counted.
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login("ann", "secret-n", "ANY"), 0);
    ASSERT_EQ(bus.Subscribe(102, 1, "MARK"), 0);
    ASSERT_TRUE(sim.WaitLines("sub 2049 MARK", 2));
    bus.api.vyn_setfunction(open);
    request("usage 2");
    bus.api.vyn_setfunction(open);
    bus.api.vyn_disconnect();
    EXPECT_TRUE(sim.WaitLines("close peer closed", 2));
    EXPECT_EQ(sim.Lines("usage-report").size(), 1u);
}

// 256 names of 100 characters: more than one record holds, each at most
// 1200 bytes with the whole head; a 257th name is not counted.
TEST(BusReports, LargeUsageTableGoesOutInSeveralRecords)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    Start(bus, sim, kAnn);
    char product[] = "QEL", group[] = "DESK", none[] = "";
    bus.api.vyn_setappname(product, group, none, none, none, none);
    ASSERT_EQ(bus.Subscribe(102, 1, "MARK"), 0);
    ASSERT_TRUE(sim.WaitLines("sub 2049 MARK", 1));
    ASSERT_EQ(sim.Command("usage 1"), "ok 1");
    ASSERT_EQ(sim.Command("send 2049 MARK 6D"), "ok 1");
    ASSERT_EQ(bus.Recv().subject, "MARK");
    for (int i = 0; i <= 256; ++i) {
        char name[128];
        snprintf(name, sizeof name, "%03d%s", i, std::string(97, 'f').c_str());
        bus.api.vyn_setfunction(name);
        if (i < 2) bus.api.vyn_setfunction(name);
    }
    bus.api.vyn_disconnect();
    ASSERT_TRUE(sim.WaitLines("close peer closed", 1));
    const auto records = sim.Lines("usage-report");
    ASSERT_GE(records.size(), 23u) << "11 names of 103 bytes fit beside the head";
    size_t names = 0;
    for (const std::string& r : records) {
        const int bytes = atoi(r.c_str() + r.find("bytes=") + 6);
        EXPECT_LE(bytes, 1200);
        EXPECT_NE(r.find(" product=QEL group=DESK "), std::string::npos) << r;
        for (size_t at = r.find("fff="); at != std::string::npos; at = r.find("fff=", at + 1)) ++names;
    }
    EXPECT_EQ(names, 256u);
    EXPECT_EQ(sim.Lines("256fff").size(), 0u) << "the 257th name";
    EXPECT_EQ(sim.Lines("000" + std::string(97, 'f') + "=2").size(), 1u);
    EXPECT_EQ(sim.Lines("002" + std::string(97, 'f') + "=1").size(), 1u);
}

// Command channels need a connection, not a login, and reach the caller.
TEST(SVYNCMDObjAPI, CommandChannelsWithoutLogin)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    SVYNCMDObjAPI cmd;
    char subject[] = "CMD.TEST";
    unsigned char data[] = "hello";
    EXPECT_EQ(cmd.vyn_sendcmd(200, subject, data, 5), -11);
    EXPECT_EQ(cmd.vyn_subscribecmd(200, subject), -11);
    ASSERT_TRUE(cmd.vyn_initialize(1 << 20, 1 << 17));
    std::string host = sim.address();
    ASSERT_EQ(cmd.vyn_connect(host.data(), sim.port()), 0);
    EXPECT_EQ(cmd.vyn_subscribecmd(1024, subject), -12);
    EXPECT_EQ(cmd.vyn_sendcmd(1024, subject, data, 5), -12);
    EXPECT_EQ(cmd.vyn_subscribecmd(200, subject), 0);
    EXPECT_EQ(cmd.vyn_sendcmd(200, subject, data, 5), 0);
    ASSERT_TRUE(sim.WaitLines("data channel=1224 subject=CMD.TEST", 1));
    EXPECT_NE(sim.Lines("data channel=1224")[0].find(" kind=0 "), std::string::npos);
    unsigned char in[64];
    char inSubject[256];
    CHANNEL_TYPE type = CHANNEL_CONTROL;
    unsigned short offset = 0;
    int n = 0;
    EXPECT_TRUE(
        VynSimPeer::WaitUntil([&] { return (n = cmd.vyn_recv(&type, &offset, inSubject, in, sizeof in)) != 0; }, 5000));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(type, CHANNEL_COMMAND);
    EXPECT_EQ(offset, 200);
    EXPECT_EQ(cmd.vyn_unsubscribecmd(200, subject), 0);
    EXPECT_EQ(cmd.vyn_subscribe(CHANNEL_COMMAND, 200, subject), -18) << "the base class still refuses";
}

// A peer sending status records under ever new member ids: the client's
// receive keeps at most its cap of members, so its memory stays bounded,
// and a member that leaves still makes room for the next.
TEST(BusGroups, APeerOfEverNewMemberIdsFillsTheTableOnlyToItsCap)
{
    auto transport = std::make_unique<fuzz::QueueTransport>();
    fuzz::QueueTransport& bus = *transport;
    SVYNObjCore client(std::move(transport));
    client.vyn_setappname("QEL", "G1", "test", "", "", "");
    ASSERT_EQ(client.vyn_connect("127.0.0.1", 1), vynapi::kOk);
    ASSERT_EQ(client.vyn_login("ann", "secret-n", ""), vynapi::kOk);
    char group[] = "HS.C";
    ASSERT_EQ(client.vyn_addgroup(group), vynapi::kOk);
    // Connected at time 0 and 0 ms: earlier than this client, so each
    // member kept puts it one rank further down.
    const auto record = [](uint32_t id, uint8_t status) {
        std::vector<uint8_t> r(vynobj::kGroupRecordSize, 0);
        r[0] = vynobj::kRecordMark;
        for (int i = 0; i < 4; ++i) r[1 + i] = uint8_t(id >> (8 * i));
        r[11] = status;
        return r;
    };
    const auto receiveAll = [&] {
        std::vector<uint8_t> buf(vynproto::kPacketBufSize);
        while (!bus.in.empty()) {
            CHANNEL_TYPE type{};
            unsigned short offset = 0;
            char subject[256];
            char alias[256];
            ASSERT_EQ(client.vyn_recv(&type, &offset, subject, alias, buf.data(), int(buf.size()), false), 0);
        }
    };
    constexpr uint32_t kSent = 5000;
    for (uint32_t id = 1; id <= kSent; ++id) bus.in.push_back({vynobj::kGroupChannel, group, record(id, 0)});
    receiveAll();
    EXPECT_EQ(client.vyn_getgroupStatus(), int(vynobj::kMaxGroupMembers) + 1);

    // One leaves; a new one takes its place, and no more.
    bus.in.push_back({vynobj::kGroupChannel, group, record(1, vynobj::kMemberLeaving)});
    bus.in.push_back({vynobj::kGroupChannel, group, record(kSent + 1, 0)});
    bus.in.push_back({vynobj::kGroupChannel, group, record(kSent + 2, 0)});
    receiveAll();
    EXPECT_EQ(client.vyn_getgroupStatus(), int(vynobj::kMaxGroupMembers) + 1);
}
