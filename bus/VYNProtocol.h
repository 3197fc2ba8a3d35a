#pragma once
// Wire constants of the bus protocol and the result codes of the engine,
// its socket layer and its packet codec. Internal calls return 1 (or a
// byte count) for success and one of these codes for failure.
#include <cstdint>

namespace vynproto {

// Packet layout: 13-byte header, subject, its 0 terminator, payload.
inline constexpr uint32_t kHeaderSize = 13;
inline constexpr uint32_t kSubjectOffset = 13;
inline constexpr uint32_t kMaxSubjectLen = 255;
// Largest payload a receiver accepts as carried (after cipher and deflate).
inline constexpr uint32_t kMaxWirePayload = 1381;
// Every small packet buffer: 13 + 256 + 1381.
inline constexpr uint32_t kPacketBufSize = 1650;
inline constexpr uint32_t kLargeBufSize = 4096;
// What the client class lets an application send; leaves room for padding.
inline constexpr uint32_t kMaxAppPayload = 1200;
inline constexpr uint32_t kMaxKind = 4;

// Header offsets.
inline constexpr uint32_t kOffLength = 0;
inline constexpr uint32_t kOffChannel = 2;
inline constexpr uint32_t kOffPriority = 4;
inline constexpr uint32_t kOffKind = 5;
inline constexpr uint32_t kOffEnciphered = 6;
inline constexpr uint32_t kOffCompressed = 7;
inline constexpr uint32_t kOffChecksum = 8;
inline constexpr uint32_t kOffSubjectLen = 12;

// Channels below 1024 belong to the engine.
inline constexpr uint32_t kFirstDataChannel = 1024;
inline constexpr uint16_t kChanNegotiate = 1;
inline constexpr uint16_t kChanSubjectList = 2;
inline constexpr uint16_t kChanResetCount = 7;
inline constexpr uint16_t kChanServer9 = 9;
inline constexpr uint16_t kChanHeartbeat = 10;
inline constexpr uint16_t kChanServer11 = 11;
inline constexpr uint8_t kControlPriority = 1;

inline constexpr uint32_t kSubscribe = 1;
inline constexpr uint32_t kUnsubscribe = 0;

inline constexpr uint32_t kHeartbeatSize = 18;
// The longest local address text a negotiation request carries.
inline constexpr uint32_t kMaxNegotiateText = 47;

// Wrapped around every packet sent to a server on port 80 or 443.
inline constexpr const char* kHttpPostEnvelope =
    "POST / HTTP/1.1\r\nContent-Type: text/plain\r\nContent-length: %d\r\n"
    "Connection: Keep-Alive\r\n\r\n";

inline constexpr uint32_t kDesBlock = 8;
inline constexpr uint32_t kBusKeySize = 24;

// Socket error numbers as the interface reports them.
inline constexpr int kSockErrWouldBlock = 10035;
inline constexpr int kSockErrAddrNotAvail = 10049;
inline constexpr int kSockErrReset = 10054;
inline constexpr int kSockErrTimedOut = 10060;
inline constexpr int kSockErrRefused = 10061;
// Host-name look-up failures.
inline constexpr int kSockErrHostNotFound = 11001;
inline constexpr int kSockErrTryAgain = 11002;
inline constexpr int kSockErrNoRecovery = 11003;
inline constexpr int kSockErrNoData = 11004;

enum Result : int {
    kOk = 1,
    kErrConnect = -1,
    kErrReaderThread = -120,
    kErrRecvBadSocket = -121,
    kErrRecvNoBuffer = -122,
    kErrStart = -126,
    kErrRecvFailed = -128,
    kErrSendFailed = -129,
    kErrNotOpened = -130,
    kErrAlreadyOpened = -131,
    kErrSendBadSocket = -132,
    kErrWouldBlock = -133,
    kErrProxyReply = -135,
    kErrSocks5Version = -136,
    kErrSocks5NoMethod = -137,
    kErrSocks5AuthRefused = -138,
    kErrSocks5NoCredentials = -139,
    kErrProxySend = -145,
    kErrProxyCredentials = -146,
    kErrNoPacket = -150,
    kErrSubjectTooLong = -151,
    kErrEmptyPayload = -154,
    kErrNoRoom = -155,
    kErrBadKind = -156,
    kErrSubjectRule = -158,
    kErrZlibMemory = -165,
    kErrZlibBuffer = -166,
    kErrZlibOther = -167,
    // The cipher could not run at all (no cipher context); never a key matter.
    kErrCipher = -168,
    kErrReadBufferSmall = -170,
    kErrReadNoBuffer = -172,
    kErrThreadStart = -173,
    kErrNegotiateTimeout = -176,
    kErrNotRunning = -177,
    kErrSubscribeList = -181,
    kErrConnectServer = -193,
    kErrAlreadyRunning = -195,
    kErrStopNotRunning = -196,
    kErrNegotiateMalformed = -262,
    kErrSendQueueFull = -564,
    kErrAlreadyConnected = -565,
    kErrResolve = -566,
    kErrNotConnected = -567,
};

} // namespace vynproto
