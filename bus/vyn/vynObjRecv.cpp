// The bus client class: receiving, the hooks that keep the library's own
// traffic from the caller, and the target prefix of transmit messages.
#include <cstring>

#include "bus/vyn/vynObj.h"

using namespace vynobj;

// The budget is the transport's receive limit, counted on payload bytes of held messages alone.
// With a limit of 1000 and 900 held, 100 more bytes fit and 101 do not; what does not fit is
// logged and dropped, and the caller is not told.
void SVYNObjCore::Hold(uint16_t channel, const char* subject, const uint8_t* data, int len)
{
    if (heldBytes_ + size_t(len) > size_t(transport_->RecvLimit())) {
        OBJLOG("held messages full", len);
        return;
    }
    held_.push_back({channel, subject, {data, data + len}});
    heldBytes_ += size_t(len);
}

void SVYNObjCore::DropHeld()
{
    held_.clear();
    heldBytes_ = 0;
}

int SVYNObjCore::TakeMessage(uint16_t& channel, char* subject, unsigned char* data, int maxlen)
{
    // Held messages came in earlier than anything still in the transport, so they go out first to
    // keep the order of arrival.
    if (held_.empty()) return transport_->Receive(&channel, subject, data, maxlen);
    HeldMessage m = std::move(held_.front());
    held_.pop_front();
    // Subtracted before the size check, so the count stays right when the message is dropped
    // below.
    heldBytes_ -= m.data.size();
    // Dropped like a message the transport holds: the buffer cannot take it.
    if (!data || int(m.data.size()) > maxlen) return vynapi::kBuffer;
    channel = m.channel;
    snprintf(subject, 256, "%s", m.subject.c_str());
    memcpy(data, m.data.data(), m.data.size());
    return int(m.data.size());
}

int SVYNObjCore::vyn_recv(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias, unsigned char* data,
                          int maxlen, bool extended)
{
    std::lock_guard guard(lock_);
    if (!connected_) return vynapi::kTransport;
    receivingStarted_ = true;
    // No timer drives these reports here: each receive on a live connection gives them their turn,
    // even when no message waits.
    CheckSendVersionInfoCount();
    CheckSendGroupStatus();

    uint16_t channel = 0;
    char subj[256] = {};
    int n = TakeMessage(channel, subj, data, maxlen);
    if (n == 0) return 0;
    if (n < 0) {
        if (n == vynapi::kTransport) {
            OBJLOG(extended ? "vyn_recvEx Disconnect" : "vyn_recv Disconnect", 0);
            DoDisconnect();
        }
        return n;
    }
    const CHANNEL_TYPE t = channelToCtype(channel);
    const uint16_t off = uint16_t(channel - ctypeToChannel(t));
    // Filled before the library's own traffic is sorted out, so a return of 0 or an error can
    // still leave these changed.
    if (type) *type = t;
    if (offset) *offset = off;
    if (subject) memcpy(subject, subj, strlen(subj) + 1);

    if (t == CHANNEL_COMMAND && strcmp(subj, replySubject_) == 0) {
        if (n >= 2 && data[0] == kNoticeRecord && data[1] == kNoticeMultiLogin) {
            DoDisconnect();
            OBJLOG("AAC Multi User", 0);
            return vynapi::kMultiLogin;
        }
        return 0;
    }
    // The hook decides, not the channel alone: a message on one of these channels that matches no
    // hook goes on to the caller.
    if (Hooked(t, off, subj)) {
        switch (channel) {
        case kKickChannel: DoDisconnect(); return 0;
        case kDirectoryChannel: return HandleDirectoryTraffic(subj, data, n);
        case kVersionChannel: OpenSendVersionInfoCount(data, n); return 0;
        case kUsageChannel: ParseFunctionAnalyzeRequest(data, n); return 0;
        case kGroupChannel: UpdateGroupStatusTable(data, n); return 0;
        default: break;
        }
    }
    if (!extended) return n;
    if (alias) alias[0] = 0;
    if (t != CHANNEL_TRANSMIT) return n;
    // The sender's target text leads a transmit message.
    const int targetLen = data[0];
    // The length byte counts too: with n = 10 and a target of 3, 1 + 3 fits and 6 data bytes
    // remain; with n = 3 it is refused. The alias buffer needs kMaxTargetLen + 1 bytes.
    if (targetLen > kMaxTargetLen || 1 + targetLen > n) return vynapi::kTarget;
    if (alias) {
        memcpy(alias, data + 1, size_t(targetLen));
        alias[targetLen] = 0;
    }
    n -= 1 + targetLen;
    // Source and destination overlap in the caller's buffer, which memcpy does not allow.
    memmove(data, data + 1 + targetLen, size_t(n));
    return n;
}
