#pragma once
// Between vynapiSol's client class and its SolaceClient: owns the client,
// checks send and subscription arguments and turns the client's codes into
// the API's codes. Like vynapips' adapter it has no lock of its own.
#include <memory>
#include <string>
#include <vector>

#include "bus/vyn/BusTransport.h"
#include "bus/SolaceClient.h"

namespace VYNSolaceApi {

class STransportAdapter final : public BusTransport {
public:
    static constexpr int kDefaultQueueLimit = 131072;

    STransportAdapter();
    ~STransportAdapter() override;
    STransportAdapter(const STransportAdapter&) = delete;
    STransportAdapter& operator=(const STransportAdapter&) = delete;

    // SolaceClient code → API code (negative codes only).
    static int MapCode(int clientCode);

    const BusFlavor& Flavor() const override;
    bool Initialise(int recvLimit, int sendLimit) override;
    void Deinitialise() override;
    bool HasTransport() const override { return client_ != nullptr; }
    // Nothing to do: the transport has no proxies.
    void SetProxy(int, const char*, int, const char*, const char*) override {}
    int Connect(const char* host, int port, bool noDelay) override;
    void Disconnect() override;
    int Send(uint16_t channel, const char* subject, const uint8_t* data, int len, int priority, int kind) override;
    int Receive(uint16_t* channel, char* subject, uint8_t* buffer, int size) override;
    int Subscribe(uint16_t channel, const char* subject, bool subscribe) override;
    // Subject by subject; at the first failure what this call did is undone.
    int SubscribeList(uint16_t channel, const std::vector<std::string>& subjects, bool subscribe) override;
    // No local port here: the process id and a number of this client, as
    // eight hex digits, keep two clients of one machine apart.
    int ClientTail(uint8_t tail[4]) override;
    void FillInfo(VYNINFO* info) override;
    int ResetCount() override { return 0; }
    int LastError() const override { return 0; }
    bool Connected() const override { return client_ && client_->Connected(); }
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
    // The class writes no lines of its own here; the transport logs itself.
    void Log(const char*, int, const char*, int) override {}

    SolaceClient* Client() const { return client_.get(); }

private:
    std::unique_ptr<SolaceClient> client_;
    int recvLimit_ = kDefaultQueueLimit;
    int sendLimit_ = kDefaultQueueLimit;
    uint32_t tail_;
};

} // namespace VYNSolaceApi
