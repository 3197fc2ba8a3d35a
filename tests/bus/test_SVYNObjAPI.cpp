// The bus client class against the bus server simulator: login and its
// answers, redirect, kick, another login of the account, the exchange of
// messages between two clients, and the limits of sends and subscriptions.
#include <atomic>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>

#include "tests/bus/BusClient.h"
#include "bus/VYNInternal.h"

using namespace bustest;

// Without an engine, the calls that need one answer -11, while the info calls still fill in what
// the class knows by itself.
TEST(SVYNObjAPI, BeforeInitialize)
{
    Bus bus;
    VynSimPeer sim;
    ASSERT_TRUE(sim.ok());
    EXPECT_EQ(bus.Connect(sim), -11) << "no engine";
    VYNINFO info;
    // The fill shows which fields the call writes. The version and machine id must still hold 'x'
    // afterwards, while the fixed names and the two limits are written even now.
    memset(&info, 'x', sizeof info);
    bus.api.vyn_getVynInfo(&info);
    EXPECT_EQ(info.version[0], 'x') << "left as the caller had it";
    EXPECT_EQ(info.machineId[0], 'x');
    EXPECT_STREQ(info.transport, "VYN-Push");
    EXPECT_STREQ(info.library, "vynapips.lib");
    EXPECT_STREQ(info.platform, "WIN32");
    EXPECT_EQ(info.recvQueueLimit, 131072);
    EXPECT_EQ(info.sendQueueLimit, 131072);
    VYN_IO_INFO io;
    // Here the fill works the other way: the counters must come back as 0, so the zeros below can
    // only have been written by the call.
    memset(&io, 0x55, sizeof io);
    bus.api.vyn_getIOInfo(&io);
    EXPECT_EQ(io.received, 0);
    EXPECT_EQ(io.roundTripMs, 0);
    EXPECT_EQ(bus.api.vyn_ResetCount(), -11);
    // The -11 answers above leave no trace in the last error.
    EXPECT_EQ(bus.api.vyn_GetLastError(), 0);
    EXPECT_FALSE(bus.api.vyn_isConnected());
    EXPECT_EQ(bus.Login("alice", "secret-a", "G1"), -11);
    EXPECT_EQ(bus.Recv(10).result, -11);
}

// Limits outside the range are moved to its nearest end without an error, so the caller learns the
// real figures only from the info call.
TEST(SVYNObjAPI, InitializeClampsTheLimitsOnce)
{
    struct Case {
        int recv, send, recvSeen, sendSeen;
    };
    // A request of 1 and 1 is raised to 262144 and 16384. A request of 8388608 stands for the
    // receive queue but is cut to 262144 for the send queue. The third pair lies inside both
    // ranges and stays as asked.
    const Case cases[] = {
        {1, 1, 262144, 16384}, {8388608, 8388608, 8388608, 262144}, {1 << 20, 1 << 15, 1 << 20, 1 << 15}};
    for (const Case& c : cases) {
        Bus bus;
        ASSERT_TRUE(bus.Init(c.recv, c.send));
        // The third case is the one that catches a second clamping: were 1 and 1 taken again, the
        // limits would read 262144 and 16384 instead of 1048576 and 32768.
        EXPECT_TRUE(bus.Init(1, 1)) << "a second call changes nothing";
        VYNINFO info{};
        bus.api.vyn_getVynInfo(&info);
        EXPECT_EQ(info.recvQueueLimit, c.recvSeen);
        EXPECT_EQ(info.sendQueueLimit, c.sendSeen);
        EXPECT_STREQ(info.version, "1.3.1R03");
        // Two lengths are allowed because the id depends on the machine the test runs on. The
        // strspn check then asks that each character is an upper-case hex digit.
        const size_t idLen = strlen(info.machineId);
        EXPECT_TRUE(idLen == 12 || idLen == 16) << info.machineId;
        EXPECT_EQ(strspn(info.machineId, "0123456789ABCDEF"), idLen);
        EXPECT_EQ(info.clientId[0], 0) << "no client id before a connect";
    }
}

// All cases run on one connection, so each refusal must leave the client connected and able to try
// again. Oversized fields get the same codes as the server's own refusals but are stopped in the
// client.
TEST(SVYNObjAPI, LoginAnswers)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok()) << sim.Output();
    struct Case {
        const char* name;
        std::string account, password, group;
        int result;
        // False where the client refuses the login itself and sends no record.
        bool reachesServer;
    };
    const Case cases[] = {
        {"unknown account", "carol", "x", "G1", -6, true},
        {"wrong password", "alice", "wrong", "G1", -7, true},
        {"wrong group", "alice", "secret-a", "G2", -17, true},
        {"account of 17 characters", std::string(17, 'a'), "x", "G1", -6, false},
        {"password of 17 characters", "alice", std::string(17, 'p'), "G1", -7, false},
        {"group of 32 characters", "alice", "secret-a", std::string(32, 'g'), -17, false},
        {"right at last", "alice", "secret-a", "G1", 0, true},
    };
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    size_t logins = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(bus.Login(c.account, c.password, c.group), c.result) << c.name;
        // The flag adds 1 or 0. The expected count runs 1, 2, 3, stays at 3 through the three
        // oversized fields, and ends at 4.
        logins += c.reachesServer;
        // For a login refused in the client the count is already reached and this returns at once.
        // The exact count on the next line is what shows that no further record was sent.
        EXPECT_TRUE(sim.WaitLines("login-answer", logins)) << c.name;
        EXPECT_EQ(sim.Lines("login account=").size(), logins) << c.name;
        EXPECT_EQ(bus.api.vyn_isAuthorized(), c.result == 0) << c.name;
        EXPECT_TRUE(bus.api.vyn_isConnected()) << c.name;
    }
    EXPECT_EQ(sim.Lines("login-answer account=alice status=00").size(), 1u);
    // The reply subject is "_CMD_" and the client id; the password never shows.
    const std::string id = bus.ClientId();
    // The count is 4, so the failed attempts and the good one all used the same client id.
    EXPECT_EQ(sim.Lines("reply=_CMD_" + id).size(), logins);
    EXPECT_TRUE(sim.Lines("secret-a").empty());
    const std::string log = ReadFile(VYNDebug::Library().CurrentPath());
    EXPECT_NE(log.find("vyn_login OK"), std::string::npos) << "the library logged the login";
    EXPECT_EQ(log.find("secret-a"), std::string::npos) << "but never its password";
    // Waiting for channel 1030 first lets the next line look for 1029 without a wait of its own,
    // which holds as long as 1029 is subscribed before 1030.
    ASSERT_TRUE(sim.WaitLines("sub 1030 _CMD_API", 1)) << "report channels follow a login";
    EXPECT_EQ(sim.Lines("sub 1029 _CMD_API").size(), 1u);

    bus.api.vyn_disconnect();
    EXPECT_FALSE(bus.api.vyn_isConnected());
    EXPECT_TRUE(sim.WaitLines("logout account=alice group=G1", 1));
    // After a disconnect a login does not connect again by itself; the caller has to call connect
    // first.
    EXPECT_EQ(bus.Login("alice", "secret-a", "G1"), -11);
}

TEST(SVYNObjAPI, ClientIdAndConnectInfo)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    EXPECT_EQ(bus.Connect(sim), 0) << "already connected: nothing changes";
    // A single accept at the server shows that the second connect opened no new socket.
    EXPECT_EQ(sim.Lines("accept").size(), 1u);
    VYNINFO info{};
    bus.api.vyn_getVynInfo(&info);
    EXPECT_STREQ(info.host, "127.0.0.1");
    EXPECT_EQ(info.port, sim.port());
    EXPECT_STREQ(info.publicAddress, "127.0.0.1");
    // The machine id, the local port in four hex digits, then "0000".
    ASSERT_TRUE(sim.WaitLines("negotiate", 1));
    const std::string line = sim.Lines("negotiate")[0];
    // The 5 skips the text "port=", and atoi stops at the first character that is not a digit. The
    // server logs the client's own end of the socket, which the client id is built from.
    const int localPort = atoi(line.c_str() + line.find("port=") + 5);
    char tail[16];
    // A local port of 50000, for example, is C350 in hex and gives the tail "C3500000". A port
    // never needs more than four hex digits, so the tail is always eight characters.
    snprintf(tail, sizeof tail, "%04X0000", localPort);
    EXPECT_EQ(std::string(info.clientId), std::string(info.machineId) + tail);

    // A second client on the same machine differs only in its port.
    Bus other;
    ASSERT_TRUE(other.Init());
    ASSERT_EQ(other.Connect(sim), 0);
    EXPECT_NE(other.ClientId(), bus.ClientId());

    bus.api.vyn_disconnect();
    bus.api.vyn_getVynInfo(&info);
    EXPECT_EQ(info.publicAddress[0], 0) << "emptied when not connected";
}

// Two clients, one here and one the command-line client in its own process,
// trade broadcast, typed and transmit messages through the server.
TEST(SVYNObjAPI, TwoClientsExchangeMessages)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus a;
    ASSERT_TRUE(a.Init());
    ASSERT_EQ(a.Connect(sim), 0);
    ASSERT_EQ(a.Login("alice", "secret-a", "G1"), 0);
    const std::string aId = a.ClientId();
    ASSERT_EQ(a.Subscribe(102, 7, "QUOTE.X"), 0);
    ASSERT_EQ(a.Subscribe(104, 3, "T"), 0);
    ASSERT_EQ(a.Subscribe(103, 9, aId), 0);
    // The server's channel number is the start of the type's range plus the offset: 10240 + 9 for
    // type 103 here, and likewise 1024 for type 101, 2048 for 102 and 22528 for 105. This was the
    // last of the three subscriptions, so once it is logged the earlier ones are in place too, and
    // nothing the second client sends can arrive before them.
    ASSERT_TRUE(sim.WaitLines("sub 10249 " + aId, 1));

    const std::string script = sim.folder() + "/b.txt";
    // The stream is a temporary that is closed at the end of this statement, so the script is
    // complete on disk before the child process opens it. The second client subscribes before it
    // sends, or it would miss its own broadcast. Its three receives are for that broadcast, the
    // one from here, and the answer.
    std::ofstream(script) << "init\nconnect 127.0.0.1 " << sim.port() << "\n"
                          << "login bob secret-b ANY\n"
                          << "subscribe 102 7 QUOTE.X\n"
                          << "subscribe 103 9 @self\n"
                          << "info\n"
                          << "bcsend 7 QUOTE.X from b\n"
                          << "send 104 3 T typed from b\n"
                          << "txsend 9 " << aId << " @self ask\n"
                          << "recv 20000\nrecv 20000\nrecv 20000\n";
    const std::string output = sim.folder() + "/b.out";
    ChildProcess b({QEL_VYNCLI_PATH, script}, output);

    // The first receive has the longest wait because the other process must still start, connect
    // and log in. The three messages are then expected in the order they were sent.
    Bus::Msg m = a.Recv(20000);
    EXPECT_EQ(m.type, 102);
    EXPECT_EQ(m.offset, 7u);
    EXPECT_EQ(m.subject, "QUOTE.X");
    EXPECT_EQ(m.data, "from b");
    m = a.Recv(10000);
    EXPECT_EQ(m.type, 104);
    EXPECT_EQ(m.offset, 3u);
    EXPECT_EQ(m.data, "typed from b");
    m = a.Recv(10000);
    ASSERT_EQ(m.type, 103);
    EXPECT_EQ(m.offset, 9u);
    EXPECT_EQ(m.subject, aId);
    EXPECT_EQ(m.data, "ask");
    // The sender put its own client id in the target of the transmit message, and it arrives here
    // as the alias. That makes it the subject to which an answer can be sent.
    const std::string bId = m.alias;
    EXPECT_FALSE(bId.empty());
    EXPECT_NE(bId, aId);

    EXPECT_EQ(a.Bcsend(7, "QUOTE.X", "from a"), 0);
    EXPECT_EQ(a.Txsend(9, bId, aId, "answer"), 0);
    // The answer is the last thing the other client receives, so when it shows up the earlier
    // lines are in the output as well.
    EXPECT_TRUE(VynSimPeer::WaitUntil([&] { return ReadFile(output).find("data=answer") != std::string::npos; }, 20000))
        << ReadFile(output);
    const std::string out = ReadFile(output);
    EXPECT_NE(out.find("login 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("info clientid=" + bId + " "), std::string::npos) << out;
    // The 6 is the receive result, which is the length of the data: "from b" has six characters.
    EXPECT_NE(out.find("recv 6 type=102 offset=7 subject=QUOTE.X alias= data=from b\n"), std::string::npos)
        << "the sender hears its own broadcast\n"
        << out;
    EXPECT_NE(out.find("recv 6 type=102 offset=7 subject=QUOTE.X alias= data=from a\n"), std::string::npos) << out;
    EXPECT_NE(out.find("type=103 offset=9 subject=" + bId + " alias=" + aId + " data=answer\n"), std::string::npos)
        << out;
    EXPECT_EQ(a.Recv().data, "from a") << "a hears its own broadcast too";
}

// The client follows the redirect inside the login call, so the caller sees a plain 0 and has to
// ask for the info to learn that the server changed.
TEST(SVYNObjAPI, RedirectEndsLoggedInAtTheSecondServer)
{
    Accounts accounts;
    // The second server starts first because its port goes into the first one's option.
    VynSimPeer second = StartSim(accounts);
    ASSERT_TRUE(second.ok());
    VynSimPeer first = StartSim(accounts, {"--redirect", "127.0.0.1:" + std::to_string(second.port())});
    ASSERT_TRUE(first.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(first), 0);
    EXPECT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
    EXPECT_TRUE(bus.api.vyn_isAuthorized());
    VYNINFO info{};
    bus.api.vyn_getVynInfo(&info);
    EXPECT_EQ(info.port, second.port());
    EXPECT_TRUE(first.WaitLines("logout account=alice", 1)) << "the first server was left with a logout";
    EXPECT_TRUE(first.WaitLines("close peer closed", 1));
    // One accepted login at the second server shows that the client repeated the login there by
    // itself, with the same account.
    EXPECT_EQ(second.Lines("login-answer account=alice status=00").size(), 1u);
    // Messages flow through the second server.
    ASSERT_EQ(bus.Subscribe(102, 1, "R"), 0);
    ASSERT_EQ(bus.Bcsend(1, "R", "here"), 0);
    EXPECT_EQ(bus.Recv().data, "here");
}

TEST(SVYNObjAPI, RedirectRefusals)
{
    Accounts accounts;
    VynSimPeer loop = StartSim(accounts);
    ASSERT_TRUE(loop.ok());
    VynSimPeer first = StartSim(accounts, {"--redirect", "127.0.0.1:" + std::to_string(loop.port())});
    ASSERT_TRUE(first.ok());
    // The two servers point at each other. This one gets its redirect by command because the
    // other's port was not known when it started.
    ASSERT_EQ(loop.Command("redirect 127.0.0.1:" + std::to_string(first.port())), "ok");
    {
        SCOPED_TRACE("redirected twice");
        Bus bus;
        ASSERT_TRUE(bus.Init());
        ASSERT_EQ(bus.Connect(first), 0);
        // One redirect is followed and the next one is refused with -16. The client stays where
        // the first redirect took it, connected but not logged in, and so cannot circle between
        // the two servers.
        EXPECT_EQ(bus.Login("alice", "secret-a", "G1"), -16);
        EXPECT_TRUE(bus.api.vyn_isConnected()) << "connected to the second server";
        EXPECT_FALSE(bus.api.vyn_isAuthorized());
        VYNINFO info{};
        bus.api.vyn_getVynInfo(&info);
        EXPECT_EQ(info.port, loop.port());
    }
    {
        SCOPED_TRACE("a host longer than its buffer");
        // The 130-character host is refused before the client leaves the first server, so no
        // logout is sent and the connection stays up.
        VynSimPeer far = StartSim(accounts, {"--redirect", std::string(130, 'h') + ":7000"});
        ASSERT_TRUE(far.ok());
        Bus bus;
        ASSERT_TRUE(bus.Init());
        ASSERT_EQ(bus.Connect(far), 0);
        EXPECT_EQ(bus.Login("alice", "secret-a", "G1"), -16);
        EXPECT_TRUE(bus.api.vyn_isConnected()) << "nothing followed";
        EXPECT_TRUE(far.Lines("logout").empty());
    }
}

TEST(SVYNObjAPI, KickDisconnects)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
    ASSERT_EQ(sim.Command("kick alice"), "ok 1");
    // The kick is consumed: that receive gives 0, the next -11.
    unsigned char data[64];
    char subject[256];
    CHANNEL_TYPE type;
    unsigned short offset;
    // The direct call is used so that each single result is seen. The receive that takes the kick
    // gives 0, so the wait goes on, and the connected check ends it on the next round. A result
    // other than 0 would also end it.
    EXPECT_TRUE(VynSimPeer::WaitUntil(
        [&] { return !bus.api.vyn_isConnected() || bus.api.vyn_recv(&type, &offset, subject, data, sizeof data) != 0; },
        10000));
    EXPECT_FALSE(bus.api.vyn_isConnected());
    EXPECT_EQ(bus.api.vyn_recv(&type, &offset, subject, data, sizeof data), -11);
    EXPECT_TRUE(sim.WaitLines("close peer closed", 1));
    EXPECT_TRUE(sim.Lines("logout").empty()) << "a kick leaves without a logout";
}

// The two logins use different groups, so it is the account alone that decides. The first client
// is told with -19 once, and after that gets the usual -11 of a client that is not connected.
TEST(SVYNObjAPI, SecondLoginOfTheAccountEndsTheFirst)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus first, second;
    ASSERT_TRUE(first.Init());
    ASSERT_TRUE(second.Init());
    ASSERT_EQ(first.Connect(sim), 0);
    ASSERT_EQ(first.Login("bob", "secret-b", "X"), 0);
    ASSERT_EQ(second.Connect(sim), 0);
    ASSERT_EQ(second.Login("bob", "secret-b", "Y"), 0);
    EXPECT_EQ(first.Recv(10000).result, -19);
    EXPECT_FALSE(first.api.vyn_isConnected());
    EXPECT_EQ(first.Recv(10).result, -11);
    EXPECT_TRUE(second.api.vyn_isAuthorized());
}

// The server takes the login but holds back the answer. The client gives up with -8 and keeps its
// connection.
TEST(SVYNObjAPI, NoLoginAnswerTimesOut)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts, {"--hold-logins"});
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bus.Login("alice", "secret-a", "G1"), -8);
    // The bound is only a lower one, so a slow machine cannot fail the test. It also means that
    // this test takes nearly ten seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9500));
    EXPECT_TRUE(bus.api.vyn_isConnected());
}

// What arrives while a login waits for its answer (a kick included) is kept
// for the receives after it, in order.
TEST(SVYNObjAPI, MessagesDuringALoginAreKept)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts, {"--hold-logins"});
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    // The login blocks until its answer comes, so it runs in its own thread while this one drives
    // the server. If an ASSERT leaves the test early, the future's destructor waits for the login
    // to end, and being declared after the bus it does so while the bus still exists.
    auto login = std::async(std::launch::async, [&] { return bus.Login("alice", "secret-a", "G1"); });
    // The server must have seen the login record before a command can address the client by its
    // account.
    ASSERT_TRUE(sim.WaitLines("login account=alice", 1));
    ASSERT_EQ(sim.Command("sendto alice 2055 NEWS 6B657074"), "ok 1"); // "kept"
    ASSERT_EQ(sim.Command("kick alice"), "ok 1");
    ASSERT_EQ(sim.Command("sendto alice 2055 NEWS 6C617465"), "ok 1"); // "late"
    ASSERT_TRUE(sim.WaitLines("control sendto alice 2055 NEWS 6C617465", 1));
    // The server's log tells only that it handled the command, not that the client has the data,
    // hence the pause. It must stay well below the client's wait for the login answer, or the
    // login ends with -8.
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // they reach the client first
    ASSERT_EQ(sim.Command("login-hold 0"), "ok");
    ASSERT_EQ(login.get(), 0);
    const Bus::Msg m = bus.Recv();
    EXPECT_EQ(m.type, 102);
    EXPECT_EQ(m.offset, 7u);
    EXPECT_EQ(m.subject, "NEWS");
    EXPECT_EQ(m.data, "kept");
    // Then the kick, which ends the connection and what it still held.
    EXPECT_EQ(bus.Recv().result, -11);
    EXPECT_FALSE(bus.api.vyn_isConnected());
}

// A refused login leaves the connection open and the kept message with it. It is the disconnect
// that must clear it, or the next session would receive a message of the old one.
TEST(SVYNObjAPI, MessagesKeptByAFailedLoginGoWithTheConnection)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts, {"--hold-logins"});
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    auto login = std::async(std::launch::async, [&] { return bus.Login("alice", "wrong", "G1"); });
    ASSERT_TRUE(sim.WaitLines("login account=alice", 1));
    ASSERT_EQ(sim.Command("sendto alice 2055 OLD 6F6C64"), "ok 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(sim.Command("login-hold 0"), "ok");
    ASSERT_EQ(login.get(), -7);
    bus.api.vyn_disconnect();
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
    // A result of 0 means that the wait ran out with nothing received. A message left over would
    // give 3, the length of "old".
    EXPECT_EQ(bus.Recv(300).result, 0) << "nothing of the old connection";
}

TEST(SVYNObjAPI, IOInfoWaitsForALogin)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts, {"--hold-logins"});
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    auto login = std::async(std::launch::async, [&] { return bus.Login("alice", "secret-a", "G1"); });
    ASSERT_TRUE(sim.WaitLines("login account=alice", 1));
    // This is set only after the call has returned, so as long as it is false the other thread is
    // still waiting inside it. It is atomic because both threads use it.
    std::atomic<bool> read{false};
    auto io = std::async(std::launch::async, [&] {
        VYN_IO_INFO info{};
        bus.api.vyn_getIOInfo(&info);
        read = true;
        return info;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(read) << "the login holds the lock";
    // Releasing the answer ends the login, which gives up the lock, and only then can the info
    // call finish.
    ASSERT_EQ(sim.Command("login-hold 0"), "ok");
    EXPECT_EQ(login.get(), 0);
    const VYN_IO_INFO info = io.get();
    EXPECT_GE(info.queued, 1) << "the login record at least";
}

// The cases go in pairs around each limit, the last value accepted and the first one refused, so a
// limit moved by one fails here.
TEST(SVYNObjAPI, SendAndSubscriptionLimits)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    EXPECT_EQ(bus.Bcsend(1, "S", "x"), -18) << "not logged in";
    EXPECT_EQ(bus.Subscribe(102, 1, "S"), -18);
    ASSERT_EQ(bus.Login("alice", "secret-a", "G1"), 0);

    std::string data(1201, 'd');
    // 1201 bytes are refused, and after the pop_back 1200 pass.
    EXPECT_EQ(bus.Bcsend(1, "S", data), -5);
    data.pop_back();
    EXPECT_EQ(bus.Bcsend(1, "S", data), 0);
    // Type 102 starts at 2048, so offset 8191 is its last, channel 10239. Offset 8192 would be
    // 10240, where type 103 begins.
    EXPECT_EQ(bus.Bcsend(8192, "S", "x"), -12);
    EXPECT_EQ(bus.Bcsend(1, "", "x"), -1);
    // An empty part between two dots is refused just like an empty subject.
    EXPECT_EQ(bus.Bcsend(1, "a..b", "x"), -1);
    EXPECT_EQ(bus.Bcsend(1, std::string(256, 's'), "x"), -2);
    // The data limit is a fixed 1166 and does not depend on the target. 1167 bytes fail even with
    // a target of one character, while 1166 pass with the longest target of 32.
    EXPECT_EQ(bus.Txsend(1, "S", "t", std::string(1167, 'd')), -5);
    EXPECT_EQ(bus.Txsend(1, "S", std::string(32, 't'), std::string(1166, 'd')), 0);
    EXPECT_EQ(bus.Txsend(1, "S", std::string(33, 't'), "d"), -14);
    unsigned char byte = 1;
    char subject[] = "S", target[] = "t";
    EXPECT_EQ(bus.api.vyn_txsend(1, subject, target, &byte, -1), -5) << "a negative length copies nothing";
    // The general send refuses types 103 and 108 with -13, although 103 can be sent through the
    // transmit call.
    EXPECT_EQ(bus.Send(103, 1, "S", "x"), -13);
    EXPECT_EQ(bus.Send(108, 1, "S", "x"), -13);
    EXPECT_EQ(bus.Send(104, 4096, "S", "x"), -12);
    EXPECT_EQ(bus.Send(106, 8191, "S", "x"), 0);
    // Priority 200 is asked for and accepted, but the server sees 1. Channel 22530 is 22528 + 2.
    EXPECT_EQ(bus.api.vyn_sendto(CHANNEL_TYPED_105, 2, subject, &byte, 1, 200, QOS_3), 0);
    ASSERT_TRUE(sim.WaitLines("data channel=22530 subject=S length=8 priority=1 kind=3", 1))
        << "type 105 always goes at priority 1";

    EXPECT_EQ(bus.Subscribe(101, 1, "S"), -13);
    EXPECT_EQ(bus.Subscribe(108, 22527, "S"), 0) << "subscribe-only channels";
    EXPECT_EQ(bus.Subscribe(102, 1, ""), -1);
    EXPECT_EQ(bus.Subscribe(102, 1, std::string(255, 's')), 0);
    EXPECT_EQ(bus.Subscribe(102, 1, std::string(256, 's')), -2);
    EXPECT_EQ(bus.Subscribe(102, 1, std::string(255, 's')), -1) << "already subscribed";

    // 4096 subjects on one channel, then one more.
    std::vector<std::string> list;
    for (int i = 0; i < 4096; ++i) list.push_back("L." + std::to_string(i));
    std::vector<std::string> twice = {"dup", "x", "dup"};
    // A subject that occurs twice refuses the whole list. Nothing of it may stay counted, because
    // the next call needs all 4096 places: with "dup" and "x" left over it would fail with -15.
    EXPECT_EQ(bus.api.vyn_subscribeEx(CHANNEL_BROADCAST, 50, twice), -1);
    EXPECT_EQ(bus.api.vyn_subscribeEx(CHANNEL_BROADCAST, 50, list), 0);
    EXPECT_EQ(bus.Subscribe(102, 50, "L.4096"), -15);
    std::vector<std::string> one = {"L.4097"};
    EXPECT_EQ(bus.api.vyn_subscribeEx(CHANNEL_BROADCAST, 50, one), -15);
    EXPECT_EQ(bus.Subscribe(102, 51, "L.4096"), 0) << "the limit is per channel";
    char first[] = "L.0";
    // Removing one subject frees one place, so the subject refused before now fits.
    EXPECT_EQ(bus.api.vyn_unsubscribe(CHANNEL_BROADCAST, 50, first), 0) << "never refused for the count";
    EXPECT_EQ(bus.Subscribe(102, 50, "L.4096"), 0);
    // This is the last subject of the long list, on channel 2048 + 50, so the end of the list
    // reached the server too.
    EXPECT_TRUE(sim.WaitLines("sub 2098 L.4095", 1));
}

// With the last argument true the subjects are collected in the client. They go out when enough
// characters are pending, when the offset changes, or when a call passes false.
TEST(SVYNObjAPI, BatchedSubscriptions)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
    ASSERT_TRUE(sim.WaitLines("sub 1030", 1));
    // Ten-character subjects: the 103rd brings the pending count to 1030.
    for (int i = 0; i < 103; ++i) {
        char subject[16];
        snprintf(subject, sizeof subject, "BATCH.%04d", i);
        EXPECT_EQ(bus.api.vyn_subscribeEx2(CHANNEL_BROADCAST, 3, subject, true), 0) << i;
        // This is the 102nd subject, with 1020 characters pending, which is still below the point
        // where the list is sent.
        if (i == 101) {
            EXPECT_TRUE(sim.Lines("sub 2051").empty()) << "still collecting";
        }
    }
    ASSERT_TRUE(sim.WaitLines("sub 2051 BATCH.", 103));
    // Two on offset 3, then one on offset 4: the first two go as their own list.
    char a[] = "A", b[] = "B", c[] = "C";
    EXPECT_EQ(bus.api.vyn_subscribeEx2(CHANNEL_BROADCAST, 3, a, true), 0);
    EXPECT_EQ(bus.api.vyn_subscribeEx2(CHANNEL_BROADCAST, 3, b, true), 0);
    // The change to offset 4 sends A and B for offset 3 first, and the false sends C at once. One
    // list holds subjects of one channel only.
    EXPECT_EQ(bus.api.vyn_subscribeEx2(CHANNEL_BROADCAST, 4, c, false), 0);
    ASSERT_TRUE(sim.WaitLines("sub 2052 C", 1));
    // One engine call each; the engine cuts the long list below its packet size.
    const auto lists = sim.Lines("list op=1");
    ASSERT_GE(lists.size(), 4u);
    // The lists are counted from the end because the library's own subscriptions after the login
    // may stand before them. The 103 subjects were cut into 89 and 14, then come the list of two
    // and the single one.
    const size_t n = lists.size();
    EXPECT_NE(lists[n - 4].find("count=89 "), std::string::npos) << lists[n - 4];
    EXPECT_NE(lists[n - 3].find("count=14 "), std::string::npos) << lists[n - 3];
    EXPECT_NE(lists[n - 2].find("count=2 "), std::string::npos) << lists[n - 2];
    EXPECT_NE(lists[n - 1].find("count=1 "), std::string::npos) << lists[n - 1];
    EXPECT_EQ(bus.api.vyn_unsubscribeEx2(CHANNEL_BROADCAST, 3, a, false), 0);
    EXPECT_TRUE(sim.WaitLines("unsub 2051 A", 1));
}

// A transmit message starts with one byte for the length of its target, then the target, then the
// data. A malformed one gives -14 and is used up, and the connection goes on.
TEST(SVYNObjAPI, TransmitTargetsAndResetCount)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
    // A target of length 0, and one whose length byte says 33.
    ASSERT_EQ(sim.Command("sendto alice 10245 IN 00616263"), "ok 1");
    Bus::Msg m = bus.Recv();
    EXPECT_EQ(m.result, 3);
    EXPECT_EQ(m.type, 103);
    EXPECT_EQ(m.alias, "");
    EXPECT_EQ(m.data, "abc");
    // Hex 21 is 33, one more than the longest target. The 70 digits make 35 bytes, so the target
    // would fit in the message and only the limit of 32 refuses it.
    ASSERT_EQ(sim.Command("sendto alice 10245 IN 21" + std::string(70, '6')), "ok 1");
    EXPECT_EQ(bus.Recv().result, -14);
    // The length byte says 5 but only two bytes follow.
    ASSERT_EQ(sim.Command("sendto alice 10245 IN 056162"), "ok 1");
    EXPECT_EQ(bus.Recv().result, -14) << "a target running past the message";
    EXPECT_TRUE(bus.api.vyn_isConnected());

    EXPECT_EQ(bus.api.vyn_ResetCount(), 0);
    EXPECT_TRUE(sim.WaitLines("reset-count subject=ResetCount", 1));
    EXPECT_EQ(bus.api.vyn_getRecvFullCount(), 0);
}

TEST(SVYNObjAPI, CopiesAreNewClients)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    // The source is held by a pointer so that it can be destroyed below while the others live on.
    auto source = std::make_unique<Bus>();
    ASSERT_TRUE(source->Init(1 << 20, 1 << 15));
    source->api.vyn_setSendNodelay();
    ASSERT_EQ(source->Connect(sim), 0);
    ASSERT_EQ(source->Login("alice", "secret-a", "G1"), 0);

    // The copy takes the limits but neither the engine nor the connection nor the login, so it has
    // to be initialized before it can connect.
    SVYNObjAPI copy(source->api);
    EXPECT_FALSE(copy.vyn_isConnected());
    EXPECT_FALSE(copy.vyn_isAuthorized());
    VYNINFO info{};
    copy.vyn_getVynInfo(&info);
    EXPECT_EQ(info.recvQueueLimit, 1 << 20) << "settings come along";
    EXPECT_EQ(info.sendQueueLimit, 1 << 15);
    std::string host = "127.0.0.1";
    EXPECT_EQ(copy.vyn_connect(host.data(), sim.port()), -11) << "not initialized";
    EXPECT_TRUE(source->api.vyn_isAuthorized()) << "the source is untouched";

    // Assigning over a live client ends its connection.
    Bus target;
    ASSERT_TRUE(target.Init());
    ASSERT_EQ(target.Connect(sim), 0);
    // The copy on the right was never initialized, so the target loses its engine along with its
    // connection. That is why it is initialized again before the next connect.
    target.api = copy;
    EXPECT_FALSE(target.api.vyn_isConnected());
    EXPECT_TRUE(target.api.vyn_initialize(1, 1));
    EXPECT_EQ(target.Connect(sim), 0);

    source.reset(); // each frees only its own
    EXPECT_TRUE(target.api.vyn_isConnected());
}

TEST(SVYNObjAPI, LostConnectionIsToldAndSeenAsMinus11)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    std::atomic<int> losses{0};
    // The plus turns the lambda into a plain function pointer, which the cast to void* needs. The
    // address given as the last argument comes back as the user pointer, and the counter is atomic
    // because the test reads it while the callback may be running.
    bus.api.vyn_SetMsgEventCallBack(reinterpret_cast<void*>(+[](int event, void* user) {
                                        if (event == -1) ++*static_cast<std::atomic<int>*>(user);
                                    }),
                                    &losses);
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
    ASSERT_EQ(sim.Command("close"), "ok");
    ASSERT_TRUE(VynSimPeer::WaitUntil([&] { return losses > 0; }, 10000));
    EXPECT_TRUE(bus.api.vyn_isConnected()) << "the class hears of it at its next call";
    VYN_IO_INFO io{};
    bus.api.vyn_getIOInfo(&io);
    EXPECT_EQ(io.received, 0) << "the counters already follow the engine";
    // The failed send is the call in which the class notices the loss: it returns -11 and the
    // connected state changes with it.
    EXPECT_EQ(bus.Bcsend(1, "S", "x"), -11);
    EXPECT_FALSE(bus.api.vyn_isConnected());
}

// Traffic of the library's own protocol (report requests on the command
// channels, anything else on the reply subject) is taken in the receive and
// never given to the caller.
TEST(SVYNObjAPI, LibraryTrafficNeverReachesTheCaller)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
    const std::string reply = "_CMD_" + bus.ClientId();
    // Three messages for the library go ahead of one for the caller, in order on one connection.
    // When the first receive gives "AFTER", the three before it must have been taken silently.
    ASSERT_EQ(sim.Command("sendto alice 1029 _CMD_API 104D010000"), "ok 1");
    ASSERT_EQ(sim.Command("sendto alice 1030 _CMD_API 104D01"), "ok 1");
    ASSERT_EQ(sim.Command("sendto alice 1104 " + reply + " 2300"), "ok 1");
    ASSERT_EQ(sim.Command("sendto alice 2049 AFTER 6F6B"), "ok 1");
    const Bus::Msg m = bus.Recv();
    EXPECT_EQ(m.subject, "AFTER");
    EXPECT_EQ(m.data, "ok");
    EXPECT_TRUE(bus.api.vyn_isAuthorized());
    // A command channel nobody hooked goes to the caller.
    ASSERT_EQ(sim.Command("sendto alice 1100 OTHER 7878"), "ok 1");
    const Bus::Msg other = bus.Recv();
    EXPECT_EQ(other.type, 101);
    EXPECT_EQ(other.offset, 76u);
    EXPECT_EQ(other.data, "xx");
}

TEST(SVYNObjAPI, ReceiveBufferAndQueueFigures)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init(1 << 20, 1 << 16));
    EXPECT_EQ(bus.api.vyn_getRecvBufFree(), 0) << "not connected";
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
    // A heartbeat echo may sit in the queue for a moment; no data does.
    EXPECT_GT(bus.api.vyn_getRecvBufFree(), (1 << 20) - 100);
    EXPECT_LT(bus.api.vyn_getRecvBufUsed(), 100);
    EXPECT_EQ(bus.api.vyn_getRecvFullCount(), 0);
    EXPECT_GT(bus.api.vyn_getSendBufFree(), 0);
    ASSERT_EQ(bus.Subscribe(102, 2, "Q"), 0);
    ASSERT_EQ(bus.Bcsend(2, "Q", std::string(100, 'q')), 0);
    unsigned char small[50], large[200];
    char subject[256];
    CHANNEL_TYPE type;
    unsigned short offset;
    int r = 0;
    // The result is kept in r because the wait itself tells only whether something other than 0
    // came.
    ASSERT_TRUE(VynSimPeer::WaitUntil(
        [&] { return (r = bus.api.vyn_recv(&type, &offset, subject, small, sizeof small)) != 0; }, 5000));
    // 100 bytes do not fit in 50. The message is dropped rather than cut or kept, so a second try
    // with a larger buffer comes too late.
    EXPECT_EQ(r, -4);
    EXPECT_FALSE(
        VynSimPeer::WaitUntil([&] { return bus.api.vyn_recv(&type, &offset, subject, large, sizeof large) != 0; }, 300))
        << "the long one is gone";
    // A missing buffer gives -4 even with nothing in the queue, whatever size is passed.
    EXPECT_EQ(bus.api.vyn_recv(&type, &offset, subject, nullptr, 200), -4) << "no buffer";
    EXPECT_TRUE(bus.api.vyn_isConnected());
    unsigned char byte = 1;
    char s[] = "Q";
    // 256 and -1 lie just outside the priorities that fit in one byte, and both are refused.
    EXPECT_EQ(bus.api.vyn_sendto(CHANNEL_TYPED_104, 1, s, &byte, 1, 256, QOS_2), -10);
    EXPECT_EQ(bus.api.vyn_sendto(CHANNEL_TYPED_104, 1, s, &byte, 1, -1, QOS_2), -10);
}

// A server that stops reading: the socket fills, then the send queue, and a
// send is refused with -20 without the client leaving.
TEST(SVYNObjAPI, FullSendQueueRefusesWithoutDisconnecting)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    // 16384 is the smallest send queue allowed. It holds the data of at most 13 messages of 1200
    // bytes, so it fills soon once the socket takes no more.
    ASSERT_TRUE(bus.Init(1 << 20, 16384));
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
    ASSERT_EQ(sim.Command("stall 20000"), "ok");
    const std::string data(1200, 'f');
    int r = 0;
    // The count is only there to end the loop if a refusal never comes. Other results do not stop
    // it, and the check after it then shows the last one.
    for (int i = 0; i < 200000 && r != -20; ++i) {
        r = bus.Bcsend(3, "FILL", data);
        if (r == 0 && i % 64 == 63) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(r, -20);
    EXPECT_TRUE(bus.api.vyn_isAuthorized());
    bus.api.vyn_clearSendBuf();
    // Less than 1200 bytes is less than one of the messages sent here.
    EXPECT_LT(bus.api.vyn_getSendBufUsed(), 1200) << "no message is left (a beat may be)";
    VYN_IO_INFO io{};
    bus.api.vyn_getIOInfo(&io);
    // The refused send shows in both counters, as a full queue and as a failure.
    EXPECT_GE(io.sendQueueFull, 1);
    EXPECT_GE(io.sendFailures, 1);
}

// Deinitializing drops the connection without the logout that a disconnect sends, and brings the
// object back to where connect gives -11. The same object can then be initialized and used again.
TEST(SVYNObjAPI, DeinitializeAndStartAgain)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    Bus bus;
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    ASSERT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
    bus.api.vyn_deinitialize();
    EXPECT_FALSE(bus.api.vyn_isConnected());
    EXPECT_FALSE(bus.api.vyn_isAuthorized());
    EXPECT_TRUE(sim.WaitLines("close peer closed", 1));
    EXPECT_TRUE(sim.Lines("logout").empty()) << "no logout record";
    EXPECT_EQ(bus.Connect(sim), -11);
    ASSERT_TRUE(bus.Init());
    ASSERT_EQ(bus.Connect(sim), 0);
    EXPECT_EQ(bus.Login("alice", "secret-a", "G1"), 0);
}
