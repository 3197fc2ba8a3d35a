// Topics: their MQTT forms, and which copy of a message a session keeps.
#include <algorithm>
#include <cstring>

#include "platform/solclient/solClientInternal.h"

namespace solclient {

namespace {

constexpr const char* kBelow = ">";
constexpr const char* kMqttBelow = "+/#";

bool HasMqttWildcard(const char* topic) { return strpbrk(topic, "+#") != nullptr; }

} // namespace

bool IsCarriedTopic(const char* topic) { return topic && *topic && !HasMqttWildcard(topic); }

bool ToMqttFilter(const char* topic, std::string& out)
{
    if (!IsCarriedTopic(topic)) return false;
    out = topic;
    // ">" as the last level: every topic one level or more below.
    if (out == kBelow) {
        out = kMqttBelow;
    } else if (out.size() >= 2 && out.compare(out.size() - 2, 2, "/>") == 0) {
        out.replace(out.size() - 1, 1, kMqttBelow);
    }
    return true;
}

uint32_t SubscriptionIds::Add(const std::string& filter)
{
    const auto it = ids_.find(filter);
    if (it != ids_.end()) return it->second;
    // MQTT identifiers run up to 268435455; a session never gets that far.
    const uint32_t id = next_++;
    ids_.emplace(filter, id);
    return id;
}

void SubscriptionIds::Remove(const std::string& filter) { ids_.erase(filter); }

bool SubscriptionIds::Deliver(const std::string& topic, const std::vector<uint32_t>& carried) const
{
    // Only two filter shapes exist: a topic itself, and a topic's prefix
    // followed by "+/#". So the filters matching a topic are found by
    // walking its levels, not by trying every filter.
    uint32_t oldest = 0;
    const auto consider = [&](const std::string& filter) {
        const auto it = ids_.find(filter);
        if (it != ids_.end() && (oldest == 0 || it->second < oldest)) oldest = it->second;
    };
    consider(topic);
    consider(kMqttBelow);
    for (size_t slash = topic.find('/'); slash != std::string::npos; slash = topic.find('/', slash + 1))
        consider(topic.substr(0, slash + 1) + kMqttBelow);
    if (oldest == 0) return false;
    return carried.empty() || std::find(carried.begin(), carried.end(), oldest) != carried.end();
}

} // namespace solclient
