// The exported client classes of vynapiSol: each call goes to the client
// class behind them, over the Solace transport's adapter.
#include <cstddef>
#include <cstring>

#include "bus/SolTransportAdapter.h"
#include "bus/vyn/vynObj.h"
#include "bus/vynapiSol.h"

namespace VYNSolaceApi {

namespace {

// vyn_getVynInfo passes the longer record off as the shared one. If a field were added to only one
// of them, or padding moved reserved, the build stops here instead of the core filling the wrong
// bytes.
static_assert(offsetof(VYNINFO, reserved) == sizeof(::VYNINFO), "the longer record begins with the shared one");

} // namespace

using Api = SVYNSolObjAPI;
#include "bus/vynapiMembers.inc"

SVYNSolObjAPI::SVYNSolObjAPI() : core_(NewCore()) {}

SVYNSolObjAPI::~SVYNSolObjAPI() = default;

SVYNSolObjAPI::SVYNSolObjAPI(const SVYNSolObjAPI& other) : core_(CopyOf(*other.core_)) {}

SVYNSolObjAPI& SVYNSolObjAPI::operator=(const SVYNSolObjAPI& other)
{
    if (this != &other) ReplaceCore(core_, CopyOf(*other.core_));
    return *this;
}

// The arguments are ignored, since this transport has no proxies; the call only touches the core.
void SVYNSolObjAPI::vyn_setProxy(PROXY_TYPE, char*, int, char*, char*) { core_->Touch(); }

// Goes through this class's own vyn_bcsend and passes no local priority, so a local send here is
// handled just like an ordinary one.
int SVYNSolObjAPI::vyn_bcsendLocal(unsigned short offset, char* subject, unsigned char* data, int len)
{
    return vyn_bcsend(offset, subject, data, len);
}

int SVYNSolObjAPI::vyn_txsendLocal(unsigned short offset, char* subject, char* target, unsigned char* data, int len)
{
    return vyn_txsend(offset, subject, target, data, len);
}

int SVYNSolObjAPI::vyn_getSendBufFree() const { return core_->vyn_getSendBufFree(); }

int SVYNSolObjAPI::vyn_getSendBufUsed() const { return core_->vyn_getSendBufUsed(); }

int SVYNSolObjAPI::vyn_getRecvBufFree() const { return core_->vyn_getRecvBufFree(); }

int SVYNSolObjAPI::vyn_getRecvBufUsed() const { return core_->vyn_getRecvBufUsed(); }

int SVYNSolObjAPI::vyn_getRecvFullCount() const { return core_->vyn_getRecvFullCount(); }

void SVYNSolObjAPI::vyn_getVynInfo(VYNINFO* info) const
{
    // Tested here because the write to reserved below dereferences the pointer, whatever the core
    // does with it.
    if (!info) return;
    // The shared record is the front of this one; the extra text stays empty.
    core_->vyn_getVynInfo(reinterpret_cast<::VYNINFO*>(info));
    // The core sees only the shared type and cannot reach this field. Just the first element is
    // cleared; the rest keeps what the caller had there.
    info->reserved[0] = 0;
}

bool SVYNSolObjAPI::vyn_isConnected() const { return core_->vyn_isConnected(); }

bool SVYNSolObjAPI::vyn_isAuthorized() const { return core_->vyn_isAuthorized(); }

// The answer is 0 whatever has been counted; the core is touched but not asked for a number.
int SVYNSolObjAPI::vyn_ResetCount()
{
    core_->Touch();
    return 0;
}

void SVYNSolObjAPI::vyn_getIOInfo(VYN_IO_INFO* info) const { core_->vyn_getIOInfo(info); }

int SVYNSolObjAPI::vyn_deleteService(char* name) { return core_->vyn_deleteService(name); }

} // namespace VYNSolaceApi
