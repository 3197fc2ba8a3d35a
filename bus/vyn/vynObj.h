#pragma once
// The bus client class behind both libraries' exported faces: flags, login
// texts, the hook table, the messages held for the caller, the subscription
// batches, hot-standby groups, the service directory, the version and usage
// reports, and the transport under it all. SVYNObjAPI (vynapips) and
// VYNSolaceApi::SVYNSolObjAPI (vynapiSol) each own one and pass every call
// through; where the libraries differ the transport's flavour says how.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bus/vyn/BusTransport.h"
#include "bus/VYNInternal.h"

namespace vynobj {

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

// A message taken off the transport before the caller asked for it (while
// a login waited for its answer, or a directory look-up read ahead).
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

// Members a client keeps in a hot-standby group's table. A group is a few
// instances of one program standing in for each other; every record with a
// new member id would otherwise add an entry, so a peer sending ids without
// end would grow the table without end.
inline constexpr size_t kMaxGroupMembers = 256;

struct GroupMember {
    uint32_t connectTime = 0; // seconds since 1970
    uint16_t connectMs = 0;
    uint32_t lastHeard = 0; // seconds since 1970
};

struct RegisteredService {
    char name[kServiceNameField] = {};
    int type = 0;
    uint16_t offset = 0;
    std::string subject;
};

struct FoundService {
    uint16_t channel = 0;
    std::string subject;
};

// A directory answer kept for vyn_getServiceDown.
struct SavedMessage {
    int type = 0;
    uint16_t offset = 0;
    std::string subject;
    std::vector<uint8_t> data;
};

// The texts and channel of a directory record behind its target text.
struct ServiceRecord {
    uint8_t op = 0;
    uint16_t channel = 0;
    std::string name;
    std::string subject;
};
// False when the payload is too short for what it announces.
bool ReadServiceRecord(const uint8_t* data, int len, ServiceRecord& out);
// Builds a directory payload: target text, then the record.
std::vector<uint8_t> ServicePayload(const char* target, uint8_t op, uint8_t value, uint16_t channel, const char* name,
                                    const char* subject);

} // namespace vynobj

class SVYNObjCore {
public:
    explicit SVYNObjCore(std::unique_ptr<BusTransport> transport);
    ~SVYNObjCore();
    SVYNObjCore(const SVYNObjCore&) = delete;
    SVYNObjCore& operator=(const SVYNObjCore&) = delete;

    // A fresh client with this one's settings (limits, no-delay, texts).
    void CopySettingsTo(SVYNObjCore& other);
    // Stops the transport without a logout record (destruction, assignment).
    void Shutdown();

    bool vyn_initialize(int recvQueueBytes, int sendQueueBytes);
    void vyn_deinitialize();
    void vyn_setProxy(int type, const char* host, int port, const char* user, const char* password);
    void vyn_setSendNodelay();
    int vyn_connect(const char* host, int port);
    int vyn_login(const char* account, const char* password, const char* group);
    void vyn_disconnect();

    int vyn_bcsend(unsigned short offset, const char* subject, const unsigned char* data, int len, int priority);
    int vyn_txsend(unsigned short offset, const char* subject, const char* target, const unsigned char* data, int len,
                   int priority);
    int vyn_send(int type, unsigned short offset, const char* subject, const unsigned char* data, int len);
    int vyn_sendto(int type, unsigned short offset, const char* subject, const unsigned char* data, int len,
                   int priority, int qos);
    int vyn_subscribe(int type, unsigned short offset, const char* subject);
    int vyn_unsubscribe(int type, unsigned short offset, const char* subject);
    int vyn_subscribeList(int type, unsigned short offset, const std::vector<std::string>& subjects, bool subscribe);
    int vyn_subscribeBatch(int type, unsigned short offset, const char* subject, bool more, bool subscribe);
    int vyn_recv(CHANNEL_TYPE* type, unsigned short* offset, char* subject, char* alias, unsigned char* data,
                 int maxlen, bool extended);

    int vyn_getSendBufFree();
    int vyn_getSendBufUsed();
    void vyn_clearSendBuf();
    int vyn_getRecvBufFree();
    int vyn_getRecvBufUsed();
    int vyn_getRecvFullCount();
    void vyn_getVynInfo(VYNINFO* info);
    bool vyn_isConnected();
    bool vyn_isAuthorized();
    int vyn_ResetCount();
    int vyn_GetLastError();
    void vyn_getIOInfo(VYN_IO_INFO* info);
    void vyn_SetMsgEventCallBack(void* fn, void* user);

    void vyn_setappname(const char* product, const char* groupText, const char* clientName, const char* text3,
                        const char* text4, const char* text5);
    void vyn_setfunction(const char* name);
    int vyn_addgroup(const char* groupName);
    int vyn_getgroupStatus();
    int vyn_updateService(const char* name, int type, unsigned short offset, const char* subject, int value);
    int vyn_getService(const char* name);
    int vyn_getServiceDown(const char* name, CHANNEL_TYPE* type, unsigned short* offset, char* subject);
    int vyn_getResetServiceName(char* name);
    int vyn_deleteService(const char* name);

    // The command channels (SVYNCMDObjAPI): connection needed, no login.
    int SendCommand(unsigned short offset, const char* subject, const unsigned char* data, int len);
    int SubscribeCommand(unsigned short offset, const char* subject, bool subscribe);

    // Takes and releases the lock, nothing else (calls that do nothing here).
    void Touch();

private:
    int vynConnect(const char* host, int port);
    int vynLogin(const char* account, const char* password, const char* group, std::string& redirectHost,
                 int& redirectPort);
    void vynDisconnect();
    void DoDisconnect();
    void getMacAddress();
    int SendData(uint16_t channel, const char* subject, const uint8_t* data, int len, int priority, int kind);
    int SubscribeOne(uint16_t channel, const char* subject, bool subscribe);
    int SubscribeMany(uint16_t channel, const std::vector<std::string>& subjects, bool subscribe);
    int SendBatch(bool subscribe);
    int TakeMessage(uint16_t& channel, char* subject, unsigned char* data, int maxlen);
    void Hold(uint16_t channel, const char* subject, const uint8_t* data, int len);
    void DropHeld();
    std::string ClientId();
    int CheckSendable(int channelCheck) const;

    // Hooks: 0, -23 the same hook is in use, -24 no free slot.
    int RegisterHook(int type, uint16_t offset, const char* subject);
    void ClearHooks();
    bool Hooked(int type, uint16_t offset, const char* subject);

    // Groups, directory and reports: run from receive, connect and disconnect.
    void SetConnectOKTimeForGroup();
    void SendGroupStatus(uint8_t status);
    void CheckSendGroupStatus();
    void UpdateGroupStatusTable(const uint8_t* data, int len);
    void DeleteGroupStatusTimeout();
    void LeaveGroup();
    void OpenSendVersionInfoCount(const uint8_t* data, int len);
    void CheckSendVersionInfoCount();
    void SendApiVersionInfo();
    bool CheckProductAndGroupName(const uint8_t* filter, int len) const;
    void ParseFunctionAnalyzeRequest(const uint8_t* data, int len);
    void SendFunctionAnalyzeInfo();
    int SendService(uint8_t op, uint8_t value, uint16_t channel, const char* name, const char* subject,
                    const char* target, const char* to);
    void SendServiceClose();
    int SendOneServiceClose(const char* name);
    int HandleDirectoryTraffic(const char* subject, const uint8_t* data, int len);
    void SubscribeServiceAPClose(const char* name, int type, unsigned short offset, const char* subject);
    bool GetServiceFromHookQueue(vynobj::SavedMessage& out);
    bool GetServiceFromfrRecvData(vynobj::SavedMessage& out);
    void DropClosedAnswers(const std::string& name);

    const BusFlavor& flavor_;
    std::unique_ptr<BusTransport> transport_;
    std::mutex lock_;

    bool initialized_ = false;
    bool connected_ = false;
    bool loggedIn_ = false;
    bool replySubscribed_ = false;
    std::atomic<bool> noDelay_{false};
    bool receivingStarted_ = false;

    char account_[vynobj::kTextField] = {};
    char password_[vynobj::kTextField] = {};
    char group_[vynobj::kTextField] = {};
    char replySubject_[vynobj::kTextField] = {};
    char clientIdOfLogin_[vynobj::kTextField] = {};
    char idText_[128] = {};
    uint8_t memberId_[vynobj::kMemberIdSize] = {};

    // Version report.
    bool versionArmed_ = false;
    char product_[vynobj::kAppTextField] = {};
    char groupText_[vynobj::kAppTextField] = {};
    char clientName_[vynobj::kAppTextField] = {};
    char text3_[vynobj::kShortTextField] = {};
    char text4_[vynobj::kShortTextField] = {};
    char text5_[vynobj::kShortTextField] = {};
    int randomDelay_ = 0;
    std::minstd_rand random_;
    uint32_t versionStart_ = 0;

    // Usage counting.
    bool usageOn_ = false;
    std::map<std::string, uint16_t> functionCounts_;

    // Hot-standby group.
    bool groupJoined_ = false;
    char groupName_[vynobj::kTextField] = {};
    uint32_t groupLast_ = 0;
    uint32_t connectTime_ = 0; // seconds since 1970, at the last connect
    uint16_t connectMs_ = 0;
    std::map<std::string, vynobj::GroupMember> groupTable_;

    // Service directory.
    bool servicesRegistered_ = false;
    std::map<std::string, vynobj::RegisteredService> serviceTable_;
    std::mutex hookQueueLock_;
    std::deque<vynobj::SavedMessage> hookQueue_;
    size_t hookQueueBytes_ = 0;
    std::mutex foundLock_;
    std::map<std::string, vynobj::FoundService> foundServices_;
    char ownDirectorySubject_[64] = {};
    char resetServiceName_[vynobj::kServiceNameField] = {};

    std::mutex hookLock_;
    vynobj::HookSlot hooks_[vynobj::kHookSlots];

    // Kept for the receives after a login or a directory look-up; gone with
    // the connection.
    std::deque<vynobj::HeldMessage> held_;
    size_t heldBytes_ = 0;

    vynobj::SubscribeBatch subscribeBatch_, unsubscribeBatch_;
};

#define OBJLOG(text, number) transport_->Log(__FILE__, __LINE__, (text), (number))
