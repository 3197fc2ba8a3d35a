// What both receive queues share over their slot pool: the lock, the size
// checks, the discard count and the order of the steps. Each queue adds
// only what its slots carry beside the data.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>

#include "feed/QueueLock.h"
#include "feed/SlotPool.h"

template <class Slot>
class SlotQueue {
public:
    SlotQueue(int slotSize, int slotCount)
        : m_slotSize(slotSize),
          m_slotCount(slotCount),
          m_slots(slotSize, slotCount)
    {
    }
    virtual ~SlotQueue() = default;
    SlotQueue(const SlotQueue&) = delete;
    SlotQueue& operator=(const SlotQueue&) = delete;

    // Drops every waiting message; the discard count stays.
    void Reset()
    {
        CQueueLock hold(m_lock);
        m_slots.FreeAll();
    }

    int GetSlotCount() const { return m_slotCount; }
    int GetUsedCount()
    {
        CQueueLock hold(m_lock);
        return m_slots.UsedCount();
    }
    // Read without the lock.
    int GetDiscardCount() const { return m_discardCount.load(std::memory_order_relaxed); }

protected:
    // 0 stored; -1 no free slot (counted); -2 the length does not fit a slot
    // (not counted) or, asked after that, `fits` says the slot's own fields
    // do not fit (counted). `fill` writes those fields after the data.
    template <class Fits, class Fill>
    int Put(const void* data, int length, Fits fits, Fill fill)
    {
        CQueueLock hold(m_lock);
        if (!m_slots.HasFree()) {
            m_discardCount.fetch_add(1, std::memory_order_relaxed);
            return -1;
        }
        if (length < 0 || length > m_slotSize) return -2;
        if (!fits()) {
            m_discardCount.fetch_add(1, std::memory_order_relaxed);
            return -2;
        }
        Slot* slot = m_slots.TakeFree();
        if (length > 0) std::memcpy(slot->data, data, size_t(length));
        slot->length = length;
        fill(*slot);
        m_slots.AddUsed(slot);
        return 0;
    }

    // The oldest message's length with its data copied out and `read` given
    // its slot; 0 when none waits; -2 when longer than the destination: the
    // message is dropped and counted, nothing is written.
    template <class Read>
    int Get(void* destination, int destinationLength, Read read)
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
        read(*slot);
        m_slots.AddFree(slot);
        return length;
    }

private:
    int m_slotSize;
    int m_slotCount;
    SlotPool<Slot> m_slots;
    std::atomic<int> m_discardCount{0};
    std::mutex m_lock;
};
