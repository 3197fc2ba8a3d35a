// Topics: their MQTT forms, and which copy of a message a session keeps.
#include <algorithm>
#include <cstring>

#include "platform/solclient/solClientInternal.h"

namespace solclient {

namespace {

constexpr const char* kBelow = ">";
constexpr const char* kMqttBelow = "+/#";

// MQTT's wildcards, and the escape character itself, as "%" and two hex digits.
void AppendEscaped(std::string& out, const char* text)
{
    for (const char* c = text; *c; ++c) {
        switch (*c) {
        case '+': out += "%2B"; break;
        case '#': out += "%23"; break;
        case '%': out += "%25"; break;
        default: out += *c;
        }
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

bool IsCarriedTopic(const char* topic) { return topic && *topic; }

std::string ToMqttTopic(const char* topic)
{
    std::string out;
    AppendEscaped(out, topic ? topic : "");
    return out;
}

bool ToMqttFilter(const char* topic, std::string& out)
{
    if (!IsCarriedTopic(topic)) return false;
    const std::string t = topic;
    // ">" as the last level: every topic one level or more below.
    if (t == kBelow) {
        out = kMqttBelow;
    } else if (t.size() >= 2 && t.compare(t.size() - 2, 2, "/>") == 0) {
        out = ToMqttTopic(t.substr(0, t.size() - 1).c_str()) + kMqttBelow;
    } else {
        out = ToMqttTopic(topic);
    }
    return true;
}

std::string FromMqttTopic(const std::string& mqtt)
{
    std::string out;
    for (size_t i = 0; i < mqtt.size(); ++i) {
        const int hi = mqtt[i] == '%' && i + 2 < mqtt.size() ? HexDigit(mqtt[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(mqtt[i + 2]) : -1;
        if (lo >= 0) {
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += mqtt[i];
        }
    }
    return out;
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
