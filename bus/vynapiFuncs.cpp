// The plain functions of vynapips over the library's own client object.
#include "VYNInternal.h"
#include "vynapi.h"

namespace {

// The log is made first so it outlives the object, whose end still writes.
struct LogFirst {
    LogFirst() { VYNDebug::Library(); }
};
struct LibraryObject : LogFirst {
    SVYNObjAPI client;
};
LibraryObject g_library;

SVYNObjAPI& Obj()
{
    return g_library.client;
}

} // namespace

extern "C" {

bool vyn_initialize(int recvQueueBytes, int sendQueueBytes)
{
    return Obj().vyn_initialize(recvQueueBytes, sendQueueBytes);
}

void vyn_deinitialize()
{
    Obj().vyn_deinitialize();
}

void vyn_setappname(char* product, char* groupText, char* clientName, char* text3, char* text4,
                    char* text5)
{
    Obj().vyn_setappname(product, groupText, clientName, text3, text4, text5);
}

void vyn_setProxy(PROXY_TYPE type, char* host, int port, char* user, char* password)
{
    Obj().vyn_setProxy(type, host, port, user, password);
}

int vyn_connect(char* host, int port)
{
    return Obj().vyn_connect(host, port);
}

void vyn_setSendNodelay()
{
    Obj().vyn_setSendNodelay();
}

void vyn_disconnect()
{
    Obj().vyn_disconnect();
}

int vyn_login(char* account, char* password, char* group)
{
    return Obj().vyn_login(account, password, group);
}

int vyn_bcsend(unsigned short offset, char* subject, unsigned char* data, int len)
{
    return Obj().vyn_bcsend(offset, subject, data, len);
}

int vyn_bcsendLocal(unsigned short offset, char* subject, unsigned char* data, int len)
{
    return Obj().vyn_bcsendLocal(offset, subject, data, len);
}

int vyn_txsend(unsigned short offset, char* subject, char* target, unsigned char* data, int len)
{
    return Obj().vyn_txsend(offset, subject, target, data, len);
}

int vyn_txsendLocal(unsigned short offset, char* subject, char* target, unsigned char* data, int len)
{
    return Obj().vyn_txsendLocal(offset, subject, target, data, len);
}

int vyn_send(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len)
{
    return Obj().vyn_send(type, offset, subject, data, len);
}

int vyn_sendto(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len,
               int priority, QOS_TYPE qos)
{
    return Obj().vyn_sendto(type, offset, subject, data, len, priority, qos);
}

int vyn_subscribe(CHANNEL_TYPE type, unsigned short offset, char* subject)
{
    return Obj().vyn_subscribe(type, offset, subject);
}

int vyn_subscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string>& subjects)
{
    return Obj().vyn_subscribeEx(type, offset, subjects);
}

int vyn_subscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    return Obj().vyn_subscribeEx2(type, offset, subject, more);
}

int vyn_unsubscribe(CHANNEL_TYPE type, unsigned short offset, char* subject)
{
    return Obj().vyn_unsubscribe(type, offset, subject);
}

int vyn_unsubscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string> subjects)
{
    return Obj().vyn_unsubscribeEx(type, offset, std::move(subjects));
}

int vyn_unsubscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more)
{
    return Obj().vyn_unsubscribeEx2(type, offset, subject, more);
}

int vyn_recv(CHANNEL_TYPE* type, unsigned short* offset, char* subject, unsigned char* data, int maxlen)
{
    return Obj().vyn_recv(type, offset, subject, data, maxlen);
}

int vyn_recvEx(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias,
               unsigned char* data, int maxlen)
{
    return Obj().vyn_recvEx(type, offset, subject, alias, data, maxlen);
}

int vyn_getSendBufFree()
{
    return Obj().vyn_getSendBufFree();
}

int vyn_getSendBufUsed()
{
    return Obj().vyn_getSendBufUsed();
}

int vyn_getRecvBufFree()
{
    return Obj().vyn_getRecvBufFree();
}

void vyn_clearSendBuf()
{
    Obj().vyn_clearSendBuf();
}

int vyn_getRecvBufUsed()
{
    return Obj().vyn_getRecvBufUsed();
}

int vyn_getRecvFullCount()
{
    return Obj().vyn_getRecvFullCount();
}

void vyn_getVynInfo(VYNINFO* info)
{
    Obj().vyn_getVynInfo(info);
}

bool vyn_isConnected()
{
    return Obj().vyn_isConnected();
}

bool vyn_isAuthorized()
{
    return Obj().vyn_isAuthorized();
}

int vyn_ResetCount()
{
    return Obj().vyn_ResetCount();
}

int vyn_GetLastError()
{
    return Obj().vyn_GetLastError();
}

void vyn_getIOInfo(VYN_IO_INFO* info)
{
    Obj().vyn_getIOInfo(info);
}

int vyn_getService(char* name)
{
    return Obj().vyn_getService(name);
}

int vyn_getServiceDown(char* name, CHANNEL_TYPE* type, unsigned short* offset, char* subject)
{
    return Obj().vyn_getServiceDown(name, type, offset, subject);
}

int vyn_getResetServiceName(char* name)
{
    return Obj().vyn_getResetServiceName(name);
}

int vyn_updateService(char* name, CHANNEL_TYPE type, unsigned short offset, char* subject, int value)
{
    return Obj().vyn_updateService(name, type, offset, subject, value);
}

void vyn_setfunction(char* name)
{
    Obj().vyn_setfunction(name);
}

int vyn_addgroup(char* groupName)
{
    return Obj().vyn_addgroup(groupName);
}

int vyn_getgroupStatus()
{
    return Obj().vyn_getgroupStatus();
}

void vyn_SetMsgEventCallBack(void* fn, void* user)
{
    Obj().vyn_SetMsgEventCallBack(fn, user);
}

} // extern "C"
