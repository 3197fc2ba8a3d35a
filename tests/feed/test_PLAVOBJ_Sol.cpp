// The feed object over vynapiSol against an MQTT broker: requests and
// replies, broadcasts, and where this build differs from PLAVOBJ.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "feed/PlavFrame.h"
#include "feed/api/plavapiSol.h"
#include "tests/feed/FeedTestSupport.h"
#include "tests/support/platform/MosquittoBroker.h"

using namespace feedtest;
using VYNSolaceApi::SVYNSolObjAPI;

namespace {

constexpr int kDeadlineMs = 20000;

// The session login "Solace.ini" gives when the program folder has none.
const mqtttest::MosquittoBroker::Users kDefaultLogin = {{"plenor_user", "morvan_zq"}};

// The condition runs before the clock is checked, so it is tried at least once and then about
// every 10 ms. It may have side effects: the tests below receive inside it and stop at the call
// that got something. False means the deadline passed with it still unmet.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kDeadlineMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// plav_connect takes writable char pointers, so the texts are local strings that live until the
// call returns.
int Connect(PLAVOBJ_Sol& obj, int port, std::string host = "127.0.0.1")
{
    std::string account = "alice", password = "x", group = "G1";
    return obj.plav_connect(host.data(), port, account.data(), password.data(), group.data());
}

// Leaves the tm untouched and reports failure, which the status call must turn into 0 for the date
// and -1 for the time.
bool UnreadableClock(struct tm*) { return false; }

// The feed service's side: a bus client of the same library.
struct SolService {
    SVYNSolObjAPI api;
    bool Start(int port)
    {
        std::string host = "127.0.0.1", account = "svc", empty;
        // The && keeps the order initialise, connect, login and stops at the first failure. The
        // first call reports success as true, the other two as 0, hence the mixed tests.
        return api.vyn_initialize(1 << 20, 1 << 17) && api.vyn_connect(host.data(), port) == 0
               && api.vyn_login(account.data(), empty.data(), empty.data()) == 0;
    }
    struct Msg {
        int result = 0;
        std::string subject, alias, data;
    };
    // Zero from vyn_recvEx is polled again; a positive result is the byte count, and a negative
    // one ends the wait as well. A result of 0 in the returned Msg means the deadline passed, and
    // the strings are filled only for a positive result.
    Msg Recv()
    {
        Msg m;
        unsigned char data[1400];
        char subject[256], alias[40];
        WaitUntil([&] {
            CHANNEL_TYPE type = CHANNEL_CONTROL;
            unsigned short offset = 0;
            subject[0] = alias[0] = 0;
            m.result = api.vyn_recvEx(&type, &offset, subject, alias, data, sizeof data);
            return m.result != 0;
        });
        if (m.result > 0) {
            m.subject = subject;
            m.alias = alias;
            m.data.assign(reinterpret_cast<char*>(data), size_t(m.result));
        }
        return m;
    }
};

} // namespace

TEST(PLAVOBJ_Sol, DiffersFromPLAVOBJ)
{
    PLAVOBJ_Sol obj(&UnreadableClock);
    long v[12];
    // -12345 is none of the expected values, so a checked value that the status call fails to
    // write shows up.
    for (long& x : v) x = -12345;
    obj.plav_GetAPIStatus(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
    EXPECT_EQ(v[0], 0) << "no size before an initialise";
    EXPECT_EQ(v[10], 0) << "an unreadable date";
    EXPECT_EQ(v[11], -1) << "an unreadable time";
    ASSERT_EQ(obj.plav_initialize(20480), 0);
    obj.plav_GetAPIStatus(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
    EXPECT_EQ(v[0], 20480) << "the initialise size";
    EXPECT_EQ(v[3], 40);
    EXPECT_EQ(v[6], 20);
    EXPECT_EQ(obj.plav_getLastError(), 0);
    EXPECT_EQ(obj.plav_initialize(16383), -8);
}

TEST(PLAVOBJ_Sol, RequestReplyAndBroadcast)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    SolService service;
    ASSERT_TRUE(service.Start(broker.port()));
    char plav[] = "PLAV";
    ASSERT_EQ(service.api.vyn_subscribe(CHANNEL_TYPE(plav::kTypeReply), plav::kReplyOffset, plav), 0);

    PLAVOBJ_Sol obj;
    // Connecting before the initialise gives -9 and must leave the object usable, since the same
    // object then initialises and connects.
    EXPECT_EQ(Connect(obj, broker.port()), -9);
    ASSERT_EQ(obj.plav_initialize(16384), 0);
    ASSERT_EQ(Connect(obj, broker.port()), 0);
    char star[] = "*";
    ASSERT_EQ(obj.plav_subscribe(2, star), 1);

    std::string frame = MakeRequestFrame("35=03^55=TXF^");
    // The broker may take the service's subscription a moment after the
    // call: the request goes again until it is heard.
    SolService::Msg req;
    WaitUntil([&] {
        EXPECT_EQ(obj.plav_request(reinterpret_cast<unsigned char*>(frame.data()), int(frame.size())),
                  int(frame.size()));
        req = service.Recv();
        return req.result > 0;
    });
    ASSERT_EQ(req.data, frame);
    EXPECT_EQ(req.subject, "PLAV");
    // The reply below is sent to the alias that came with the request, so an empty one ends the
    // test here.
    ASSERT_FALSE(req.alias.empty());

    std::string reply = Wire("8=PLAV1.0^35=4^55=TXF^");
    // The block header announces two messages of 3 and 2 bytes, so "abcde" arrives as "abc" and
    // "de": one broadcast accounts for two of the three expected receives.
    std::string bc = CompressedMessage(Deflate("5=2,3,2,abcde"));
    std::string target = "PLAV";
    ASSERT_EQ(service.api.vyn_txsend(plav::kReplyOffset, req.alias.data(), target.data(),
                                     reinterpret_cast<unsigned char*>(reply.data()), int(reply.size())),
              0);
    char every[] = "0xFFFF";
    ASSERT_EQ(service.api.vyn_bcsend(2, every, reinterpret_cast<unsigned char*>(bc.data()), int(bc.size())), 0);
    const std::string expected[] = {reply, "abc", "de"};
    for (const std::string& e : expected) {
        unsigned char buf[1200];
        int n = 0;
        ASSERT_TRUE(WaitUntil([&] { return (n = obj.plav_recv(buf, sizeof buf)) != 0; })) << e;
        // A negative result also ends the wait; std::max makes it an empty string, which fails the
        // comparison instead of turning into a huge size_t.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size_t(std::max(n, 0))), e);
    }
    obj.plav_disconnect();

    // The host is compared without regard to case: the session to
    // "localhost" stays for "LOCALHOST", and this bus marks a second login
    // on one session as refused.
    ASSERT_EQ(Connect(obj, broker.port(), "localhost"), 0);
    EXPECT_EQ(Connect(obj, broker.port(), "LOCALHOST"), -33);
    EXPECT_EQ(Connect(obj, broker.port(), "localhost"), 0) << "the refused login closed the session";
    obj.plav_disconnect();
}
