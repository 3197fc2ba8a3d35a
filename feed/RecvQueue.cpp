#include "feed/RecvQueue.h"

#include <cstring>

#include "feed/QueueLock.h"

CRecvQueue::CRecvQueue(int slotSize, int slotCount)
    : m_slotSize(slotSize),
      m_slotCount(slotCount),
      m_slots(slotSize, slotCount)
{
}

CRecvQueue::~CRecvQueue() = default;

int CRecvQueue::PutData(const void* data, int length)
{
    CQueueLock hold(m_lock);
    if (!m_slots.HasFree()) {
        m_discardCount.fetch_add(1, std::memory_order_relaxed);
        return -1;
    }
    if (length < 0 || length > m_slotSize) return -2;
    Slot* slot = m_slots.TakeFree();
    if (length > 0) std::memcpy(slot->data, data, size_t(length));
    slot->length = length;
    m_slots.AddUsed(slot);
    return 0;
}

int CRecvQueue::GetData(void* destination, int destinationLength)
{
    CQueueLock hold(m_lock);
    Slot* slot = m_slots.TakeUsed();
    if (!slot) return 0;
    const int length = slot->length;
    if (length > destinationLength) {
        m_slots.AddFree(slot);
        m_discardCount.fetch_add(1, std::memory_order_relaxed);
        return -2;
    }
    if (length > 0) std::memcpy(destination, slot->data, size_t(length));
    m_slots.AddFree(slot);
    return length;
}

void CRecvQueue::Reset()
{
    CQueueLock hold(m_lock);
    m_slots.FreeAll();
}

int CRecvQueue::GetUsedCount()
{
    CQueueLock hold(m_lock);
    return m_slots.UsedCount();
}
