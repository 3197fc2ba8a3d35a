// The Solace transport of vynapiSol.
#include "bus/SolaceClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <netdb.h>
#include <strings.h>

#include "platform/ini/IniReader.h"

using namespace solace;

namespace {

// Ini keys match whatever their case, so "VPN" and "vpn" name the same setting.
bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Takes the sub code of the library's last error at once, before a further library call can
// replace it. VYNLOG stamps the file and line of this function, so the text is what tells one
// failing call from another in the log.
int LogFailure(const char* text)
{
    const int code = solClient_getLastErrorInfo()->subCode;
    VYNLOG(text, code);
    return code;
}

// A dotted IPv4 text is taken as it is; a name is looked up.
bool ResolveServerHost(const char* host, std::string& out)
{
    in_addr parsed{};
    char text[INET_ADDRSTRLEN] = {};
    if (host && inet_aton(host, &parsed)) {
        inet_ntop(AF_INET, &parsed, text, sizeof text);
        out = text;
        return true;
    }
    // AF_INET is what makes the cast to sockaddr_in below valid; without it the list could hold
    // IPv6 entries.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A null or empty host fails without a lookup. Of several addresses found, the first one is
    // used.
    if (!host || !*host || getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    out = text;
    return true;
}

} // namespace

SolaceSettings ReadSolaceSettings(const std::string& folder)
{
    SolaceSettings s;
    const std::string path = ini::FindFile(folder, kSettingsFile);
    if (path.empty()) return s;
    // Keys that match none of the three are passed over, and a setting that is not met keeps its
    // default from SolaceSettings. If a key turns up twice, the later one visited wins.
    for (const auto& [key, text] : ini::ReadSection(path, kSettingsSection)) {
        const std::string value = text.substr(0, kMaxSettingLen);
        if (SameText(key, kVpnKey)) s.vpn = value;
        else if (SameText(key, kUserKey)) s.user = value;
        else if (SameText(key, kPasswordKey)) s.password = value;
    }
    return s;
}

// Channel 2000 and subject "a.b" give "2000/a/b". Dots become slashes so that the parts of a
// subject become topic levels, which the wildcard in Topics relies on. A null subject gives
// "2000/", and text beyond 299 characters is cut.
std::string SolaceTopic(uint16_t channel, const char* subject)
{
    char topic[300];
    snprintf(topic, sizeof topic, kTopicForm, int(channel), subject ? subject : "");
    std::string out = topic;
    std::replace(out.begin(), out.end(), '.', '/');
    return out;
}

// The reverse of SolaceTopic: "2000/a/b" gives channel 2000 and subject "a.b". The first slash
// ends the channel, and later ones turn back into dots, so a subject sent with a slash of its own
// arrives with a dot there. Either output pointer may be null.
bool SolaceChannelAndSubject(const char* topic, uint16_t* channel, char* subject, size_t subjectSize)
{
    const char* slash = strchr(topic, '/');
    const char* rest = slash ? slash + 1 : topic;
    if (slash && channel) *channel = uint16_t(strtoul(topic, nullptr, 10));
    if (subject && subjectSize > 0) {
        // One byte is kept for the terminator: with room for 256, at most 255 characters are
        // copied and a longer subject is cut.
        const size_t n = std::min(strlen(rest), subjectSize - 1);
        for (size_t i = 0; i < n; ++i) subject[i] = rest[i] == '/' ? '.' : rest[i];
        subject[n] = 0;
    }
    return slash != nullptr;
}

// ---- Queue -----------------------------------------------------------------

SolaceMsgQueue::SolaceMsgQueue(int limit) : limit_(std::max(limit, kMinQueueLimit)) {}

// Copies the topic and the bytes, so the caller's memory may go away once this returns.
bool SolaceMsgQueue::Push(const char* topic, const uint8_t* attachment, uint32_t length)
{
    if (length > kMaxAttachment || strlen(topic) > kMaxTopic) return false;
    std::lock_guard guard(lock_);
    // The limit counts attachment bytes, not topics or the number of items. An attachment that
    // fills the limit exactly still goes in.
    if (bytes_ + int(length) > limit_) {
        ++full_;
        return false;
    }
    items_.push_back({topic, {attachment, attachment + length}});
    bytes_ += int(length);
    return true;
}

bool SolaceMsgQueue::Pop(Item& out)
{
    std::lock_guard guard(lock_);
    if (items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    // Uses the size of the item moved out, since the queue no longer holds it. It is the amount
    // Push added, so bytes_ comes back to 0 when the last item leaves.
    bytes_ -= int(out.attachment.size());
    return true;
}

// full_ is left alone: refusals are counted over the life of the queue, across reconnects, until
// Start builds a new one.
void SolaceMsgQueue::Clear()
{
    std::lock_guard guard(lock_);
    items_.clear();
    bytes_ = 0;
}

bool SolaceMsgQueue::Empty()
{
    std::lock_guard guard(lock_);
    return items_.empty();
}

int SolaceMsgQueue::Bytes()
{
    std::lock_guard guard(lock_);
    return bytes_;
}

int SolaceMsgQueue::FullCount()
{
    std::lock_guard guard(lock_);
    return full_;
}

// ---- Life ------------------------------------------------------------------

SolaceClient::SolaceClient() : SolaceClient(ReadSolaceSettings(BusProgramFolder())) {}

// The key is set once, before a thread or session exists, and serves Send and ReadMessage alike.
SolaceClient::SolaceClient(SolaceSettings settings) : settings_(std::move(settings)) { cipher_.SetDes3Key(BusKey()); }

SolaceClient::~SolaceClient()
{
    Stop();
    // The writes go through a volatile pointer because the compiler could otherwise drop them: the
    // string is about to be destroyed and nothing reads it again.
    volatile char* p = settings_.password.data();
    for (size_t i = 0; i < settings_.password.size(); ++i) p[i] = 0;
}

// Builds the parts in the order they depend on each other: queues, library, context, message, send
// thread. A step that fails takes down what came before it and returns its own code, so Start can
// be called again. No session is made here; that is Connect's work.
int SolaceClient::Start(int recvSize, int sendSize)
{
    if (started_) return kAlreadyStarted;
    recvQueue_ = std::make_unique<SolaceMsgQueue>(recvSize);
    sendQueue_ = std::make_unique<SolaceMsgQueue>(sendSize);
    // Frees what exists so far: the pointers of steps not yet reached are still null and are
    // skipped. It hands the code back so that a failing step can undo and return in one statement.
    const auto undo = [&](int code) {
        if (msg_) solClient_msg_free(&msg_);
        if (context_) solClient_context_destroy(&context_);
        recvQueue_.reset();
        sendQueue_.reset();
        return code;
    };
    if (solClient_initialize(kLogLevel, nullptr) != SOLCLIENT_OK) {
        LogFailure("solClient_initialize failed ");
        return undo(kInitFailed);
    }
    // For failures after solClient_initialize has succeeded, which must be matched by a cleanup.
    // The message and context go first because they belong to the library being closed.
    const auto undoAll = [&](int code) {
        undo(code);
        solClient_cleanup();
        return code;
    };
    if (solClient_context_create(nullptr, &context_) != SOLCLIENT_OK) {
        LogFailure("solClient_context_create failed ");
        return undoAll(kContextFailed);
    }
    if (solClient_msg_alloc(&msg_) != SOLCLIENT_OK) {
        LogFailure("solClient_msg_alloc failed ");
        return undoAll(kMsgAllocFailed);
    }
    // Set once for the single message object that is reused by each send; PublishLocked replaces
    // just its destination and attachment.
    if (solClient_msg_setDeliveryMode(msg_, SOLCLIENT_DELIVERY_MODE_DIRECT) != SOLCLIENT_OK) {
        LogFailure("solClient_msg_setDeliveryMode failed ");
        return undoAll(kDeliveryModeFailed);
    }
    // Must be set before the thread starts: SendLoop returns as soon as it sees started_ false.
    started_ = true;
    try {
        sendThread_ = std::thread([this] { SendLoop(); });
    } catch (const std::system_error&) {
        started_ = false;
        return undoAll(kNoSendThread);
    }
    return kOk;
}

// The order matters. The send thread is joined before the session and queues it uses go away, and
// the session ends before the receive queue that OnMessage fills. Calling it when not started does
// nothing and returns kOk.
int SolaceClient::Stop()
{
    if (!started_) return kOk;
    {
        // The flag changes under the lock the send thread waits with. Otherwise the change could
        // fall between that thread's test and its sleep, the wake-up would be lost and the join
        // below would hang.
        std::lock_guard guard(wakeLock_);
        started_ = false;
    }
    wake_.notify_all();
    if (sendThread_.joinable()) sendThread_.join();
    EndSession();
    recvQueue_.reset();
    sendQueue_.reset();
    solClient_context_destroy(&context_);
    {
        std::lock_guard guard(msgLock_);
        solClient_msg_free(&msg_);
    }
    solClient_cleanup();
    std::lock_guard guard(subsLock_);
    subscriptions_.clear();
    return kOk;
}

// Nothing here fills the send queue: every send goes out on its caller's
// thread. The thread waits for the day something does.
void SolaceClient::SendLoop()
{
    for (;;) {
        {
            std::unique_lock guard(wakeLock_);
            // Requiring connected_ leaves waiting items in the queue while the session is down,
            // instead of taking them out to fail.
            wake_.wait(guard, [&] { return !started_ || (connected_ && !sendQueue_->Empty()); });
            if (!started_) return;
        }
        SolaceMsgQueue::Item item;
        // Runs without wakeLock_, so a slow send does not hold it. The queue may have been cleared
        // since the test; Pop then fails and the loop waits again. Publish adds no flag byte and
        // does no enciphering, so an item must be queued in its final form.
        if (sendQueue_->Pop(item)) Publish(item.topic, item.attachment.data(), uint32_t(item.attachment.size()));
    }
}

// ---- Session ---------------------------------------------------------------

int SolaceClient::OnMessage(solClient_session*, solClient_msg* msg, void* user)
{
    auto* self = static_cast<SolaceClient*>(user);
    const void* data = nullptr;
    uint32_t size = 0;
    solClient_destination to{};
    // A message without a binary attachment or a destination is dropped here and counted nowhere.
    if (solClient_msg_getBinaryAttachmentPtr(msg, &data, &size) != SOLCLIENT_OK
        || solClient_msg_getDestination(msg, &to) != SOLCLIENT_OK)
        return 0;
    if (!self->started_ || !self->msg_ || !self->connected_ || !self->recvQueue_) return 0;
    // data and to.dest point into the library's message, so Push copies both. received_ counts the
    // messages that were queued, not those refused.
    if (!self->recvQueue_->Push(to.dest, static_cast<const uint8_t*>(data), size)) return 0;
    ++self->received_;
    // The callback runs with this lock held: SetCallback waits for a running callback to finish,
    // and a callback that called SetCallback itself would deadlock. The message is already queued
    // when the callback runs.
    std::lock_guard guard(self->callbackLock_);
    if (self->callback_) self->callback_(1, self->callbackUser_);
    return 0;
}

void SolaceClient::OnEvent(solClient_session*, int event, int, const char*, void* user)
{
    auto* self = static_cast<SolaceClient*>(user);
    // A down event changes the flag alone. The session object, the queued messages and the
    // subscription list stay, but Receive answers kNotReady until connected_ is true again.
    if (event == SOLCLIENT_SESSION_EVENT_UP) self->connected_ = true;
    else if (event == SOLCLIENT_SESSION_EVENT_DOWN) self->connected_ = false;
}

// Can be called repeatedly: without a session it just clears the flag. The flag is cleared last,
// after the disconnect.
void SolaceClient::EndSession()
{
    if (session_) {
        solClient_session_disconnect(session_);
        solClient_session_destroy(&session_);
    }
    connected_ = false;
}

int SolaceClient::Connect(const char* host, int port, bool noDelay)
{
    if (!started_) return kNotStarted;
    if (connected_) return kAlreadyConnected;
    std::string address;
    // A host that cannot be resolved returns before anything is changed, so the queues and the
    // subscription list are as they were.
    if (!ResolveServerHost(host, address)) return kNotResolved;
    host_ = address;
    port_ = std::to_string(port);
    noDelay_ = noDelay ? "1" : "0";
    // Messages and subscriptions belong to one session: the new one starts with nothing queued and
    // nothing subscribed, and callers subscribe again after Connect.
    recvQueue_->Clear();
    sendQueue_->Clear();
    {
        std::lock_guard guard(subsLock_);
        subscriptions_.clear();
    }
    // Name and value pairs closed by a null pointer. The array holds bare pointers, so the port
    // and flag texts are kept in members that outlive the call. With blocking sends on, a send
    // waits for room in the library instead of returning at once.
    const char* props[] = {SOLCLIENT_SESSION_PROP_HOST,
                           host_.c_str(),
                           SOLCLIENT_SESSION_PROP_PORT,
                           port_.c_str(),
                           SOLCLIENT_SESSION_PROP_VPN_NAME,
                           settings_.vpn.c_str(),
                           SOLCLIENT_SESSION_PROP_USERNAME,
                           settings_.user.c_str(),
                           SOLCLIENT_SESSION_PROP_PASSWORD,
                           settings_.password.c_str(),
                           SOLCLIENT_SESSION_PROP_TCP_NODELAY,
                           noDelay_.c_str(),
                           SOLCLIENT_SESSION_PROP_SEND_BLOCKING,
                           "1",
                           nullptr};
    // The password never reaches the log.
    VYNLOGF("Connect %s %s %s %s", host_.c_str(), settings_.vpn.c_str(), settings_.user.c_str(), "****");
    // connected_ is false here, yet a session that went down may still exist; it has to go before
    // session_ is overwritten.
    EndSession();
    const solClient_sessionFuncs funcs{&SolaceClient::OnMessage, this, &SolaceClient::OnEvent, this};
    if (solClient_session_create(props, context_, &session_, &funcs) != SOLCLIENT_OK) {
        LogFailure("solClient_session_create failed");
        return kSessionCreateFailed;
    }
    if (solClient_session_connect(session_) != SOLCLIENT_OK) {
        LogFailure("solClient_session_connect failed");
        // Leaves no half-made session behind, so session_ is set only for one whose connect
        // succeeded.
        solClient_session_destroy(&session_);
        return kSessionConnectFailed;
    }
    connected_ = true;
    VYNLOG("Connect OK", 0);
    return kOk;
}

// The receive queue and the subscription list are kept, so CountSubscriptions still reports them
// until the next Connect or Stop clears the list.
void SolaceClient::Disconnect()
{
    // A session that went down is ended too, not only a live one.
    EndSession();
}

// ---- Sending and receiving -------------------------------------------------

int SolaceClient::Publish(const std::string& topic, const uint8_t* attachment, uint32_t length)
{
    // Send takes this lock itself and calls PublishLocked directly, because std::mutex cannot be
    // locked twice by one thread.
    std::lock_guard guard(msgLock_);
    return PublishLocked(topic, attachment, length);
}

// The caller must hold msgLock_, since the one message object is filled and sent in separate
// steps. sent_ counts what the library accepted; direct delivery brings no acknowledgement from
// receivers.
int SolaceClient::PublishLocked(const std::string& topic, const uint8_t* attachment, uint32_t length)
{
    const solClient_destination to{SOLCLIENT_TOPIC_DESTINATION, topic.c_str()};
    if (!msg_ || solClient_msg_setDestination(msg_, &to) != SOLCLIENT_OK
        || solClient_msg_setBinaryAttachment(msg_, attachment, length) != SOLCLIENT_OK
        || solClient_session_sendMsg(session_, msg_) != SOLCLIENT_OK)
        return kSendFailed;
    ++sent_;
    return kOk;
}

int SolaceClient::Send(const uint8_t* data, int length, uint16_t channel, const char* subject)
{
    if (!started_ || !connected_ || !sendQueue_) return kNotReady;
    if (!subject) return kRefused;
    if (!data || length < 0 || length > int(vynapi::kMaxPayload)) return kSendFailed;
    const std::string topic = SolaceTopic(channel, subject);
    // Held from the copy to the send: the work buffers and the message are shared by callers on
    // different threads.
    std::lock_guard guard(msgLock_);
    // Enciphering pads its input in place, and the caller's data is const and need not have the
    // spare room.
    memcpy(plainWork_, data, size_t(length));
    sendWork_[0] = kEncipheredFlag;
    // The flag byte goes ahead of the ciphertext and stays readable. 10 bytes pad to 16 and go out
    // as 17; 16 bytes pad to 24 and go out as 25.
    const int n = cipher_.Des3BufEncrypt(plainWork_, sendWork_ + 1, uint32_t(length));
    if (n < 0) return kSendFailed;
    return PublishLocked(topic, sendWork_, uint32_t(n + 1));
}

int SolaceClient::Receive(uint8_t* buffer, int size, uint16_t* channel, char* subject)
{
    if (!started_ || !connected_ || !recvQueue_) return kNotReady;
    SolaceMsgQueue::Item item;
    if (!recvQueue_->Pop(item)) return 0;
    // The message has left the queue whatever the result, so one answered with kBufferSmall cannot
    // be read again. recvWork_ has no lock, so calls must come one at a time.
    return ReadMessage(item, buffer, size, channel, subject);
}

int SolaceClient::ReadMessage(const SolaceMsgQueue::Item& item, uint8_t* buffer, int size, uint16_t* channel,
                              char* subject)
{
    const auto length = int(item.attachment.size());
    // The 9 is the flag byte and up to 8 bytes of padding: 16 bytes of data arrive as 25, which a
    // buffer of 16 must still let through. On this return the channel and subject are not filled
    // in.
    if (length > size + 9) return kBufferSmall;
    SolaceChannelAndSubject(item.topic.c_str(), channel, subject, 256);
    // An empty attachment has no flag byte, so this must come before attachment[0] is read. The
    // channel and subject are already set, even when the result is 0.
    if (length < 1) return 0;
    const uint8_t* payload = item.attachment.data() + 1;
    int n;
    // 17 bytes hold 16 of ciphertext; if the last deciphered byte is 6, n becomes 10.
    if (item.attachment[0] == kEncipheredFlag) {
        n = cipher_.Des3BufDecrypt(payload, recvWork_, uint32_t(length - 1));
        if (n < 0) return 0; // not whole blocks: nothing to read
        payload = recvWork_;
    } else if (item.attachment[0] == kPlainFlag) {
        n = length - 1;
    } else {
        return 0;
    }
    // The test above lets a deciphered payload a block longer than the
    // buffer through: the copy itself is bounded.
    if (!buffer || n > size) return kBufferSmall;
    memcpy(buffer, payload, size_t(n));
    return n;
}

// ---- Subscriptions ---------------------------------------------------------

std::vector<std::string> SolaceClient::Topics(uint16_t channel, const char* subject)
{
    char text[300];
    // The whole channel is a single topic, in a form of its own.
    if (strcmp(subject, kAnySubject) == 0) {
        snprintf(text, sizeof text, kChannelForm, int(channel));
        return {text};
    }
    // The ">" wildcard stands for one or more further levels and does not match the subject
    // itself, so two topics are needed: "a.b" on channel 2000 gives "2000/a/b" and "2000/a/b/>".
    std::string below = SolaceTopic(channel, subject) + "/>";
    return {SolaceTopic(channel, subject), below};
}

bool SolaceClient::Allowed(uint16_t channel, const char* subject) const
{
    // Channel 0 passes; 1 up to kFirstDataChannel does not. Null and empty subjects are tested
    // here because IsValidSubject accepts them, and Topics needs a real string.
    return !(channel >= 1 && channel < vynproto::kFirstDataChannel) && subject && *subject && IsValidSubject(subject);
}

int SolaceClient::Subscribe(uint16_t channel, const char* subject)
{
    if (!started_ || !connected_) return kNotReady;
    if (!Allowed(channel, subject)) return kRefused;
    // Held while waiting for the confirmations, so two threads cannot both find a subject absent
    // and add it twice.
    std::lock_guard guard(subsLock_);
    for (const Subscription& s : subscriptions_)
        if (s.channel == channel && s.subject == subject) return kRefused;
    const std::vector<std::string> topics = Topics(channel, subject);
    for (size_t i = 0; i < topics.size(); ++i) {
        if (solClient_session_topicSubscribeExt(session_, SOLCLIENT_SUBSCRIBE_FLAGS_WAITFORCONFIRM, topics[i].c_str())
            != SOLCLIENT_OK) {
            // Takes back the topics before the failed one, so a subscription is held whole or not
            // at all: if the second fails, the first is removed. The list has not been touched
            // yet.
            for (size_t j = 0; j < i; ++j)
                solClient_session_topicUnsubscribeExt(session_, SOLCLIENT_SUBSCRIBE_FLAGS_WAITFORCONFIRM,
                                                      topics[j].c_str());
            return kSubscribeFailed;
        }
    }
    subscriptions_.push_back({channel, subject});
    return kOk;
}

int SolaceClient::Unsubscribe(uint16_t channel, const char* subject)
{
    if (!started_ || !connected_) return kNotReady;
    if (!Allowed(channel, subject)) return kRefused;
    std::lock_guard guard(subsLock_);
    const auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                                 [&](const Subscription& s) { return s.channel == channel && s.subject == subject; });
    // The subject must be written as it was given to Subscribe; the texts are compared exactly.
    if (it == subscriptions_.end()) return kRefused;
    const std::vector<std::string> topics = Topics(channel, subject);
    for (size_t i = 0; i < topics.size(); ++i) {
        if (solClient_session_topicUnsubscribeExt(session_, SOLCLIENT_SUBSCRIBE_FLAGS_WAITFORCONFIRM, topics[i].c_str())
            != SOLCLIENT_OK) {
            // Subscribes again to the topics already removed, because the entry stays in the list
            // after a failure.
            for (size_t j = 0; j < i; ++j)
                solClient_session_topicSubscribeExt(session_, SOLCLIENT_SUBSCRIBE_FLAGS_WAITFORCONFIRM,
                                                    topics[j].c_str());
            return kSubscribeFailed;
        }
    }
    // The iterator is still valid: subsLock_ has been held since the search, and nothing has
    // changed the vector.
    subscriptions_.erase(it);
    return kOk;
}

// Counts subscriptions, not topics: a subject that took two topics counts once.
int SolaceClient::CountSubscriptions(uint16_t channel)
{
    std::lock_guard guard(subsLock_);
    return int(std::count_if(subscriptions_.begin(), subscriptions_.end(),
                             [&](const Subscription& s) { return s.channel == channel; }));
}

// ---- Figures ---------------------------------------------------------------

int SolaceClient::RecvBytes() { return connected_ && recvQueue_ ? recvQueue_->Bytes() : 0; }

int SolaceClient::SendBytes() { return connected_ && sendQueue_ ? sendQueue_->Bytes() : 0; }

int SolaceClient::RecvLimit() { return connected_ && recvQueue_ ? recvQueue_->Limit() : 0; }

int SolaceClient::SendLimit() { return connected_ && sendQueue_ ? sendQueue_->Limit() : 0; }

int SolaceClient::RecvFullCount() { return connected_ && recvQueue_ ? recvQueue_->FullCount() : 0; }

void SolaceClient::ClearSendQueue()
{
    if (sendQueue_) sendQueue_->Clear();
}

// Function and user pointer change together, so OnMessage cannot pair a new one with an old one. A
// null function turns the notices off.
void SolaceClient::SetCallback(MsgEventCallback fn, void* user)
{
    std::lock_guard guard(callbackLock_);
    callback_ = fn;
    callbackUser_ = user;
}
