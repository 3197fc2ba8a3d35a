#pragma once
// Between the bus client class and the engine: owns the engine, checks send
// and subscription arguments, turns engine codes into the API's codes and
// reads the engine's figures. It has no lock: the client calls it under its
// own lock, and the engine locks what it shares.
#include <memory>
#include <string>
#include <vector>

#include "SVYNClientEx.h"
#include "vynapi.h"

// API result codes.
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
};
// Largest application payload, and subscriptions on one channel.
inline constexpr int kMaxPayload = 1200;
inline constexpr int kMaxSubscriptions = 4096;
} // namespace vynapi

class STransportAdapter {
public:
    static constexpr int kDefaultQueueLimit = 131072;

    STransportAdapter() = default;
    ~STransportAdapter();
    STransportAdapter(const STransportAdapter&) = delete;
    STransportAdapter& operator=(const STransportAdapter&) = delete;

    // Engine code → API code (negative codes only).
    static int MapCode(int engineCode);

    // Creates the engine when there is none and starts it; false leaves no engine.
    bool Initialise(int recvLimit, int sendLimit);
    void Deinitialise();
    bool HasEngine() const { return engine_ != nullptr; }

    void SetProxy(int type, const char* host, int port, const char* user, const char* password);
    int Connect(const char* host, int port, bool noDelay);
    void Disconnect();

    int Send(uint16_t channel, const char* subject, const uint8_t* data, int len, int priority, int kind);
    // Length (0 nothing), or an API code.
    int Receive(uint16_t* channel, char* subject, uint8_t* buffer, int size);
    int Subscribe(uint16_t channel, const char* subject, bool subscribe);
    int SubscribeList(uint16_t channel, const std::vector<std::string>& subjects, bool subscribe);

    // The connection's local port in network order in the low 16 bits,
    // -11 without a socket, -9 when the address cannot be read.
    int LocalPort();
    void FillInfo(VYNINFO* info);
    int ResetCount();

    int LastError() const;
    bool EngineConnected() const;
    int SendBufFree();
    int SendBufUsed();
    int RecvBufFree();
    int RecvBufUsed();
    int RecvFullCount();
    void FillIOInfo(VYN_IO_INFO* info);
    void ClearSendQueue();
    void SetCallback(VYNMsgEventCallBack fn, void* user);
    int RecvLimit() const { return recvLimit_; }
    int SendLimit() const { return sendLimit_; }
    void SetLimits(int recvLimit, int sendLimit)
    {
        recvLimit_ = recvLimit;
        sendLimit_ = sendLimit;
    }

    // Into the library's log, only while an engine exists.
    void Log(const char* file, int line, const char* text, int number);

private:
    std::unique_ptr<SVYNClientEx> engine_;
    int recvLimit_ = kDefaultQueueLimit;
    int sendLimit_ = kDefaultQueueLimit;
};
