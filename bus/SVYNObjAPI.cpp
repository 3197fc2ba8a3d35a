// The exported client classes of vynapips: each call goes to the client
// class behind them, over the TCP engine's transport adapter.
#include <cstring>

#include "bus/STransportAdapter.h"
#include "bus/vyn/vynObj.h"
#include "bus/vynapi.h"

namespace {

std::unique_ptr<SVYNObjCore> NewCore() { return std::make_unique<SVYNObjCore>(std::make_unique<STransportAdapter>()); }

} // namespace

SVYNObjAPI::SVYNObjAPI() : core_(NewCore()) {}

SVYNObjAPI::~SVYNObjAPI() = default;

SVYNObjAPI::SVYNObjAPI(const SVYNObjAPI& other) : core_(NewCore()) { other.core_->CopySettingsTo(*core_); }

SVYNObjAPI& SVYNObjAPI::operator=(const SVYNObjAPI& other)
{
    if (this == &other) return *this;
    // Sharing a live connection between two objects cannot end well: the
    // target starts afresh with the source's settings only.
    auto fresh = NewCore();
    other.core_->CopySettingsTo(*fresh);
    std::unique_ptr<SVYNObjCore> old = std::move(core_);
    core_ = std::move(fresh);
    old->Shutdown();
    return *this;
}

bool SVYNObjAPI::vyn_initialize(int recvQueueBytes, int sendQueueBytes)
{
    return core_->vyn_initialize(recvQueueBytes, sendQueueBytes);
}

void SVYNObjAPI::vyn_deinitialize() { core_->vyn_deinitialize(); }

void SVYNObjAPI::vyn_setProxy(PROXY_TYPE type, char* host, int port, char* user, char* password)
{
    core_->vyn_setProxy(type, host, port, user, password);
}

void SVYNObjAPI::vyn_setSendNodelay() { core_->vyn_setSendNodelay(); }

int SVYNObjAPI::vyn_connect(char* host, int port) { return core_->vyn_connect(host, port); }

int SVYNObjAPI::vyn_login(char* account, char* password, char* group)
{
    return core_->vyn_login(account, password, group);
}

void SVYNObjAPI::vyn_disconnect() { core_->vyn_disconnect(); }

int SVYNObjAPI::vyn_bcsend(unsigned short offset, char* subject, unsigned char* data, int len)
{
    return core_->vyn_bcsend(offset, subject, data, len, vynobj::kSendPriority);
}

int SVYNObjAPI::vyn_bcsendLocal(unsigned short offset, char* subject, unsigned char* data, int len)
{
    return core_->vyn_bcsend(offset, subject, data, len, vynobj::kLocalPriority);
}

int SVYNObjAPI::vyn_txsend(unsigned short offset, char* subject, char* target, unsigned char* data, int len)
{
    return core_->vyn_txsend(offset, subject, target, data, len, vynobj::kSendPriority);
}

int SVYNObjAPI::vyn_txsendLocal(unsigned short offset, char* subject, char* target, unsigned char* data, int len)
{
    return core_->vyn_txsend(offset, subject, target, data, len, vynobj::kLocalPriority);
}

int SVYNObjAPI::vyn_send(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len)
{
    return core_->vyn_send(type, offset, subject, data, len);
}

int SVYNObjAPI::vyn_sendto(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len,
                           int priority, QOS_TYPE qos)
{
    return core_->vyn_sendto(type, offset, subject, data, len, priority, qos);
}

int SVYNObjAPI::vyn_subscribe(CHANNEL_TYPE type, unsigned short offset, char* subject)
{
    return core_->vyn_subscribe(type, offset, subject);
}

int SVYNObjAPI::vyn_unsubscribe(CHANNEL_TYPE type, unsigned short offset, char* subject)
{
    return core_->vyn_unsubscribe(type, offset, subject);
}

int SVYNObjAPI::vyn_subscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string>& subjects)
{
    return core_->vyn_subscribeList(type, offset, subjects, true);
}

int SVYNObjAPI::vyn_unsubscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string> subjects)
{
    return core_->vyn_subscribeList(type, offset, subjects, false);
}

int SVYNObjAPI::vyn_subscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    return core_->vyn_subscribeBatch(type, offset, subject, more, true);
}

int SVYNObjAPI::vyn_unsubscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    return core_->vyn_subscribeBatch(type, offset, subject, more, false);
}

int SVYNObjAPI::vyn_recv(CHANNEL_TYPE* type, unsigned short* offset, char* subject, unsigned char* data, int maxlen)
{
    return core_->vyn_recv(type, offset, subject, nullptr, data, maxlen, false);
}

int SVYNObjAPI::vyn_recvEx(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias, unsigned char* data,
                           int maxlen)
{
    return core_->vyn_recv(type, offset, subject, alias, data, maxlen, true);
}

int SVYNObjAPI::vyn_getSendBufFree() { return core_->vyn_getSendBufFree(); }

int SVYNObjAPI::vyn_getSendBufUsed() { return core_->vyn_getSendBufUsed(); }

void SVYNObjAPI::vyn_clearSendBuf() { core_->vyn_clearSendBuf(); }

int SVYNObjAPI::vyn_getRecvBufFree() { return core_->vyn_getRecvBufFree(); }

int SVYNObjAPI::vyn_getRecvBufUsed() { return core_->vyn_getRecvBufUsed(); }

int SVYNObjAPI::vyn_getRecvFullCount() { return core_->vyn_getRecvFullCount(); }

void SVYNObjAPI::vyn_getVynInfo(VYNINFO* info) { core_->vyn_getVynInfo(info); }

bool SVYNObjAPI::vyn_isConnected() { return core_->vyn_isConnected(); }

bool SVYNObjAPI::vyn_isAuthorized() { return core_->vyn_isAuthorized(); }

int SVYNObjAPI::vyn_ResetCount() { return core_->vyn_ResetCount(); }

int SVYNObjAPI::vyn_GetLastError() { return core_->vyn_GetLastError(); }

void SVYNObjAPI::vyn_getIOInfo(VYN_IO_INFO* info) { core_->vyn_getIOInfo(info); }

void SVYNObjAPI::vyn_SetMsgEventCallBack(void* fn, void* user) { core_->vyn_SetMsgEventCallBack(fn, user); }

void SVYNObjAPI::vyn_setappname(char* product, char* groupText, char* clientName, char* text3, char* text4, char* text5)
{
    core_->vyn_setappname(product, groupText, clientName, text3, text4, text5);
}

void SVYNObjAPI::vyn_setfunction(char* name) { core_->vyn_setfunction(name); }

int SVYNObjAPI::vyn_addgroup(char* groupName) { return core_->vyn_addgroup(groupName); }

int SVYNObjAPI::vyn_getgroupStatus() { return core_->vyn_getgroupStatus(); }

int SVYNObjAPI::vyn_updateService(char* name, CHANNEL_TYPE type, unsigned short offset, char* subject, int value)
{
    return core_->vyn_updateService(name, type, offset, subject, value);
}

int SVYNObjAPI::vyn_getService(char* name) { return core_->vyn_getService(name); }

int SVYNObjAPI::vyn_getServiceDown(char* name, CHANNEL_TYPE* type, unsigned short* offset, char* subject)
{
    return core_->vyn_getServiceDown(name, type, offset, subject);
}

int SVYNObjAPI::vyn_getResetServiceName(char* name) { return core_->vyn_getResetServiceName(name); }

uint16_t SVYNObjAPI::VYNTransWORD(uint16_t value) { return uint16_t(value >> 8 | value << 8); }

uint32_t SVYNObjAPI::VYNTransDWORD(uint32_t value) { return __builtin_bswap32(value); }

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
