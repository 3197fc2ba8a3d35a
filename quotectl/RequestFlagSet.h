// RequestFlagSet: the symbols the host subscribed with a request, keyed
// "%d_%s" (service as a signed 16-bit number, symbol), each with its
// first-status flag. The first type-4 record after such a subscribe is
// the answer to the request, not a recovery. One lock; both the receive
// thread and the host's thread may call it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class RequestFlagSet {
public:
    // A key already there keeps its flag.
    void Add(int service, const std::string& symbol);
    // True (and the flag cleared) when the key is there with its flag set.
    bool TestAndClearFirstStatus(int service, const std::string& symbol);
    void Remove(int service, const std::string& symbol);
    bool Contains(int service, const std::string& symbol);
    void Clear();

private:
    // Under the lock; the key lands in m_key, reused so a lookup per record
    // allocates nothing once warm.
    const std::string& KeyOf(int service, const std::string& symbol);

    std::mutex m_lock;
    std::unordered_map<std::string, uint8_t> m_flags;
    std::string m_key;
};
