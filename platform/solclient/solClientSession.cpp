// Contexts and sessions: one thread per context runs the MQTT connection of
// each of its sessions; callers' threads connect, subscribe and publish,
// and wait for the broker's answers where the call promises them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <mutex>
#include <thread>

#include "platform/solclient/solClientInternal.h"

using namespace solclient;

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kDefaultConfirmMs = 10000;
constexpr int kDisconnectWaitMs = 1000;
// How long the context thread waits in one pass for a session's socket; a
// publish from another thread wakes it at once.
constexpr int kLoopWaitMs = 20;
// Also bounds the delay when a wake comes just before the context thread starts waiting, since
// such a notification is lost.
constexpr int kIdleWaitMs = 50;

// A connect moves the session to kConnecting, and OnConnect takes it on to kUp or kRefused. A
// loss, a timeout or a disconnect ends in kClosed, from which a new connect may start.
enum class State { kIdle, kConnecting, kUp, kRefused, kClosed };

} // namespace

struct solClient_context {
    std::mutex lock; // the session list, and each pass over a session
    std::condition_variable wake;
    std::vector<solClient_session*> sessions;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Shared between callers' threads and the context's thread. The settings are written only while
// the session is created and then read without a lock; everything that changes later has its own
// lock or is atomic.
struct solClient_session {
    solClient_context* context = nullptr;
    mosquitto* mosq = nullptr;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string vpn;
    bool sendBlocking = true;
    bool noDelay = false;
    int confirmMs = kDefaultConfirmMs;
    solClient_sessionFuncs funcs{};

    // Guards state, refusal, leaving, answers and written; `changed` is notified after they
    // change. Callbacks take it while the context's lock is held, so code holding this lock must
    // not go on to take the context's lock.
    std::mutex lock;
    std::condition_variable changed;
    State state = State::kIdle;
    int refusal = 0;
    bool leaving = false;
    std::map<int, int> answers; // message id → the broker's reason code
    std::set<int> written; // message ids written out, while sends block

    // Whether the context's thread drives this connection. While it is false the thread leaves
    // mosq alone.
    bool looping = false; // under the context's lock

    std::mutex idsLock;
    SubscriptionIds ids;
    // The broker gives no subscription identifiers: copies cannot be told apart.
    std::atomic<bool> withoutIds{false};

    ~solClient_session()
    {
        // Writes through a volatile pointer cannot be dropped as useless stores to memory about to
        // be freed.
        volatile char* p = password.data();
        for (size_t i = 0; i < password.size(); ++i) p[i] = 0;
    }
};

namespace {

// Called with the session's lock released but from within a pass, so the context's lock is held.
// The user's callback must therefore not make calls that take that lock, such as connect or
// disconnect.
void Event(solClient_session* s, int event, int code, const char* info)
{
    if (s->funcs.event) s->funcs.event(s, event, code, info, s->funcs.eventUser);
}

// The connection ended: a connect still waiting fails, and a session that
// was up and not asked to leave tells of it.
void Closed(solClient_session* s, int rc)
{
    bool lost = false;
    {
        std::lock_guard guard(s->lock);
        // One loss can arrive twice, from OnDisconnect and from the failed loop call. The second
        // finds kClosed and raises no second event. kRefused is left as it is, so that the waiting
        // connect reports the refusal and not a mere closure.
        if (s->state == State::kUp) {
            lost = !s->leaving;
            s->state = State::kClosed;
        } else if (s->state == State::kConnecting) {
            s->state = State::kClosed;
        }
    }
    s->changed.notify_all();
    if (lost) Event(s, SOLCLIENT_SESSION_EVENT_DOWN, rc, mosquitto_strerror(rc));
}

void OnConnect(mosquitto*, void* obj, int rc, int, const mosquitto_property*)
{
    auto* s = static_cast<solClient_session*>(obj);
    {
        std::lock_guard guard(s->lock);
        // An answer that comes after the connect gave up finds kClosed and is dropped; otherwise
        // the session would come up after its caller was told of a timeout.
        if (s->state != State::kConnecting) return;
        s->state = rc == 0 ? State::kUp : State::kRefused;
        s->refusal = rc;
    }
    s->changed.notify_all();
    if (rc == 0) Event(s, SOLCLIENT_SESSION_EVENT_UP, 0, "up");
}

void OnDisconnect(mosquitto*, void* obj, int rc, const mosquitto_property*)
{
    Closed(static_cast<solClient_session*>(obj), rc);
}

// Kept by message id, because the broker's answer may arrive before the caller has begun to wait
// for it.
void Answer(solClient_session* s, int mid, int reason)
{
    {
        std::lock_guard guard(s->lock);
        s->answers[mid] = reason;
    }
    s->changed.notify_all();
}

void OnPublish(mosquitto*, void* obj, int mid, int, const mosquitto_property*)
{
    auto* s = static_cast<solClient_session*>(obj);
    {
        std::lock_guard guard(s->lock);
        // Without blocking sends nobody would take the ids out again, and the set would grow with
        // every message.
        if (!s->sendBlocking) return;
        s->written.insert(mid);
    }
    s->changed.notify_all();
}

void OnSubscribe(mosquitto*, void* obj, int mid, int count, const int* granted, const mosquitto_property*)
{
    // Each subscribe request carries one filter, so the first code is the answer. An answer
    // without codes counts as a refusal.
    Answer(static_cast<solClient_session*>(obj), mid, count > 0 ? granted[0] : MQTT_RC_UNSPECIFIED);
}

void OnUnsubscribe(mosquitto*, void* obj, int mid, const mosquitto_property*)
{
    Answer(static_cast<solClient_session*>(obj), mid, MQTT_RC_SUCCESS);
}

void OnMessage(mosquitto*, void* obj, const mosquitto_message* m, const mosquitto_property* props)
{
    auto* s = static_cast<solClient_session*>(obj);
    if (!m->topic) return;
    const std::string topic = FromMqttTopic(m->topic);
    std::vector<uint32_t> carried;
    uint32_t id = 0;
    // The first read starts at the head of the list; each later one passes the last hit as `p` and
    // skips it. A copy carrying identifiers 3 and 7 gives {3, 7}.
    for (const mosquitto_property* p =
             mosquitto_property_read_varint(props, MQTT_PROP_SUBSCRIPTION_IDENTIFIER, &id, false);
         p; p = mosquitto_property_read_varint(p, MQTT_PROP_SUBSCRIPTION_IDENTIFIER, &id, true))
        carried.push_back(id);
    {
        std::lock_guard guard(s->idsLock);
        // Matches the topic as it came over MQTT, since the identifiers are filed under MQTT
        // filters; the decoded topic is only for the receiver. The lock is dropped before the
        // callback runs.
        if (!s->ids.Deliver(m->topic, carried)) return;
    }
    if (!s->funcs.rxMsg) return;
    // Lives on this stack and only points at the library's payload, so the callback must neither
    // keep it nor pass it to solClient_msg_free.
    solClient_msg msg;
    msg.destination = topic;
    msg.hasDestination = true;
    msg.attachment = static_cast<const uint8_t*>(m->payload);
    msg.size = uint32_t(m->payloadlen);
    // Set even for an empty payload, so the receiver gets a size of 0 and not a failure.
    msg.hasAttachment = true;
    s->funcs.rxMsg(s, &msg, s->funcs.rxUser);
}

void RunContext(solClient_context* ctx)
{
    while (!ctx->stop) {
        // Held for the whole pass, and that is what SetLooping and the removal in destroy rely on:
        // once they get the lock, no session is in the middle of a loop call.
        std::unique_lock guard(ctx->lock);
        bool any = false;
        for (solClient_session* s : ctx->sessions) {
            if (!s->looping) continue;
            any = true;
            // Sessions take turns, so three quiet ones can make a pass last about 3 × 20 = 60 ms,
            // and a caller that needs the context's lock may wait that long.
            const int rc = mosquitto_loop(s->mosq, kLoopWaitMs, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                // There is no automatic reconnect: the session rests until
                // solClient_session_connect turns looping on again.
                s->looping = false;
                Closed(s, rc);
            }
        }
        if (!any) ctx->wake.wait_for(guard, std::chrono::milliseconds(kIdleWaitMs));
    }
}

// Waits for the running pass to end. After it returns with `on` false, the context's thread no
// longer touches the connection, and the caller may reconnect or destroy it.
void SetLooping(solClient_session* s, bool on)
{
    {
        std::lock_guard guard(s->context->lock);
        s->looping = on;
    }
    s->context->wake.notify_all();
}

// Waits for the broker's answer to message `mid`; false when none came or
// the session went down first.
bool AwaitAnswer(solClient_session* s, int mid, int& reason)
{
    std::unique_lock guard(s->lock);
    // The wait also ends when the session goes down, so a caller does not sit out the full timeout
    // on a dead connection.
    const bool answered = s->changed.wait_for(guard, std::chrono::milliseconds(s->confirmMs),
                                              [&] { return s->answers.count(mid) || s->state != State::kUp; });
    // The map decides, not the state: an answer that came just before the connection dropped still
    // counts.
    const auto it = s->answers.find(mid);
    if (!answered || it == s->answers.end()) return false;
    reason = it->second;
    // Taken out so that a later request with the same id cannot pick up this old answer.
    s->answers.erase(it);
    return true;
}

// Only a snapshot; the connection may drop right after, which is why the waits check the state
// again.
bool IsUp(solClient_session* s)
{
    std::lock_guard guard(s->lock);
    return s->state == State::kUp;
}

} // namespace

int solClient_context_create(const char* const*, solClient_context** context)
{
    if (!context) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no context pointer");
    auto* ctx = new solClient_context();
    // Started after the object is fully built, since the thread uses its lock and list at once. It
    // idles until a session is set looping.
    ctx->thread = std::thread(RunContext, ctx);
    *context = ctx;
    return Succeed();
}

// Destroy the sessions first: they keep a pointer to the context and use its lock, and they are
// not freed here. It must not run on the context's own thread, which it joins.
int solClient_context_destroy(solClient_context** context)
{
    if (!context || !*context) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no context");
    solClient_context* ctx = *context;
    ctx->stop = true;
    ctx->wake.notify_all();
    if (ctx->thread.joinable()) ctx->thread.join();
    delete ctx;
    *context = nullptr;
    return Succeed();
}

int solClient_session_create(const char* const* props, solClient_context* context, solClient_session** session,
                             const solClient_sessionFuncs* funcs)
{
    if (!context || !session) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no context or session pointer");
    // Owned here until the end, so each early return frees the half-built session.
    auto s = std::make_unique<solClient_session>();
    s->context = context;
    if (funcs) s->funcs = *funcs;
    for (const char* const* p = props; p && p[0]; p += 2) {
        const std::string name = p[0];
        const char* value = p[1] ? p[1] : "";
        if (name == SOLCLIENT_SESSION_PROP_HOST) s->host = value;
        else if (name == SOLCLIENT_SESSION_PROP_PORT) s->port = atoi(value);
        else if (name == SOLCLIENT_SESSION_PROP_USERNAME) s->user = value;
        else if (name == SOLCLIENT_SESSION_PROP_PASSWORD) s->password = value;
        else if (name == SOLCLIENT_SESSION_PROP_TCP_NODELAY) s->noDelay = atoi(value) != 0;
        else if (name == SOLCLIENT_SESSION_PROP_CONFIRM_TIMEOUT_MS) s->confirmMs = atoi(value);
        else if (name == SOLCLIENT_SESSION_PROP_VPN_NAME) s->vpn = value;
        else if (name == SOLCLIENT_SESSION_PROP_SEND_BLOCKING) s->sendBlocking = atoi(value) != 0;
        else
            return Fail(SOLCLIENT_SUBCODE_PARAM, 0, ("unknown session property " + name).c_str());
        // A null value ends the list, as stepping on by two would read past its end.
        // {"SESSION_HOST", "h", "SESSION_PORT", nullptr} sets the port to 0 from the empty text,
        // and the check below refuses it.
        if (!p[1]) break;
    }
    if (s->host.empty() || s->port <= 0 || s->port > 65535) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no host or port");
    // No client id is given, so the library makes one up, which it allows only with a clean
    // session. The session's address becomes the `obj` of every callback, so the object must stay
    // where it is.
    s->mosq = mosquitto_new(nullptr, true, s.get());
    if (!s->mosq) return Fail(SOLCLIENT_SUBCODE_INIT, 0, "no MQTT client");
    // Tells the library that several threads use the client, as the loop runs on our own thread
    // and not on one the library started.
    mosquitto_threaded_set(s->mosq, true);
    // Must come before the connect; the VPN property, the subscription identifiers and the reason
    // codes all need MQTT 5.
    mosquitto_int_option(s->mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (s->noDelay) mosquitto_int_option(s->mosq, MOSQ_OPT_TCP_NODELAY, 1);
    if (!s->user.empty()) mosquitto_username_pw_set(s->mosq, s->user.c_str(), s->password.c_str());
    mosquitto_connect_v5_callback_set(s->mosq, OnConnect);
    mosquitto_disconnect_v5_callback_set(s->mosq, OnDisconnect);
    mosquitto_subscribe_v5_callback_set(s->mosq, OnSubscribe);
    mosquitto_publish_v5_callback_set(s->mosq, OnPublish);
    mosquitto_unsubscribe_v5_callback_set(s->mosq, OnUnsubscribe);
    mosquitto_message_v5_callback_set(s->mosq, OnMessage);
    {
        std::lock_guard guard(context->lock);
        // Listed last, once fully set up. The context's thread skips it until a connect turns
        // looping on.
        context->sessions.push_back(s.get());
    }
    *session = s.release();
    return Succeed();
}

int solClient_session_connect(solClient_session* s)
{
    if (!s) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no session");
    if (IsUp(s)) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "already connected");
    // Takes the context's thread off the old connection before its socket is replaced.
    SetLooping(s, false);
    // The VPN is the session's, not its topics': it goes with the login.
    mosquitto_property* props = nullptr;
    if (!s->vpn.empty()
        && (mosquitto_validate_utf8(s->vpn.c_str(), int(s->vpn.size())) != MOSQ_ERR_SUCCESS
            || mosquitto_property_add_string_pair(&props, MQTT_PROP_USER_PROPERTY, SOLCLIENT_MQTT_VPN_PROPERTY,
                                                  s->vpn.c_str())
                   != MOSQ_ERR_SUCCESS)) {
        mosquitto_property_free_all(&props);
        return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "the VPN name cannot be carried");
    }
    // Opens the connection on the caller's thread, but the broker's answer is read only by the
    // context's loop. The state can thus be prepared below before OnConnect can run.
    const int rc = mosquitto_connect_bind_v5(s->mosq, s->host.c_str(), s->port, kKeepAliveSeconds, nullptr, props);
    mosquitto_property_free_all(&props);
    if (rc != MOSQ_ERR_SUCCESS) return Fail(SOLCLIENT_SUBCODE_CONNECT, 0, mosquitto_strerror(rc));
    {
        std::lock_guard guard(s->lock);
        // Must be set before looping starts, because OnConnect ignores an answer in any other
        // state.
        s->state = State::kConnecting;
        s->leaving = false;
        s->refusal = 0;
        // Leftovers of an earlier connection could otherwise be taken for answers to new requests
        // with the same ids.
        s->answers.clear();
        s->written.clear();
    }
    {
        std::lock_guard guard(s->idsLock);
        // The clean session starts without subscriptions at the broker, so the caller has to
        // subscribe again after every connect.
        s->ids.Clear();
    }
    SetLooping(s, true);
    State state;
    int refusal;
    {
        std::unique_lock guard(s->lock);
        s->changed.wait_for(guard, std::chrono::milliseconds(s->confirmMs),
                            [&] { return s->state != State::kConnecting; });
        state = s->state;
        refusal = s->refusal;
        // Closed under the same lock as the check, so a late answer cannot bring the session up.
        // The local copy keeps kConnecting, which selects the timeout failure below.
        if (state == State::kConnecting) s->state = State::kClosed;
    }
    if (state == State::kUp) return Succeed();
    SetLooping(s, false);
    mosquitto_disconnect(s->mosq);
    if (state == State::kRefused)
        return Fail(SOLCLIENT_SUBCODE_LOGIN_REFUSED, refusal, mosquitto_reason_string(refusal));
    if (state == State::kConnecting) return Fail(SOLCLIENT_SUBCODE_TIMEOUT, 0, "no answer to the connect");
    return Fail(SOLCLIENT_SUBCODE_CONNECT, 0, "the connection closed during the connect");
}

int solClient_session_disconnect(solClient_session* s)
{
    if (!s) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no session");
    bool up;
    {
        std::lock_guard guard(s->lock);
        up = s->state == State::kUp;
        // Set before the disconnect is sent, so that Closed does not report a loss the caller
        // asked for.
        s->leaving = true;
    }
    if (up && mosquitto_disconnect_v5(s->mosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr) == MOSQ_ERR_SUCCESS) {
        std::unique_lock guard(s->lock);
        // Looping must still be on here: the context's thread writes the disconnect out and then
        // reports the closure. If that takes over a second, the session is closed anyway.
        s->changed.wait_for(guard, std::chrono::milliseconds(kDisconnectWaitMs),
                            [&] { return s->state != State::kUp; });
    }
    SetLooping(s, false);
    {
        std::lock_guard guard(s->lock);
        s->state = State::kClosed;
    }
    // Wakes sends and confirmations still waiting on other threads; they see that the session is
    // no longer up and fail.
    s->changed.notify_all();
    return Succeed();
}

// The order matters: disconnect stops the looping, then the session leaves the context's list
// under its lock, and only then are the client and the session freed. The context must still
// exist.
int solClient_session_destroy(solClient_session** session)
{
    if (!session || !*session) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no session");
    solClient_session* s = *session;
    solClient_session_disconnect(s);
    {
        std::lock_guard guard(s->context->lock);
        auto& list = s->context->sessions;
        list.erase(std::remove(list.begin(), list.end(), s), list.end());
    }
    mosquitto_destroy(s->mosq);
    delete s;
    *session = nullptr;
    return Succeed();
}

namespace {

int Subscription(solClient_session* s, int flags, const char* topic, bool subscribe)
{
    std::string filter;
    if (!s) return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no session");
    if (!ToMqttFilter(topic, filter)) return Fail(SOLCLIENT_SUBCODE_TOPIC_REFUSED, 0, "the topic cannot be carried");
    if (!IsUp(s)) return Fail(SOLCLIENT_SUBCODE_NOT_CONNECTED, 0, "not connected");
    bool added = false;
    int mid = 0, rc;
    uint32_t id = 0;
    // Captures by reference, so a second call picks up a changed withoutIds and stores the new
    // request's message id in `mid`.
    const auto send = [&] {
        if (!subscribe) return mosquitto_unsubscribe_v5(s->mosq, &mid, filter.c_str(), nullptr);
        mosquitto_property* props = nullptr;
        if (!s->withoutIds) mosquitto_property_add_varint(&props, MQTT_PROP_SUBSCRIPTION_IDENTIFIER, id);
        const int r = mosquitto_subscribe_v5(s->mosq, &mid, filter.c_str(), 0, 0, props);
        mosquitto_property_free_all(&props);
        return r;
    };
    if (subscribe) {
        // The identifier is known before the broker can send anything for it.
        std::lock_guard guard(s->idsLock);
        const size_t before = s->ids.Count();
        id = s->ids.Add(filter);
        // True only for a filter not yet known. If a repeated subscribe fails, the count did not
        // rise, so undo leaves the earlier subscription's identifier in place.
        added = s->ids.Count() > before;
    }
    rc = send();
    const auto undo = [&] {
        if (added) {
            std::lock_guard guard(s->idsLock);
            s->ids.Remove(filter);
        }
    };
    if (rc != MOSQ_ERR_SUCCESS) {
        undo();
        return Fail(SOLCLIENT_SUBCODE_SUBSCRIPTION, 0, mosquitto_strerror(rc));
    }
    // Without this flag the call succeeds once the request is handed to the library, and a later
    // refusal by the broker is not reported.
    if (flags & SOLCLIENT_SUBSCRIBE_FLAGS_WAITFORCONFIRM) {
        int reason = 0;
        bool answered = AwaitAnswer(s, mid, reason);
        if (answered && subscribe && reason == MQTT_RC_SUBSCRIPTION_IDS_NOT_SUPPORTED) {
            // Stays set for the session's life, so later subscriptions leave the identifier out
            // from the start. This one is sent again once, with its own wait.
            s->withoutIds = true;
            answered = send() == MOSQ_ERR_SUCCESS && AwaitAnswer(s, mid, reason);
        }
        if (!answered) {
            undo();
            return Fail(SOLCLIENT_SUBCODE_TIMEOUT, 0, "no confirmation from the broker");
        }
        // MQTT 5 reason codes from 128 up are failures; lower ones, such as a granted QoS of 0,
        // are successes.
        if (reason >= MQTT_RC_UNSPECIFIED) {
            undo();
            return Fail(SOLCLIENT_SUBCODE_SUBSCRIPTION, reason, mosquitto_reason_string(reason));
        }
    }
    if (!subscribe) {
        std::lock_guard guard(s->idsLock);
        // Removed only after the request went out and, if asked for, was confirmed. Until then
        // messages for the filter are still delivered, and a failed unsubscribe leaves it working.
        s->ids.Remove(filter);
    }
    return Succeed();
}

} // namespace

int solClient_session_topicSubscribeExt(solClient_session* session, int flags, const char* topic)
{
    return Subscription(session, flags, topic, true);
}

int solClient_session_topicUnsubscribeExt(solClient_session* session, int flags, const char* topic)
{
    return Subscription(session, flags, topic, false);
}

int solClient_session_sendMsg(solClient_session* s, solClient_msg* msg)
{
    if (!s || !msg || !msg->hasDestination)
        return Fail(SOLCLIENT_SUBCODE_PARAM, 0, "no session, message or destination");
    if (!IsCarriedTopic(msg->destination.c_str()))
        return Fail(SOLCLIENT_SUBCODE_TOPIC_REFUSED, 0, "the topic cannot be carried");
    if (!IsUp(s)) return Fail(SOLCLIENT_SUBCODE_NOT_CONNECTED, 0, "not connected");
    const std::string topic = ToMqttTopic(msg->destination.c_str());
    int mid = 0;
    const int rc =
        mosquitto_publish_v5(s->mosq, &mid, topic.c_str(), int(msg->size), msg->attachment, 0, false, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) return Fail(SOLCLIENT_SUBCODE_SEND, 0, mosquitto_strerror(rc));
    if (!s->sendBlocking) return Succeed();
    // The context thread writes it out and tells (OnPublish), maybe already.
    std::unique_lock guard(s->lock);
    // Waits on the id and not on an event, so a write that finished before this point is found at
    // once. A lost connection ends the wait early.
    s->changed.wait_for(guard, std::chrono::milliseconds(s->confirmMs),
                        [&] { return s->written.count(mid) || s->state != State::kUp; });
    // The erase both decides the result and keeps the set small. A message written just before the
    // connection dropped counts as sent, though with QoS 0 that does not prove that the broker
    // received it.
    const bool written = s->written.erase(mid) > 0;
    if (!written) return Fail(SOLCLIENT_SUBCODE_SEND, 0, "the message was not written to the broker");
    return Succeed();
}
