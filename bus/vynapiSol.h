#pragma once
// The exported interface of the bus library vynapiSol: the client class
// VYNSolaceApi::SVYNSolObjAPI over the messaging session of SolaceClient,
// its command-channel class, the plain functions over the library's own
// client object, the handle functions (mc_vyn_*) and the virtual circuits
// (the plain functions and circuits both libraries export are declared in
// vynplain.h). The types and result codes are in vyntypes.h; everything
// else is hidden.
//
// Where this library differs from vynapips:
// - the connect reaches the broker of "Solace.ini" [Solace] (VPNName,
//   UserName, Password) in the program's folder; a refused session login
//   gives -11;
// - vyn_login asks no server: on a connection it only marks the login and
//   subscribes the report channels (0, or -1 when they are subscribed
//   already); the account is not verified;
// - no priority, kind, proxy, heartbeat or ResetCount travels: vyn_setProxy
//   and vyn_ResetCount do nothing (0), the ...Local sends are the plain ones;
// - the client id ends in eight hex digits of the process and the client
//   instead of a local port; group members send every second and are
//   dropped after three silent seconds; VYNINFO has one more text, always
//   empty;
// - vyn_deleteService closes one registered service; there is no
//   vyn_GetLastError.
#include <memory>
#include <string>
#include <vector>

#include "bus/vyntypes.h"

class SVYNObjCore;

namespace VYNSolaceApi {

// VYNINFO with one more text field at its end, always emptied.
struct VYNINFO {
    char version[128];
    char transport[128];
    char host[128];          // empty here
    int32_t port;            // not written here
    char publicAddress[128]; // empty here
    char library[128];
    char platform[128];
    int32_t recvQueueLimit;
    int32_t sendQueueLimit;
    char clientId[128];
    char machineId[128];
    char reserved[128];
};

class VYN_API SVYNSolObjAPI {
public:
    SVYNSolObjAPI();
    ~SVYNSolObjAPI();
    // A copy is a new client with the source's settings, as in vynapips.
    SVYNSolObjAPI(const SVYNSolObjAPI& other);
    SVYNSolObjAPI& operator=(const SVYNSolObjAPI& other);

    // Limits are raised to at least 262144 and 16384 bytes.
    bool vyn_initialize(int recvQueueBytes, int sendQueueBytes);
    void vyn_deinitialize();
    void vyn_setProxy(PROXY_TYPE type, char* host, int port, char* user, char* password);
    void vyn_setSendNodelay();
    // 0, -11 (no transport, not resolved, the session refused), -25.
    int vyn_connect(char* host, int port);
    // 0, -1 (already marked), -11.
    int vyn_login(char* account, char* password, char* group);
    void vyn_disconnect();

    // 0, -11, -18, -12, -2, -1, -5, -20 (the session did not take it).
    int vyn_bcsend(unsigned short offset, char* subject, unsigned char* data, int len);
    int vyn_bcsendLocal(unsigned short offset, char* subject, unsigned char* data, int len);
    // As vyn_bcsend, and -14 for a target above 32 characters.
    int vyn_txsend(unsigned short offset, char* subject, char* target, unsigned char* data, int len);
    int vyn_txsendLocal(unsigned short offset, char* subject, char* target, unsigned char* data, int len);
    int vyn_send(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len);
    int vyn_sendto(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len, int priority,
                   QOS_TYPE qos);

    // 0, -11, -18, -13, -12, -1, -2, -15.
    int vyn_subscribe(CHANNEL_TYPE type, unsigned short offset, char* subject);
    int vyn_unsubscribe(CHANNEL_TYPE type, unsigned short offset, char* subject);
    // Subject by subject; a failure undoes the subjects this call handled.
    int vyn_subscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string>& subjects);
    int vyn_unsubscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string> subjects);
    int vyn_subscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);
    int vyn_unsubscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);

    int vyn_recv(CHANNEL_TYPE* type, unsigned short* offset, char* subject, unsigned char* data, int maxlen);
    int vyn_recvEx(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias, unsigned char* data,
                   int maxlen);

    int vyn_getSendBufFree() const;
    int vyn_getSendBufUsed() const;
    void vyn_clearSendBuf();
    int vyn_getRecvBufFree() const;
    int vyn_getRecvBufUsed() const;
    int vyn_getRecvFullCount() const;
    void vyn_getVynInfo(VYNINFO* info) const;
    bool vyn_isConnected() const;
    bool vyn_isAuthorized() const;
    int vyn_ResetCount();
    // The first five counters while connected, the rest 0.
    void vyn_getIOInfo(VYN_IO_INFO* info) const;
    // The transport calls fn(1, user) for each message it queues.
    void vyn_SetMsgEventCallBack(void* fn, void* user);

    void vyn_setappname(char* product, char* groupText, char* clientName, char* text3, char* text4, char* text5);
    void vyn_setfunction(char* name);
    int vyn_addgroup(char* groupName);
    int vyn_getgroupStatus();
    int vyn_updateService(char* name, CHANNEL_TYPE type, unsigned short offset, char* subject, int value);
    int vyn_getService(char* name);
    int vyn_getServiceDown(char* name, CHANNEL_TYPE* type, unsigned short* offset, char* subject);
    int vyn_getResetServiceName(char* name);
    // Closes the first registered service of that name: 0 (also when there
    // is none), -11, -18.
    int vyn_deleteService(char* name);

protected:
    SVYNObjCore& core() const { return *core_; }

private:
    std::unique_ptr<SVYNObjCore> core_;
};

// The command channels 1024..2047: a connection, no login.
class VYN_API SVYNCMDObjAPI : public SVYNSolObjAPI {
public:
    int vyn_sendcmd(unsigned short offset, char* subject, unsigned char* data, int len);
    int vyn_subscribecmd(unsigned short offset, char* subject);
    int vyn_unsubscribecmd(unsigned short offset, char* subject);
};

} // namespace VYNSolaceApi

#include "bus/vynplain.h"

extern "C" {
// Plain functions of this library alone, beside those of vynplain.h.
VYN_API void vyn_getVynInfo(VYNSolaceApi::VYNINFO* info);
VYN_API int vyn_deleteService(char* name);

// Handle functions: client objects chosen by a handle (an index of the
// library's object table; freed handles are given out again). A handle that
// names no object gives -29 (false for mc_vyn_isConnected and
// mc_vyn_isAuthorized); otherwise each gives the result of the member of
// the same name, or 0 where the member gives none.
// The new handle, or -29 when the client would not start.
VYN_API int mc_vyn_initialize(int recvQueueBytes, int sendQueueBytes);
VYN_API int mc_vyn_deinitialize(int handle);
VYN_API int mc_vyn_setappname(int handle, char* product, char* groupText, char* clientName, char* text3, char* text4,
                              char* text5);
VYN_API int mc_vyn_setProxy(int handle, PROXY_TYPE type, char* host, int port, char* user, char* password);
VYN_API int mc_vyn_connect(int handle, char* host, int port);
VYN_API int mc_vyn_setSendNodelay(int handle);
VYN_API int mc_vyn_disconnect(int handle);
VYN_API int mc_vyn_login(int handle, char* account, char* password, char* group);
VYN_API int mc_vyn_bcsend(int handle, unsigned short offset, char* subject, unsigned char* data, int len);
VYN_API int mc_vyn_bcsendLocal(int handle, unsigned short offset, char* subject, unsigned char* data, int len);
VYN_API int mc_vyn_txsend(int handle, unsigned short offset, char* subject, char* target, unsigned char* data, int len);
VYN_API int mc_vyn_txsendLocal(int handle, unsigned short offset, char* subject, char* target, unsigned char* data,
                               int len);
VYN_API int mc_vyn_send(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data,
                        int len);
VYN_API int mc_vyn_sendto(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data,
                          int len, int priority, QOS_TYPE qos);
VYN_API int mc_vyn_subscribe(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject);
VYN_API int mc_vyn_subscribeEx(int handle, CHANNEL_TYPE type, unsigned short offset,
                               std::vector<std::string>& subjects);
VYN_API int mc_vyn_subscribeEx2(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);
VYN_API int mc_vyn_unsubscribe(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject);
VYN_API int mc_vyn_unsubscribeEx(int handle, CHANNEL_TYPE type, unsigned short offset,
                                 std::vector<std::string> subjects);
VYN_API int mc_vyn_unsubscribeEx2(int handle, CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);
VYN_API int mc_vyn_recv(int handle, CHANNEL_TYPE* type, unsigned short* offset, char* subject, unsigned char* data,
                        int maxlen);
VYN_API int mc_vyn_recvEx(int handle, CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias,
                          unsigned char* data, int maxlen);
VYN_API int mc_vyn_getSendBufFree(int handle);
VYN_API int mc_vyn_getSendBufUsed(int handle);
VYN_API int mc_vyn_getRecvBufFree(int handle);
VYN_API int mc_vyn_clearSendBuf(int handle);
VYN_API int mc_vyn_getRecvBufUsed(int handle);
VYN_API int mc_vyn_getRecvFullCount(int handle);
VYN_API int mc_vyn_getVynInfo(int handle, VYNSolaceApi::VYNINFO* info);
VYN_API bool mc_vyn_isConnected(int handle);
VYN_API bool mc_vyn_isAuthorized(int handle);
VYN_API int mc_vyn_ResetCount(int handle);
VYN_API int mc_vyn_getIOInfo(int handle, VYN_IO_INFO* info);
VYN_API int mc_vyn_getService(int handle, char* name);
VYN_API int mc_vyn_getServiceDown(int handle, char* name, CHANNEL_TYPE* type, unsigned short* offset, char* subject);
VYN_API int mc_vyn_getResetServiceName(int handle, char* name);
VYN_API int mc_vyn_updateService(int handle, char* name, CHANNEL_TYPE type, unsigned short offset, char* subject,
                                 int value);
VYN_API int mc_vyn_deleteService(int handle, char* name);
VYN_API int mc_vyn_getgroupStatus(int handle);
VYN_API int mc_vyn_SetMsgEventCallBack(int handle, void* fn, void* user);
}
