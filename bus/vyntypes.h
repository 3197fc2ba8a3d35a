#pragma once
// Types both bus libraries export, and the result codes they share. The
// library headers vynapi.h (vynapips) and vynapiSol.h (vynapiSol) list each
// library's functions.
//
// Results (the same integers in both libraries; 0 is success, receives
// return a length):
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
//   -11 not connected, connection lost, transport missing, any other
//       transport failure; a send, subscription or receive that meets it has
//       already disconnected the client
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
//   -21 service name longer than 16 characters
//   -25 transport not started, or already connected
//   -26 group name empty or of 32 characters or more
//   -27 a registered service announced its close (vyn_getResetServiceName
//       names it)
//   -29 the handle names no object (handle functions)
// Virtual circuits (msn_*):
//   -100 accept for a listen offset that is not this server's
//   -101 call completion for a client circuit id that is not this client's
//   -102 wrong role for the function (or idle where a circuit is needed)
//   -103 not logged in, or a descriptor that names no circuit of this side
//   -104 data longer than 1189 bytes (or a negative length)
//   -105 already listening, listening while calling, or calling while listening
//   -106 circuit table full
#include <cstdint>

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
    PROXY_HTTP = 1, // HTTP CONNECT, Basic login when a user is set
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
    CHANNEL_TYPED_104 = 104, // base 18432, offsets 0..4095; virtual circuits
    CHANNEL_TYPED_105 = 105, // base 22528, offsets 0..4095, always sent at priority 1
    CHANNEL_TYPED_106 = 106, // base 26624, offsets 0..8191
    CHANNEL_TYPED_107 = 107, // base 34816, offsets 0..8191
    CHANNEL_SUBSCRIBE = 108, // base 43008, offsets 0..22527: subscribe only
};

// Filled by vyn_getVynInfo; the caller allocates it.
struct VYNINFO {
    char version[128]; // written only once initialized
    char transport[128];
    char host[128]; // the server of the last connect, dotted
    int32_t port;
    char publicAddress[128]; // this client as the server sees it; empty when not connected
    char library[128];
    char platform[128];
    int32_t recvQueueLimit;
    int32_t sendQueueLimit;
    char clientId[128];  // written only while connected
    char machineId[128]; // written only once initialized
};

// Filled by vyn_getIOInfo: the transport's counters, all 0 when not connected.
struct VYN_IO_INFO {
    int32_t received; // packets put into the receive queue
    int32_t queued;   // packets queued for sending, heartbeats included
    int32_t recvQueueBytes;
    int32_t sendQueueBytes;
    int32_t recvQueueFull; // packets dropped for a full receive queue
    int32_t sendQueueFull; // sends refused for a full send queue
    int32_t reassemblyErrors;
    int32_t sendFailures;
    int32_t heartbeatTimeouts;
    int32_t roundTripMs; // of the last heartbeat
};

// Called on a transport thread: event 1 a message was queued, -1 the
// connection was lost. It must return at once and may not wait for the
// client's lock.
using VYNMsgEventCallBack = void (*)(int event, void* user);

// A virtual circuit as a received circuit record names it from its third
// byte on: listen offset, server circuit id, client circuit id, each 16 bits
// little-endian. The circuit functions read these six bytes and no more.
inline constexpr int kVynCircuitDescriptorSize = 6;
// A circuit record: 11 bytes of head and at most 1189 bytes of data.
inline constexpr int kVynCircuitRecordSize = 1200;
