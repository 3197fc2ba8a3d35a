#include "feed/VynRecvQueue.h"

#include <cstring>

#include "feed/QueueLock.h"

CVynRecvQueue::CVynRecvQueue(int slotSize, int slotCount)
    : m_slotSize(slotSize),
      m_slotCount(slotCount),
      m_slots(slotSize, slotCount)
{
}

CVynRecvQueue::~CVynRecvQueue() = default;

int CVynRecvQueue::PutData(const void* data, int length, int channel, const char* subject)
{
    CQueueLock hold(m_lock);
    if (!m_slots.HasFree()) {
        m_discardCount.fetch_add(1, std::memory_order_relaxed);
        return -1;
    }
    if (length < 0 || length > m_slotSize) return -2;
    // Cutting the subject would deliver the message under another subject.
    const size_t subjectLen = strnlen(subject, plav::kSubjectSize);
    if (subjectLen >= size_t(plav::kSubjectSize)) {
        m_discardCount.fetch_add(1, std::memory_order_relaxed);
        return -2;
    }
    Slot* slot = m_slots.TakeFree();
    if (length > 0) std::memcpy(slot->data, data, size_t(length));
    slot->length = length;
    slot->channel = uint16_t(channel);
    std::memcpy(slot->subject, subject, subjectLen);
    slot->subject[subjectLen] = '\0';
    m_slots.AddUsed(slot);
    return 0;
}

int CVynRecvQueue::GetData(void* destination, int destinationLength, int& channel, char* subject)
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
    // Only the low half is the channel; the caller's upper half stays.
    channel = int((unsigned(channel) & 0xFFFF0000u) | slot->channel);
    std::memcpy(subject, slot->subject, std::strlen(slot->subject) + 1);
    m_slots.AddFree(slot);
    return length;
}

void CVynRecvQueue::Reset()
{
    CQueueLock hold(m_lock);
    m_slots.FreeAll();
}

int CVynRecvQueue::GetUsedCount()
{
    CQueueLock hold(m_lock);
    return m_slots.UsedCount();
}
