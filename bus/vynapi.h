#pragma once
// The exported interface of the bus libraries vynapips and vynapiSol.
// Everything else in bus/ is built with hidden visibility, so both
// libraries can live in one process without their insides meeting.
//
// Exported functions: none yet. The client class and the plain functions
// over it are listed here, each with its result codes, as they arrive.

#if defined(__GNUC__)
#define VYN_API __attribute__((visibility("default")))
#else
#define VYN_API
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
