// The transport adapter of vynapips.
#include <arpa/inet.h>
#include <cstring>
#include <sys/socket.h>
#include <unordered_set>

#include "bus/STransportAdapter.h"

using namespace vynproto;

namespace {

// Puts a small call interface over one SVYNClientEx engine, checking arguments before they reach
// it and turning its result codes into those of vynapi. Initialise creates and starts the engine,
// and Deinitialise stops and drops it; between the two, engine_ is set and the other calls pass
// through. Without an engine, calls that return a status mostly give kTransport, while setters do
// nothing. Settings made before Initialise are therefore lost.
constexpr uint16_t kResetCountChannel = kChanResetCount;
constexpr const char* kResetCountText = "ResetCount";
constexpr const char* kTransportName = "VYN-Push";
constexpr const char* kLibraryName = "vynapips.lib";
constexpr const char* kPlatformName = "WIN32";

// `out` must have room for 128 bytes; longer text is cut to 127 characters and null becomes empty
// text.
void CopyText(char* out, const char* text) { snprintf(out, 128, "%s", text ? text : ""); }

} // namespace

const BusFlavor& STransportAdapter::Flavor() const
{
    static constexpr BusFlavor kFlavor = {
        "1.3.1R03", // version
        true,       // limits clamped from above too
        true,       // the login asks the server
        false,      // info fields left as the caller had them
        3000,       // group status every 3 s
        10,         // members silent for 10 s are gone
        false,      // no op-3 answers to clear
    };
    return kFlavor;
}

STransportAdapter::~STransportAdapter() { Deinitialise(); }

// Meant for failures: kOk has no case here and would come out as kTransport, so callers test for
// success first.
int STransportAdapter::MapCode(int engineCode)
{
    switch (engineCode) {
    case kErrNotRunning:
    case kErrAlreadyConnected: return vynapi::kEngineState;
    case kErrSendQueueFull: return vynapi::kSendQueueFull;
    case kErrSubjectRule:
    case kErrSubscribeList: return vynapi::kSubject;
    case kErrNegotiateTimeout: return vynapi::kTimeout;
    case kErrReadNoBuffer:
    case kErrReadBufferSmall: return vynapi::kBuffer;
    default: return vynapi::kTransport;
    }
}

bool STransportAdapter::Initialise(int recvLimit, int sendLimit)
{
    recvLimit_ = recvLimit;
    sendLimit_ = sendLimit;
    if (!engine_) engine_ = std::make_unique<SVYNClientEx>();
    // A failed start drops the engine, so later calls take their no-engine branch. The limits stay
    // stored and FillInfo still reports them.
    if (engine_->StartClient(recvLimit, sendLimit) == kOk) return true;
    engine_.reset();
    return false;
}

void STransportAdapter::Deinitialise()
{
    if (!engine_) return;
    engine_->StopClient();
    engine_.reset();
}

void STransportAdapter::SetProxy(int type, const char* host, int port, const char* user, const char* password)
{
    if (engine_) engine_->SetProxyHost(type, host, port, user, password);
}

int STransportAdapter::Connect(const char* host, int port, bool noDelay)
{
    if (!engine_) return vynapi::kTransport;
    const int r = engine_->ConnectServer(host, port, noDelay ? 1 : 0);
    return r == kOk ? vynapi::kOk : MapCode(r);
}

void STransportAdapter::Disconnect()
{
    if (engine_) engine_->DisconnectServer();
}

int STransportAdapter::Send(uint16_t channel, const char* subject, const uint8_t* data, int len, int priority, int kind)
{
    // Looking one character past the limit tells a subject that is too long from one that just
    // fits, without reading further. These argument checks come before the engine check, so a bad
    // argument is reported even when no engine runs.
    const size_t subjectLen = subject ? strnlen(subject, kMaxSubjectLen + 1) : 0;
    if (subjectLen > kMaxSubjectLen) return vynapi::kSubjectLong;
    if (subjectLen == 0) return vynapi::kSubject;
    if (len > vynapi::kMaxPayload || len <= 0 || !data) return vynapi::kLength;
    // The range must hold before the cast to uint8_t below, which would turn 256 into 0.
    if (priority < 0 || priority > 255) return vynapi::kPriority;
    if (!engine_) return vynapi::kTransport;
    const int r = engine_->SendBusMsg(data, len, subject, channel, kind, true, false, uint8_t(priority));
    return r < 0 ? MapCode(r) : vynapi::kOk;
}

int STransportAdapter::Receive(uint16_t* channel, char* subject, uint8_t* buffer, int size)
{
    if (!engine_) return vynapi::kTransport;
    uint16_t chan = 0;
    const int r = engine_->ReadVYNMsg(buffer, size, &chan, subject);
    // On failure the caller's `channel` stays untouched; on success a null `channel` is accepted
    // and the engine's result is returned as it is.
    if (r < 0) return MapCode(r);
    if (channel) *channel = chan;
    return r;
}

int STransportAdapter::Subscribe(uint16_t channel, const char* subject, bool subscribe)
{
    if (!engine_) return vynapi::kTransport;
    // The limit applies per channel and to new subscriptions; unsubscribing skips it, so a full
    // channel can still be reduced.
    if (subscribe && engine_->CountSubscriptions(channel) + 1 > vynapi::kMaxSubscriptions) return vynapi::kTooMany;
    const size_t len = subject ? strnlen(subject, kMaxSubjectLen + 1) : 0;
    if (len > kMaxSubjectLen || len == 0) return vynapi::kSubjectLong;
    std::vector<VYNSubjectEntry> list(1);
    list[0].channel = channel;
    // The length check above guarantees a terminator at `len`, and the extra byte copies it.
    memcpy(list[0].subject, subject, len + 1);
    const int r = engine_->SubscribeList(list, subscribe ? kSubscribe : kUnsubscribe);
    return r < 0 ? MapCode(r) : vynapi::kOk;
}

// Checks the entire list before the engine sees it, so one bad subject means that none is passed
// on. An empty list succeeds even without an engine.
int STransportAdapter::SubscribeList(uint16_t channel, const std::vector<std::string>& subjects, bool subscribe)
{
    if (subjects.empty()) return vynapi::kOk;
    if (!engine_) return vynapi::kTransport;
    // The whole batch must fit: with 3 subjects, the channel's present count may be at most the
    // limit less 3.
    if (subscribe && int(subjects.size()) + engine_->CountSubscriptions(channel) > vynapi::kMaxSubscriptions)
        return vynapi::kTooMany;
    for (const std::string& s : subjects)
        if (s.size() > kMaxSubjectLen) return vynapi::kSubjectLong;
    std::unordered_set<std::string> seen;
    // insert reports false for a subject already seen, so "A", "B", "A" is refused at its third
    // entry.
    for (const std::string& s : subjects)
        if (!seen.insert(s).second) return vynapi::kSubject;
    std::vector<VYNSubjectEntry> list(subjects.size());
    for (size_t i = 0; i < subjects.size(); ++i) {
        list[i].channel = channel;
        memcpy(list[i].subject, subjects[i].c_str(), subjects[i].size() + 1);
    }
    const int r = engine_->SubscribeList(list, subscribe ? kSubscribe : kUnsubscribe);
    return r < 0 ? MapCode(r) : vynapi::kOk;
}

int STransportAdapter::LocalPort()
{
    if (!engine_ || engine_->Socket() < 0) return vynapi::kTransport;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(engine_->Socket(), reinterpret_cast<sockaddr*>(&local), &len) != 0) return vynapi::kLocalAddress;
    // The port stays in network byte order, as sockaddr_in holds it; a caller wanting the host's
    // order must convert it.
    return int(local.sin_port);
}

int STransportAdapter::ClientTail(uint8_t tail[4])
{
    const int port = LocalPort();
    // Relies on LocalPort's error codes being negative, while ports lie within 0..65535.
    if (port < 0) return port;
    // The port fills the first two bytes and the last two are 0. On a little-endian machine, port
    // 8080 (0x1F90) gives 1F 90 00 00.
    SetLE32(tail, uint32_t(port));
    return vynapi::kOk;
}

void STransportAdapter::FillInfo(VYNINFO* info)
{
    if (!info) return;
    CopyText(info->transport, kTransportName);
    CopyText(info->library, kLibraryName);
    CopyText(info->platform, kPlatformName);
    info->recvQueueLimit = recvLimit_;
    info->sendQueueLimit = sendLimit_;
    // Without an engine, host, port and publicAddress keep what the caller had in them. The local
    // buffers start zeroed, so anything the engine leaves unwritten is copied as empty text or 0.
    if (engine_) {
        char host[50] = {}, seen[16] = {};
        int port = 0;
        engine_->GetServerInfo(host, &port, seen);
        CopyText(info->host, host);
        info->port = port;
        CopyText(info->publicAddress, seen);
    }
}

int STransportAdapter::ResetCount()
{
    if (!engine_) return vynapi::kTransport;
    // The same 10-character text serves as payload and as subject, sent without its terminator in
    // the payload length.
    const int r = engine_->SendBusMsg(reinterpret_cast<const uint8_t*>(kResetCountText), int(strlen(kResetCountText)),
                                      kResetCountText, kResetCountChannel, 0, false, false, 0);
    if (r < 0) return MapCode(r);
    // The local count of full receive queues is cleared after the engine has taken the message; a
    // failed send leaves it as it was.
    engine_->ResetInQueueFull();
    return vynapi::kOk;
}

int STransportAdapter::LastError() const { return engine_ ? engine_->LastError() : 0; }

bool STransportAdapter::EngineConnected() const { return engine_ && engine_->IsConnected(); }

int STransportAdapter::SendBufFree()
{
    if (!engine_) return vynapi::kTransport;
    int limit, bytes;
    engine_->SendQueueFigures(limit, bytes);
    // With a limit of 1000 and 300 bytes queued, 700 are free.
    return limit - bytes;
}

int STransportAdapter::SendBufUsed()
{
    if (!engine_) return vynapi::kTransport;
    int limit, bytes;
    engine_->SendQueueFigures(limit, bytes);
    return bytes;
}

int STransportAdapter::RecvBufFree()
{
    if (!engine_) return vynapi::kTransport;
    int limit, bytes, full;
    engine_->RecvQueueFigures(limit, bytes, full);
    return limit - bytes;
}

int STransportAdapter::RecvBufUsed()
{
    if (!engine_) return vynapi::kTransport;
    int limit, bytes, full;
    engine_->RecvQueueFigures(limit, bytes, full);
    return bytes;
}

int STransportAdapter::RecvFullCount()
{
    if (!engine_) return vynapi::kTransport;
    int limit, bytes, full;
    engine_->RecvQueueFigures(limit, bytes, full);
    return full;
}

void STransportAdapter::FillIOInfo(VYN_IO_INFO* info)
{
    if (!info) return;
    *info = VYN_IO_INFO{};
    // The record is already zeroed, so a caller without a connection reads zeros instead of old
    // figures. This test also covers a missing engine, which the calls below depend on.
    if (!EngineConnected()) return;
    const SVYNClientEx::Counters c = engine_->GetCounters();
    int recvLimit, recvBytes, full, sendLimit, sendBytes;
    engine_->RecvQueueFigures(recvLimit, recvBytes, full);
    engine_->SendQueueFigures(sendLimit, sendBytes);
    // The engine's counters are narrowed to the 32-bit fields of the record.
    info->received = int32_t(c.received);
    info->queued = int32_t(c.queued);
    info->recvQueueBytes = recvBytes;
    info->sendQueueBytes = sendBytes;
    info->recvQueueFull = full;
    info->sendQueueFull = int32_t(c.sendQueueFull);
    info->reassemblyErrors = int32_t(c.reassemblyErrors);
    info->sendFailures = int32_t(c.sendFailures);
    info->heartbeatTimeouts = int32_t(c.heartbeatTimeouts);
    info->roundTripMs = engine_->RoundTripMs();
}

void STransportAdapter::ClearSendQueue()
{
    if (engine_) engine_->ClearSendQueue();
}

void STransportAdapter::SetCallback(VYNMsgEventCallBack fn, void* user)
{
    // The adapter keeps no copy of the callback, so it has to be set again after Deinitialise and
    // a new Initialise.
    if (engine_) engine_->SetMsgEventCallBack(fn, user);
}

void STransportAdapter::Log(const char* file, int line, const char* text, int number)
{
    // The log belongs to the library, not to this adapter; the engine test merely limits writing
    // to the time between Initialise and Deinitialise.
    if (engine_) VYNDebug::Library().WriteLog(file, line, text, number);
}
