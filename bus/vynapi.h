#pragma once
// The exported interface of the bus library vynapips: the client class
// SVYNObjAPI, the command-channel class SVYNCMDObjAPI, the plain functions
// over the library's own client object, and the virtual circuits (those both
// libraries export are declared in vynplain.h). The types and result codes
// are in vyntypes.h. Everything else in bus/ is hidden, so
// vynapips and vynapiSol live in one process without their insides meeting.
#include <memory>
#include <string>
#include <vector>

#include "bus/vyntypes.h"

class SVYNObjCore;

// One object is one client with one connection to one bus server. Every
// public member takes the object's lock except vyn_setSendNodelay.
class VYN_API SVYNObjAPI {
public:
    SVYNObjAPI();
    ~SVYNObjAPI();
    // A copy is a new client, not initialized and not connected, with the
    // source's settings (queue limits, no-delay, application texts).
    SVYNObjAPI(const SVYNObjAPI& other);
    SVYNObjAPI& operator=(const SVYNObjAPI& other);

    // Limits are clamped to 262144..8388608 and 16384..262144 bytes. True
    // when the engine runs (also when it ran already).
    bool vyn_initialize(int recvQueueBytes, int sendQueueBytes);
    void vyn_deinitialize();
    void vyn_setProxy(PROXY_TYPE type, char* host, int port, char* user, char* password);
    // Every later connect asks for TCP no-delay. Takes no lock.
    void vyn_setSendNodelay();
    // 0, -11 (no engine or the connect failed), -8, -25. Already connected: 0.
    int vyn_connect(char* host, int port);
    // 0, -6, -7, -8, -11, -16, -17.
    int vyn_login(char* account, char* password, char* group);
    // Logs out and disconnects; harmless when not connected.
    void vyn_disconnect();

    // 0, -11, -18, -12, -1, -2, -5, -20.
    int vyn_bcsend(unsigned short offset, char* subject, unsigned char* data, int len);
    int vyn_bcsendLocal(unsigned short offset, char* subject, unsigned char* data, int len);
    // As vyn_bcsend, and -14 for a target above 32 characters.
    int vyn_txsend(unsigned short offset, char* subject, char* target, unsigned char* data, int len);
    int vyn_txsendLocal(unsigned short offset, char* subject, char* target, unsigned char* data, int len);
    // Types 104..107 (-13 otherwise).
    int vyn_send(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len);
    // As vyn_send, and -10 for a priority outside 0..255.
    int vyn_sendto(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len, int priority,
                   QOS_TYPE qos);

    // 0, -11, -18, -13, -12, -1, -2, -15.
    int vyn_subscribe(CHANNEL_TYPE type, unsigned short offset, char* subject);
    int vyn_unsubscribe(CHANNEL_TYPE type, unsigned short offset, char* subject);
    int vyn_subscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string>& subjects);
    int vyn_unsubscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string> subjects);
    // Collects subjects while `more` is set, up to 1025 pending characters,
    // and subscribes them as one list.
    int vyn_subscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);
    int vyn_unsubscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);

    // One message: its length, 0 when nothing is for the caller, or -11,
    // -4, -14, -19, -27. `subject` has room for 256 bytes, `alias` for 33.
    int vyn_recv(CHANNEL_TYPE* type, unsigned short* offset, char* subject, unsigned char* data, int maxlen);
    int vyn_recvEx(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias, unsigned char* data,
                   int maxlen);

    // Queue figures; 0 when the engine is not connected.
    int vyn_getSendBufFree();
    int vyn_getSendBufUsed();
    void vyn_clearSendBuf();
    int vyn_getRecvBufFree();
    int vyn_getRecvBufUsed();
    int vyn_getRecvFullCount();

    void vyn_getVynInfo(VYNINFO* info);
    bool vyn_isConnected();
    bool vyn_isAuthorized();
    // Asks the server to reset its counters and clears the receive-full
    // count: 0, -11 without an engine, or a send code.
    int vyn_ResetCount();
    // The last socket error of the engine (0 without one).
    int vyn_GetLastError();
    // Takes the lock like every other member, so it may wait for a login.
    void vyn_getIOInfo(VYN_IO_INFO* info);
    // `fn` is a VYNMsgEventCallBack; stored only while the engine exists.
    void vyn_SetMsgEventCallBack(void* fn, void* user);

    // The texts of the version report: each non-empty one replaces its
    // field (product, group and client name up to 127 characters, the other
    // three up to 31; longer ones are cut). An empty client name stands for
    // the client id of the last login.
    void vyn_setappname(char* product, char* groupText, char* clientName, char* text3, char* text4, char* text5);
    // Counts one use of `name` while the server asked for counts (at most
    // 256 names of up to 255 characters).
    void vyn_setfunction(char* name);
    // Joins a hot-standby group: 0, -11, -26. Status records go out from
    // the receives.
    int vyn_addgroup(char* groupName);
    // 0 no member known, 1 this client is the primary, n: n-1 members
    // connected earlier; -11.
    int vyn_getgroupStatus();
    // Registers a service with the directory: 0, -11, -18, -21, -2, or a
    // send code.
    int vyn_updateService(char* name, CHANNEL_TYPE type, unsigned short offset, char* subject, int value);
    // Asks the directory where a service is: 0, -11, -18, -21, or a send code.
    int vyn_getService(char* name);
    // 0 with the service's place once its answer is in (`subject` has room
    // for 256 bytes), 1 while it is not; -11, -18.
    int vyn_getServiceDown(char* name, CHANNEL_TYPE* type, unsigned short* offset, char* subject);
    // The service of the last -27 (room for 17 bytes): 0, -11, -18.
    int vyn_getResetServiceName(char* name);

    // Byte-order swaps; no record writer applies them.
    static uint16_t VYNTransWORD(uint16_t value);
    static uint32_t VYNTransDWORD(uint32_t value);

protected:
    SVYNObjCore& core() { return *core_; }

private:
    std::unique_ptr<SVYNObjCore> core_;
};

// The library's own command channels (1024..2047), which SVYNObjAPI keeps
// from its callers. Needs a connection but no login; a lost connection is
// only reported (-11), the client stays as it was.
class VYN_API SVYNCMDObjAPI : public SVYNObjAPI {
public:
    // 0, -11, -12 (offset 1024 or more), or the send checks' codes.
    int vyn_sendcmd(unsigned short offset, char* subject, unsigned char* data, int len);
    int vyn_subscribecmd(unsigned short offset, char* subject);
    int vyn_unsubscribecmd(unsigned short offset, char* subject);
};

#include "bus/vynplain.h"

// Plain functions of this library alone, beside those of vynplain.h.
extern "C" {
VYN_API void vyn_getVynInfo(VYNINFO* info);
VYN_API int vyn_GetLastError();
}
