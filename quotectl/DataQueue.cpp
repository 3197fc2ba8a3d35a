/*
 * Holds packets in a ring of reusable buffers between the adding and the handling thread. A packet
 * is peeked, handled in place and then removed, since removal frees its slot for the next add.
 * Each call takes the lock, and both limits are checked before a slot is changed.
 */
#include "quotectl/DataQueue.h"

#include <algorithm>
#include <cstring>

#include "feed/PlavDefs.h"

namespace {

constexpr size_t kFirstSlots = 256;

} // namespace

DataQueue::DataQueue(int limit, size_t byteLimit) : m_limit(limit), m_byteLimit(byteLimit) {}

DataQueue::~DataQueue() = default;

int DataQueue::AddPacket(const uint8_t* data, int length)
{
    std::lock_guard hold(m_lock);
    if (m_count >= size_t(m_limit)) {
        ++m_discards;
        return -1;
    }
    // An empty ring grows here too, which keeps the modulo below from dividing by zero.
    if (m_count == m_ring.size()) Grow();
    Slot& slot = m_ring[(m_head + m_count) % m_ring.size()];
    // Every feed message fits a slot of the feed object's size.
    const int capacity = std::max({length, plav::kSlotSize, slot.capacity});
    // The whole buffer is charged, not just the message, and a larger one left by an earlier
    // packet counts in full. RemovePacket gives back the same capacity.
    if (m_bytes + size_t(capacity) > m_byteLimit) {
        ++m_discards;
        return -1;
    }
    if (slot.capacity < capacity) {
        slot.data = std::make_unique<uint8_t[]>(size_t(capacity));
        slot.capacity = capacity;
    }
    m_bytes += size_t(slot.capacity);
    if (length > 0) memcpy(slot.data.get(), data, size_t(length));
    slot.length = std::max(length, 0);
    ++m_count;
    return 1;
}

void DataQueue::Grow()
{
    // The waiting slots move to the front; their buffers stay where they
    // are, so a packet being handled is not disturbed.
    std::rotate(m_ring.begin(), m_ring.begin() + ptrdiff_t(m_head), m_ring.end());
    m_head = 0;
    // With a limit of 1000 the ring goes 256, 512, 1000. AddPacket has refused a full queue by
    // then, so there is always a new slot.
    const size_t size = std::min(std::max(kFirstSlots, m_ring.size() * 2), size_t(m_limit));
    m_ring.resize(size);
}

bool DataQueue::PeekPacket(DataPacket& packet)
{
    std::lock_guard hold(m_lock);
    if (m_count == 0) return false;
    const Slot& slot = m_ring[m_head];
    packet.data = slot.data.get();
    packet.length = slot.length;
    return true;
}

bool DataQueue::RemovePacket()
{
    std::lock_guard hold(m_lock);
    if (m_count == 0) return false;
    m_bytes -= size_t(m_ring[m_head].capacity);
    m_head = (m_head + 1) % m_ring.size();
    --m_count;
    return true;
}

int DataQueue::GetCount()
{
    std::lock_guard hold(m_lock);
    return int(m_count);
}

long DataQueue::GetDiscardCount()
{
    std::lock_guard hold(m_lock);
    return m_discards;
}
