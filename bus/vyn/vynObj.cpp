// The bus client class: life, transport, connection, machine id, hooks,
// information and queue figures.
#include <algorithm>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/stat.h>
#include <uuid/uuid.h>

#include "bus/vyn/vynObj.h"

using namespace vynobj;

namespace {

// A channel number is base plus offset. Each range ends just below the next base: 2048 + 8191 is
// 10239 and the next begins at 10240, while the last, 43008 + 22527, reaches 65535.
struct ChannelRange {
    int type;
    uint16_t base;
    unsigned maxOffset; // offsets callers may use; 0 with `refused`
    bool refused;
};

// Channel types, their bases and the offsets callers may name.
constexpr ChannelRange kRanges[] = {
    {CHANNEL_CONTROL, 0, 0, true},
    {CHANNEL_COMMAND, 1024, 0, true},
    {CHANNEL_BROADCAST, 2048, 8191, false},
    {CHANNEL_TRANSMIT, 10240, 8191, false},
    {CHANNEL_TYPED_104, 18432, 4095, false},
    {CHANNEL_TYPED_105, 22528, 4095, false},
    {CHANNEL_TYPED_106, 26624, 8191, false},
    {CHANNEL_TYPED_107, 34816, 8191, false},
    {CHANNEL_SUBSCRIBE, 43008, 22527, false},
};

// A network adapter of the machine itself: virtual ones (bridges, tunnels,
// container links) have no device behind them.
bool IsHardwareAdapter(const char* name)
{
    // The entry exists only for adapters backed by a device, so a successful stat is the whole
    // test.
    struct stat st;
    const std::string device = std::string("/sys/class/net/") + name + "/device";
    return stat(device.c_str(), &st) == 0;
}

void Wipe(char* text, size_t size)
{
    // Volatile keeps the compiler from dropping these writes as dead stores when the memory is
    // about to go away.
    volatile char* p = text;
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

} // namespace

// An unlisted type falls back to the base of the CHANNEL_SUBSCRIBE range; CheckInvalidChannel is
// what rejects such types.
uint16_t vynobj::ctypeToChannel(int type)
{
    for (const ChannelRange& r : kRanges)
        if (r.type == type) return r.base;
    return 43008;
}

// Relies on kRanges being sorted by base: the last base not above the channel wins. Channel 18500
// passes 18432 but not 22528, so it is CHANNEL_TYPED_104.
CHANNEL_TYPE vynobj::channelToCtype(uint16_t channel)
{
    CHANNEL_TYPE type = CHANNEL_CONTROL;
    for (const ChannelRange& r : kRanges)
        if (channel >= r.base) type = CHANNEL_TYPE(r.type);
    return type;
}

// Keeps a caller inside its own range. Offset 4096 on CHANNEL_TYPED_104 would be channel 22528,
// the first of CHANNEL_TYPED_105, and gets kOffset. Control and command types are refused whatever
// the offset.
int vynobj::CheckInvalidChannel(int type, unsigned offset)
{
    for (const ChannelRange& r : kRanges) {
        if (r.type != type) continue;
        if (r.refused) return vynapi::kChannelType;
        return offset > r.maxOffset ? vynapi::kOffset : vynapi::kOk;
    }
    return vynapi::kChannelType;
}

// The flavour is read through the parameter before the pointer is moved out of it. Members are
// initialised in declaration order, so flavor_ must stay declared ahead of transport_.
SVYNObjCore::SVYNObjCore(std::unique_ptr<BusTransport> transport)
    : flavor_(transport->Flavor()),
      transport_(std::move(transport))
{
}

SVYNObjCore::~SVYNObjCore()
{
    Shutdown();
    // The password lives no longer than the object.
    Wipe(password_, sizeof password_);
}

// Stops the transport only; the flags and tables that vyn_deinitialize resets are left as they
// are.
void SVYNObjCore::Shutdown()
{
    std::lock_guard guard(lock_);
    transport_->Deinitialise();
}

void SVYNObjCore::CopySettingsTo(SVYNObjCore& other)
{
    // Takes both locks together without deadlock, even if another thread copies the other way
    // round at the same time.
    std::scoped_lock guard(lock_, other.lock_);
    // Only settings are passed on: limits, the no-delay choice and the descriptive texts. Login
    // and connection state stay behind.
    other.transport_->SetLimits(transport_->RecvLimit(), transport_->SendLimit());
    other.noDelay_ = noDelay_.load();
    memcpy(other.product_, product_, sizeof product_);
    memcpy(other.groupText_, groupText_, sizeof groupText_);
    memcpy(other.clientName_, clientName_, sizeof clientName_);
    memcpy(other.text3_, text3_, sizeof text3_);
    memcpy(other.text4_, text4_, sizeof text4_);
    memcpy(other.text5_, text5_, sizeof text5_);
}

// Taking and releasing the lock makes the caller wait until whoever holds it has finished.
void SVYNObjCore::Touch() { std::lock_guard guard(lock_); }

// ---- Hooks -----------------------------------------------------------------

int SVYNObjCore::RegisterHook(int type, uint16_t offset, const char* subject)
{
    // Hooks have a lock of their own. vynConnect gets here with lock_ already held, so code
    // holding hookLock_ must not go on to take lock_.
    std::lock_guard guard(hookLock_);
    HookSlot* free = nullptr;
    for (HookSlot& h : hooks_) {
        if (h.inUse && h.type == type && h.offset == offset && strcmp(h.subject, subject) == 0)
            return vynapi::kHookTaken;
        // Remembers the first free slot but keeps searching, since the same hook may sit in a
        // later one.
        if (!h.inUse && !free) free = &h;
    }
    if (!free) return vynapi::kHooksFull;
    free->inUse = true;
    free->type = type;
    free->offset = offset;
    snprintf(free->subject, sizeof free->subject, "%s", subject);
    return vynapi::kOk;
}

void SVYNObjCore::ClearHooks()
{
    std::lock_guard guard(hookLock_);
    for (HookSlot& h : hooks_) h = HookSlot{};
}

// A hook with an empty subject matches every subject of its type and offset. RegisterHook compares
// subjects exactly, so such a hook and one for a named subject can stand side by side.
bool SVYNObjCore::Hooked(int type, uint16_t offset, const char* subject)
{
    std::lock_guard guard(hookLock_);
    for (const HookSlot& h : hooks_)
        if (h.inUse && h.type == type && h.offset == offset && (h.subject[0] == 0 || strcmp(h.subject, subject) == 0))
            return true;
    return false;
}

// ---- Life ------------------------------------------------------------------

bool SVYNObjCore::vyn_initialize(int recvQueueBytes, int sendQueueBytes)
{
    std::lock_guard guard(lock_);
    // A repeated call succeeds but changes nothing; the limits of the first call stay.
    if (initialized_) return true;
    // Small requests are raised, not refused: 100000 for receiving becomes 262144. With
    // clampUpper, 10000000 is also cut to 8388608.
    recvQueueBytes = std::max(recvQueueBytes, kMinRecvLimit);
    sendQueueBytes = std::max(sendQueueBytes, kMinSendLimit);
    if (flavor_.clampUpper) {
        recvQueueBytes = std::min(recvQueueBytes, kMaxRecvLimit);
        sendQueueBytes = std::min(sendQueueBytes, kMaxSendLimit);
    }
    if (!transport_->Initialise(recvQueueBytes, sendQueueBytes)) return false;
    initialized_ = true;
    getMacAddress();
    return true;
}

// Goes straight to the transport, without the farewell messages of DoDisconnect, and then forgets
// all that belonged to the session. Does nothing before vyn_initialize.
void SVYNObjCore::vyn_deinitialize()
{
    std::lock_guard guard(lock_);
    if (!initialized_) return;
    transport_->Deinitialise();
    initialized_ = false;
    connected_ = false;
    loggedIn_ = false;
    replySubscribed_ = false;
    functionCounts_.clear();
    serviceTable_.clear();
    DropHeld();
}

// Builds the machine id from the first real Ethernet adapter, or from a generated UUID if there is
// none.
void SVYNObjCore::getMacAddress()
{
    uint8_t raw[8] = {};
    size_t rawLen = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a && rawLen == 0; a = a->ifa_next) {
            // An interface can be listed without an address, so the pointer is tested before its
            // family. AF_PACKET entries are the ones that carry the hardware address.
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            if (ll->sll_halen != 6 || ll->sll_hatype != ARPHRD_ETHER || !IsHardwareAdapter(a->ifa_name)) continue;
            // An all-zero address would be the same on different machines and identify none of
            // them.
            if (std::all_of(ll->sll_addr, ll->sll_addr + 6, [](uint8_t b) { return b == 0; })) continue;
            memcpy(raw, ll->sll_addr, 6);
            rawLen = 6;
        }
        freeifaddrs(list);
    }
    if (rawLen == 0) {
        uuid_t id;
        uuid_generate(id);
        // The last half of the UUID gives 16 hex digits instead of an adapter's 12, and a new id
        // each time this runs.
        memcpy(raw, id + 8, 8);
        rawLen = 8;
    }
    // Each step writes two digits and a terminator that the next step overwrites, so idText_ needs
    // 17 bytes for the longer id.
    for (size_t i = 0; i < rawLen; ++i) snprintf(idText_ + 2 * i, 3, "%02X", raw[i]);
    // Just six bytes are taken even from the eight-byte fallback; the ten-byte member id has four
    // more after them.
    memcpy(memberId_, raw, 6);
    char line[160];
    snprintf(line, sizeof line, "getMacAddress %s", idText_);
    OBJLOG(line, 0);
}

void SVYNObjCore::vyn_setProxy(int type, const char* host, int port, const char* user, const char* password)
{
    std::lock_guard guard(lock_);
    transport_->SetProxy(type, host, port, user, password);
}

// Read only when vynConnect opens a connection, so it must be set beforehand. The flag is atomic
// and needs no lock.
void SVYNObjCore::vyn_setSendNodelay() { noDelay_ = true; }

// ---- Connection ------------------------------------------------------------

int SVYNObjCore::vyn_connect(const char* host, int port)
{
    std::lock_guard guard(lock_);
    return vynConnect(host, port);
}

// The caller holds lock_. While connected it returns success without looking at host or port, so
// changing servers needs a disconnect first.
int SVYNObjCore::vynConnect(const char* host, int port)
{
    if (connected_) return vynapi::kOk;
    const int r = transport_->Connect(host, port, noDelay_);
    if (r != vynapi::kOk) return r;
    connected_ = true;
    receivingStarted_ = false;
    DropHeld();
    // Clears leftovers of an earlier connection; without this the registrations below would come
    // back as kHookTaken.
    ClearHooks();
    RegisterHook(CHANNEL_CONTROL, kKickChannel, kKickSubject);
    // Hooks store the offset within the type, not the channel: 1029 - 1024 is 5 here and 1030 -
    // 1024 is 6 below. The control base is 0, so the kick channel needs no subtraction.
    RegisterHook(CHANNEL_COMMAND, kVersionChannel - kCommandBase, kApiSubject);
    RegisterHook(CHANNEL_COMMAND, kUsageChannel - kCommandBase, kApiSubject);
    SetConnectOKTimeForGroup();
    return vynapi::kOk;
}

void SVYNObjCore::vyn_disconnect()
{
    std::lock_guard guard(lock_);
    vynDisconnect();
}

// The unsubscriptions, group leave, usage report and service close all need a live link, so they
// come before the transport disconnects. The flags fall afterwards.
void SVYNObjCore::DoDisconnect()
{
    transport_->Subscribe(kVersionChannel, kApiSubject, false);
    transport_->Subscribe(kUsageChannel, kApiSubject, false);
    LeaveGroup();
    SendFunctionAnalyzeInfo();
    SendServiceClose();
    transport_->Disconnect();
    connected_ = false;
    loggedIn_ = false;
    replySubscribed_ = false;
    ClearHooks();
    // What was held for the caller belongs to the connection that is gone.
    DropHeld();
}

// Appends the transport's four bytes as eight hex digits: C0 A8 01 14 adds "C0A80114" to the
// machine id. Empty if the transport cannot supply them.
std::string SVYNObjCore::ClientId()
{
    uint8_t tail[4];
    if (transport_->ClientTail(tail) != vynapi::kOk) return {};
    char text[16];
    snprintf(text, sizeof text, "%02X%02X%02X%02X", tail[0], tail[1], tail[2], tail[3]);
    return std::string(idText_) + text;
}

// ---- Information -----------------------------------------------------------

void SVYNObjCore::vyn_getVynInfo(VYNINFO* info)
{
    if (!info) return;
    std::lock_guard guard(lock_);
    // Without this flavour, a text that nothing below fills keeps what the caller's structure
    // held.
    if (flavor_.clearInfoFirst) {
        for (char* text : {info->version, info->transport, info->host, info->publicAddress, info->library,
                           info->platform, info->clientId, info->machineId})
            text[0] = 0;
    }
    if (initialized_) {
        snprintf(info->version, sizeof info->version, "%s", flavor_.version);
        memcpy(info->machineId, idText_, sizeof info->machineId);
    }
    // Must come before the branch below, which blanks the public address again when there is no
    // connection.
    transport_->FillInfo(info);
    if (transport_->Connected()) {
        const std::string id = ClientId();
        if (!id.empty()) snprintf(info->clientId, sizeof info->clientId, "%s", id.c_str());
    } else {
        info->publicAddress[0] = 0;
        if (flavor_.clearInfoFirst) info->clientId[0] = 0;
    }
}

bool SVYNObjCore::vyn_isConnected()
{
    std::lock_guard guard(lock_);
    // This is the class's own flag; vyn_getVynInfo and the queue figures ask the transport
    // instead, so the two can differ.
    return connected_;
}

bool SVYNObjCore::vyn_isAuthorized()
{
    std::lock_guard guard(lock_);
    return loggedIn_;
}

int SVYNObjCore::vyn_ResetCount()
{
    std::lock_guard guard(lock_);
    return transport_->ResetCount();
}

int SVYNObjCore::vyn_GetLastError()
{
    std::lock_guard guard(lock_);
    return transport_->LastError();
}

void SVYNObjCore::vyn_getIOInfo(VYN_IO_INFO* info)
{
    std::lock_guard guard(lock_);
    transport_->FillIOInfo(info);
}

void SVYNObjCore::vyn_SetMsgEventCallBack(void* fn, void* user)
{
    std::lock_guard guard(lock_);
    // The pointer is cast unchecked, so fn must really have the VYNMsgEventCallBack signature.
    transport_->SetCallback(reinterpret_cast<VYNMsgEventCallBack>(fn), user);
}

int SVYNObjCore::vyn_getSendBufFree()
{
    std::lock_guard guard(lock_);
    // Without a connection the answer is 0, the same as for a full queue, so callers that wait for
    // room should also check the connection.
    return transport_->Connected() ? transport_->SendBufFree() : 0;
}

int SVYNObjCore::vyn_getSendBufUsed()
{
    std::lock_guard guard(lock_);
    return transport_->Connected() ? transport_->SendBufUsed() : 0;
}

void SVYNObjCore::vyn_clearSendBuf()
{
    std::lock_guard guard(lock_);
    if (transport_->Connected()) transport_->ClearSendQueue();
}

int SVYNObjCore::vyn_getRecvBufFree()
{
    std::lock_guard guard(lock_);
    return transport_->Connected() ? transport_->RecvBufFree() : 0;
}

int SVYNObjCore::vyn_getRecvBufUsed()
{
    std::lock_guard guard(lock_);
    return transport_->Connected() ? transport_->RecvBufUsed() : 0;
}

int SVYNObjCore::vyn_getRecvFullCount()
{
    std::lock_guard guard(lock_);
    return transport_->Connected() ? transport_->RecvFullCount() : 0;
}
