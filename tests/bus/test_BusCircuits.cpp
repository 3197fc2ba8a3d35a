// The plain functions of vynapips over its own client object, and the
// virtual circuits over them: codes and circuit ids in one process, and a
// whole circuit between two processes.
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "tests/bus/BusClient.h"
#include "tests/bus/BusLibrary.h"
#include "bus/vynapi.h"

using namespace bustest;

namespace {

// The library's plain functions a test needs, looked up once.
struct Plain {
    // A name the library lacks comes back as a null pointer, so check Complete before calling
    // anything. The pointers lead into the loaded library, and the destructor still uses two of
    // them: the BusLibrary must outlive this object, which is why the tests declare it first.
    explicit Plain(const BusLibrary& lib)
        : initialize(BUS_FN(lib, vyn_initialize)),
          deinitialize(BUS_FN(lib, vyn_deinitialize)),
          connect(BUS_FN(lib, vyn_connect)),
          login(BUS_FN(lib, vyn_login)),
          disconnect(BUS_FN(lib, vyn_disconnect)),
          subscribe(BUS_FN(lib, vyn_subscribe)),
          bcsend(BUS_FN(lib, vyn_bcsend)),
          recvEx(BUS_FN(lib, vyn_recvEx)),
          getVynInfo(BUS_FN(lib, vyn_getVynInfo)),
          isAuthorized(BUS_FN(lib, vyn_isAuthorized)),
          addgroup(BUS_FN(lib, vyn_addgroup)),
          getgroupStatus(BUS_FN(lib, vyn_getgroupStatus)),
          msnInitialize(BUS_FN(lib, msn_initialize)),
          listen(BUS_FN(lib, msn_listen)),
          deafen(BUS_FN(lib, msn_deafen)),
          call(BUS_FN(lib, msn_call)),
          accept(BUS_FN(lib, msn_call_accept)),
          done(BUS_FN(lib, msn_call_done)),
          send(BUS_FN(lib, msn_send)),
          ack(BUS_FN(lib, msn_send_ack)),
          clear(BUS_FN(lib, msn_call_clear)),
          clearDone(BUS_FN(lib, msn_clear_done)),
          receive(BUS_FN(lib, msn_receive))
    {
    }
    bool Complete() const
    {
        return initialize && deinitialize && connect && login && disconnect && subscribe && bcsend && recvEx
               && getVynInfo && isAuthorized && addgroup && getgroupStatus && msnInitialize && listen && deafen && call
               && accept && done && send && ack && clear && clearDone && receive;
    }
    // Connected and logged in as `account`.
    bool Start(const VynSimPeer& sim, std::string account, std::string password)
    {
        // The functions take writable strings, hence the local copies. The chain stops at the
        // first step that fails; msn_initialize reports success as true, the other two as 0.
        std::string host = sim.address(), group = "ANY";
        return msnInitialize(1 << 20, 1 << 17) && connect(host.data(), sim.port()) == 0
               && login(account.data(), password.data(), group.data()) == 0;
    }
    ~Plain()
    {
        // This also runs when an ASSERT leaves a test early, possibly with functions missing, so
        // each pointer is tested. The connection is closed before the client is taken down.
        if (disconnect) disconnect();
        if (deinitialize) deinitialize();
    }

    decltype(&vyn_initialize) initialize;
    decltype(&vyn_deinitialize) deinitialize;
    decltype(&vyn_connect) connect;
    decltype(&vyn_login) login;
    decltype(&vyn_disconnect) disconnect;
    decltype(&vyn_subscribe) subscribe;
    decltype(&vyn_bcsend) bcsend;
    decltype(&vyn_recvEx) recvEx;
    decltype(&vyn_getVynInfo) getVynInfo;
    decltype(&vyn_isAuthorized) isAuthorized;
    decltype(&vyn_addgroup) addgroup;
    decltype(&vyn_getgroupStatus) getgroupStatus;
    decltype(&msn_initialize) msnInitialize;
    decltype(&msn_listen) listen;
    decltype(&msn_deafen) deafen;
    decltype(&msn_call) call;
    decltype(&msn_call_accept) accept;
    decltype(&msn_call_done) done;
    decltype(&msn_send) send;
    decltype(&msn_send_ack) ack;
    decltype(&msn_call_clear) clear;
    decltype(&msn_clear_done) clearDone;
    decltype(&msn_receive) receive;
};

// A circuit descriptor: listen offset, server id, client id.
struct Descriptor {
    // Three 16-bit words, low byte first whatever the host's byte order: listen 7, server 101,
    // client 5 become 07 00 65 00 05 00.
    unsigned char bytes[kVynCircuitDescriptorSize];
    Descriptor(uint16_t listen, uint16_t server, uint16_t client)
    {
        const uint16_t words[] = {listen, server, client};
        for (int i = 0; i < 3; ++i) {
            bytes[2 * i] = uint8_t(words[i]);
            bytes[2 * i + 1] = uint8_t(words[i] >> 8);
        }
    }
    // msn_call_accept writes the id it assigns into the caller's bytes, and this reads it back: 67
    // 00 gives 103.
    uint16_t server() const { return uint16_t(bytes[2] | bytes[3] << 8); }
};

} // namespace

// One client initialized through msn_initialize (in Start) is used with the vyn_ functions: it
// receives its own broadcast, then joins a group.
TEST(BusPlainFunctions, DriveTheLibraryObject)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    BusLibrary lib(QEL_VYNAPIPS_PATH);
    ASSERT_TRUE(lib.ok()) << lib.error();
    Plain p(lib);
    ASSERT_TRUE(p.Complete());
    VYNINFO info{};
    // Must come before Start, since the version is empty only until the client is initialized.
    p.getVynInfo(&info);
    EXPECT_STREQ(info.version, "") << "not initialized yet";
    ASSERT_TRUE(p.Start(sim, "ann", "secret-n"));
    EXPECT_TRUE(p.isAuthorized());
    p.getVynInfo(&info);
    EXPECT_STREQ(info.version, "1.3.1R03");
    char subject[] = "PLAIN", text[] = "through the plain functions";
    // Subscribed before the send, with the same offset and subject, so that the client's own
    // message comes back to it.
    ASSERT_EQ(p.subscribe(CHANNEL_BROADCAST, 4, subject), 0);
    ASSERT_EQ(p.bcsend(4, subject, reinterpret_cast<unsigned char*>(text), int(strlen(text))), 0);
    unsigned char data[1400];
    char inSubject[256], alias[40];
    CHANNEL_TYPE type;
    unsigned short offset;
    int n = 0;
    // recvEx gives 0 while nothing has arrived, so it is tried again every 10 ms for up to 10 s.
    // The last result stays in n for the checks below.
    ASSERT_TRUE(VynSimPeer::WaitUntil(
        [&] { return (n = p.recvEx(&type, &offset, inSubject, alias, data, sizeof data)) != 0; }, 10000));
    ASSERT_EQ(n, int(strlen(text)));
    // The buffer is not zero-filled, so the text is cut by the returned length and not by a
    // terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(n)), text);
    EXPECT_STREQ(inSubject, "PLAIN");
    char group[] = "PLAIN.G";
    EXPECT_EQ(p.addgroup(group), 0);
    // Each try also takes a receive and ignores its result, so the client keeps reading while it
    // waits; only the group status ends the loop.
    EXPECT_TRUE(VynSimPeer::WaitUntil(
        [&] {
            p.recvEx(&type, &offset, inSubject, alias, data, sizeof data);
            return p.getgroupStatus() == 1;
        },
        10000))
        << "alone in the group, and the primary";
}

// A single client is idle, then server, then caller, with no partner on the bus: the descriptors a
// partner would supply are made by hand. The blocks depend on their order, as each starts from the
// idle state the one before it leaves.
TEST(BusCircuits, CodesOfEachRole)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    BusLibrary lib(QEL_VYNAPIPS_PATH);
    ASSERT_TRUE(lib.ok()) << lib.error();
    Plain p(lib);
    ASSERT_TRUE(p.Complete());
    char subject[] = "CIRCUIT.CODES";
    Descriptor any(7, 101, 5);
    // Larger than the longest length tried below, so the size checks at 1189 and 1190 stay inside
    // the array.
    unsigned char data[1200] = {};
    ASSERT_TRUE(p.msnInitialize(1 << 20, 1 << 17));
    EXPECT_EQ(p.listen(subject, 7), -103) << "not logged in";
    EXPECT_EQ(p.call(subject, 7), -103);
    EXPECT_EQ(p.send(any.bytes, data, 1, 0), -103);
    // Start initializes again, so this also checks that a second msn_initialize on the same client
    // succeeds.
    ASSERT_TRUE(p.Start(sim, "ann", "secret-n"));

    // Idle.
    EXPECT_EQ(p.deafen(subject, 7), -102);
    EXPECT_EQ(p.ack(any.bytes), -102);
    EXPECT_EQ(p.clear(any.bytes), -102);
    EXPECT_EQ(p.clearDone(any.bytes), -102);
    EXPECT_EQ(p.accept(any.bytes), -102);
    EXPECT_EQ(p.done(any.bytes), -102);

    // Server.
    EXPECT_EQ(p.listen(subject, 7), 0);
    // The channel in the transcript is 18432 plus the offset: 18439 for listen offset 7, and 18441
    // for offset 9 further down.
    EXPECT_TRUE(sim.WaitLines("sub 18439 CIRCUIT.CODES", 1));
    EXPECT_EQ(p.listen(subject, 8), -105) << "already listening";
    EXPECT_EQ(p.call(subject, 7), -105) << "calling while listening";
    Descriptor elsewhere(8, 0, 5);
    // The client listens on 7, so a descriptor naming offset 8 is turned away whatever its client
    // id.
    EXPECT_EQ(p.accept(elsewhere.bytes), -100);
    // The same call gave -102 while idle; now that the client is a server, the code says that the
    // circuit is unknown.
    EXPECT_EQ(p.ack(any.bytes), -103) << "no such circuit on this side";
    // 1189 bytes is the most one send takes: 1190 and a negative length get -104, and 1189 is
    // returned as the number of bytes sent.
    EXPECT_EQ(p.send(any.bytes, data, 1190, 0), -104);
    EXPECT_EQ(p.send(any.bytes, data, -1, 0), -104);
    EXPECT_EQ(p.send(any.bytes, data, 1189, 3), 1189);
    // Data goes to the server id's channel and not to the listen offset's: 18432 + 101 = 18533.
    // The client id, padded to five digits, ends the subject. The send passes though no circuit
    // was accepted, unlike the ack above.
    EXPECT_TRUE(sim.WaitLines("data channel=18533 subject=msn.client.00005", 1));
    EXPECT_EQ(p.deafen(subject, 7), 0);
    EXPECT_TRUE(sim.WaitLines("unsub 18439 CIRCUIT.CODES", 1));

    // Client.
    EXPECT_EQ(p.call(subject, 9), 0);
    // An ASSERT, because the first matching line is indexed below and must exist.
    ASSERT_TRUE(sim.WaitLines("sub 18441 msn.client.", 1));
    EXPECT_EQ(p.call(subject, 9), -102) << "one call at a time";
    EXPECT_EQ(p.listen(subject, 9), -105) << "listening while calling";
    EXPECT_EQ(p.accept(any.bytes), -102);
    const std::string line = sim.Lines("sub 18441 msn.client.")[0];
    // The library picks the client id, so the test learns it from the transcript. "msn.client." is
    // 11 characters long, and atoi drops the leading zeros: 00005 reads as 5.
    const int own = atoi(line.c_str() + line.find("msn.client.") + 11);
    // The server id 101 is made up here, as a server's accept would have filled it in. The second
    // descriptor differs only in the client id and must not match the call.
    Descriptor mine(9, 101, uint16_t(own)), other(9, 101, uint16_t(own + 1));
    EXPECT_EQ(p.ack(mine.bytes), -103) << "the call is not complete";
    EXPECT_EQ(p.done(other.bytes), -101);
    EXPECT_EQ(p.send(other.bytes, data, 1, 0), -103);
    // This completes the call: the ack that was refused with -103 above succeeds right after it.
    EXPECT_EQ(p.done(mine.bytes), 0);
    EXPECT_EQ(p.ack(mine.bytes), 0);
    EXPECT_EQ(p.clear(mine.bytes), 0);
    EXPECT_EQ(p.call(subject, 9), 0) << "free to call again";

    // The server refuses this call: once its clear record is taken (the
    // result is the unsubscription's), the client is free too.
    ASSERT_TRUE(sim.WaitLines(" sub 18441 msn.client.", 2));
    const std::string again = sim.Lines(" sub 18441 msn.client.")[1];
    const int next = atoi(again.c_str() + again.find("msn.client.") + 11);
    Descriptor refused(9, 0, uint16_t(next)), stranger(9, 0, uint16_t(next + 1));
    EXPECT_EQ(p.clearDone(stranger.bytes), -103) << "not this client's call";
    // The return value is left unchecked, being the unsubscription's; the next call shows whether
    // the client is idle again.
    p.clearDone(refused.bytes);
    EXPECT_EQ(p.call(subject, 9), 0) << "a call the server cleared leaves the client idle";
}

// Ids run 101..1123 (the listen offset skipped), then from 100 again; the
// table holds 1024 circuits.
TEST(BusCircuits, ServerCircuitIdsAndTable)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    BusLibrary lib(QEL_VYNAPIPS_PATH);
    ASSERT_TRUE(lib.ok()) << lib.error();
    Plain p(lib);
    ASSERT_TRUE(p.Complete());
    ASSERT_TRUE(p.Start(sim, "ann", "secret-n"));
    char subject[] = "CIRCUIT.IDS";
    // Offset 102 lies just after the first id, 101, so the skip already shows at the second
    // accept.
    ASSERT_EQ(p.listen(subject, 102), 0);
    std::vector<uint16_t> ids;
    // Accepting needs no call to have come in, only the right listen offset. With client ids 0 to
    // 1023 the loop fills the table exactly; from i = 1 on the server id is 102 + i, up to 1123 at
    // i = 1021.
    for (int i = 0; i < 1024; ++i) {
        Descriptor d(102, 0, uint16_t(i));
        ASSERT_EQ(p.accept(d.bytes), 0) << i;
        ids.push_back(d.server());
    }
    EXPECT_EQ(ids[0], 101);
    EXPECT_EQ(ids[1], 103) << "the listen offset is skipped";
    EXPECT_EQ(ids[1021], 1123);
    EXPECT_EQ(ids[1022], 100);
    // Id 101 is given out a second time while the first circuit still has it. The two differ in
    // their client ids, 0 and 1023.
    EXPECT_EQ(ids[1023], 101);
    Descriptor full(102, 0, 5000);
    EXPECT_EQ(p.accept(full.bytes), -106);
    // A cleared circuit frees its entry.
    Descriptor first(102, 101, 0);
    EXPECT_EQ(p.clearDone(first.bytes), 0);
    Descriptor again(102, 0, 5001);
    EXPECT_EQ(p.accept(again.bytes), 0);
    // The freed 101 is not reused; numbering goes on. After 101 comes 103, as 102 is skipped, and
    // the accept refused for a full table has used that one up, which leaves 104.
    EXPECT_EQ(again.server(), 104);
}

// The descriptor's six bytes are all that is read: one at the very end of
// readable memory works.
TEST(BusCircuits, DescriptorIsSixBytes)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    BusLibrary lib(QEL_VYNAPIPS_PATH);
    ASSERT_TRUE(lib.ok()) << lib.error();
    Plain p(lib);
    ASSERT_TRUE(p.Complete());
    ASSERT_TRUE(p.Start(sim, "ann", "secret-n"));
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    // The second page can't be touched, so reading even one byte past the descriptor would end the
    // test with a fault.
    ASSERT_EQ(mprotect(static_cast<char*>(area) + page, page, PROT_NONE), 0);
    // Puts the descriptor's last byte right before the closed page: with 4096-byte pages it takes
    // up bytes 4090 to 4095.
    unsigned char* at = static_cast<unsigned char*>(area) + page - kVynCircuitDescriptorSize;
    const Descriptor d(11, 0, 77);
    memcpy(at, d.bytes, sizeof d.bytes);
    char subject[] = "CIRCUIT.EDGE";
    unsigned char data[4] = {1, 2, 3, 4};
    ASSERT_EQ(p.listen(subject, 11), 0);
    EXPECT_EQ(p.accept(at), 0);
    EXPECT_EQ(at[2] | at[3] << 8, 101) << "the server id is written in place";
    // The calls from here on work on the bytes accept has just changed, so they find the circuit
    // by the id written there.
    EXPECT_EQ(p.send(at, data, 4, 1), 4);
    EXPECT_EQ(p.ack(at), 0);
    EXPECT_EQ(p.clear(at), 0);
    munmap(area, 2 * page);
}

// A whole circuit between two processes: call, accept, data both ways with
// acknowledgements, clear.
TEST(BusCircuits, CallAcceptDataAndClearBetweenTwoProcesses)
{
    Accounts accounts;
    VynSimPeer sim = StartSim(accounts);
    ASSERT_TRUE(sim.ok());
    const std::string port = std::to_string(sim.port());
    const std::string serverScript = sim.folder() + "/server.txt", clientScript = sim.folder() + "/client.txt";
    // Each recv takes one record, so their number and order must fit the other script: the call,
    // then the data "ping", then after "pong" is sent, its acknowledgement and the clear. The
    // stream is closed at the end of the statement, before the child process reads the script.
    std::ofstream(serverScript) << "circuit init\ncircuit connect 127.0.0.1 " << port << "\n"
                                << "circuit login alice secret-a G1\n"
                                << "circuit listen CIRCUIT.PEERS 7\n"
                                << "circuit recv 30000\ncircuit accept\n"
                                << "circuit recv 30000\ncircuit ack\n"
                                << "circuit send 9 pong\n"
                                << "circuit recv 30000\ncircuit recv 30000\ncircuit cleardone\n";
    // After "ping" two records come in, the server's acknowledgement and then "pong", because the
    // server script acknowledges before it sends.
    std::ofstream(clientScript) << "circuit init\ncircuit connect 127.0.0.1 " << port << "\n"
                                << "circuit login bob secret-b ANY\n"
                                << "circuit call CIRCUIT.PEERS 7\n"
                                << "circuit recv 30000\ncircuit done\n"
                                << "circuit send 5 ping\n"
                                << "circuit recv 30000\ncircuit recv 30000\ncircuit ack\n"
                                << "circuit clear\n";
    const std::string serverOut = sim.folder() + "/server.out", clientOut = sim.folder() + "/client.out";
    ChildProcess server({QEL_VYNCLI_PATH, serverScript}, serverOut);
    // The client may start only once the server's subscription is in the transcript, or its call
    // could go out before anyone listens.
    ASSERT_TRUE(sim.WaitLines("sub 18439 CIRCUIT.PEERS", 1, 20000)) << ReadFile(serverOut);
    ChildProcess client({QEL_VYNCLI_PATH, clientScript}, clientOut);
    ASSERT_TRUE(VynSimPeer::WaitUntil(
        [&] { return ReadFile(serverOut).find("circuit cleardone") != std::string::npos; }, 40000))
        << ReadFile(serverOut) << ReadFile(clientOut);
    // The server can finish before the client has printed its last line, so that line is waited
    // for as well. The space after "clear" asks for the line with its result.
    ASSERT_TRUE(
        VynSimPeer::WaitUntil([&] { return ReadFile(clientOut).find("circuit clear ") != std::string::npos; }, 10000));
    const std::string s = ReadFile(serverOut), c = ReadFile(clientOut);
    // The caller listens for answers on the same channel as the server, 18432 + 7, under its own
    // msn.client subject. The id at its end is the one the server must see in the call.
    const std::string line = sim.Lines("sub 18439 msn.client.").empty() ? "" : sim.Lines("sub 18439 msn.client.")[0];
    const std::string id = std::to_string(atoi(line.c_str() + line.find("msn.client.") + 11));

    // The call arrives with server=0, as no id exists yet; from the accept on the records carry
    // 101, the first id of a fresh server. The 5 given to "circuit send" arrives as value=5.
    const std::string serverSteps[] = {"circuit login 0",
                                       "circuit listen 0",
                                       "circuit recv 11 kind=2 listen=7 server=0 client=" + id + " len=0",
                                       "circuit accept 0",
                                       "kind=3 listen=7 server=101 client=",
                                       "value=5 data=ping",
                                       "circuit ack 0",
                                       "circuit send 4",
                                       "circuit recv 11 kind=4 listen=7 server=101",
                                       "circuit recv 11 kind=5 listen=7 server=101",
                                       "circuit cleardone 0"};
    size_t at = 0;
    for (const std::string& step : serverSteps) {
        const size_t found = s.find(step, at);
        EXPECT_NE(found, std::string::npos) << step << "\n" << s;
        // The search goes on from the start of the match and not from its end, so the steps must
        // appear in order but two may lie on one line, as "kind=3" and "value=5" do. After a miss
        // the position stays, and the later steps are still checked.
        if (found != std::string::npos) at = found;
    }
    // Here the acknowledgement of "ping", kind=4, must come before the data, kind=3, in the order
    // the server script sends them.
    const char* clientSteps[] = {"circuit call 0",
                                 "circuit recv 11 kind=1 listen=7 server=101 client=",
                                 "circuit done 0",
                                 "circuit send 4",
                                 "circuit recv 11 kind=4 listen=7 server=101",
                                 "kind=3 listen=7 server=101",
                                 "value=9 data=pong",
                                 "circuit ack 0",
                                 "circuit clear 0"};
    at = 0;
    for (const char* step : clientSteps) {
        const size_t found = c.find(step, at);
        EXPECT_NE(found, std::string::npos) << step << "\n" << c;
        if (found != std::string::npos) at = found;
    }
}
