// The queue of feed messages between the feed object's receive thread (it
// puts) and the caller's thread (it takes, resets and reads the counters).
// A fixed number of fixed-size slots, all allocated at construction.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "feed/SlotPool.h"

class CRecvQueue {
public:
    CRecvQueue(int slotSize, int slotCount);
    virtual ~CRecvQueue();
    CRecvQueue(const CRecvQueue&) = delete;
    CRecvQueue& operator=(const CRecvQueue&) = delete;

    // 0 stored; -1 no free slot (counted as a discard, whatever the
    // length); -2 the length does not fit a slot (not counted).
    int PutData(const void* data, int length);
    // The length of the oldest message, copied to the destination; 0 when
    // none waits; -2 when it is longer than the destination: the message is
    // dropped and counted as a discard, nothing is written.
    int GetData(void* destination, int destinationLength);
    // Drops every waiting message; the discard count stays.
    void Reset();

    int GetSlotCount() const { return m_slotCount; }
    int GetUsedCount();
    // Read without the lock.
    int GetDiscardCount() const { return m_discardCount.load(std::memory_order_relaxed); }

private:
    struct Slot {
        int32_t length;
        int32_t capacity;
        Slot* next;
        unsigned char* data;
    };

    int m_slotSize;
    int m_slotCount;
    SlotPool<Slot> m_slots;
    std::atomic<int> m_discardCount{0};
    std::mutex m_lock;
};
