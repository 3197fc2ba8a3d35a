// The bus client class: sends and subscriptions.
#include <cstring>

#include "bus/vyn/vynObj.h"

using namespace vynobj;

namespace {

// Any type outside this range gets kChannelType from vyn_sendto, before its offset is looked at.
bool IsTypedSendChannel(int type) { return type >= CHANNEL_TYPED_104 && type <= CHANNEL_TYPED_107; }

} // namespace

// Sends and subscriptions need a connection and a login, in that order.
int SVYNObjCore::CheckSendable(int channelCheck) const
{
    if (!connected_) return vynapi::kTransport;
    if (!loggedIn_) return vynapi::kNotLoggedIn;
    // The caller has already worked this out, but it is reported last: a bad offset on a client
    // without a connection gives kTransport.
    return channelCheck;
}

// Called with lock_ held, so it must not lock again. Only kTransport ends the connection; other
// errors are passed back with the connection left as it was.
int SVYNObjCore::SendData(uint16_t channel, const char* subject, const uint8_t* data, int len, int priority, int kind)
{
    const int r = transport_->Send(channel, subject, data, len, priority, kind);
    if (r == vynapi::kTransport) DoDisconnect();
    return r;
}

int SVYNObjCore::vyn_bcsend(unsigned short offset, const char* subject, const unsigned char* data, int len,
                            int priority)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(CheckInvalidChannel(CHANNEL_BROADCAST, offset));
    if (r != vynapi::kOk) return r;
    return SendData(uint16_t(ctypeToChannel(CHANNEL_BROADCAST) + offset), subject, data, len, priority, QOS_1);
}

namespace {

// The transmit payload: the target's length, the target, then the data.
int TxData(const char* target, const unsigned char* data, int len, std::vector<uint8_t>& out)
{
    // A negative length copies nothing: refused like one that is too long.
    if (len > kMaxTxData || len < 0 || (!data && len > 0)) return vynapi::kLength;
    // Looking one character past the limit is enough to tell a target that is too long from one
    // that just fits, without reading further. A null target counts as empty.
    const size_t targetLen = target ? strnlen(target, kMaxTargetLen + 1) : 0;
    if (targetLen > size_t(kMaxTargetLen)) return vynapi::kTarget;
    // Target "AB" with 3 data bytes gives 6 bytes: 2, A, B, then the data. An empty target still
    // costs its length byte, which the extended vyn_recv relies on.
    out.resize(1 + targetLen + size_t(len));
    out[0] = uint8_t(targetLen);
    if (targetLen) memcpy(out.data() + 1, target, targetLen);
    if (len > 0) memcpy(out.data() + 1 + targetLen, data, size_t(len));
    return vynapi::kOk;
}

} // namespace

int SVYNObjCore::vyn_txsend(unsigned short offset, const char* subject, const char* target, const unsigned char* data,
                            int len, int priority)
{
    std::lock_guard guard(lock_);
    std::vector<uint8_t> payload;
    int r = CheckSendable(CheckInvalidChannel(CHANNEL_TRANSMIT, offset));
    // The payload is built only once connection, login and channel have passed, so their errors
    // win over a bad length or target.
    if (r == vynapi::kOk) r = TxData(target, data, len, payload);
    if (r != vynapi::kOk) return r;
    return SendData(uint16_t(ctypeToChannel(CHANNEL_TRANSMIT) + offset), subject, payload.data(), int(payload.size()),
                    priority, QOS_2);
}

// Takes no lock itself: vyn_sendto locks lock_, a std::mutex that the same thread may not lock
// twice.
int SVYNObjCore::vyn_send(int type, unsigned short offset, const char* subject, const unsigned char* data, int len)
{
    const int priority = type == CHANNEL_TYPED_105 ? kLocalPriority : kSendPriority;
    return vyn_sendto(type, offset, subject, data, len, priority, QOS_2);
}

int SVYNObjCore::vyn_sendto(int type, unsigned short offset, const char* subject, const unsigned char* data, int len,
                            int priority, int qos)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(IsTypedSendChannel(type) ? CheckInvalidChannel(type, offset) : vynapi::kChannelType);
    if (r != vynapi::kOk) return r;
    // Callers reach vyn_sendto directly as well, so for this type their priority is overridden
    // here whatever they passed.
    if (type == CHANNEL_TYPED_105) priority = kLocalPriority;
    return SendData(uint16_t(ctypeToChannel(type) + offset), subject, data, len, priority, qos);
}

int SVYNObjCore::SubscribeOne(uint16_t channel, const char* subject, bool subscribe)
{
    const int r = transport_->Subscribe(channel, subject, subscribe);
    if (r == vynapi::kTransport) DoDisconnect();
    return r;
}

int SVYNObjCore::SubscribeMany(uint16_t channel, const std::vector<std::string>& subjects, bool subscribe)
{
    const int r = transport_->SubscribeList(channel, subjects, subscribe);
    if (r == vynapi::kTransport) DoDisconnect();
    return r;
}

int SVYNObjCore::vyn_subscribe(int type, unsigned short offset, const char* subject)
{
    std::lock_guard guard(lock_);
    int r = CheckSendable(CheckInvalidChannel(type, offset));
    if (r != vynapi::kOk) return r;
    // Null and empty subjects both come out as 0 and give kSubject. A subject of exactly
    // kMaxSubjectLen passes; one character more gives kSubjectLong.
    const size_t len = subject ? strnlen(subject, vynproto::kMaxSubjectLen + 1) : 0;
    if (len == 0) return vynapi::kSubject;
    if (len > vynproto::kMaxSubjectLen) return vynapi::kSubjectLong;
    return SubscribeOne(uint16_t(ctypeToChannel(type) + offset), subject, true);
}

int SVYNObjCore::vyn_unsubscribe(int type, unsigned short offset, const char* subject)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(CheckInvalidChannel(type, offset));
    if (r != vynapi::kOk) return r;
    // Unlike vyn_subscribe, the subject is not checked here; null or empty reaches the transport
    // as it is.
    return SubscribeOne(uint16_t(ctypeToChannel(type) + offset), subject, false);
}

int SVYNObjCore::vyn_subscribeList(int type, unsigned short offset, const std::vector<std::string>& subjects,
                                   bool subscribe)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(CheckInvalidChannel(type, offset));
    if (r != vynapi::kOk) return r;
    // The list goes to the transport whole, with no check here on the single subjects.
    return SubscribeMany(uint16_t(ctypeToChannel(type) + offset), subjects, subscribe);
}

// Sends to the channel stored in the batch, which may differ from that of the call in progress.
// The batch is left filled; clearing it is up to vyn_subscribeBatch.
int SVYNObjCore::SendBatch(bool subscribe)
{
    SubscribeBatch& b = subscribe ? subscribeBatch_ : unsubscribeBatch_;
    return SubscribeMany(uint16_t(ctypeToChannel(b.type) + b.offset), b.subjects, subscribe);
}

// Collects subjects for one channel and sends them together when more is false, enough characters
// wait, or the channel changes. kOk may therefore mean only that the subject was collected, and a
// later call reports the result of sending it. Subscribing and unsubscribing collect apart from
// each other.
int SVYNObjCore::vyn_subscribeBatch(int type, unsigned short offset, const char* subject, bool more, bool subscribe)
{
    std::lock_guard guard(lock_);
    int r = CheckSendable(CheckInvalidChannel(type, offset));
    if (r != vynapi::kOk) return r;
    const size_t len = subject ? strnlen(subject, vynproto::kMaxSubjectLen + 1) : 0;
    if (len == 0) return vynapi::kSubject;
    if (len > vynproto::kMaxSubjectLen) return vynapi::kSubjectLong;

    SubscribeBatch& b = subscribe ? subscribeBatch_ : unsubscribeBatch_;
    if (!b.subjects.empty() && (b.type != type || b.offset != offset)) {
        // What was collected for another channel goes first, on its own.
        r = SendBatch(subscribe);
        // Returns before the clear, so the new subject is not collected when the older batch
        // fails.
        if (r != vynapi::kOk) return r;
        b.subjects.clear();
        b.pending = 0;
    }
    // Only an empty batch takes on a channel, so all its subjects belong to the same one.
    if (b.subjects.empty()) {
        b.type = type;
        b.offset = offset;
    }
    b.subjects.emplace_back(subject, len);
    b.pending += int(len);
    // The subject that reaches the limit still goes with the batch: were the limit 100, 95 waiting
    // plus 10 would send all 105. Only subject characters are counted.
    if (more && b.pending < kBatchFlushChars) return vynapi::kOk;
    r = SendBatch(subscribe);
    // Cleared whatever the result, so subjects of a failed send are not tried again by the next
    // call.
    b.subjects.clear();
    b.pending = 0;
    return r;
}

// ---- Command channels ------------------------------------------------------

int SVYNObjCore::SendCommand(unsigned short offset, const char* subject, const unsigned char* data, int len)
{
    // The transport's own view counts here, not the class's: no login is
    // needed, and a lost connection is only reported. Read under the lock,
    // where the transport cannot go away meanwhile.
    std::lock_guard guard(lock_);
    if (!transport_->Connected()) return vynapi::kTransport;
    // kCommandEnd itself is excluded: were the base 10 and the end 14, offsets 0 to 3 would pass.
    // The check also keeps the cast sum below within the command channels.
    if (offset >= kCommandEnd - kCommandBase) return vynapi::kOffset;
    // Goes straight to the transport, not through SendData, because a kTransport result must not
    // run DoDisconnect here.
    return transport_->Send(uint16_t(kCommandBase + offset), subject, data, len, kSendPriority, QOS_0);
}

int SVYNObjCore::SubscribeCommand(unsigned short offset, const char* subject, bool subscribe)
{
    std::lock_guard guard(lock_);
    if (!transport_->Connected()) return vynapi::kTransport;
    if (offset >= kCommandEnd - kCommandBase) return vynapi::kOffset;
    // SubscribeOne is bypassed for the same reason, and the subject is passed on unchecked.
    return transport_->Subscribe(uint16_t(kCommandBase + offset), subject, subscribe);
}
