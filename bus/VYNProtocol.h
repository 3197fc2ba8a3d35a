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
inline constexpr const char* kHttpPostEnvelope = "POST / HTTP/1.1\r\nContent-Type: text/plain\r\nContent-length: %d\r\n"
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

// ---- Result codes of the exported interface ---------------------------------
namespace vynapi {
enum Code : int {
    kOk = 0,
    kSubject = -1,
    kSubjectLong = -2,
    kBuffer = -4,
    kLength = -5,
    kAccount = -6,
    kPassword = -7,
    kTimeout = -8,
    kLocalAddress = -9,
    kPriority = -10,
    kTransport = -11,
    kOffset = -12,
    kChannelType = -13,
    kTarget = -14,
    kTooMany = -15,
    kRedirect = -16,
    kGroup = -17,
    kNotLoggedIn = -18,
    kMultiLogin = -19,
    kSendQueueFull = -20,
    kServiceName = -21,
    kHookTaken = -23,
    kHooksFull = -24,
    kEngineState = -25,
    kGroupName = -26,
    kServiceClosed = -27,
    kNoObject = -29,
    // Virtual circuits.
    kCircuitListen = -100,
    kCircuitClient = -101,
    kCircuitRole = -102,
    kCircuitUnknown = -103,
    kCircuitData = -104,
    kCircuitBusy = -105,
    kCircuitTableFull = -106,
};
// Largest application payload, and subscriptions on one channel.
inline constexpr int kMaxPayload = 1200;
inline constexpr int kMaxSubscriptions = 4096;
} // namespace vynapi

// ---- The client class's own protocol ------------------------------------------
namespace vynobj {

// Channels of the library's own protocol.
inline constexpr uint16_t kKickChannel = 8;
inline constexpr uint16_t kCommandBase = 1024;
inline constexpr uint16_t kDirectoryChannel = 1025;
inline constexpr uint16_t kVersionChannel = 1029;
inline constexpr uint16_t kUsageChannel = 1030;
inline constexpr uint16_t kGroupChannel = 1031;
inline constexpr uint16_t kAccountChannel = 1104;
inline constexpr uint16_t kCommandEnd = 2048;

inline constexpr const char* kKickSubject = "Kick";
inline constexpr const char* kApiSubject = "_CMD_API";
inline constexpr const char* kAccountSubject = "_CMD_ACC";
inline constexpr const char* kReplyPrefix = "_CMD_";
inline constexpr const char* kVersionReportSubject = "_CMD_MVC";
inline constexpr const char* kUsageReportSubject = "_CMD_MAC";
inline constexpr const char* kDirectorySubject = "_DSP_00000";
inline constexpr const char* kOwnDirectoryPrefix = "_DSP_";

// Account records: first byte of login, logout, login answer and the
// notice of another login of the same account.
inline constexpr uint8_t kLoginRecord = 0x21;
inline constexpr uint8_t kLogoutRecord = 0x22;
inline constexpr uint8_t kLoginAnswer = 0xA1;
inline constexpr uint8_t kNoticeRecord = 0x23;
inline constexpr uint8_t kNoticeMultiLogin = 0xFB;

// Login answer statuses.
inline constexpr uint8_t kLoginOk = 0x00;
inline constexpr uint8_t kLoginBadAccount = 0xFF;
inline constexpr uint8_t kLoginBadPassword = 0xFE;
inline constexpr uint8_t kLoginRedirect = 0xFD;
inline constexpr uint8_t kLoginBadGroup = 0xFC;

inline constexpr int kMaxAccountLen = 16;
inline constexpr int kMaxPasswordLen = 16;
inline constexpr int kTextField = 32; // account, password, group, reply subject
inline constexpr int kMaxTargetLen = 32;
inline constexpr int kMaxTxData = 1166;
inline constexpr int kLoginWaitMs = 10000;
inline constexpr int kRedirectPauseMs = 100;
inline constexpr int kRedirectHostField = 128;
inline constexpr int kBatchFlushChars = 1025;
inline constexpr int kHookSlots = 10;
inline constexpr int kMinRecvLimit = 262144, kMaxRecvLimit = 8388608;
inline constexpr int kMinSendLimit = 16384, kMaxSendLimit = 262144;
inline constexpr int kSendPriority = 8;
inline constexpr int kLocalPriority = 1;
inline constexpr int kGroupPriority = 0;

// Group status record: 0x10, member id, status, connect time, milliseconds.
inline constexpr uint8_t kRecordMark = 0x10;
inline constexpr int kMemberIdSize = 10;
inline constexpr int kGroupRecordSize = 18;
inline constexpr uint8_t kMemberAlive = 0;
inline constexpr uint8_t kMemberLeaving = 1;

// Version and usage records: 0x10, 0x4D, then a request op or 0x81.
inline constexpr uint8_t kReportMark = 0x4D;
inline constexpr uint8_t kVersionRequest = 0x01;
inline constexpr uint8_t kUsageStart = 0x01;
inline constexpr uint8_t kUsageStop = 0x02;
inline constexpr uint8_t kReportOut = 0x81;
inline constexpr int kReportKind = 3;
inline constexpr int kMaxVersionDelaySeconds = 10;
inline constexpr int kMaxCountedNames = 256;
inline constexpr int kMaxReportRecord = 1200;
inline constexpr const char* kPlatformText = "WIN32";
inline constexpr int kAppTextField = 128;  // product, group text, client name
inline constexpr int kShortTextField = 32; // texts 3 to 5

// Directory record: op, value, channel, name (17 bytes with its NUL),
// subject length, subject; behind a target text in every payload.
inline constexpr uint8_t kServiceClose = 0;
inline constexpr uint8_t kServiceRegister = 1;
inline constexpr uint8_t kServiceQuery = 2;
// An answer of this op gives way to a fresh answer for the same name.
inline constexpr uint8_t kServiceAnswerGone = 3;
inline constexpr int kServiceNameField = 17;
inline constexpr int kMaxServiceName = 16;
inline constexpr int kServiceRecordHead = 22;

// Virtual circuits: record kinds and layout.
inline constexpr uint16_t kCircuitAccept = 1;
inline constexpr uint16_t kCircuitCall = 2;
inline constexpr uint16_t kCircuitDataRecord = 3;
inline constexpr uint16_t kCircuitAck = 4;
inline constexpr uint16_t kCircuitClear = 5;
inline constexpr int kCircuitHead = 11;
inline constexpr int kCircuitMaxData = 1189;
inline constexpr int kCircuitTableSize = 1024;
inline constexpr uint16_t kFirstServerCircuit = 100;
inline constexpr uint16_t kLastServerCircuit = 1123;
inline constexpr uint16_t kFreeCircuit = 0xFFFF;
inline constexpr const char* kCircuitClientSubject = "msn.client.%05d";
inline constexpr const char* kCircuitServerSubject = "msn.server.%05d";

} // namespace vynobj

// ---- The Solace transport of vynapiSol -------------------------------------------
namespace solace {

// Results of SolaceClient: 1 is success.
enum Result : int {
    kOk = 1,
    kAlreadyStarted = -1,
    kNoQueue = -2,
    kNoSendThread = -3,
    kInitFailed = -4,
    kContextFailed = -5,
    kMsgAllocFailed = -6,
    kDeliveryModeFailed = -7,
    kNotStarted = -8,
    kAlreadyConnected = -9,
    kNotResolved = -10,
    kSessionCreateFailed = -11,
    kSessionConnectFailed = -12,
    kNotReady = -13, // not started, not connected, or no queue
    kBufferSmall = -14,
    kSendFailed = -15,
    kRefused = -16, // a reserved channel, a subject the rules or the carriage refuse, a pair twice
    kSubscribeFailed = -17,
};

// "Solace.ini" in the program's folder, section [Solace].
inline constexpr const char* kSettingsFile = "Solace.ini";
inline constexpr const char* kSettingsSection = "Solace";
inline constexpr const char* kVpnKey = "VPNName";
inline constexpr const char* kUserKey = "UserName";
inline constexpr const char* kPasswordKey = "Password";
inline constexpr const char* kDefaultVpn = "plenor-vpn";
inline constexpr const char* kDefaultUser = "plenor_user";
inline constexpr const char* kDefaultPassword = "morvan_zq";
inline constexpr size_t kMaxSettingLen = 255;

// Topics: channel and subject, dots become levels; "0xFFFF" is every
// subject of the channel.
inline constexpr const char* kTopicForm = "%d/%s";
inline constexpr const char* kBelowForm = "%d/%s/>";
inline constexpr const char* kChannelForm = "%d/>";
inline constexpr const char* kAnySubject = "0xFFFF";

// The attachment: one flag byte (1 enciphered, 0 plain), then the payload.
inline constexpr uint8_t kPlainFlag = 0;
inline constexpr uint8_t kEncipheredFlag = 1;
inline constexpr uint32_t kMaxAttachment = 1209; // 1200 bytes padded to 1208, and the flag
inline constexpr uint32_t kMaxTopic = 265;
inline constexpr int kMinQueueLimit = 65536;
inline constexpr uint32_t kWorkBuffer = 1650;
inline constexpr int kLogLevel = 5;

inline constexpr const char* kTransportName = "VYN-Solace";
inline constexpr const char* kLibraryName = "vynapiSol.lib";
inline constexpr const char* kVersionText = "1.0.0R04";

} // namespace solace
