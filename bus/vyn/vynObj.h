#pragma once
// What a bus client object keeps behind its exported face: flags, login
// texts, the hook table, the messages held over a login, the subscription
// batches, and the transport adapter that owns the engine.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "STransportAdapter.h"
#include "vynapi.h"

namespace vynobj {

// Channels of the library's own protocol.
inline constexpr uint16_t kKickChannel = 8;
inline constexpr uint16_t kDirectoryChannel = 1025;
inline constexpr uint16_t kVersionChannel = 1029;
inline constexpr uint16_t kUsageChannel = 1030;
inline constexpr uint16_t kGroupChannel = 1031;
inline constexpr uint16_t kAccountChannel = 1104;

inline constexpr const char* kKickSubject = "Kick";
inline constexpr const char* kApiSubject = "_CMD_API";
inline constexpr const char* kAccountSubject = "_CMD_ACC";
inline constexpr const char* kReplyPrefix = "_CMD_";
inline constexpr const char* kVersionText = "1.3.1R03";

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
inline constexpr int kTextField = 32;     // account, password, group, reply subject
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

// Channel bases of the types 100..108.
uint16_t ctypeToChannel(int type);
CHANNEL_TYPE channelToCtype(uint16_t channel);
// -13 or -12 when the type or offset may not be used by callers, else 0.
int CheckInvalidChannel(int type, unsigned offset);

struct HookSlot {
    bool inUse = false;
    int type = 0;
    uint16_t offset = 0;
    char subject[256] = {}; // empty: any subject on the channel
};

// A message taken off the engine while a login waited for its answer.
struct HeldMessage {
    uint16_t channel;
    std::string subject;
    std::vector<uint8_t> data;
};

struct SubscribeBatch {
    std::vector<std::string> subjects;
    int type = 0;
    uint16_t offset = 0;
    int pending = 0; // subject characters waiting
};

} // namespace vynobj

struct SVYNObjState {
    STransportAdapter adapter;

    bool initialized = false;
    bool connected = false;
    bool loggedIn = false;
    bool replySubscribed = false;
    std::atomic<bool> noDelay{false};
    bool receivingStarted = false;

    char account[vynobj::kTextField] = {};
    char password[vynobj::kTextField] = {};
    char group[vynobj::kTextField] = {};
    char replySubject[vynobj::kTextField] = {};
    char idText[128] = {};
    uint8_t memberId[10] = {};

    uint32_t connectTime = 0;   // seconds since 1970, at the last connect
    uint16_t connectMs = 0;

    std::mutex hookLock;
    vynobj::HookSlot hooks[vynobj::kHookSlots];

    // Kept over a login for the receives after it; gone with the connection.
    std::deque<vynobj::HeldMessage> held;
    size_t heldBytes = 0;

    vynobj::SubscribeBatch subscribeBatch, unsubscribeBatch;

    ~SVYNObjState();
    // Hooks: 0, -23 the same hook is in use, -24 no free slot.
    int RegisterHook(int type, uint16_t offset, const char* subject);
    void ClearHooks();
    // Whether a hook in use catches (type, offset, subject).
    bool Hooked(int type, uint16_t offset, const char* subject);
    void DropHeld();
};

#define OBJLOG(text, number) st_->adapter.Log(__FILE__, __LINE__, (text), (number))
