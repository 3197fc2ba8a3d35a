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

std::string Prefix(const std::string& vpn)
{
    std::string out;
    if (vpn.empty()) return out;
    AppendEscaped(out, vpn.c_str());
    return out + "/";
}

} // namespace

bool IsCarriedTopic(const char* topic) { return topic && *topic; }

std::string ToMqttTopic(const std::string& vpn, const char* topic)
{
    std::string out = Prefix(vpn);
    AppendEscaped(out, topic ? topic : "");
    return out;
}

bool ToMqttFilter(const std::string& vpn, const char* topic, std::string& out)
{
    if (!IsCarriedTopic(topic)) return false;
    const std::string t = topic;
    // ">" as the last level: every topic one level or more below.
    if (t == kBelow) {
        out = Prefix(vpn) + kMqttBelow;
    } else if (t.size() >= 2 && t.compare(t.size() - 2, 2, "/>") == 0) {
        out = ToMqttTopic(vpn, t.substr(0, t.size() - 1).c_str()) + kMqttBelow;
    } else {
        out = ToMqttTopic(vpn, topic);
    }
    return true;
}

bool FromMqttTopic(const std::string& vpn, const std::string& mqtt, std::string& out)
{
    const std::string prefix = Prefix(vpn);
    if (mqtt.compare(0, prefix.size(), prefix) != 0) return false;
    out.clear();
    for (size_t i = prefix.size(); i < mqtt.size(); ++i) {
        const int hi = mqtt[i] == '%' && i + 2 < mqtt.size() ? HexDigit(mqtt[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(mqtt[i + 2]) : -1;
        if (lo >= 0) {
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += mqtt[i];
        }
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
