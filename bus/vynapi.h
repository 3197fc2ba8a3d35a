#pragma once
// The exported interface of the bus libraries vynapips and vynapiSol.
// Everything else in bus/ is built with hidden visibility, so both
// libraries can live in one process without their insides meeting.
//
// The bus client class SVYNObjAPI: one object is one client with one
// connection to one bus server. Every public member takes the object's lock
// except vyn_setSendNodelay. Results (0 is success; receives return a
// length):
//    0  success (a receive: nothing for the caller)
//   -1  subject empty, refused by the subject rule, already subscribed, not
//       subscribed, or given twice in one list
//   -2  subject of 256 characters or more
//   -4  receive buffer missing or smaller than the waiting message (the
//       message is dropped)
//   -5  data length above 1200 or not above 0 (vyn_txsend: above 1166 or
//       negative)
//   -6  account longer than 16 characters, or refused by the server
//   -7  password longer than 16 characters, or refused by the server
//   -8  no login answer within 10 s; no negotiation answer within 10 s
//   -10 priority below 0 or above 255
//   -11 not connected, connection lost, engine missing, any other transport
//       failure; a send, subscription or receive that meets it has already
//       disconnected the client
//   -12 offset outside the range of the channel type
//   -13 channel type not allowed for the operation
//   -14 target longer than 32 characters; a received target that cannot be
//       read
//   -15 more than 4096 subscriptions on one channel
//   -16 the server redirected the login twice, or to a host that cannot be
//       read (longer than 127 characters)
//   -17 group refused by the server, or of 32 characters or more
//   -18 not logged in
//   -19 another login of the same account was announced; disconnected
//   -20 send queue full
//   -25 engine not started, or already connected
//   -27 a registered service announced its close
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define VYN_API __attribute__((visibility("default")))
#define VYN_LOCAL __attribute__((visibility("hidden")))
#else
#define VYN_API
#define VYN_LOCAL
#endif

// How a connection reaches the bus server.
enum PROXY_TYPE {
    PROXY_NONE = 0,
    PROXY_HTTP = 1,    // HTTP CONNECT, Basic login when a user is set
    PROXY_SOCKS4 = 2,
    PROXY_SOCKS4A = 3, // spoken exactly as SOCKS4
    PROXY_SOCKS5 = 4,  // user and password when a user is set
};

// The kind byte of a packet; the engine refuses anything above 4.
enum QOS_TYPE {
    QOS_0 = 0,
    QOS_1 = 1,
    QOS_2 = 2,
    QOS_3 = 3,
    QOS_4 = 4,
};

// A channel type and an offset name one 16-bit channel: base + offset.
enum CHANNEL_TYPE {
    CHANNEL_CONTROL = 100,   // base 0: the engine's channels and the kick (refused to callers)
    CHANNEL_COMMAND = 101,   // base 1024: the library's own protocol (refused to callers)
    CHANNEL_BROADCAST = 102, // base 2048, offsets 0..8191
    CHANNEL_TRANSMIT = 103,  // base 10240, offsets 0..8191: addressed to a target
    CHANNEL_TYPED_104 = 104, // base 18432, offsets 0..4095
    CHANNEL_TYPED_105 = 105, // base 22528, offsets 0..4095, always sent at priority 1
    CHANNEL_TYPED_106 = 106, // base 26624, offsets 0..8191
    CHANNEL_TYPED_107 = 107, // base 34816, offsets 0..8191
    CHANNEL_SUBSCRIBE = 108, // base 43008, offsets 0..22527: subscribe only
};

// Filled by vyn_getVynInfo; the caller allocates it.
struct VYNINFO {
    char version[128];       // written only once initialized
    char transport[128];
    char host[128];          // the server of the last connect, dotted
    int32_t port;
    char publicAddress[128]; // this client as the server sees it; empty when not connected
    char library[128];
    char platform[128];
    int32_t recvQueueLimit;
    int32_t sendQueueLimit;
    char clientId[128];      // written only while connected
    char machineId[128];     // written only once initialized
};

// Filled by vyn_getIOInfo: the engine's counters, all 0 when not connected.
struct VYN_IO_INFO {
    int32_t received;          // packets put into the receive queue
    int32_t queued;            // packets queued for sending, heartbeats included
    int32_t recvQueueBytes;
    int32_t sendQueueBytes;
    int32_t recvQueueFull;     // packets dropped for a full receive queue
    int32_t sendQueueFull;     // sends refused for a full send queue
    int32_t reassemblyErrors;
    int32_t sendFailures;
    int32_t heartbeatTimeouts;
    int32_t roundTripMs;       // of the last heartbeat
};

// Called on an engine thread: event 1 a message was queued, -1 the
// connection was lost. It must return at once and may not wait for the
// client's lock.
using VYNMsgEventCallBack = void (*)(int event, void* user);

struct SVYNObjState;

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

    int vyn_bcsend(unsigned short offset, char* subject, unsigned char* data, int len);
    int vyn_bcsendLocal(unsigned short offset, char* subject, unsigned char* data, int len);
    int vyn_txsend(unsigned short offset, char* subject, char* target, unsigned char* data, int len);
    int vyn_txsendLocal(unsigned short offset, char* subject, char* target, unsigned char* data, int len);
    int vyn_send(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len);
    int vyn_sendto(CHANNEL_TYPE type, unsigned short offset, char* subject, unsigned char* data, int len,
                   int priority, QOS_TYPE qos);

    int vyn_subscribe(CHANNEL_TYPE type, unsigned short offset, char* subject);
    int vyn_unsubscribe(CHANNEL_TYPE type, unsigned short offset, char* subject);
    int vyn_subscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string>& subjects);
    int vyn_unsubscribeEx(CHANNEL_TYPE type, unsigned short offset, std::vector<std::string> subjects);
    // Collects subjects while `more` is set, up to 1025 pending characters,
    // and subscribes them as one list.
    int vyn_subscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);
    int vyn_unsubscribeEx2(CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);

    // One message: its length, 0 when nothing is for the caller, or a code.
    // `subject` has room for 256 bytes, `alias` for 33.
    int vyn_recv(CHANNEL_TYPE* type, unsigned short* offset, char* subject, unsigned char* data, int maxlen);
    int vyn_recvEx(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias,
                   unsigned char* data, int maxlen);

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

    // Byte-order swaps; no record writer applies them.
    static uint16_t VYNTransWORD(uint16_t value);
    static uint32_t VYNTransDWORD(uint32_t value);

private:
    friend struct SVYNObjState;

    VYN_LOCAL int vynConnect(const char* host, int port);
    VYN_LOCAL int vynLogin(const char* account, const char* password, const char* group,
                           std::string& redirectHost, int& redirectPort);
    VYN_LOCAL void vynDisconnect();
    VYN_LOCAL void DoDisconnect();
    VYN_LOCAL void getMacAddress();
    VYN_LOCAL int SendData(uint16_t channel, const char* subject, const uint8_t* data, int len,
                           int priority, int kind);
    VYN_LOCAL int SubscribeOne(uint16_t channel, const char* subject, bool subscribe);
    VYN_LOCAL int SubscribeMany(uint16_t channel, const std::vector<std::string>& subjects, bool subscribe);
    VYN_LOCAL int SendBatch(bool subscribe);
    VYN_LOCAL int Batch(bool subscribe, CHANNEL_TYPE type, unsigned short offset, char* subject, bool more);
    VYN_LOCAL int Receive(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias,
                          unsigned char* data, int maxlen, bool extended);
    VYN_LOCAL int TakeMessage(uint16_t& channel, char* subject, unsigned char* data, int maxlen);
    VYN_LOCAL std::string ClientId(int localPortValue) const;
    VYN_LOCAL int CheckSendable(int connectedCheck) const;

    // Group, directory and report protocols: run from receive, connect and
    // disconnect.
    VYN_LOCAL void SetConnectOKTimeForGroup();
    VYN_LOCAL void CheckSendVersionInfoCount();
    VYN_LOCAL void CheckSendGroupStatus();
    VYN_LOCAL int HandleDirectoryTraffic(uint16_t channel, const char* subject, const uint8_t* data, int len);
    VYN_LOCAL void OpenSendVersionInfoCount(const uint8_t* data, int len);
    VYN_LOCAL void ParseFunctionAnalyzeRequest(const uint8_t* data, int len);
    VYN_LOCAL void UpdateGroupStatusTable(const uint8_t* data, int len);
    VYN_LOCAL void LeaveGroup();
    VYN_LOCAL void SendFunctionAnalyzeInfo();
    VYN_LOCAL void SendServiceClose();

    std::mutex lock_;
    std::unique_ptr<SVYNObjState> st_;
};
