#pragma once
// What the files of the messaging layer share.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/solclient/solClient.h"

struct solClient_msg {
    std::string destination;
    bool hasDestination = false;
    // Set attachments are owned; a received one is viewed while its
    // callback runs.
    std::vector<uint8_t> owned;
    const uint8_t* attachment = nullptr;
    uint32_t size = 0;
    bool hasAttachment = false;
};

namespace solclient {

// Records the calling thread's failure; returns SOLCLIENT_FAIL.
int Fail(int subCode, int responseCode, const char* text);
int Succeed();

// A topic travels as it is, whatever the session's VPN: keeping VPNs apart
// is the broker's. MQTT's wildcards "+" and "#" (and "%") of a topic travel
// as "%2B", "%23" and "%25".
std::string ToMqttTopic(const char* topic);
// The MQTT filter of a subscription topic; false when it is refused.
bool ToMqttFilter(const char* topic, std::string& out);
// The topic of a message heard on an MQTT topic.
std::string FromMqttTopic(const std::string& mqtt);
// A topic a message may be sent to: any but an empty one.
bool IsCarriedTopic(const char* topic);

// The identifier each MQTT filter of a session was subscribed with. A
// message carries the identifiers of the subscriptions it was sent for:
// one copy with all of them, or one copy each, as the broker likes. The
// copy to keep is the one that names the oldest matching subscription.
class SubscriptionIds {
public:
    // The filter's identifier, a new one for a new filter.
    uint32_t Add(const std::string& filter);
    void Remove(const std::string& filter);
    void Clear() { ids_.clear(); }
    size_t Count() const { return ids_.size(); }
    // Whether a message on `topic` carrying `carried` is to be delivered.
    // Without identifiers (a broker that does not give them) every copy
    // of a topic still subscribed is.
    bool Deliver(const std::string& topic, const std::vector<uint32_t>& carried) const;

private:
    std::unordered_map<std::string, uint32_t> ids_;
    uint32_t next_ = 1;
};

} // namespace solclient
