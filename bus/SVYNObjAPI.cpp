// The exported client classes of vynapips: each call goes to the client
// class behind them, over the TCP engine's transport adapter.
#include <cstring>

#include "bus/STransportAdapter.h"
#include "bus/vyn/vynObj.h"
#include "bus/vynapi.h"

using Api = SVYNObjAPI;
#include "bus/vynapiMembers.inc"

// The forwarding methods below dereference core_ without testing it, so each constructor must
// leave it set.
SVYNObjAPI::SVYNObjAPI() : core_(NewCore()) {}

SVYNObjAPI::~SVYNObjAPI() = default;

// CopyOf takes the other object's core by reference, so that object must still hold one.
SVYNObjAPI::SVYNObjAPI(const SVYNObjAPI& other) : core_(CopyOf(*other.core_)) {}

SVYNObjAPI& SVYNObjAPI::operator=(const SVYNObjAPI& other)
{
    // Assigning an object to itself leaves its core untouched. Otherwise the copy is built first,
    // as an argument, and only then does ReplaceCore get to work on core_.
    if (this != &other) ReplaceCore(core_, CopyOf(*other.core_));
    return *this;
}

void SVYNObjAPI::vyn_setProxy(PROXY_TYPE type, char* host, int port, char* user, char* password)
{
    core_->vyn_setProxy(type, host, port, user, password);
}

// Takes the same core call as an ordinary broadcast send; only the fixed kLocalPriority sets it
// apart, and the core's result comes back unchanged.
int SVYNObjAPI::vyn_bcsendLocal(unsigned short offset, char* subject, unsigned char* data, int len)
{
    return core_->vyn_bcsend(offset, subject, data, len, vynobj::kLocalPriority);
}

int SVYNObjAPI::vyn_txsendLocal(unsigned short offset, char* subject, char* target, unsigned char* data, int len)
{
    return core_->vyn_txsend(offset, subject, target, data, len, vynobj::kLocalPriority);
}

int SVYNObjAPI::vyn_getSendBufFree() { return core_->vyn_getSendBufFree(); }

int SVYNObjAPI::vyn_getSendBufUsed() { return core_->vyn_getSendBufUsed(); }

int SVYNObjAPI::vyn_getRecvBufFree() { return core_->vyn_getRecvBufFree(); }

int SVYNObjAPI::vyn_getRecvBufUsed() { return core_->vyn_getRecvBufUsed(); }

int SVYNObjAPI::vyn_getRecvFullCount() { return core_->vyn_getRecvFullCount(); }

void SVYNObjAPI::vyn_getVynInfo(VYNINFO* info) { core_->vyn_getVynInfo(info); }

bool SVYNObjAPI::vyn_isConnected() { return core_->vyn_isConnected(); }

bool SVYNObjAPI::vyn_isAuthorized() { return core_->vyn_isAuthorized(); }

int SVYNObjAPI::vyn_ResetCount() { return core_->vyn_ResetCount(); }

int SVYNObjAPI::vyn_GetLastError() { return core_->vyn_GetLastError(); }

void SVYNObjAPI::vyn_getIOInfo(VYN_IO_INFO* info) { core_->vyn_getIOInfo(info); }

// The operands widen to int, so 0x1234 gives 0x12 | 0x123400, and the cast drops the upper bits to
// leave 0x3412.
uint16_t SVYNObjAPI::VYNTransWORD(uint16_t value) { return uint16_t(value >> 8 | value << 8); }

// Swaps whatever the machine's own byte order is: 0x11223344 becomes 0x44332211, and a second call
// restores it.
uint32_t SVYNObjAPI::VYNTransDWORD(uint32_t value) { return __builtin_bswap32(value); }
