#pragma once
// The transport of vynapiSol: bus channels and subjects as topics of one
// messaging session in direct delivery, every payload enciphered, received
// messages in a bounded queue, and the list of its subscriptions. Results
// are the codes of namespace solace in VYNProtocol.h (1 is success).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus/VYNInternal.h"
#include "platform/solclient/solClient.h"

// "Solace.ini" [Solace]: the session's VPN, user name and password.
struct SolaceSettings {
    std::string vpn = solace::kDefaultVpn;
    std::string user = solace::kDefaultUser;
    std::string password = solace::kDefaultPassword;
};
// Reads the file of that name (in any case) in `folder`; the defaults for
// what it lacks, and values cut at 255 characters.
SolaceSettings ReadSolaceSettings(const std::string& folder);

// The topic of a channel and subject: "%d/%s", dots turned into "/".
std::string SolaceTopic(uint16_t channel, const char* subject);
// Channel and subject of a received topic; false when it has no "/" (the
// whole topic is then the subject and the channel is left as it was).
bool SolaceChannelAndSubject(const char* topic, uint16_t* channel, char* subject, size_t subjectSize);

class SolaceMsgQueue {
public:
    struct Item {
        std::string topic;
        std::vector<uint8_t> attachment;
    };

    explicit SolaceMsgQueue(int limit);
    // False when refused: an attachment or topic too long, or no room (only
    // that is counted).
    bool Push(const char* topic, const uint8_t* attachment, uint32_t length);
    bool Pop(Item& out);
    void Clear();
    bool Empty();
    int Limit() const { return limit_; }
    int Bytes();
    int FullCount();

private:
    std::mutex lock_;
    std::deque<Item> items_;
    int limit_;
    int bytes_ = 0;
    int full_ = 0;
};

class SolaceClient {
public:
    using MsgEventCallback = void (*)(int event, void* user);

    SolaceClient(); // settings of the program's folder
    explicit SolaceClient(SolaceSettings settings);
    ~SolaceClient();
    SolaceClient(const SolaceClient&) = delete;
    SolaceClient& operator=(const SolaceClient&) = delete;

    int Start(int recvSize, int sendSize);
    int Stop();
    int Connect(const char* host, int port, bool noDelay);
    void Disconnect();
    int Send(const uint8_t* data, int length, uint16_t channel, const char* subject);
    // The payload's length, 0 when nothing waits (or the message was
    // unreadable and dropped), or a code. `subject` has room for 256 bytes.
    int Receive(uint8_t* buffer, int size, uint16_t* channel, char* subject);
    // What Receive makes of one message taken from the queue.
    int ReadMessage(const SolaceMsgQueue::Item& item, uint8_t* buffer, int size, uint16_t* channel, char* subject);
    int Subscribe(uint16_t channel, const char* subject);
    int Unsubscribe(uint16_t channel, const char* subject);
    int CountSubscriptions(uint16_t channel);

    bool Started() const { return started_; }
    bool Connected() const { return connected_; }
    // Queue figures: 0 when not connected.
    int RecvBytes();
    int SendBytes();
    int RecvLimit();
    int SendLimit();
    int RecvFullCount();
    uint32_t ReceivedCount() const { return received_; }
    uint32_t SentCount() const { return sent_; }
    void ClearSendQueue();
    void SetCallback(MsgEventCallback fn, void* user);

private:
    struct Subscription {
        uint32_t channel;
        std::string subject;
    };
    static int OnMessage(solClient_session* session, solClient_msg* msg, void* user);
    static void OnEvent(solClient_session* session, int event, int code, const char* info, void* user);
    int Publish(const std::string& topic, const uint8_t* attachment, uint32_t length);
    int PublishLocked(const std::string& topic, const uint8_t* attachment, uint32_t length);
    void SendLoop();
    void EndSession();
    // The topics a subscription of `subject` takes.
    static std::vector<std::string> Topics(uint16_t channel, const char* subject);
    bool Allowed(uint16_t channel, const char* subject) const;

    std::atomic<bool> started_{false};
    std::atomic<bool> connected_{false};
    std::unique_ptr<SolaceMsgQueue> recvQueue_;
    std::unique_ptr<SolaceMsgQueue> sendQueue_;
    Des3Cipher cipher_;
    SolaceSettings settings_;

    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::thread sendThread_;

    solClient_context* context_ = nullptr;
    solClient_session* session_ = nullptr;
    std::mutex msgLock_; // the one message object and the send buffers
    solClient_msg* msg_ = nullptr;
    uint8_t recvWork_[solace::kWorkBuffer] = {};
    uint8_t sendWork_[solace::kWorkBuffer] = {};
    uint8_t plainWork_[solace::kWorkBuffer] = {};

    std::string host_, port_, noDelay_;

    std::mutex subsLock_;
    std::vector<Subscription> subscriptions_;

    std::atomic<uint32_t> received_{0};
    std::atomic<uint32_t> sent_{0};

    std::mutex callbackLock_;
    MsgEventCallback callback_ = nullptr;
    void* callbackUser_ = nullptr;
};
