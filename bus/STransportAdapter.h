#pragma once
// Between the bus client class and the engine: owns the engine, checks send
// and subscription arguments, turns engine codes into the API's codes and
// reads the engine's figures. It has no lock: the client calls it under its
// own lock, and the engine locks what it shares.
#include <memory>
#include <string>
#include <vector>

#include "bus/vyn/BusTransport.h"
#include "bus/SVYNClientEx.h"

class STransportAdapter final : public BusTransport {
public:
    static constexpr int kDefaultQueueLimit = 131072;

    STransportAdapter() = default;
    ~STransportAdapter() override;
    STransportAdapter(const STransportAdapter&) = delete;
    STransportAdapter& operator=(const STransportAdapter&) = delete;

    // Engine code → API code (negative codes only).
    static int MapCode(int engineCode);

    const BusFlavor& Flavor() const override;

    // Creates the engine when there is none and starts it; false leaves no engine.
    bool Initialise(int recvLimit, int sendLimit) override;
    void Deinitialise() override;
    bool HasEngine() const { return engine_ != nullptr; }
    bool HasTransport() const override { return HasEngine(); }

    void SetProxy(int type, const char* host, int port, const char* user, const char* password) override;
    int Connect(const char* host, int port, bool noDelay) override;
    void Disconnect() override;

    int Send(uint16_t channel, const char* subject, const uint8_t* data, int len, int priority, int kind) override;
    // Length (0 nothing), or an API code.
    int Receive(uint16_t* channel, char* subject, uint8_t* buffer, int size) override;
    int Subscribe(uint16_t channel, const char* subject, bool subscribe) override;
    int SubscribeList(uint16_t channel, const std::vector<std::string>& subjects, bool subscribe) override;

    // The connection's local port in network order in the low 16 bits,
    // -11 without a socket, -9 when the address cannot be read.
    int LocalPort();
    // The local port value's four bytes from the lowest up: the port most
    // significant first, then two zeros.
    int ClientTail(uint8_t tail[4]) override;
    void FillInfo(VYNINFO* info) override;
    int ResetCount() override;

    int LastError() const override;
    bool EngineConnected() const;
    bool Connected() const override { return EngineConnected(); }
    int SendBufFree() override;
    int SendBufUsed() override;
    int RecvBufFree() override;
    int RecvBufUsed() override;
    int RecvFullCount() override;
    void FillIOInfo(VYN_IO_INFO* info) override;
    void ClearSendQueue() override;
    void SetCallback(VYNMsgEventCallBack fn, void* user) override;
    int RecvLimit() const override { return recvLimit_; }
    int SendLimit() const override { return sendLimit_; }
    void SetLimits(int recvLimit, int sendLimit) override
    {
        recvLimit_ = recvLimit;
        sendLimit_ = sendLimit;
    }

    // Into the library's log, only while an engine exists.
    void Log(const char* file, int line, const char* text, int number) override;

private:
    std::unique_ptr<SVYNClientEx> engine_;
    int recvLimit_ = kDefaultQueueLimit;
    int sendLimit_ = kDefaultQueueLimit;
};
