// vynapiSol: its settings file, the topic mapping, the body on the wire, the
// client class over a mosquitto broker and its differences from vynapips,
// and the handle functions.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <mutex>
#include <set>
#include <thread>

#include "tests/bus/BusLibrary.h"
#include "tests/bus/BusTestSupport.h"
#include "tests/support/platform/MosquittoBroker.h"
#include "bus/SolaceClient.h"
#include "tests/bus/VynSimPeer.h"
#include "bus/VYNInternal.h"
#include "bus/vynapiSol.h"

using namespace bustest;
using VYNSolaceApi::SVYNSolObjAPI;

namespace {

// The broker knows the session login that "Solace.ini" gives by default.
const mqtttest::MosquittoBroker::Users kDefaultLogin = {{"plenor_user", "morvan_zq"}, {"raw", "raw-pw"}};

// A plain MQTT client beside the library: sees what goes over the wire and
// puts bodies there as it likes.
class RawMqtt {
public:
    struct Message {
        std::string topic;
        std::vector<uint8_t> body;
    };

    // The callbacks are set before the loop thread starts, so no message or acknowledgement can
    // arrive without a handler. The null client id lets the library pick one, which it permits
    // only with a clean session, the `true` beside it. A failed connect leaves `ok_` false and
    // starts no thread.
    explicit RawMqtt(int port)
    {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        mosquitto_username_pw_set(mosq_, "raw", "raw-pw");
        mosquitto_message_callback_set(mosq_, &RawMqtt::OnMessage);
        mosquitto_subscribe_callback_set(mosq_, &RawMqtt::OnSubscribe);
        ok_ = mosquitto_connect(mosq_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS
              && mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
    }
    // Disconnecting first lets the network thread leave its loop. The thread must have stopped
    // before the handle is destroyed and before the members its callbacks write to go away.
    ~RawMqtt()
    {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, true);
        mosquitto_destroy(mosq_);
        mosquitto_lib_cleanup();
    }
    bool ok() const { return ok_; }
    // Returns only after the broker has acknowledged the filter, since a message sent before that
    // could be missed. The acknowledgement may come before the wait begins; its id is then already
    // in `acked_` and the predicate holds at once. False means the request failed or ten seconds
    // passed.
    bool Subscribe(const char* filter)
    {
        int mid = 0;
        if (mosquitto_subscribe(mosq_, &mid, filter, 0) != MOSQ_ERR_SUCCESS) return false;
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return acked_.count(mid) > 0; });
    }
    // Quality of service 0 and not retained: true means the local library accepted the message,
    // not that anyone received it. A client that subscribes later will not see it.
    bool Publish(const std::string& topic, const std::vector<uint8_t>& body)
    {
        return mosquitto_publish(mosq_, nullptr, topic.c_str(), int(body.size()), body.data(), 0, false)
               == MOSQ_ERR_SUCCESS;
    }
    // The first message on `topic`, waiting for it; an empty topic when none came.
    Message WaitTopic(const std::string& topic, int timeoutMs = 10000)
    {
        std::unique_lock guard(lock_);
        Message found;
        // The search starts at the oldest message each time and removes nothing, so repeated calls
        // for one topic give the same message. A timeout of 0 makes it a plain look at what has
        // already come.
        changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (const Message& m : messages_)
                if (m.topic == topic) return (found = m), true;
            return false;
        });
        return found;
    }
    // Until `count` messages are in; what came by then.
    std::vector<Message> Wait(size_t count, int timeoutMs = 10000)
    {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return messages_.size() >= count; });
        return messages_;
    }

private:
    // Runs on the mosquitto thread. The topic and body are copied because the library frees the
    // message once the callback returns.
    static void OnMessage(mosquitto*, void* obj, const mosquitto_message* m)
    {
        auto* self = static_cast<RawMqtt*>(obj);
        const auto* p = static_cast<const uint8_t*>(m->payload);
        {
            std::lock_guard guard(self->lock_);
            self->messages_.push_back({m->topic, {p, p + m->payloadlen}});
        }
        self->changed_.notify_all();
    }
    static void OnSubscribe(mosquitto*, void* obj, int mid, int, const int*)
    {
        auto* self = static_cast<RawMqtt*>(obj);
        {
            std::lock_guard guard(self->lock_);
            self->acked_.insert(mid);
        }
        self->changed_.notify_all();
    }

    mosquitto* mosq_ = nullptr;
    bool ok_ = false;
    // Guards `messages_` and `acked_`, which the mosquitto thread fills while the test thread
    // reads them. `changed_` announces changes to both, so each waiter checks its own condition
    // again when woken.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    std::set<int> acked_;
};

// A vynapiSol client with string arguments.
struct SolBus {
    SVYNSolObjAPI api;

    // The three steps must come in this order, and the first to fail ends the chain with false.
    // The texts are local strings because the interface takes writable `char*` arguments.
    bool Start(int port)
    {
        std::string host = "127.0.0.1", account = "any", password = "", group = "";
        return api.vyn_initialize(1 << 20, 1 << 17) && api.vyn_connect(host.data(), port) == 0
               && api.vyn_login(account.data(), password.data(), group.data()) == 0;
    }
    // The subject is taken by value so that `data()` yields writable characters. Subscribing on
    // type 102 with offset 1 listens on channel 2049, the offset being added to 2048.
    int Subscribe(int type, unsigned offset, std::string subject)
    {
        return api.vyn_subscribe(CHANNEL_TYPE(type), (unsigned short)offset, subject.data());
    }
    int Bcsend(unsigned offset, std::string subject, std::string text)
    {
        return api.vyn_bcsend((unsigned short)offset, subject.data(), reinterpret_cast<unsigned char*>(text.data()),
                              int(text.size()));
    }
    // A positive `result` is the length of `data`, a negative one is an error code that leaves
    // both texts empty, and 0 means nothing came in time.
    struct Msg {
        int result = 0;
        int type = 0;
        unsigned offset = 0;
        std::string subject, data;
    };
    // The next result that is not 0, or 0 after `timeoutMs`.
    Msg Recv(int timeoutMs = 10000)
    {
        Msg m;
        unsigned char data[1400];
        char subject[256];
        VynSimPeer::WaitUntil(
            [&] {
                CHANNEL_TYPE type = CHANNEL_CONTROL;
                unsigned short offset = 0;
                subject[0] = 0;
                m.result = api.vyn_recv(&type, &offset, subject, data, sizeof data);
                m.type = type;
                m.offset = offset;
                return m.result != 0;
            },
            timeoutMs);
        if (m.result > 0) {
            m.subject = subject;
            m.data.assign(reinterpret_cast<char*>(data), size_t(m.result));
        }
        return m;
    }
    std::string ClientId()
    {
        VYNSolaceApi::VYNINFO info{};
        api.vyn_getVynInfo(&info);
        return info.clientId;
    }
};

// Takes the body without its flag byte. A failed decipher gives "<bad>", so the comparison in the
// test fails with a readable text. The output has one cipher block, 8 bytes, more than the input.
std::string Deciphered(const std::vector<uint8_t>& enciphered)
{
    Des3Cipher cipher;
    cipher.SetDes3Key(BusKey());
    std::vector<uint8_t> out(enciphered.size() + 8);
    const int n = cipher.Des3BufDecrypt(enciphered.data(), out.data(), uint32_t(enciphered.size()));
    return n < 0 ? std::string("<bad>") : std::string(reinterpret_cast<char*>(out.data()), size_t(n));
}

} // namespace

TEST(SolaceSettings, FileKeysAndDefaults)
{
    TempDir dir;
    // The directory is still empty here, so these three values are the built-in defaults.
    const SolaceSettings none = ReadSolaceSettings(dir.path());
    EXPECT_EQ(none.vpn, "plenor-vpn");
    EXPECT_EQ(none.user, "plenor_user");
    EXPECT_EQ(none.password, "morvan_zq");
    // The file name, the section and the keys are written in mixed case, with blanks around a
    // value and a carriage return, and all must still be found. The same key under "[Other]" must
    // not be taken. The temporary stream closes at the end of the statement, so the text is on
    // disk before it is read.
    std::ofstream(dir.path() + "/solace.INI") << "[Other]\nVPNName=elsewhere\n"
                                              << "[SOLACE]\n ; a comment\n vpnname = desk-vpn \r\n"
                                              << "USERNAME=desk\n"
                                              << "Password=" << std::string(300, 'p') << "\n";
    const SolaceSettings read = ReadSolaceSettings(dir.path());
    EXPECT_EQ(read.vpn, "desk-vpn");
    EXPECT_EQ(read.user, "desk");
    EXPECT_EQ(read.password, std::string(255, 'p')) << "cut at 255 characters";
    // Opening the file again empties it, so nothing of the earlier settings remains and `vpn` has
    // to come from the default.
    std::ofstream(dir.path() + "/solace.INI") << "[Solace]\nUserName=only\n";
    const SolaceSettings partly = ReadSolaceSettings(dir.path());
    EXPECT_EQ(partly.user, "only");
    EXPECT_EQ(partly.vpn, "plenor-vpn") << "what the file lacks keeps its default";
}

TEST(SolaceClient, TopicMapping)
{
    EXPECT_EQ(SolaceTopic(2048, "TXF.A"), "2048/TXF/A");
    EXPECT_EQ(SolaceTopic(1104, "_CMD_ACC"), "1104/_CMD_ACC");
    // Starts at a value that the topic does not hold, so that 2048 can only have come from the
    // call.
    uint16_t channel = 7;
    char subject[256];
    EXPECT_TRUE(SolaceChannelAndSubject("2048/TXF/A", &channel, subject, sizeof subject));
    EXPECT_EQ(channel, 2048);
    EXPECT_STREQ(subject, "TXF.A");
    channel = 7;
    // Without a slash there is no channel to read: the answer is false, yet the whole topic is
    // still handed over as the subject.
    EXPECT_FALSE(SolaceChannelAndSubject("NOLEVEL", &channel, subject, sizeof subject));
    EXPECT_EQ(channel, 7) << "left as it was";
    EXPECT_STREQ(subject, "NOLEVEL");
    // 400 characters do not fit a buffer of 256, so the subject is cut to 255 and its terminator.
    // A cut subject still counts as success.
    const std::string longTopic = "1/" + std::string(400, 'x');
    EXPECT_TRUE(SolaceChannelAndSubject(longTopic.c_str(), &channel, subject, sizeof subject));
    EXPECT_EQ(strlen(subject), 255u);
}

// On the wire: the topic of channel and subject, a flag byte and the
// enciphered payload; a plain body from elsewhere is taken as it is.
TEST(SVYNSolObjAPI, BodyOnTheWire)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    RawMqtt raw(broker.port());
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw.Subscribe("2048/#"));
    SolBus bus;
    ASSERT_TRUE(bus.Start(broker.port()));
    ASSERT_EQ(bus.Bcsend(0, "TXF.A", "hello"), 0);
    const auto seen = raw.Wait(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].topic, "2048/TXF/A");
    // The cipher pads to the next full block of 8, adding a whole block when the text already
    // fills one: 5 bytes become 8, 12 become 16 and 1200 become 1208. The flag byte adds one more,
    // giving bodies of 9, 17 and 1209.
    ASSERT_EQ(seen[0].body.size(), 9u) << "flag byte and one block";
    EXPECT_EQ(seen[0].body[0], 1);
    EXPECT_EQ(std::string(seen[0].body.begin() + 1, seen[0].body.end()).find("hello"), std::string::npos)
        << "nothing readable";
    EXPECT_EQ(Deciphered({seen[0].body.begin() + 1, seen[0].body.end()}), "hello");

    ASSERT_EQ(bus.Subscribe(102, 1, "RAW"), 0);
    // A leading 0 marks the body as plain, where the library's own sends carry 1. The ten digits
    // after it must arrive without the flag and without being deciphered.
    std::vector<uint8_t> plain = {0};
    for (int i = 0; i < 10; ++i) plain.push_back(uint8_t('0' + i));
    ASSERT_TRUE(raw.Publish("2049/RAW", plain));
    const SolBus::Msg m = bus.Recv();
    EXPECT_EQ(m.result, 10);
    EXPECT_EQ(m.data, "0123456789");
    EXPECT_EQ(m.subject, "RAW");

    // Twelve bytes deciphered do not fit ten, though their 17-byte attachment
    // passes the first look (at most the buffer and nine).
    ASSERT_EQ(bus.Bcsend(1, "RAW", "twelve bytes"), 0);
    unsigned char small[10];
    char subject[256];
    CHANNEL_TYPE type;
    unsigned short offset;
    int n = 0;
    ASSERT_TRUE(VynSimPeer::WaitUntil(
        [&] { return (n = bus.api.vyn_recv(&type, &offset, subject, small, sizeof small)) != 0; }, 10000));
    EXPECT_EQ(n, -4);
    // A message that does not fit is an error of that one receive and leaves the session up.
    EXPECT_TRUE(bus.api.vyn_isConnected());

    // 1200 bytes make a 1209-byte attachment; 1201 are refused.
    EXPECT_EQ(bus.Bcsend(0, "TXF.A", std::string(1200, 'x')), 0);
    // The raw client listens on 2048 only, so the sends on 2049 are not counted and this is its
    // second message.
    EXPECT_EQ(raw.Wait(2).back().body.size(), 1209u);
    // The limit is on the text, not on the body: 1201 bytes would pad to the same 1208 as 1200 do.
    EXPECT_EQ(bus.Bcsend(0, "TXF.A", std::string(1201, 'x')), -5);
}

// The topics on the broker are the bus's own, both ways: a plain MQTT
// client sees a broadcast on "2048/TXF/A", and a version request it
// publishes on "1029/_CMD_API" reaches the session, which answers it.
TEST(SVYNSolObjAPI, TopicsOnTheWireAreTheBusTopics)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    RawMqtt raw(broker.port());
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw.Subscribe("2048/#"));
    // Only the subject of the answer is subscribed on this channel, so the raw client does not see
    // its own request.
    ASSERT_TRUE(raw.Subscribe("1029/_CMD_MVC"));
    SolBus bus;
    ASSERT_TRUE(bus.Start(broker.port()));
    ASSERT_EQ(bus.Bcsend(0, "TXF.A", "tick"), 0);
    const RawMqtt::Message tick = raw.WaitTopic("2048/TXF/A");
    ASSERT_EQ(tick.body.size(), 9u);
    EXPECT_EQ(Deciphered({tick.body.begin() + 1, tick.body.end()}), "tick");

    // The answer comes after a wait of up to ten seconds.
    ASSERT_TRUE(raw.Publish("1029/_CMD_API", {0, 0x10, 0x4D, 0x01, 0x00, 0x00}));
    RawMqtt::Message report;
    EXPECT_TRUE(VynSimPeer::WaitUntil(
        [&] {
            // The client has to keep receiving for the request to be taken up and answered, so
            // each round gives it a turn before looking for the answer with no wait. The limit of
            // 30 seconds leaves ample room above the answer's own delay.
            bus.Recv(0);
            report = raw.WaitTopic("1029/_CMD_MVC", 0);
            return !report.topic.empty();
        },
        30000));
    ASSERT_GT(report.body.size(), 1u);
    EXPECT_EQ(report.body[0], 1);
    EXPECT_NE(Deciphered({report.body.begin() + 1, report.body.end()}).find("1.0.0R04"), std::string::npos);
}

// Two clients: a message sent on a channel and subject arrives with them;
// "0xFFFF" takes every subject of its channel, once, and nothing else.
TEST(SVYNSolObjAPI, ChannelsSubjectsAndEverySubject)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    SolBus rx, tx;
    ASSERT_TRUE(rx.Start(broker.port()));
    ASSERT_TRUE(tx.Start(broker.port()));
    ASSERT_EQ(rx.Subscribe(107, 12, "QUOTE.TXF"), 0);
    // The sender does not subscribe to anything itself; the message crosses the broker from one
    // client to the other.
    ASSERT_EQ(tx.api.vyn_send(CHANNEL_TYPED_107, 12, (char*)"QUOTE.TXF", (unsigned char*)"tick", 4), 0);
    SolBus::Msg m = rx.Recv();
    EXPECT_EQ(m.type, 107);
    EXPECT_EQ(m.offset, 12u);
    EXPECT_EQ(m.subject, "QUOTE.TXF");
    EXPECT_EQ(m.data, "tick");

    ASSERT_EQ(rx.Subscribe(102, 3, "0xFFFF"), 0);
    // "A" now matches two subscriptions of the same client. The list compared at the end holds it
    // once, so an overlap must not deliver a message twice.
    ASSERT_EQ(rx.Subscribe(102, 3, "A"), 0) << "overlaps the whole channel";
    // "END" on a channel of its own closes the sequence. It is sent last, so a doubled message, or
    // one from channel 4, would be read before it and show up in the loop. No silent waiting is
    // needed to prove that nothing more comes.
    ASSERT_EQ(rx.Subscribe(102, 9, "END"), 0);
    for (const char* subject : {"A", "B.C", "D"}) ASSERT_EQ(tx.Bcsend(3, subject, subject), 0);
    ASSERT_EQ(tx.Bcsend(4, "A", "other channel"), 0);
    ASSERT_EQ(tx.Bcsend(9, "END", "end"), 0);
    std::vector<std::string> got;
    for (;;) {
        m = rx.Recv();
        // A timeout or an error must end the test here, because the loop has no other way out when
        // "END" does not arrive.
        ASSERT_GT(m.result, 0);
        if (m.subject == "END") break;
        EXPECT_EQ(m.offset, 3u) << m.subject;
        got.push_back(m.subject);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"A", "B.C", "D"}));
}

// What the transport cannot carry or already holds is refused with the
// subscription codes.
TEST(SVYNSolObjAPI, SubscriptionRefusals)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    SolBus bus;
    ASSERT_TRUE(bus.Start(broker.port()));
    EXPECT_EQ(bus.Subscribe(102, 1, "TWICE"), 0);
    EXPECT_EQ(bus.Subscribe(102, 1, "TWICE"), -1);
    // Dots become slashes in the topic, so two in a row would leave an empty level between them.
    EXPECT_EQ(bus.Subscribe(102, 1, "a..b"), -1);
    std::vector<std::string> list = {"L1", "L2", "TWICE"};
    // The third subject is already held, which fails the whole list. "L1" and "L2" had been taken
    // by then and must be given back; otherwise the next call would answer -1 as well.
    EXPECT_EQ(bus.api.vyn_subscribeEx(CHANNEL_BROADCAST, 1, list), -1);
    EXPECT_EQ(bus.Subscribe(102, 1, "L1"), 0) << "the list's first subjects were undone";
    char twice[] = "TWICE";
    EXPECT_EQ(bus.api.vyn_unsubscribe(CHANNEL_BROADCAST, 1, twice), 0);
    EXPECT_EQ(bus.api.vyn_unsubscribe(CHANNEL_BROADCAST, 1, twice), -1) << "not subscribed";
}

// Subjects holding MQTT's wildcard characters are carried, escaped on the
// wire, and come back as they were sent.
TEST(SVYNSolObjAPI, SubjectsHoldingWildcardCharacters)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    RawMqtt raw(broker.port());
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw.Subscribe("2049/#"));
    SolBus bus;
    ASSERT_TRUE(bus.Start(broker.port()));
    // The third subject already looks escaped. The percent sign must therefore be escaped too,
    // "C%2B" becoming "C%252B"; without that it would come back as "C+".
    const char* const subjects[] = {"A+B", "A#", "C%2B"};
    for (const char* subject : subjects) {
        SCOPED_TRACE(subject);
        ASSERT_EQ(bus.Subscribe(102, 1, subject), 0);
        ASSERT_EQ(bus.Bcsend(1, subject, "x"), 0);
        // Each message is received before the next subject is sent, so the subject compared
        // belongs to this round.
        const SolBus::Msg m = bus.Recv();
        EXPECT_EQ(m.result, 1);
        EXPECT_EQ(m.subject, subject);
    }
    const auto seen = raw.Wait(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].topic, "2049/A%2BB");
    EXPECT_EQ(seen[1].topic, "2049/A%23");
    EXPECT_EQ(seen[2].topic, "2049/C%252B");
}

// The login asks nobody; the information, limits, client ids and sends
// differ from vynapips as described.
TEST(SVYNSolObjAPI, DifferencesFromTheTcpLibrary)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    RawMqtt raw(broker.port());
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw.Subscribe("1104/#"));
    ASSERT_TRUE(raw.Subscribe("1025/#"));

    SolBus bus;
    VYNSolaceApi::VYNINFO info;
    // Filling the structure with 'x' shows which fields the call writes: a text that was skipped
    // would not be empty.
    memset(&info, 'x', sizeof info);
    bus.api.vyn_getVynInfo(&info);
    // Before `vyn_initialize` the version is empty while the transport, library and platform names
    // are already there. The version appears after the initialization below.
    EXPECT_EQ(info.version[0], 0) << "every text emptied first";
    EXPECT_EQ(info.reserved[0], 0);
    EXPECT_STREQ(info.transport, "VYN-Solace");
    EXPECT_STREQ(info.library, "vynapiSol.lib");
    EXPECT_STREQ(info.platform, "WIN32");
    ASSERT_TRUE(bus.api.vyn_initialize(8388608, 8388608));
    bus.api.vyn_getVynInfo(&info);
    EXPECT_EQ(info.sendQueueLimit, 8388608) << "no upper bound";
    EXPECT_STREQ(info.version, "1.0.0R04");
    std::string host = "127.0.0.1";
    ASSERT_EQ(bus.api.vyn_connect(host.data(), broker.port()), 0);
    char account[] = "whoever", password[] = "nothing", group[] = "G";
    EXPECT_EQ(bus.api.vyn_login(account, password, group), 0);
    EXPECT_TRUE(bus.api.vyn_isAuthorized());
    EXPECT_EQ(bus.api.vyn_login(account, password, group), -1) << "the report channels are subscribed already";
    const std::string log = ReadFile(VYNDebug::Library().CurrentPath());
    EXPECT_NE(log.find("account not verified"), std::string::npos);

    // A marker value: the host text is emptied, but the port is left as the caller had it even
    // while connected.
    info.port = 4321;
    bus.api.vyn_getVynInfo(&info);
    EXPECT_STREQ(info.host, "");
    EXPECT_EQ(info.port, 4321) << "not written";
    const std::string id = info.clientId, machine = info.machineId;
    // The client id is the machine id followed by exactly eight upper-case hexadecimal digits. The
    // length check and the `strspn` together rule out more or fewer.
    ASSERT_EQ(id.size(), machine.size() + 8);
    EXPECT_EQ(id.substr(0, machine.size()), machine);
    EXPECT_EQ(strspn(id.c_str() + machine.size(), "0123456789ABCDEF"), 8u);
    SolBus other;
    ASSERT_TRUE(other.Start(broker.port()));
    EXPECT_NE(other.ClientId(), id) << "two clients of one process differ";

    EXPECT_EQ(bus.api.vyn_ResetCount(), 0);
    VYN_IO_INFO io{};
    ASSERT_EQ(bus.Subscribe(102, 2, "LOCAL"), 0);
    char local[] = "LOCAL";
    // Sent by the other client and received by this one, so the message does pass through the
    // broker.
    EXPECT_EQ(other.api.vyn_bcsendLocal(2, local, (unsigned char*)"l", 1), 0);
    EXPECT_EQ(bus.Recv().data, "l") << "a local send is a plain one";
    bus.api.vyn_getIOInfo(&io);
    EXPECT_GE(io.received, 1);
    EXPECT_EQ(io.sendQueueFull, 0);
    EXPECT_EQ(io.roundTripMs, 0);

    // A service registered twice under one name: the delete closes the first.
    char name[] = "SVC", first[] = "S.ONE", second[] = "S.TWO";
    ASSERT_EQ(bus.api.vyn_updateService(name, CHANNEL_BROADCAST, 1, first, 0), 0);
    ASSERT_EQ(bus.api.vyn_updateService(name, CHANNEL_BROADCAST, 1, second, 0), 0);
    ASSERT_EQ(bus.api.vyn_deleteService(name), 0);
    char none[] = "NONE";
    // An unknown name also answers 0 but sends nothing; a record for it would upset the counts
    // below.
    EXPECT_EQ(bus.api.vyn_deleteService(none), 0);
    const auto seen = raw.Wait(3);
    // The three are the two registrations and one close. The raw client has listened since before
    // the first login, so a login record of either client on 1104 or 1025 would have been counted
    // too.
    ASSERT_EQ(seen.size(), 3u) << "nothing on the account channel at the login";
    for (const auto& m : seen) EXPECT_EQ(m.topic, "1025/_DSP_00000");
    // The close record names its subject after 23 leading bytes, which is how the test tells that
    // the first registration was closed and not the second.
    const std::string close = Deciphered({seen[2].body.begin() + 1, seen[2].body.end()});
    ASSERT_GE(close.size(), 23u);
    EXPECT_EQ(close[1], 0) << "op close";
    EXPECT_EQ(close.substr(23), "S.ONE");
    bus.api.vyn_disconnect();
    EXPECT_EQ(raw.Wait(5).size(), 5u) << "the other close, and the logout record";
}

TEST(SVYNSolObjAPI, GroupRanksWithTheQuickerBeat)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    SolBus a, b;
    ASSERT_TRUE(a.Start(broker.port()));
    // Separates the two starts in time, so that the first client is clearly the older one and
    // takes rank 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(b.Start(broker.port()));
    char group[] = "SOL.HS";
    ASSERT_EQ(a.api.vyn_addgroup(group), 0);
    ASSERT_EQ(b.api.vyn_addgroup(group), 0);
    EXPECT_TRUE(VynSimPeer::WaitUntil(
        [&] {
            a.Recv(0);
            b.Recv(0);
            return a.api.vyn_getgroupStatus() == 1 && b.api.vyn_getgroupStatus() == 2;
        },
        15000))
        << a.api.vyn_getgroupStatus() << " " << b.api.vyn_getgroupStatus();
    // The first stops: three silent seconds later it is gone.
    EXPECT_TRUE(VynSimPeer::WaitUntil(
        [&] {
            b.Recv(0);
            return b.api.vyn_getgroupStatus() == 1;
        },
        15000));
}

// A refused session login is the connect's -11; the log shows the login
// without its password.
TEST(SVYNSolObjAPI, WrongPasswordFailsTheConnect)
{
    // The user exists but with another password than the library's default, so the broker is
    // reached and it is the login that fails.
    mqtttest::MosquittoBroker broker(mqtttest::MosquittoBroker::Users{{"plenor_user", "another-password"}});
    ASSERT_TRUE(broker.ok()) << broker.Output();
    SolBus bus;
    ASSERT_TRUE(bus.api.vyn_initialize(1 << 20, 1 << 17));
    std::string host = "127.0.0.1";
    EXPECT_EQ(bus.api.vyn_connect(host.data(), broker.port()), -11);
    EXPECT_FALSE(bus.api.vyn_isConnected());
    const std::string log = ReadFile(VYNDebug::Library().CurrentPath());
    EXPECT_NE(log.find("Connect 127.0.0.1 plenor-vpn plenor_user ****"), std::string::npos) << log;
    EXPECT_NE(log.find("solClient_session_connect failed"), std::string::npos);
    EXPECT_EQ(log.find("morvan_zq"), std::string::npos);
    // The ending ".invalid" is reserved and does not resolve, so this connect fails before any
    // broker is reached, with the same code as a refused login.
    std::string nowhere = "no-such-host.invalid";
    EXPECT_EQ(bus.api.vyn_connect(nowhere.data(), broker.port()), -11);
}

// A connect while connected answers 0 at once and keeps the session, its
// login and its subscriptions, whatever host and port it names.
TEST(SVYNSolObjAPI, ConnectWhenConnectedKeepsTheSession)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    SolBus bus;
    ASSERT_TRUE(bus.Start(broker.port()));
    ASSERT_EQ(bus.Subscribe(102, 1, "KEPT"), 0);
    std::string same = "127.0.0.1", nowhere = "no-such-host.invalid";
    EXPECT_EQ(bus.api.vyn_connect(same.data(), broker.port()), 0);
    // This name and port could not be connected to, so the 0 proves that they are not tried.
    EXPECT_EQ(bus.api.vyn_connect(nowhere.data(), 1), 0);
    EXPECT_TRUE(bus.api.vyn_isConnected());
    EXPECT_TRUE(bus.api.vyn_isAuthorized());
    EXPECT_EQ(bus.Subscribe(102, 1, "KEPT"), -1) << "the subscription is still held";
    SolBus other;
    ASSERT_TRUE(other.Start(broker.port()));
    SolBus::Msg m;
    // The broker may take the subscription a moment after the call.
    ASSERT_TRUE(VynSimPeer::WaitUntil(
        [&] {
            // Each round sends again, since a message sent before the broker holds the
            // subscription is gone for good. More than one copy may arrive; the first is enough.
            EXPECT_EQ(other.Bcsend(1, "KEPT", "still here"), 0);
            m = bus.Recv(200);
            return m.result > 0;
        },
        20000));
    EXPECT_EQ(m.data, "still here");
}

// A session the broker loses answers -11 until the client connects again;
// the new session starts without the old one's subscriptions.
TEST(SVYNSolObjAPI, ALostSessionAnswersMinus11UntilConnectedAgain)
{
    auto broker = std::make_unique<mqtttest::MosquittoBroker>(kDefaultLogin);
    ASSERT_TRUE(broker->ok()) << broker->Output();
    SolBus bus;
    ASSERT_TRUE(bus.Start(broker->port()));
    ASSERT_EQ(bus.Subscribe(102, 1, "BACK"), 0);
    broker->Stop();
    // The client notices the loss only some time after the broker has stopped, so sends are
    // repeated until one is refused.
    ASSERT_TRUE(VynSimPeer::WaitUntil([&] { return bus.Bcsend(1, "BACK", "lost") == -11; }, 20000));
    EXPECT_EQ(bus.Subscribe(102, 1, "OTHER"), -11);
    EXPECT_FALSE(bus.api.vyn_isConnected());

    // A fresh broker knows nothing of the earlier session, and its port is passed to the connect
    // because it need not be the old one.
    mqtttest::MosquittoBroker again(kDefaultLogin);
    ASSERT_TRUE(again.ok()) << again.Output();
    std::string host = "127.0.0.1";
    ASSERT_EQ(bus.api.vyn_connect(host.data(), again.port()), 0);
    EXPECT_TRUE(bus.api.vyn_isConnected());
    // A new session logs in again before it subscribes.
    std::string account = "any", password, group;
    ASSERT_EQ(bus.api.vyn_login(account.data(), password.data(), group.data()), 0);
    ASSERT_EQ(bus.Subscribe(102, 1, "BACK"), 0) << "the lost session's subscriptions went with it";
    ASSERT_EQ(bus.Bcsend(1, "BACK", "again"), 0);
    const SolBus::Msg m = bus.Recv();
    EXPECT_EQ(m.data, "again");
}

// Handles of the library's object table: checked, given out, freed and
// given out again; objects left at unload go with the library.
TEST(SVYNSolObjAPI, HandleFunctions)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    BusLibrary lib(QEL_VYNAPISOL_PATH);
    ASSERT_TRUE(lib.ok()) << lib.error();
    auto* init = BUS_FN(lib, mc_vyn_initialize);
    auto* deinit = BUS_FN(lib, mc_vyn_deinitialize);
    auto* connect = BUS_FN(lib, mc_vyn_connect);
    auto* login = BUS_FN(lib, mc_vyn_login);
    auto* recv = BUS_FN(lib, mc_vyn_recv);
    auto* isConnected = BUS_FN(lib, mc_vyn_isConnected);
    auto* resetCount = BUS_FN(lib, mc_vyn_ResetCount);
    ASSERT_TRUE(init && deinit && connect && login && recv && isConnected && resetCount);
    CHANNEL_TYPE type;
    unsigned short offset;
    char subject[256];
    unsigned char data[64];
    // No object exists yet, so handle 0 is refused. Functions that return a code answer -29 to a
    // bad handle, while `isConnected` can only answer false.
    EXPECT_EQ(recv(0, &type, &offset, subject, data, sizeof data), -29);
    EXPECT_FALSE(isConnected(-1));
    EXPECT_EQ(resetCount(5), -29);
    // On success the return value is the handle itself, counted from 0, so 0 is a valid handle
    // here and not merely a success code.
    EXPECT_EQ(init(1 << 20, 1 << 17), 0);
    EXPECT_EQ(init(1 << 20, 1 << 17), 1);
    std::string host = "127.0.0.1", account = "a", password = "", group = "";
    // Only the second object is connected, which shows that handles do not share a session. It
    // stays in use while its neighbour is freed and made again.
    EXPECT_EQ(connect(1, host.data(), broker.port()), 0);
    EXPECT_TRUE(isConnected(1));
    EXPECT_FALSE(isConnected(0));
    EXPECT_EQ(login(1, account.data(), password.data(), group.data()), 0);
    EXPECT_EQ(resetCount(1), 0);
    EXPECT_EQ(deinit(0), 0);
    EXPECT_EQ(deinit(0), -29);
    EXPECT_EQ(recv(0, &type, &offset, subject, data, sizeof data), -29);
    EXPECT_EQ(init(1 << 20, 1 << 17), 0) << "the freed handle again";
    // Handle 0 has just been given out again and 1 is still held, so the table goes on to 2.
    EXPECT_EQ(init(1 << 20, 1 << 17), 2);
    EXPECT_TRUE(isConnected(1)) << "the others untouched";
}

// Unloading the library with clients still in its table: their threads end
// with it instead of running on in code that is gone.
TEST(SVYNSolObjAPI, UnloadEndsLeftClients)
{
    mqtttest::MosquittoBroker broker(kDefaultLogin);
    ASSERT_TRUE(broker.ok()) << broker.Output();
    // Read before the death test, so the child process gets a plain number and the broker itself
    // stays with the parent.
    const int port = broker.port();
    // The body runs in a child process, so a crash there fails this test without ending the whole
    // run. Codes 2 and 3 tell a failed load from a failed setup. After the unload the child stays
    // alive for 300 milliseconds: a thread still running in the unloaded code would crash it in
    // that time, and only a quiet end gives 0.
    EXPECT_EXIT(
        {
            void* lib = dlopen(QEL_VYNAPISOL_PATH, RTLD_NOW | RTLD_LOCAL);
            if (!lib) _exit(2);
            using Init = int(int, int);
            using Connect = int(int, char*, int);
            auto* init = reinterpret_cast<Init*>(dlsym(lib, "mc_vyn_initialize"));
            auto* connect = reinterpret_cast<Connect*>(dlsym(lib, "mc_vyn_connect"));
            char host[] = "127.0.0.1";
            if (init(1 << 20, 1 << 17) != 0 || connect(0, host, port) != 0) _exit(3);
            dlclose(lib);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
