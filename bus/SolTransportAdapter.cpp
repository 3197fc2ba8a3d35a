// The transport adapter of vynapiSol.
#include "bus/SolTransportAdapter.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

using namespace solace;

namespace VYNSolaceApi {

namespace {

// Process ids fill 22 bits; ten are left for the clients of one process.
constexpr int kPidBits = 22;
// 32 - 22 = 10 bits, so the counter part runs from 0 to 1023.
constexpr int kCounterBits = 32 - kPidBits;

// Puts the process id in the upper 22 bits and the counter in the lower ten: process 5 with
// counter 3 gives 5 << 10 | 3 = 5123, or 0x1403.
uint32_t NextTail()
{
    static std::atomic<uint32_t> counter{0};
    // The atomic increment gives adapters built at the same moment on different threads different
    // numbers. The mask wraps, so the 1025th adapter of a process gets the first one's number
    // again.
    const uint32_t n = counter++ & ((1u << kCounterBits) - 1);
    return (uint32_t(getpid()) & ((1u << kPidBits) - 1)) << kCounterBits | n;
}

// The size is fixed, so out must have room for 128 bytes; longer text is cut to 127 characters and
// the terminator.
void CopyText(char* out, const char* text) { snprintf(out, 128, "%s", text); }

} // namespace

// The tail is drawn once per adapter, so it stays the same through any number of Initialise and
// Deinitialise calls.
STransportAdapter::STransportAdapter() : tail_(NextTail()) {}

STransportAdapter::~STransportAdapter() { Deinitialise(); }

// Call it only after ruling out success: anything not listed, kOk included, comes out as
// kTransport.
int STransportAdapter::MapCode(int clientCode)
{
    switch (clientCode) {
    case kRefused:
    case kSubscribeFailed: return vynapi::kSubject;
    case kSendFailed: return vynapi::kSendQueueFull;
    case kBufferSmall: return vynapi::kBuffer;
    case kAlreadyConnected:
    case kNotStarted: return vynapi::kEngineState;
    default: return vynapi::kTransport;
    }
}

const BusFlavor& STransportAdapter::Flavor() const
{
    // Static, so the returned reference stays valid after the adapter is gone.
    static constexpr BusFlavor kFlavor = {
        kVersionText,
        false, // limits clamped from below only
        false, // no login exchange over this transport
        true,  // info fields emptied first
        1000,  // group status every second
        3,     // members silent for 3 s are gone
        true,  // op-3 answers give way to a new one
    };
    return kFlavor;
}

bool STransportAdapter::Initialise(int recvLimit, int sendLimit)
{
    recvLimit_ = recvLimit;
    sendLimit_ = sendLimit;
    // A client that already exists is kept and started again with the new limits.
    if (!client_) client_ = std::make_unique<SolaceClient>();
    if (client_->Start(recvLimit, sendLimit) == kOk) return true;
    // A client that failed to start is dropped, so HasTransport answers false and later calls
    // report kTransport. The limits stored above stay.
    client_->Stop();
    client_.reset();
    return false;
}

// May be called repeatedly: with no client it does nothing, which is also why the destructor can
// call it unconditionally.
void STransportAdapter::Deinitialise()
{
    if (!client_) return;
    client_->Stop();
    client_.reset();
}

int STransportAdapter::Connect(const char* host, int port, bool noDelay)
{
    if (!client_) return vynapi::kTransport;
    const int r = client_->Connect(host, port, noDelay);
    return r == kOk ? vynapi::kOk : MapCode(r);
}

void STransportAdapter::Disconnect()
{
    if (client_) client_->Disconnect();
}

// Arguments are checked before the client, so a bad subject is reported as such even with no
// transport. The priority must lie in 0 to 255 but is not passed on, and the last argument is
// unused.
int STransportAdapter::Send(uint16_t channel, const char* subject, const uint8_t* data, int len, int priority, int)
{
    // Looking one character past the limit is enough to tell a subject that is too long, without
    // running through an unterminated one. Null counts as empty.
    const size_t subjectLen = subject ? strnlen(subject, vynproto::kMaxSubjectLen + 1) : 0;
    if (subjectLen > vynproto::kMaxSubjectLen) return vynapi::kSubjectLong;
    if (subjectLen == 0) return vynapi::kSubject;
    if (len > vynapi::kMaxPayload || len <= 0 || !data) return vynapi::kLength;
    if (priority < 0 || priority > 255) return vynapi::kPriority;
    if (!client_) return vynapi::kTransport;
    const int r = client_->Send(data, len, channel, subject);
    return r == kOk ? vynapi::kOk : MapCode(r);
}

int STransportAdapter::Receive(uint16_t* channel, char* subject, uint8_t* buffer, int size)
{
    if (!client_) return vynapi::kTransport;
    const int r = client_->Receive(buffer, size, channel, subject);
    // Zero and positive results reach the caller as they are; only negative ones are codes to
    // translate.
    return r < 0 ? MapCode(r) : r;
}

int STransportAdapter::Subscribe(uint16_t channel, const char* subject, bool subscribe)
{
    if (!client_) return vynapi::kTransport;
    // Only subscribing is limited, so a channel that is full can still be unsubscribed. This test
    // comes before the subject's, so a full channel answers kTooMany even for a bad subject.
    if (subscribe && client_->CountSubscriptions(channel) >= vynapi::kMaxSubscriptions) return vynapi::kTooMany;
    const size_t len = subject ? strnlen(subject, vynproto::kMaxSubjectLen + 1) : 0;
    // An empty or null subject gets kSubjectLong here, where Send answers kSubject.
    if (len == 0 || len > vynproto::kMaxSubjectLen) return vynapi::kSubjectLong;
    const int r = subscribe ? client_->Subscribe(channel, subject) : client_->Unsubscribe(channel, subject);
    return r == kOk ? vynapi::kOk : MapCode(r);
}

int STransportAdapter::SubscribeList(uint16_t channel, const std::vector<std::string>& subjects, bool subscribe)
{
    for (size_t i = 0; i < subjects.size(); ++i) {
        const int r = Subscribe(channel, subjects[i].c_str(), subscribe);
        if (r == vynapi::kOk) continue;
        // If the third subject fails, the first two are put through the opposite call. Their
        // results are ignored, so the caller gets the code of the original failure. An empty list
        // succeeds.
        for (size_t j = 0; j < i; ++j) Subscribe(channel, subjects[j].c_str(), !subscribe);
        return r;
    }
    return vynapi::kOk;
}

int STransportAdapter::ClientTail(uint8_t tail[4])
{
    // Highest byte first, whatever the machine's byte order: a tail of 0x1403 is written as 00 00
    // 14 03.
    for (int i = 0; i < 4; ++i) tail[i] = uint8_t(tail_ >> (24 - 8 * i));
    return vynapi::kOk;
}

void STransportAdapter::FillInfo(VYNINFO* info)
{
    if (!info) return;
    CopyText(info->transport, kTransportName);
    CopyText(info->library, kLibraryName);
    CopyText(info->platform, vynobj::kPlatformText);
    // These are the adapter's stored limits, which SetLimits can change; the free-space calls
    // below work from the client's own.
    info->recvQueueLimit = recvLimit_;
    info->sendQueueLimit = sendLimit_;
}

int STransportAdapter::SendBufFree()
{
    if (!client_) return vynapi::kTransport;
    return client_->SendLimit() - client_->SendBytes();
}

int STransportAdapter::SendBufUsed() { return client_ ? client_->SendBytes() : vynapi::kTransport; }

int STransportAdapter::RecvBufFree()
{
    if (!client_) return vynapi::kTransport;
    return client_->RecvLimit() - client_->RecvBytes();
}

int STransportAdapter::RecvBufUsed() { return client_ ? client_->RecvBytes() : vynapi::kTransport; }

int STransportAdapter::RecvFullCount() { return client_ ? client_->RecvFullCount() : vynapi::kTransport; }

void STransportAdapter::FillIOInfo(VYN_IO_INFO* info)
{
    if (!info) return;
    *info = VYN_IO_INFO{};
    // The record is already zeroed, so an unconnected caller reads zeros. Connected also implies a
    // client, which the lines below rely on.
    if (!Connected()) return;
    info->received = int32_t(client_->ReceivedCount());
    info->queued = int32_t(client_->SentCount());
    info->recvQueueBytes = client_->RecvBytes();
    info->sendQueueBytes = client_->SendBytes();
    info->recvQueueFull = client_->RecvFullCount();
}

void STransportAdapter::ClearSendQueue()
{
    if (client_) client_->ClearSendQueue();
}

void STransportAdapter::SetCallback(VYNMsgEventCallBack fn, void* user)
{
    // Without a client the callback is not kept for later, so it has to be set after Initialise
    // has succeeded.
    if (client_) client_->SetCallback(fn, user);
}

} // namespace VYNSolaceApi
