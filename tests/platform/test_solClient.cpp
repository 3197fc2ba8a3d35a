// The messaging layer over a real MQTT broker: logins, topic forms, direct
// messages with their attachments, confirmed subscriptions, one copy per
// session, and a lost broker.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/support/platform/MosquittoBroker.h"
#include "platform/solclient/solClient.h"

using namespace mqtttest;

namespace {

// Two accounts, so that a sender and a receiver can be logged in under different names.
const MosquittoBroker::Users kUsers = {{"desk", "s3cret"}, {"other", "pw-2"}};

// One initialised user of the layer with a context, and sessions made in it
// that record what they receive and hear.
class Client {
public:
    struct Received {
        std::string topic;
        std::string body;
    };

    // A constructor can't return a failure, so it is kept in ok_ and Create refuses to go on
    // without it.
    Client()
    {
        ok_ = solClient_initialize(5, nullptr) == SOLCLIENT_OK
              && solClient_context_create(nullptr, &context_) == SOLCLIENT_OK;
    }
    // Takes things down in the reverse of the order they were made: the session lives in the
    // context, and the context in the initialised layer. The members outlive this body, so a
    // callback that comes while the session is being destroyed still finds the lock and the lists.
    ~Client()
    {
        if (session_) solClient_session_destroy(&session_);
        if (context_) solClient_context_destroy(&context_);
        solClient_cleanup();
    }

    // Creates the session with these properties besides host and port.
    bool Create(int port, std::vector<std::string> props)
    {
        const std::string portText = std::to_string(port);
        props.insert(props.begin(), {SOLCLIENT_SESSION_PROP_HOST, "127.0.0.1", SOLCLIENT_SESSION_PROP_PORT, portText});
        // The layer takes a flat list of name, value, name, value, ended by a null. The pointers
        // lead into the strings of `props`, so they are gathered only after host and port are
        // inserted; a later insert could move the strings and leave them dangling.
        std::vector<const char*> list;
        for (const std::string& p : props) list.push_back(p.c_str());
        list.push_back(nullptr);
        // `this` comes back as the user pointer of both callbacks, so the Client must stay at its
        // address as long as the session exists.
        solClient_sessionFuncs funcs{&Client::OnMessage, this, &Client::OnEvent, this};
        return ok_ && solClient_session_create(list.data(), context_, &session_, &funcs) == SOLCLIENT_OK;
    }
    // True only when the broker has accepted the login, since the result of the connect is part of
    // it. Tests that expect a refusal call Create and connect themselves to look at the error.
    bool Login(int port, const std::string& user, const std::string& password)
    {
        return Create(port, {SOLCLIENT_SESSION_PROP_USERNAME, user, SOLCLIENT_SESSION_PROP_PASSWORD, password,
                             SOLCLIENT_SESSION_PROP_VPN_NAME, "any-vpn", SOLCLIENT_SESSION_PROP_SEND_BLOCKING, "1",
                             SOLCLIENT_SESSION_PROP_TCP_NODELAY, "1"})
               && solClient_session_connect(session_) == SOLCLIENT_OK;
    }
    int Subscribe(const char* topic)
    {
        // Waiting for the confirmation means the broker holds the subscription when this returns,
        // so a message another client sends afterwards can't slip past it.
        return solClient_session_topicSubscribeExt(session_, SOLCLIENT_SUBSCRIBE_FLAGS_WAITFORCONFIRM, topic);
    }
    int Unsubscribe(const char* topic)
    {
        return solClient_session_topicUnsubscribeExt(session_, SOLCLIENT_SUBSCRIBE_FLAGS_WAITFORCONFIRM, topic);
    }
    int Send(const char* topic, const std::string& body)
    {
        solClient_msg* msg = nullptr;
        solClient_msg_alloc(&msg);
        solClient_msg_setDeliveryMode(msg, SOLCLIENT_DELIVERY_MODE_DIRECT);
        const solClient_destination to{SOLCLIENT_TOPIC_DESTINATION, topic};
        solClient_msg_setDestination(msg, &to);
        solClient_msg_setBinaryAttachment(msg, body.data(), uint32_t(body.size()));
        const int r = solClient_session_sendMsg(session_, msg);
        // Read straight after the send and before the message is freed, so that no later call into
        // the layer can replace the error details.
        sendSubCode_ = solClient_getLastErrorInfo()->subCode;
        solClient_msg_free(&msg);
        return r;
    }
    int SendSubCode() const { return sendSubCode_; }
    // Until `count` messages on `topic` are in; what came by then.
    std::vector<Received> ReceiveUntil(const std::string& topic, size_t count = 1, int timeoutMs = 10000)
    {
        std::unique_lock guard(lock_);
        // The condition is tested before the first wait, so messages already in count too. A
        // timeout is not reported: the list comes back as it is, and the caller's checks on it
        // fail. Nothing is ever removed from it, so counts in the tests add up over the whole life
        // of the Client.
        changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            return size_t(std::count_if(received_.begin(), received_.end(),
                                        [&](const Received& r) { return r.topic == topic; }))
                   >= count;
        });
        return received_;
    }
    std::vector<int> Events()
    {
        // Hands out a copy, so the caller can go through it while callbacks add to the original.
        std::lock_guard guard(lock_);
        return events_;
    }
    bool WaitEvent(int event, int timeoutMs = 10000)
    {
        std::unique_lock guard(lock_);
        // Searches everything heard so far, so an event that came before the call is found as
        // well. For the same reason it can't be used to wait for a second event of the same kind.
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                 [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
    }
    solClient_session* session() const { return session_; }

private:
    static int OnMessage(solClient_session*, solClient_msg* msg, void* user)
    {
        auto* self = static_cast<Client*>(user);
        solClient_destination to{};
        const void* data = nullptr;
        uint32_t size = 0;
        Received r;
        if (solClient_msg_getDestination(msg, &to) == SOLCLIENT_OK) r.topic = to.dest;
        // The attachment is given by pointer and length and is copied here, zero bytes included.
        // Without one the body stays empty.
        if (solClient_msg_getBinaryAttachmentPtr(msg, &data, &size) == SOLCLIENT_OK)
            r.body.assign(static_cast<const char*>(data), size);
        {
            // The lock is held for the append alone and released before notify_all, so a waiting
            // test does not wake up only to block on it.
            std::lock_guard guard(self->lock_);
            self->received_.push_back(r);
        }
        self->changed_.notify_all();
        return 0;
    }
    static void OnEvent(solClient_session*, int event, int, const char*, void* user)
    {
        auto* self = static_cast<Client*>(user);
        {
            std::lock_guard guard(self->lock_);
            self->events_.push_back(event);
        }
        self->changed_.notify_all();
    }

    bool ok_ = false;
    solClient_context* context_ = nullptr;
    solClient_session* session_ = nullptr;
    // Guards received_ and events_, which the callbacks fill while the test reads them.
    // sendSubCode_ is outside it, as only Send writes it.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Received> received_;
    std::vector<int> events_;
    int sendSubCode_ = 0;
};

size_t Count(const std::vector<Client::Received>& in, const std::string& topic)
{
    return size_t(std::count_if(in.begin(), in.end(), [&](const Client::Received& r) { return r.topic == topic; }));
}

} // namespace

TEST(solClient, TopicForms)
{
    // A closing ">" stands for one level or more, while MQTT's "#" also matches the level above
    // it, hence "+/#". Anywhere else ">" is an ordinary character. "+", "#" and "%" become "%2B",
    // "%23" and "%25"; escaping "%" too keeps a topic that really contains "%2B" apart from one
    // with "+". So in "2048/A+/>" the plus turns into "%2B" and the end into "+/#".
    const struct {
        const char *topic, *mqtt;
    } cases[] = {
        {"2048/TXF/A", "2048/TXF/A"},
        {"2048/>", "2048/+/#"},
        {"2048/TXF/A/>", "2048/TXF/A/+/#"},
        {">", "+/#"},
        {"2048/a>b", "2048/a>b"},
        {"2048/>/x", "2048/>/x"},
        {"2048/A+", "2048/A%2B"},
        {"2048/#", "2048/%23"},
        {"+", "%2B"},
        {"2048/50%", "2048/50%25"},
        {"2048/A+/>", "2048/A%2B/+/#"},
    };
    char out[64];
    for (const auto& c : cases) {
        EXPECT_EQ(solClient_topicToMqtt(c.topic, out, sizeof out), SOLCLIENT_OK) << c.topic;
        EXPECT_STREQ(out, c.mqtt) << c.topic;
    }
    for (const char* refused : {"", static_cast<const char*>(nullptr)}) {
        // A null must not be streamed as a C string, so the message names it instead.
        EXPECT_EQ(solClient_topicToMqtt(refused, out, sizeof out), SOLCLIENT_FAIL) << (refused ? refused : "null");
        EXPECT_EQ(solClient_getLastErrorInfo()->subCode, SOLCLIENT_SUBCODE_TOPIC_REFUSED);
    }
}

// The VPN name goes with the connect, as its user property "vpn" (none for
// an empty name), seen by a listener that takes the connect and answers it.
TEST(solClient, ConnectCarriesTheVpnName)
{
    const struct {
        const char* vpn;
        std::vector<std::pair<std::string, std::string>> pairs;
    } cases[] = {
        {"plenor-vpn", {{"vpn", "plenor-vpn"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vpn);
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port is still 0 here, so the system picks a free one; getsockname then reads it back
        // for the client.
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
        Client client;
        ASSERT_TRUE(client.Create(ntohs(a.sin_port), {SOLCLIENT_SESSION_PROP_USERNAME, "desk",
                                                      SOLCLIENT_SESSION_PROP_PASSWORD, "s3cret",
                                                      SOLCLIENT_SESSION_PROP_VPN_NAME, c.vpn}));
        std::atomic<int> connected{1};
        // The connect waits for the broker's answer, which this thread has to give, so it runs on
        // a thread of its own. That thread is declared after `client` and `connected`, so an early
        // return joins it before either is destroyed.
        std::jthread connecting([&] { connected = solClient_session_connect(client.session()); });
        const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        ASSERT_GE(peer, 0);
        // A client that sends too little makes recv give up after ten seconds, and the test fails
        // instead of hanging.
        const timeval wait{10, 0};
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string packet;
        // Makes the packet at least `n` bytes long in total, not `n` bytes longer, and never reads
        // past that. Offsets into `packet` therefore stay counted from the start of the
        // connection.
        const auto take = [&](size_t n) {
            while (packet.size() < n) {
                char buf[512];
                const ssize_t got = recv(peer, buf, std::min(sizeof buf, n - packet.size()), 0);
                if (got <= 0) return false;
                packet.append(buf, size_t(got));
            }
            return true;
        };
        // Fixed header, then the rest by its length.
        size_t at = 1, remaining = 0;
        ASSERT_TRUE(take(1));
        EXPECT_EQ(uint8_t(packet[0]), 0x10) << "CONNECT";
        // MQTT lengths hold seven bits a byte, lowest first, and a set top bit means another byte
        // follows. 0xC1 0x02 is 0x41 + (2 << 7) = 65 + 256 = 321. The step in the last line leaves
        // `at` on the first byte after the length.
        for (int shift = 0;; shift += 7) {
            ASSERT_TRUE(take(at + 1));
            remaining |= size_t(uint8_t(packet[at]) & 0x7F) << shift;
            if (!(uint8_t(packet[at++]) & 0x80)) break;
        }
        ASSERT_TRUE(take(at + remaining));
        // The shortest MQTT 5 CONNACK: its type, three bytes to follow, no session present, reason
        // 0 for success, and no properties.
        const uint8_t ack[] = {0x20, 0x03, 0x00, 0x00, 0x00};
        ASSERT_EQ(send(peer, ack, sizeof ack, MSG_NOSIGNAL), ssize_t(sizeof ack));
        // The result is valid only once the connecting thread is done.
        connecting.join();
        EXPECT_EQ(connected.load(), SOLCLIENT_OK);
        close(peer);

        // Gives 0 past the end, so a packet with wrong lengths fails the checks below and is not
        // read out of bounds.
        const auto u8 = [&](size_t i) { return i < packet.size() ? uint8_t(packet[i]) : 0; };
        // Reads a string with its two-byte length, high byte first, and moves `i` past both: 00 04
        // "MQTT" advances it by 6. The min keeps substr from throwing when `i` is already beyond
        // the packet.
        const auto text = [&](size_t& i) {
            const size_t n = size_t(u8(i)) << 8 | u8(i + 1);
            std::string out = packet.substr(std::min(packet.size(), i + 2), n);
            i += 2 + n;
            return out;
        };
        ASSERT_EQ(text(at), "MQTT");
        ASSERT_EQ(u8(at), 5) << "MQTT 5";
        at += 4; // level, flags, keep-alive
        size_t propsLen = 0;
        for (int shift = 0;; shift += 7) {
            propsLen |= size_t(u8(at) & 0x7F) << shift;
            if (!(u8(at++) & 0x80)) break;
        }
        const size_t end = at + propsLen;
        std::vector<std::pair<std::string, std::string>> pairs;
        // Properties carry no length of their own; the identifier decides how many bytes follow.
        // An identifier not listed here can't be stepped over, so the loop has to stop there.
        while (at < end) {
            const uint8_t id = u8(at++);
            if (id == 0x26) {
                // The name is read in a statement of its own because the order in which function
                // arguments are evaluated is not fixed, and both reads move `at`.
                std::string name = text(at);
                pairs.emplace_back(name, text(at));
            } else if (id == 0x11 || id == 0x27) {
                at += 4;
            } else if (id == 0x21 || id == 0x22) {
                at += 2;
            } else if (id == 0x17 || id == 0x19) {
                at += 1;
            } else {
                ADD_FAILURE() << "property " << int(id);
                break;
            }
        }
        EXPECT_EQ(pairs, c.pairs);
    }
    // A name MQTT cannot carry is refused before anything is sent.
    Client bad;
    // The byte 0xFF never occurs in UTF-8. Create still takes the name and the connect refuses it;
    // the PARAM code tells this apart from a connection that was tried and failed.
    ASSERT_TRUE(bad.Create(1, {SOLCLIENT_SESSION_PROP_VPN_NAME, "\xff"}));
    EXPECT_EQ(solClient_session_connect(bad.session()), SOLCLIENT_FAIL);
    EXPECT_EQ(solClient_getLastErrorInfo()->subCode, SOLCLIENT_SUBCODE_PARAM);
}

// The VPN name leaves the topics as they are: sessions naming different
// VPNs on one broker hear each other (keeping VPNs apart is the broker's).
// Topics holding MQTT's wildcards come through as sent and match only
// themselves.
TEST(solClient, VpnsAndWildcardCharacters)
{
    MosquittoBroker broker(kUsers);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    // Like Client::Login, but with the VPN name and the blocking mode left to the test.
    const auto login = [&](Client& c, const char* vpn, const char* blocking) {
        return c.Create(broker.port(), {SOLCLIENT_SESSION_PROP_USERNAME, "desk", SOLCLIENT_SESSION_PROP_PASSWORD,
                                        "s3cret", SOLCLIENT_SESSION_PROP_VPN_NAME, vpn,
                                        SOLCLIENT_SESSION_PROP_SEND_BLOCKING, blocking})
               && solClient_session_connect(c.session()) == SOLCLIENT_OK;
    };
    Client sender, receiver;
    ASSERT_TRUE(login(sender, "vpn-a", "1"));
    ASSERT_TRUE(login(receiver, "vpn-b", "0"));
    ASSERT_EQ(receiver.Subscribe("7/A+B"), SOLCLIENT_OK);
    ASSERT_EQ(receiver.Subscribe("7/C/>"), SOLCLIENT_OK);
    // Goes out first, so if the filter "7/A+B" let it through it would stand at the head of the
    // list compared at the end.
    ASSERT_EQ(sender.Send("7/AXB", "not a wildcard"), SOLCLIENT_OK);
    ASSERT_EQ(sender.Send("7/A+B", "plus"), SOLCLIENT_OK);
    ASSERT_EQ(sender.Send("7/C/#", "hash"), SOLCLIENT_OK);
    // The non-blocking session sends too.
    // Messages of two connections may come in either order: the sender's first.
    receiver.ReceiveUntil("7/C/#");
    ASSERT_EQ(receiver.Send("7/C/%", "percent"), SOLCLIENT_OK);
    // The receiver also matches its own message through "7/C/>", so a session hears what it sends
    // itself.
    const auto got = receiver.ReceiveUntil("7/C/%");
    std::vector<std::string> seen;
    for (const Client::Received& r : got) seen.push_back(r.topic + "=" + r.body);
    // Compares the whole list, which proves the order, the unescaped topics and the absence of
    // "7/AXB" in one go.
    EXPECT_EQ(seen, (std::vector<std::string>{"7/A+B=plus", "7/C/#=hash", "7/C/%=percent"}));
}

TEST(solClient, LoginIsTheBrokersAnswerToTheConnect)
{
    MosquittoBroker broker(kUsers);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    {
        Client c;
        EXPECT_TRUE(c.Login(broker.port(), "desk", "s3cret"));
        EXPECT_TRUE(c.WaitEvent(SOLCLIENT_SESSION_EVENT_UP));
        EXPECT_EQ(solClient_session_connect(c.session()), SOLCLIENT_FAIL) << "already connected";
    }
    // A wrong password and an unknown user must look the same to the caller. The first pair spells
    // out its type so that the list has one to deduce.
    for (const auto& [user, password] : {std::pair<std::string, std::string>{"desk", "wrong"}, {"nobody", "s3cret"}}) {
        Client c;
        ASSERT_TRUE(c.Create(broker.port(),
                             {SOLCLIENT_SESSION_PROP_USERNAME, user, SOLCLIENT_SESSION_PROP_PASSWORD, password}));
        EXPECT_EQ(solClient_session_connect(c.session()), SOLCLIENT_FAIL) << user;
        // Everything needed from the error is checked before the Subscribe below, which fails too
        // and may leave details of its own.
        const solClient_errorInfo* e = solClient_getLastErrorInfo();
        EXPECT_EQ(e->subCode, SOLCLIENT_SUBCODE_LOGIN_REFUSED) << e->text;
        // In MQTT 5 reason codes from 0x80 up are failures.
        EXPECT_GE(e->responseCode, 0x80) << "the broker's reason";
        // The error text must not repeat the password that was tried.
        EXPECT_EQ(std::string(e->text).find(password), std::string::npos);
        EXPECT_TRUE(c.Events().empty()) << "never up";
        EXPECT_EQ(c.Subscribe("1/A"), SOLCLIENT_FAIL);
    }
    {
        Client c;
        EXPECT_FALSE(c.Create(broker.port(), {"SESSION_COLOUR", "blue"})) << "an unknown property is refused";
    }
    // The port is known but nobody listens on it any more, which has to give the CONNECT code and
    // not LOGIN_REFUSED.
    broker.Stop();
    Client c;
    ASSERT_TRUE(c.Create(broker.port(), {}));
    EXPECT_EQ(solClient_session_connect(c.session()), SOLCLIENT_FAIL);
    EXPECT_EQ(solClient_getLastErrorInfo()->subCode, SOLCLIENT_SUBCODE_CONNECT);
}

// Direct messages reach the subscribers of their topic with the attachment
// as sent; a session hears each message once however many of its
// subscriptions match; unsubscribed topics stop.
TEST(solClient, DirectMessagesOncePerSession)
{
    MosquittoBroker broker(kUsers);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    Client rx, tx;
    ASSERT_TRUE(rx.Login(broker.port(), "desk", "s3cret"));
    ASSERT_TRUE(tx.Login(broker.port(), "other", "pw-2"));
    // "7/END" is a marker. The sender publishes it last on the same connection, so once it is in,
    // all the messages sent before it have been delivered or never will be. That makes the counts
    // of zero below meaningful without a fixed wait.
    for (const char* topic : {"9/A", "9/A/>", "9/>", "7/END"}) ASSERT_EQ(rx.Subscribe(topic), SOLCLIENT_OK) << topic;
    std::string binary;
    // All 256 byte values, beginning with zero, so code that treated the body as a C string would
    // deliver nothing of it.
    for (int i = 0; i < 256; ++i) binary += char(i);
    for (const char* topic : {"9/A", "9/A/B", "9/C", "8/A", "9"})
        ASSERT_EQ(tx.Send(topic, binary), SOLCLIENT_OK) << topic;
    ASSERT_EQ(tx.Send("7/END", "end"), SOLCLIENT_OK);
    auto in = rx.ReceiveUntil("7/END");
    EXPECT_EQ(Count(in, "9/A"), 1u) << "three subscriptions match it";
    EXPECT_EQ(Count(in, "9/A/B"), 1u) << "two subscriptions match it";
    EXPECT_EQ(Count(in, "9/C"), 1u);
    EXPECT_EQ(Count(in, "8/A"), 0u);
    EXPECT_EQ(Count(in, "9"), 0u) << "\">\" is one level or more below";
    for (const Client::Received& r : in) {
        if (r.topic != "7/END") {
            EXPECT_EQ(r.body, binary) << r.topic;
        }
    }

    // The same message sent twice is heard twice.
    ASSERT_EQ(tx.Send("9/A", "again"), SOLCLIENT_OK);
    ASSERT_EQ(tx.Send("9/A", "again"), SOLCLIENT_OK);
    ASSERT_EQ(tx.Send("7/END", "end"), SOLCLIENT_OK);
    in = rx.ReceiveUntil("7/END", 2);
    // One from the first round and two from this one, as the list keeps growing.
    EXPECT_EQ(Count(in, "9/A"), 3u);

    // Once unsubscribed the message is not heard, but the other filters still hold.
    ASSERT_EQ(rx.Unsubscribe("9/>"), SOLCLIENT_OK);
    ASSERT_EQ(rx.Unsubscribe("9/A/>"), SOLCLIENT_OK);
    ASSERT_EQ(tx.Send("9/C", "gone"), SOLCLIENT_OK);
    ASSERT_EQ(tx.Send("9/A/B", "gone"), SOLCLIENT_OK);
    ASSERT_EQ(tx.Send("9/A", "kept"), SOLCLIENT_OK);
    ASSERT_EQ(tx.Send("7/END", "last"), SOLCLIENT_OK);
    // Each of the three rounds sent one marker, so the third stands for the end of this one.
    const auto last = rx.ReceiveUntil("7/END", 3);
    EXPECT_EQ(Count(last, "7/END"), 3u);
    // Still the single copy from the first round, as for "9/A/B" below: the filters that matched
    // them are gone.
    EXPECT_EQ(Count(last, "9/C"), 1u);
    EXPECT_EQ(Count(last, "9/A/B"), 1u);
    // The plain "9/A" subscription is still there, so the count is 1 + 2 + 1 = 4.
    EXPECT_EQ(Count(last, "9/A"), 4u);
}

TEST(solClient, LostBrokerIsASessionDown)
{
    // Held by pointer so that the broker can be ended in the middle of the test while the client
    // lives on.
    auto broker = std::make_unique<MosquittoBroker>(kUsers);
    ASSERT_TRUE(broker->ok()) << broker->Output();
    Client c;
    ASSERT_TRUE(c.Login(broker->port(), "desk", "s3cret"));
    broker.reset();
    // Waiting for the event first makes sure the layer has noticed the loss; a send right after
    // the reset could still find the session marked as connected.
    EXPECT_TRUE(c.WaitEvent(SOLCLIENT_SESSION_EVENT_DOWN));
    EXPECT_EQ(c.Send("1/A", "x"), SOLCLIENT_FAIL);
    EXPECT_EQ(c.SendSubCode(), SOLCLIENT_SUBCODE_NOT_CONNECTED);
}

// An asked-for disconnect says nothing; a new connect of the same session
// starts without the old subscriptions.
TEST(solClient, DisconnectAndConnectAgain)
{
    MosquittoBroker broker(kUsers);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    Client rx, tx;
    ASSERT_TRUE(rx.Login(broker.port(), "desk", "s3cret"));
    ASSERT_TRUE(tx.Login(broker.port(), "other", "pw-2"));
    ASSERT_EQ(rx.Subscribe("3/A"), SOLCLIENT_OK);
    EXPECT_EQ(solClient_session_disconnect(rx.session()), SOLCLIENT_OK);
    // Fails because the session is not connected, not because of the topic: "3/END" is accepted
    // after the new connect.
    EXPECT_EQ(rx.Subscribe("3/B"), SOLCLIENT_FAIL);
    ASSERT_EQ(solClient_session_connect(rx.session()), SOLCLIENT_OK);
    ASSERT_EQ(rx.Subscribe("3/END"), SOLCLIENT_OK);
    // Sent before the marker, so if the old subscription had survived this message would be in the
    // list by the time "3/END" arrives.
    ASSERT_EQ(tx.Send("3/A", "old"), SOLCLIENT_OK);
    ASSERT_EQ(tx.Send("3/END", "end"), SOLCLIENT_OK);
    const auto in = rx.ReceiveUntil("3/END");
    EXPECT_EQ(Count(in, "3/END"), 1u);
    EXPECT_EQ(Count(in, "3/A"), 0u);
    const auto events = rx.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), int(SOLCLIENT_SESSION_EVENT_DOWN)), 0);
    // One for each of the two successful connects; the disconnect between them must not have added
    // a DOWN.
    EXPECT_EQ(std::count(events.begin(), events.end(), int(SOLCLIENT_SESSION_EVENT_UP)), 2);
}
