// The bus client class: sends and subscriptions.
#include <cstring>

#include "vynObj.h"

using namespace vynobj;

namespace {

bool IsTypedSendChannel(int type)
{
    return type >= CHANNEL_TYPED_104 && type <= CHANNEL_TYPED_107;
}

} // namespace

// Sends and subscriptions need a connection and a login, in that order.
int SVYNObjAPI::CheckSendable(int channelCheck) const
{
    if (!st_->connected)
        return vynapi::kTransport;
    if (!st_->loggedIn)
        return vynapi::kNotLoggedIn;
    return channelCheck;
}

int SVYNObjAPI::SendData(uint16_t channel, const char* subject, const uint8_t* data, int len,
                         int priority, int kind)
{
    const int r = st_->adapter.Send(channel, subject, data, len, priority, kind);
    if (r == vynapi::kTransport)
        DoDisconnect();
    return r;
}

int SVYNObjAPI::vyn_bcsend(unsigned short offset, char* subject, unsigned char* data, int len)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(CheckInvalidChannel(CHANNEL_BROADCAST, offset));
    if (r != vynapi::kOk)
        return r;
    return SendData(uint16_t(ctypeToChannel(CHANNEL_BROADCAST) + offset), subject, data, len,
                    kSendPriority, QOS_1);
}

int SVYNObjAPI::vyn_bcsendLocal(unsigned short offset, char* subject, unsigned char* data, int len)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(CheckInvalidChannel(CHANNEL_BROADCAST, offset));
    if (r != vynapi::kOk)
        return r;
    return SendData(uint16_t(ctypeToChannel(CHANNEL_BROADCAST) + offset), subject, data, len,
                    kLocalPriority, QOS_1);
}

namespace {

// The transmit payload: the target's length, the target, then the data.
int TxData(const char* target, const unsigned char* data, int len, std::vector<uint8_t>& out)
{
    // A negative length copies nothing: refused like one that is too long.
    if (len > kMaxTxData || len < 0 || (!data && len > 0))
        return vynapi::kLength;
    const size_t targetLen = target ? strnlen(target, kMaxTargetLen + 1) : 0;
    if (targetLen > size_t(kMaxTargetLen))
        return vynapi::kTarget;
    out.resize(1 + targetLen + size_t(len));
    out[0] = uint8_t(targetLen);
    if (targetLen)
        memcpy(out.data() + 1, target, targetLen);
    if (len > 0)
        memcpy(out.data() + 1 + targetLen, data, size_t(len));
    return vynapi::kOk;
}

} // namespace

int SVYNObjAPI::vyn_txsend(unsigned short offset, char* subject, char* target, unsigned char* data,
                           int len)
{
    std::lock_guard guard(lock_);
    std::vector<uint8_t> payload;
    int r = CheckSendable(CheckInvalidChannel(CHANNEL_TRANSMIT, offset));
    if (r == vynapi::kOk)
        r = TxData(target, data, len, payload);
    if (r != vynapi::kOk)
        return r;
    return SendData(uint16_t(ctypeToChannel(CHANNEL_TRANSMIT) + offset), subject, payload.data(),
                    int(payload.size()), kSendPriority, QOS_2);
}

int SVYNObjAPI::vyn_txsendLocal(unsigned short offset, char* subject, char* target,
                                unsigned char* data, int len)
{
    std::lock_guard guard(lock_);
    std::vector<uint8_t> payload;
    int r = CheckSendable(CheckInvalidChannel(CHANNEL_TRANSMIT, offset));
    if (r == vynapi::kOk)
        r = TxData(target, data, len, payload);
    if (r != vynapi::kOk)
        return r;
    return SendData(uint16_t(ctypeToChannel(CHANNEL_TRANSMIT) + offset), subject, payload.data(),
                    int(payload.size()), kLocalPriority, QOS_2);
}

int SVYNObjAPI::vyn_send(CHANNEL_TYPE type, unsigned short offset, char* subject,
                         unsigned char* data, int len)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(IsTypedSendChannel(type) ? CheckInvalidChannel(type, offset)
                                                         : vynapi::kChannelType);
    if (r != vynapi::kOk)
        return r;
    const int priority = type == CHANNEL_TYPED_105 ? kLocalPriority : kSendPriority;
    return SendData(uint16_t(ctypeToChannel(type) + offset), subject, data, len, priority, QOS_2);
}

int SVYNObjAPI::vyn_sendto(CHANNEL_TYPE type, unsigned short offset, char* subject,
                           unsigned char* data, int len, int priority, QOS_TYPE qos)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(IsTypedSendChannel(type) ? CheckInvalidChannel(type, offset)
                                                         : vynapi::kChannelType);
    if (r != vynapi::kOk)
        return r;
    if (type == CHANNEL_TYPED_105)
        priority = kLocalPriority;
    return SendData(uint16_t(ctypeToChannel(type) + offset), subject, data, len, priority, qos);
}

int SVYNObjAPI::SubscribeOne(uint16_t channel, const char* subject, bool subscribe)
{
    const int r = st_->adapter.Subscribe(channel, subject, subscribe);
    if (r == vynapi::kTransport)
        DoDisconnect();
    return r;
}

int SVYNObjAPI::SubscribeMany(uint16_t channel, const std::vector<std::string>& subjects, bool subscribe)
{
    const int r = st_->adapter.SubscribeList(channel, subjects, subscribe);
    if (r == vynapi::kTransport)
        DoDisconnect();
    return r;
}

int SVYNObjAPI::vyn_subscribe(CHANNEL_TYPE type, unsigned short offset, char* subject)
{
    std::lock_guard guard(lock_);
    int r = CheckSendable(CheckInvalidChannel(type, offset));
    if (r != vynapi::kOk)
        return r;
    const size_t len = subject ? strnlen(subject, vynproto::kMaxSubjectLen + 1) : 0;
    if (len == 0)
        return vynapi::kSubject;
    if (len > vynproto::kMaxSubjectLen)
        return vynapi::kSubjectLong;
    return SubscribeOne(uint16_t(ctypeToChannel(type) + offset), subject, true);
}

int SVYNObjAPI::vyn_unsubscribe(CHANNEL_TYPE type, unsigned short offset, char* subject)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(CheckInvalidChannel(type, offset));
    if (r != vynapi::kOk)
        return r;
    return SubscribeOne(uint16_t(ctypeToChannel(type) + offset), subject, false);
}

int SVYNObjAPI::vyn_subscribeEx(CHANNEL_TYPE type, unsigned short offset,
                                std::vector<std::string>& subjects)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(CheckInvalidChannel(type, offset));
    if (r != vynapi::kOk)
        return r;
    return SubscribeMany(uint16_t(ctypeToChannel(type) + offset), subjects, true);
}

int SVYNObjAPI::vyn_unsubscribeEx(CHANNEL_TYPE type, unsigned short offset,
                                  std::vector<std::string> subjects)
{
    std::lock_guard guard(lock_);
    const int r = CheckSendable(CheckInvalidChannel(type, offset));
    if (r != vynapi::kOk)
        return r;
    return SubscribeMany(uint16_t(ctypeToChannel(type) + offset), subjects, false);
}

int SVYNObjAPI::vyn_subscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    std::lock_guard guard(lock_);
    return Batch(true, type, offset, subject, more);
}

int SVYNObjAPI::vyn_unsubscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    std::lock_guard guard(lock_);
    return Batch(false, type, offset, subject, more);
}

int SVYNObjAPI::SendBatch(bool subscribe)
{
    SubscribeBatch& b = subscribe ? st_->subscribeBatch : st_->unsubscribeBatch;
    return SubscribeMany(uint16_t(ctypeToChannel(b.type) + b.offset), b.subjects, subscribe);
}

int SVYNObjAPI::Batch(bool subscribe, CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    int r = CheckSendable(CheckInvalidChannel(type, offset));
    if (r != vynapi::kOk)
        return r;
    const size_t len = subject ? strnlen(subject, vynproto::kMaxSubjectLen + 1) : 0;
    if (len == 0)
        return vynapi::kSubject;
    if (len > vynproto::kMaxSubjectLen)
        return vynapi::kSubjectLong;

    SubscribeBatch& b = subscribe ? st_->subscribeBatch : st_->unsubscribeBatch;
    if (!b.subjects.empty() && (b.type != type || b.offset != offset)) {
        // What was collected for another channel goes first, on its own.
        r = SendBatch(subscribe);
        if (r != vynapi::kOk)
            return r;
        b.subjects.clear();
        b.pending = 0;
    }
    if (b.subjects.empty()) {
        b.type = type;
        b.offset = offset;
    }
    b.subjects.emplace_back(subject, len);
    b.pending += int(len);
    if (more && b.pending < kBatchFlushChars)
        return vynapi::kOk;
    r = SendBatch(subscribe);
    b.subjects.clear();
    b.pending = 0;
    return r;
}
