// The bus client class: life, engine, connection, machine id, information
// and queue figures.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/stat.h>
#include <thread>
#include <uuid/uuid.h>

#include "vynObj.h"

using namespace vynobj;

namespace {

struct ChannelRange {
    int type;
    uint16_t base;
    unsigned maxOffset; // offsets callers may use; 0 with `refused`
    bool refused;
};

// Channel types, their bases and the offsets callers may name.
constexpr ChannelRange kRanges[] = {
    {CHANNEL_CONTROL, 0, 0, true},          {CHANNEL_COMMAND, 1024, 0, true},
    {CHANNEL_BROADCAST, 2048, 8191, false}, {CHANNEL_TRANSMIT, 10240, 8191, false},
    {CHANNEL_TYPED_104, 18432, 4095, false}, {CHANNEL_TYPED_105, 22528, 4095, false},
    {CHANNEL_TYPED_106, 26624, 8191, false}, {CHANNEL_TYPED_107, 34816, 8191, false},
    {CHANNEL_SUBSCRIBE, 43008, 22527, false},
};

// A network adapter of the machine itself: virtual ones (bridges, tunnels,
// container links) have no device behind them.
bool IsHardwareAdapter(const char* name)
{
    struct stat st;
    const std::string device = std::string("/sys/class/net/") + name + "/device";
    return stat(device.c_str(), &st) == 0;
}

void ClampInto(int& value, int low, int high)
{
    value = std::clamp(value, low, high);
}

} // namespace

uint16_t vynobj::ctypeToChannel(int type)
{
    for (const ChannelRange& r : kRanges)
        if (r.type == type)
            return r.base;
    return 43008;
}

CHANNEL_TYPE vynobj::channelToCtype(uint16_t channel)
{
    CHANNEL_TYPE type = CHANNEL_CONTROL;
    for (const ChannelRange& r : kRanges)
        if (channel >= r.base)
            type = CHANNEL_TYPE(r.type);
    return type;
}

int vynobj::CheckInvalidChannel(int type, unsigned offset)
{
    for (const ChannelRange& r : kRanges) {
        if (r.type != type)
            continue;
        if (r.refused)
            return vynapi::kChannelType;
        return offset > r.maxOffset ? vynapi::kOffset : vynapi::kOk;
    }
    return vynapi::kChannelType;
}

SVYNObjState::~SVYNObjState()
{
    // The password lives no longer than the object.
    volatile char* p = password;
    for (size_t i = 0; i < sizeof password; ++i)
        p[i] = 0;
}

int SVYNObjState::RegisterHook(int type, uint16_t offset, const char* subject)
{
    std::lock_guard guard(hookLock);
    HookSlot* free = nullptr;
    for (HookSlot& h : hooks) {
        if (h.inUse && h.type == type && h.offset == offset && strcmp(h.subject, subject) == 0)
            return vynapi::kHookTaken;
        if (!h.inUse && !free)
            free = &h;
    }
    if (!free)
        return vynapi::kHooksFull;
    free->inUse = true;
    free->type = type;
    free->offset = offset;
    snprintf(free->subject, sizeof free->subject, "%s", subject);
    return vynapi::kOk;
}

void SVYNObjState::ClearHooks()
{
    std::lock_guard guard(hookLock);
    for (HookSlot& h : hooks)
        h = HookSlot{};
}

bool SVYNObjState::Hooked(int type, uint16_t offset, const char* subject)
{
    std::lock_guard guard(hookLock);
    for (const HookSlot& h : hooks)
        if (h.inUse && h.type == type && h.offset == offset
            && (h.subject[0] == 0 || strcmp(h.subject, subject) == 0))
            return true;
    return false;
}

void SVYNObjState::DropHeld()
{
    held.clear();
    heldBytes = 0;
}

SVYNObjAPI::SVYNObjAPI() : st_(std::make_unique<SVYNObjState>()) {}

SVYNObjAPI::~SVYNObjAPI()
{
    // The connection closes without a logout record.
    std::lock_guard guard(lock_);
    st_->adapter.Deinitialise();
}

SVYNObjAPI::SVYNObjAPI(const SVYNObjAPI& other) : st_(std::make_unique<SVYNObjState>())
{
    *this = other;
}

SVYNObjAPI& SVYNObjAPI::operator=(const SVYNObjAPI& other)
{
    if (this == &other)
        return *this;
    int recvLimit, sendLimit;
    bool noDelay;
    {
        std::lock_guard guard(const_cast<SVYNObjAPI&>(other).lock_);
        recvLimit = other.st_->adapter.RecvLimit();
        sendLimit = other.st_->adapter.SendLimit();
        noDelay = other.st_->noDelay;
    }
    // Sharing a live connection between two objects cannot end well: the
    // copy starts afresh with the settings only.
    auto fresh = std::make_unique<SVYNObjState>();
    fresh->adapter.SetLimits(recvLimit, sendLimit);
    fresh->noDelay = noDelay;
    std::unique_ptr<SVYNObjState> old;
    {
        std::lock_guard guard(lock_);
        old = std::move(st_);
        st_ = std::move(fresh);
    }
    old->adapter.Deinitialise();
    return *this;
}

bool SVYNObjAPI::vyn_initialize(int recvQueueBytes, int sendQueueBytes)
{
    std::lock_guard guard(lock_);
    if (st_->initialized)
        return true;
    ClampInto(recvQueueBytes, kMinRecvLimit, kMaxRecvLimit);
    ClampInto(sendQueueBytes, kMinSendLimit, kMaxSendLimit);
    if (!st_->adapter.Initialise(recvQueueBytes, sendQueueBytes))
        return false;
    st_->initialized = true;
    getMacAddress();
    return true;
}

void SVYNObjAPI::vyn_deinitialize()
{
    std::lock_guard guard(lock_);
    if (!st_->initialized)
        return;
    st_->adapter.Deinitialise();
    st_->initialized = false;
    st_->connected = false;
    st_->loggedIn = false;
    st_->replySubscribed = false;
    st_->DropHeld();
}

void SVYNObjAPI::getMacAddress()
{
    uint8_t raw[8] = {};
    size_t rawLen = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a && rawLen == 0; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET)
                continue;
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            if (ll->sll_halen != 6 || ll->sll_hatype != ARPHRD_ETHER || !IsHardwareAdapter(a->ifa_name))
                continue;
            if (std::all_of(ll->sll_addr, ll->sll_addr + 6, [](uint8_t b) { return b == 0; }))
                continue;
            memcpy(raw, ll->sll_addr, 6);
            rawLen = 6;
        }
        freeifaddrs(list);
    }
    if (rawLen == 0) {
        uuid_t id;
        uuid_generate(id);
        memcpy(raw, id + 8, 8);
        rawLen = 8;
    }
    char* out = st_->idText;
    for (size_t i = 0; i < rawLen; ++i)
        snprintf(out + 2 * i, 3, "%02X", raw[i]);
    memcpy(st_->memberId, raw, 6);
    char line[160];
    snprintf(line, sizeof line, "getMacAddress %s", st_->idText);
    OBJLOG(line, 0);
}

void SVYNObjAPI::vyn_setProxy(PROXY_TYPE type, char* host, int port, char* user, char* password)
{
    std::lock_guard guard(lock_);
    st_->adapter.SetProxy(type, host, port, user, password);
}

void SVYNObjAPI::vyn_setSendNodelay()
{
    st_->noDelay = true;
}

int SVYNObjAPI::vyn_connect(char* host, int port)
{
    std::lock_guard guard(lock_);
    return vynConnect(host, port);
}

int SVYNObjAPI::vynConnect(const char* host, int port)
{
    if (st_->connected)
        return vynapi::kOk;
    const int r = st_->adapter.Connect(host, port, st_->noDelay);
    if (r != vynapi::kOk)
        return r;
    st_->connected = true;
    st_->receivingStarted = false;
    st_->DropHeld();
    st_->ClearHooks();
    st_->RegisterHook(CHANNEL_CONTROL, kKickChannel, kKickSubject);
    st_->RegisterHook(CHANNEL_COMMAND, kVersionChannel - 1024, kApiSubject);
    st_->RegisterHook(CHANNEL_COMMAND, kUsageChannel - 1024, kApiSubject);
    SetConnectOKTimeForGroup();
    return vynapi::kOk;
}

void SVYNObjAPI::vyn_disconnect()
{
    std::lock_guard guard(lock_);
    vynDisconnect();
}

void SVYNObjAPI::DoDisconnect()
{
    st_->adapter.Subscribe(kVersionChannel, kApiSubject, false);
    st_->adapter.Subscribe(kUsageChannel, kApiSubject, false);
    LeaveGroup();
    SendFunctionAnalyzeInfo();
    SendServiceClose();
    st_->adapter.Disconnect();
    st_->connected = false;
    st_->loggedIn = false;
    st_->replySubscribed = false;
    st_->ClearHooks();
    // What a login held back belongs to the connection that is gone.
    st_->DropHeld();
}

std::string SVYNObjAPI::ClientId(int localPortValue) const
{
    char port[16];
    const auto v = uint32_t(localPortValue);
    // The port value holds the port in network order: its bytes from the
    // lowest up spell the port most significant first, then "0000".
    snprintf(port, sizeof port, "%02X%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF,
             (v >> 24) & 0xFF);
    return std::string(st_->idText) + port;
}

void SVYNObjAPI::vyn_getVynInfo(VYNINFO* info)
{
    if (!info)
        return;
    std::lock_guard guard(lock_);
    if (st_->initialized) {
        snprintf(info->version, sizeof info->version, "%s", kVersionText);
        memcpy(info->machineId, st_->idText, sizeof info->machineId);
    }
    st_->adapter.FillInfo(info);
    if (st_->adapter.EngineConnected()) {
        const int port = st_->adapter.LocalPort();
        if (port >= 0)
            snprintf(info->clientId, sizeof info->clientId, "%s", ClientId(port).c_str());
    } else {
        info->publicAddress[0] = 0;
    }
}

bool SVYNObjAPI::vyn_isConnected()
{
    std::lock_guard guard(lock_);
    return st_->connected;
}

bool SVYNObjAPI::vyn_isAuthorized()
{
    std::lock_guard guard(lock_);
    return st_->loggedIn;
}

int SVYNObjAPI::vyn_ResetCount()
{
    std::lock_guard guard(lock_);
    return st_->adapter.ResetCount();
}

int SVYNObjAPI::vyn_GetLastError()
{
    std::lock_guard guard(lock_);
    return st_->adapter.LastError();
}

void SVYNObjAPI::vyn_getIOInfo(VYN_IO_INFO* info)
{
    std::lock_guard guard(lock_);
    st_->adapter.FillIOInfo(info);
}

void SVYNObjAPI::vyn_SetMsgEventCallBack(void* fn, void* user)
{
    std::lock_guard guard(lock_);
    st_->adapter.SetCallback(reinterpret_cast<VYNMsgEventCallBack>(fn), user);
}

int SVYNObjAPI::vyn_getSendBufFree()
{
    std::lock_guard guard(lock_);
    return st_->adapter.EngineConnected() ? st_->adapter.SendBufFree() : 0;
}

int SVYNObjAPI::vyn_getSendBufUsed()
{
    std::lock_guard guard(lock_);
    return st_->adapter.EngineConnected() ? st_->adapter.SendBufUsed() : 0;
}

void SVYNObjAPI::vyn_clearSendBuf()
{
    std::lock_guard guard(lock_);
    if (st_->adapter.EngineConnected())
        st_->adapter.ClearSendQueue();
}

int SVYNObjAPI::vyn_getRecvBufFree()
{
    std::lock_guard guard(lock_);
    return st_->adapter.EngineConnected() ? st_->adapter.RecvBufFree() : 0;
}

int SVYNObjAPI::vyn_getRecvBufUsed()
{
    std::lock_guard guard(lock_);
    return st_->adapter.EngineConnected() ? st_->adapter.RecvBufUsed() : 0;
}

int SVYNObjAPI::vyn_getRecvFullCount()
{
    std::lock_guard guard(lock_);
    return st_->adapter.EngineConnected() ? st_->adapter.RecvFullCount() : 0;
}

uint16_t SVYNObjAPI::VYNTransWORD(uint16_t value)
{
    return uint16_t(value >> 8 | value << 8);
}

uint32_t SVYNObjAPI::VYNTransDWORD(uint32_t value)
{
    return __builtin_bswap32(value);
}
