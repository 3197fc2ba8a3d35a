// The exported client classes of vynapiSol: each call goes to the client
// class behind them, over the Solace transport's adapter.
#include <cstddef>
#include <cstring>

#include "bus/SolTransportAdapter.h"
#include "bus/vyn/vynObj.h"
#include "bus/vynapiSol.h"

namespace VYNSolaceApi {

namespace {

static_assert(offsetof(VYNINFO, reserved) == sizeof(::VYNINFO), "the longer record begins with the shared one");

std::unique_ptr<SVYNObjCore> NewCore() { return std::make_unique<SVYNObjCore>(std::make_unique<STransportAdapter>()); }

} // namespace

SVYNSolObjAPI::SVYNSolObjAPI() : core_(NewCore()) {}

SVYNSolObjAPI::~SVYNSolObjAPI() = default;

SVYNSolObjAPI::SVYNSolObjAPI(const SVYNSolObjAPI& other) : core_(NewCore()) { other.core_->CopySettingsTo(*core_); }

SVYNSolObjAPI& SVYNSolObjAPI::operator=(const SVYNSolObjAPI& other)
{
    if (this == &other) return *this;
    auto fresh = NewCore();
    other.core_->CopySettingsTo(*fresh);
    std::unique_ptr<SVYNObjCore> old = std::move(core_);
    core_ = std::move(fresh);
    old->Shutdown();
    return *this;
}

bool SVYNSolObjAPI::vyn_initialize(int recvQueueBytes, int sendQueueBytes)
{
    return core_->vyn_initialize(recvQueueBytes, sendQueueBytes);
}

void SVYNSolObjAPI::vyn_deinitialize() { core_->vyn_deinitialize(); }

void SVYNSolObjAPI::vyn_setProxy(PROXY_TYPE, char*, int, char*, char*) { core_->Touch(); }

void SVYNSolObjAPI::vyn_setSendNodelay() { core_->vyn_setSendNodelay(); }

int SVYNSolObjAPI::vyn_connect(char* host, int port) { return core_->vyn_connect(host, port); }

int SVYNSolObjAPI::vyn_login(char* account, char* password, char* group)
{
    return core_->vyn_login(account, password, group);
}

void SVYNSolObjAPI::vyn_disconnect() { core_->vyn_disconnect(); }

int SVYNSolObjAPI::vyn_bcsend(unsigned short offset, char* subject, unsigned char* data, int len)
{
    return core_->vyn_bcsend(offset, subject, data, len, vynobj::kSendPriority);
}

int SVYNSolObjAPI::vyn_bcsendLocal(unsigned short offset, char* subject, unsigned char* data, int len)
{
    return vyn_bcsend(offset, subject, data, len);
}

int SVYNSolObjAPI::vyn_txsend(unsigned short offset, char* subject, char* target, unsigned char* data, int len)
{
    return core_->vyn_txsend(offset, subject, target, data, len, vynobj::kSendPriority);
}

int SVYNSolObjAPI::vyn_txsendLocal(unsigned short offset, char* subject, char* target, unsigned char* data, int len)
{
    return vyn_txsend(offset, subject, target, data, len);
}

int SVYNSolObjAPI::vyn_send(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len)
{
    return core_->vyn_send(type, offset, subject, data, len);
}

int SVYNSolObjAPI::vyn_sendto(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len,
                              int priority, QOS_TYPE qos)
{
    return core_->vyn_sendto(type, offset, subject, data, len, priority, qos);
}

int SVYNSolObjAPI::vyn_subscribe(CHANNEL_TYPE type, unsigned short offset, char* subject)
{
    return core_->vyn_subscribe(type, offset, subject);
}

int SVYNSolObjAPI::vyn_unsubscribe(CHANNEL_TYPE type, unsigned short offset, char* subject)
{
    return core_->vyn_unsubscribe(type, offset, subject);
}

int SVYNSolObjAPI::vyn_subscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string>& subjects)
{
    return core_->vyn_subscribeList(type, offset, subjects, true);
}

int SVYNSolObjAPI::vyn_unsubscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string> subjects)
{
    return core_->vyn_subscribeList(type, offset, subjects, false);
}

int SVYNSolObjAPI::vyn_subscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    return core_->vyn_subscribeBatch(type, offset, subject, more, true);
}

int SVYNSolObjAPI::vyn_unsubscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    return core_->vyn_subscribeBatch(type, offset, subject, more, false);
}

int SVYNSolObjAPI::vyn_recv(CHANNEL_TYPE* type, unsigned short* offset, char* subject, unsigned char* data, int maxlen)
{
    return core_->vyn_recv(type, offset, subject, nullptr, data, maxlen, false);
}

int SVYNSolObjAPI::vyn_recvEx(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias,
                              unsigned char* data, int maxlen)
{
    return core_->vyn_recv(type, offset, subject, alias, data, maxlen, true);
}

int SVYNSolObjAPI::vyn_getSendBufFree() const { return core_->vyn_getSendBufFree(); }

int SVYNSolObjAPI::vyn_getSendBufUsed() const { return core_->vyn_getSendBufUsed(); }

void SVYNSolObjAPI::vyn_clearSendBuf() { core_->vyn_clearSendBuf(); }

int SVYNSolObjAPI::vyn_getRecvBufFree() const { return core_->vyn_getRecvBufFree(); }

int SVYNSolObjAPI::vyn_getRecvBufUsed() const { return core_->vyn_getRecvBufUsed(); }

int SVYNSolObjAPI::vyn_getRecvFullCount() const { return core_->vyn_getRecvFullCount(); }

void SVYNSolObjAPI::vyn_getVynInfo(VYNINFO* info) const
{
    if (!info) return;
    // The shared record is the front of this one; the extra text stays empty.
    core_->vyn_getVynInfo(reinterpret_cast<::VYNINFO*>(info));
    info->reserved[0] = 0;
}

bool SVYNSolObjAPI::vyn_isConnected() const { return core_->vyn_isConnected(); }

bool SVYNSolObjAPI::vyn_isAuthorized() const { return core_->vyn_isAuthorized(); }

int SVYNSolObjAPI::vyn_ResetCount()
{
    core_->Touch();
    return 0;
}

void SVYNSolObjAPI::vyn_getIOInfo(VYN_IO_INFO* info) const { core_->vyn_getIOInfo(info); }

void SVYNSolObjAPI::vyn_SetMsgEventCallBack(void* fn, void* user) { core_->vyn_SetMsgEventCallBack(fn, user); }

void SVYNSolObjAPI::vyn_setappname(char* product, char* groupText, char* clientName, char* text3, char* text4,
                                   char* text5)
{
    core_->vyn_setappname(product, groupText, clientName, text3, text4, text5);
}

void SVYNSolObjAPI::vyn_setfunction(char* name) { core_->vyn_setfunction(name); }

int SVYNSolObjAPI::vyn_addgroup(char* groupName) { return core_->vyn_addgroup(groupName); }

int SVYNSolObjAPI::vyn_getgroupStatus() { return core_->vyn_getgroupStatus(); }

int SVYNSolObjAPI::vyn_updateService(char* name, CHANNEL_TYPE type, unsigned short offset, char* subject, int value)
{
    return core_->vyn_updateService(name, type, offset, subject, value);
}

int SVYNSolObjAPI::vyn_getService(char* name) { return core_->vyn_getService(name); }

int SVYNSolObjAPI::vyn_getServiceDown(char* name, CHANNEL_TYPE* type, unsigned short* offset, char* subject)
{
    return core_->vyn_getServiceDown(name, type, offset, subject);
}

int SVYNSolObjAPI::vyn_getResetServiceName(char* name) { return core_->vyn_getResetServiceName(name); }

int SVYNSolObjAPI::vyn_deleteService(char* name) { return core_->vyn_deleteService(name); }

int SVYNCMDObjAPI::vyn_sendcmd(unsigned short offset, char* subject, unsigned char* data, int len)
{
    return core().SendCommand(offset, subject, data, len);
}

int SVYNCMDObjAPI::vyn_subscribecmd(unsigned short offset, char* subject)
{
    return core().SubscribeCommand(offset, subject, true);
}

int SVYNCMDObjAPI::vyn_unsubscribecmd(unsigned short offset, char* subject)
{
    return core().SubscribeCommand(offset, subject, false);
}

} // namespace VYNSolaceApi
