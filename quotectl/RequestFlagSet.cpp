/*
 * Maps each service and symbol pair to a one-shot flag that Add sets and the first test spends,
 * under one lock throughout.
 */
#include "quotectl/RequestFlagSet.h"

#include <charconv>

const std::string& RequestFlagSet::KeyOf(int service, const std::string& symbol)
{
    char number[8];
    // The cast wraps, so service 65535 is keyed as -1; the longest number, -32768, takes six of
    // the eight characters.
    const auto end = std::to_chars(number, number + sizeof number, int16_t(service)).ptr;
    m_key.assign(number, end);
    m_key.push_back('_');
    m_key.append(symbol);
    return m_key;
}

void RequestFlagSet::Add(int service, const std::string& symbol)
{
    std::lock_guard hold(m_lock);
    m_flags.try_emplace(KeyOf(service, symbol), uint8_t(1));
}

bool RequestFlagSet::TestAndClearFirstStatus(int service, const std::string& symbol)
{
    std::lock_guard hold(m_lock);
    auto it = m_flags.find(KeyOf(service, symbol));
    if (it == m_flags.end() || it->second == 0) return false;
    // Zeroed, not erased: Contains still finds the key, and another Add cannot rearm it before
    // Remove or Clear.
    it->second = 0;
    return true;
}

void RequestFlagSet::Remove(int service, const std::string& symbol)
{
    std::lock_guard hold(m_lock);
    m_flags.erase(KeyOf(service, symbol));
}

bool RequestFlagSet::Contains(int service, const std::string& symbol)
{
    std::lock_guard hold(m_lock);
    return m_flags.count(KeyOf(service, symbol)) != 0;
}

void RequestFlagSet::Clear()
{
    std::lock_guard hold(m_lock);
    m_flags.clear();
}
