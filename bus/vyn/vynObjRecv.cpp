// The bus client class: receiving, the hooks that keep the library's own
// traffic from the caller, and the target prefix of transmit messages.
#include <cstring>

#include "vynObj.h"

using namespace vynobj;

int SVYNObjAPI::vyn_recv(CHANNEL_TYPE* type, unsigned short* offset, char* subject,
                         unsigned char* data, int maxlen)
{
    std::lock_guard guard(lock_);
    return Receive(type, offset, subject, nullptr, data, maxlen, false);
}

int SVYNObjAPI::vyn_recvEx(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias,
                           unsigned char* data, int maxlen)
{
    std::lock_guard guard(lock_);
    return Receive(type, offset, subject, alias, data, maxlen, true);
}

int SVYNObjAPI::TakeMessage(uint16_t& channel, char* subject, unsigned char* data, int maxlen)
{
    if (st_->held.empty())
        return st_->adapter.Receive(&channel, subject, data, maxlen);
    HeldMessage m = std::move(st_->held.front());
    st_->held.pop_front();
    st_->heldBytes -= m.data.size();
    // Dropped like a message the engine holds: the buffer cannot take it.
    if (!data || int(m.data.size()) > maxlen)
        return vynapi::kBuffer;
    channel = m.channel;
    snprintf(subject, 256, "%s", m.subject.c_str());
    memcpy(data, m.data.data(), m.data.size());
    return int(m.data.size());
}

int SVYNObjAPI::Receive(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias,
                        unsigned char* data, int maxlen, bool extended)
{
    if (!st_->connected)
        return vynapi::kTransport;
    st_->receivingStarted = true;
    CheckSendVersionInfoCount();
    CheckSendGroupStatus();

    uint16_t channel = 0;
    char subj[256] = {};
    int n = TakeMessage(channel, subj, data, maxlen);
    if (n == 0)
        return 0;
    if (n < 0) {
        if (n == vynapi::kTransport) {
            OBJLOG(extended ? "vyn_recvEx Disconnect" : "vyn_recv Disconnect", 0);
            DoDisconnect();
        }
        return n;
    }
    const CHANNEL_TYPE t = channelToCtype(channel);
    const uint16_t off = uint16_t(channel - ctypeToChannel(t));
    if (type)
        *type = t;
    if (offset)
        *offset = off;
    if (subject)
        memcpy(subject, subj, strlen(subj) + 1);

    if (t == CHANNEL_COMMAND && strcmp(subj, st_->replySubject) == 0) {
        if (n >= 2 && data[0] == kNoticeRecord && data[1] == kNoticeMultiLogin) {
            DoDisconnect();
            OBJLOG("AAC Multi User", 0);
            return vynapi::kMultiLogin;
        }
        return 0;
    }
    if (st_->Hooked(t, off, subj)) {
        switch (channel) {
        case kKickChannel:
            DoDisconnect();
            return 0;
        case kDirectoryChannel:
            return HandleDirectoryTraffic(channel, subj, data, n);
        case kVersionChannel:
            OpenSendVersionInfoCount(data, n);
            return 0;
        case kUsageChannel:
            ParseFunctionAnalyzeRequest(data, n);
            return 0;
        case kGroupChannel:
            UpdateGroupStatusTable(data, n);
            return 0;
        default:
            break;
        }
    }
    if (!extended)
        return n;
    if (alias)
        alias[0] = 0;
    if (t != CHANNEL_TRANSMIT)
        return n;
    // The sender's target text leads a transmit message.
    const int targetLen = data[0];
    if (targetLen > kMaxTargetLen || 1 + targetLen > n)
        return vynapi::kTarget;
    if (alias) {
        memcpy(alias, data + 1, size_t(targetLen));
        alias[targetLen] = 0;
    }
    n -= 1 + targetLen;
    memmove(data, data + 1 + targetLen, size_t(n));
    return n;
}
