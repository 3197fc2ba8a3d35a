// feedsim over an MQTT broker, in the form vynapiSol gives the bus: the
// topic "channel/subject" with the subject's dots as levels, the payload a
// flag byte (1 enciphered, 0 plain) and the bytes.
#include <algorithm>
#include <chrono>
#include <mosquitto.h>
#include <mutex>
#include <poll.h>

#include "tools/feedsim/FeedSim.h"
#include "tools/vynsim/SimWire.h"

namespace feedsim {

namespace {

// The deadline made from this covers the broker's connect answer and the subscription's
// confirmation together, so a slow first step leaves less time for the second.
constexpr int kOpenWaitMs = 30000;
constexpr int kKeepAliveSeconds = 30;
constexpr uint8_t kPlainFlag = 0;
constexpr uint8_t kEncipheredFlag = 1;

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// MQTT's wildcards and the escape itself travel as "%" and two hex digits.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // The input is walked once, so a "%" written here is not escaped again: "a+b%" gives
        // "a%2Bb%25".
        if (c == '+') out += "%2B";
        else if (c == '#') out += "%23";
        else if (c == '%') out += "%25";
        else out += c;
    }
    return out;
}

// As the clients' sessions publish, whatever their VPN.
std::string Topic(uint16_t channel, const std::string& subject)
{
    std::string topic = std::to_string(channel) + "/" + subject;
    // Dots become levels before the escaping, which leaves "/" alone: channel 2049 with the
    // subject "a.b" gives "2049/a/b".
    std::replace(topic.begin(), topic.end(), '.', '/');
    return Escaped(topic);
}

// Drives the mosquitto client from the caller's thread: no library thread is started, so the
// callbacks run inside the library calls made by Open, Read, Write and Tick. They leave their
// results in the fields below, which need no lock as long as one thread uses the link.
class MqttLink : public Link {
public:
    explicit MqttLink(const Options& o) : opt_(o), cipher_(o.key)
    {
        static std::once_flag once;
        std::call_once(once, [] { mosquitto_lib_init(); });
    }
    ~MqttLink() override { Close(); }

    Opened Open(std::string& detail) override
    {
        // Clears what an earlier connection left: an old connAnswer_ of 0 would otherwise pass for
        // the new broker's answer.
        Close();
        const size_t colon = opt_.mqtt.rfind(':');
        const std::string host = opt_.mqtt.substr(0, colon);
        const int port = colon == std::string::npos ? 0 : atoi(opt_.mqtt.c_str() + colon + 1);
        if (host.empty() || port <= 0 || port > 65535) {
            detail = "bad address " + opt_.mqtt;
            return Opened::kFailed;
        }
        // With no client id given the library makes one up, which it does only for a clean session
        // (the true). The last argument comes back as self in the callbacks.
        m_ = mosquitto_new(nullptr, true, this);
        if (!m_) {
            detail = "no MQTT client";
            return Opened::kFailed;
        }
        if (!opt_.account.empty()) mosquitto_username_pw_set(m_, opt_.account.c_str(), opt_.password.c_str());
        mosquitto_int_option(m_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_connect_callback_set(m_, &MqttLink::OnConnect);
        mosquitto_disconnect_callback_set(m_, &MqttLink::OnDisconnect);
        mosquitto_subscribe_callback_set(m_, &MqttLink::OnSubscribe);
        mosquitto_message_callback_set(m_, &MqttLink::OnMessage);
        // This makes the TCP connection and sends CONNECT; the broker's answer is read only when
        // Await runs the loop.
        const int rc = mosquitto_connect(m_, host.c_str(), port, kKeepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS) {
            detail = std::string("cannot connect: ") + mosquitto_strerror(rc);
            Close();
            return Opened::kFailed;
        }
        const int64_t deadline = NowMs() + kOpenWaitMs;
        if (!Await([&] { return connAnswer_ >= 0; }, deadline)) {
            detail = "no connect answer";
            Close();
            return Opened::kFailed;
        }
        // Any answer but 0 is the broker's own refusal, kept apart from a failure to reach it;
        // detail carries its code.
        if (connAnswer_ != 0) {
            detail = "status=" + std::to_string(connAnswer_);
            Close();
            return Opened::kRefused;
        }
        const std::string topic = Topic(kRequestChannel, opt_.name);
        if (mosquitto_subscribe(m_, nullptr, topic.c_str(), 0) != MOSQ_ERR_SUCCESS
            || !Await([&] { return subscribed_; }, deadline)) {
            detail = "the subscription was not confirmed";
            Close();
            return Opened::kFailed;
        }
        return Opened::kOk;
    }

    // No DISCONNECT packet: the broker sees the connection go.
    void Close() override
    {
        // Also works on a link that is not open. Messages still waiting in pending_ are dropped,
        // and the flags return to their starting values for the next Open.
        if (m_) mosquitto_destroy(m_);
        m_ = nullptr;
        connAnswer_ = -1;
        subscribed_ = false;
        lost_ = false;
        pending_.clear();
    }

    int Fd() const override { return m_ ? mosquitto_socket(m_) : -1; }
    bool WantWrite() override { return m_ && mosquitto_want_write(m_); }

    bool Read(std::vector<Incoming>& out) override
    {
        // One packet a call: read on while the socket holds more.
        int rc = MOSQ_ERR_SUCCESS;
        // Stops after 256 packets, so a busy broker cannot hold the caller here; the rest waits
        // for the next call.
        for (int i = 0; i < 256 && rc == MOSQ_ERR_SUCCESS; ++i) {
            rc = mosquitto_loop_read(m_, 1);
            pollfd p{mosquitto_socket(m_), POLLIN, 0};
            if (p.fd < 0 || poll(&p, 1, 0) <= 0) break;
        }
        // Messages taken in before an error are still handed over, so out may have grown even when
        // the result is false.
        for (Incoming& in : pending_) out.push_back(std::move(in));
        pending_.clear();
        return rc == MOSQ_ERR_SUCCESS && !lost_;
    }

    bool Write() override { return mosquitto_loop_write(m_, 1) == MOSQ_ERR_SUCCESS && !lost_; }

    void Tick() override { mosquitto_loop_misc(m_); }

    bool Send(uint16_t channel, const std::string& subject, const std::string& payload, bool) override
    {
        if (!m_ || subject.empty() || subject.find_first_of("+#") != std::string::npos) return false;
        std::vector<uint8_t> body = cipher_.Encrypt({payload.begin(), payload.end()});
        body.insert(body.begin(), kEncipheredFlag);
        const std::string topic = Topic(channel, subject);
        // True says only that the library took the message: at QoS 0 the broker confirms nothing.
        return mosquitto_publish(m_, nullptr, topic.c_str(), int(body.size()), body.data(), 0, false)
               == MOSQ_ERR_SUCCESS;
    }

private:
    template <typename Done>
    bool Await(Done done, int64_t deadline)
    {
        while (!done()) {
            // The loop below waits up to 100 ms a pass, so the deadline can be overrun by about
            // that much.
            if (NowMs() > deadline || lost_) return false;
            const int rc = mosquitto_loop(m_, 100, 1);
            // One pass can deliver the awaited answer and report an error too, as when a broker
            // refuses and closes the connection; the answer then counts.
            if (rc != MOSQ_ERR_SUCCESS && !done()) return false;
        }
        return true;
    }

    static void OnConnect(mosquitto*, void* self, int rc) { static_cast<MqttLink*>(self)->connAnswer_ = rc; }
    static void OnDisconnect(mosquitto*, void* self, int) { static_cast<MqttLink*>(self)->lost_ = true; }
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*)
    {
        static_cast<MqttLink*>(self)->subscribed_ = true;
    }
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* m)
    {
        auto* link = static_cast<MqttLink*>(self);
        if (!m->topic || Topic(kRequestChannel, link->opt_.name) != m->topic || m->payloadlen < 1) return;
        const auto* bytes = static_cast<const uint8_t*>(m->payload);
        std::vector<uint8_t> p(bytes + 1, bytes + m->payloadlen);
        if (bytes[0] == kEncipheredFlag) {
            std::vector<uint8_t> plain;
            if (!link->cipher_.Decrypt(p, plain)) return;
            p.swap(plain);
        } else if (bytes[0] != kPlainFlag) {
            return;
        }
        // The requester's id behind its length byte, then the frame.
        if (p.empty() || size_t(1 + p[0]) > p.size()) return;
        Incoming in;
        // The bytes 3, 'a', 'b', 'c' and a frame give the target "abc" and the frame as data; a
        // length that reaches the very end leaves data empty.
        in.target.assign(reinterpret_cast<const char*>(p.data() + 1), p[0]);
        in.data.assign(reinterpret_cast<const char*>(p.data() + 1 + p[0]), p.size() - 1 - p[0]);
        link->pending_.push_back(std::move(in));
    }

    const Options opt_;
    vynsim::Cipher cipher_;
    mosquitto* m_ = nullptr;
    int connAnswer_ = -1;
    bool subscribed_ = false;
    bool lost_ = false;
    std::vector<Incoming> pending_;
};

} // namespace

std::unique_ptr<Link> MakeMqttLink(const Options& options) { return std::make_unique<MqttLink>(options); }

} // namespace feedsim
