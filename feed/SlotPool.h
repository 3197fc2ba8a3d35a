// The slot storage both receive queues share: every slot in one zero-filled
// allocation made at construction, and two first-in first-out lists (free,
// used) threaded through the slots, so queueing a message never allocates.
// Not locked: the queue that owns the pool holds its lock around every call.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

// Slot is a plain header with at least: int length, int capacity,
// Slot* next, unsigned char* data. Its data area follows it in the storage.
template <class Slot>
class SlotPool {
public:
    SlotPool(int slotSize, int slotCount)
        : m_stride(Stride(slotSize)),
          m_storage(new unsigned char[m_stride * size_t(slotCount)]())
    {
        for (int i = 0; i < slotCount; ++i) {
            unsigned char* at = m_storage.get() + m_stride * size_t(i);
            Slot* slot = new (at) Slot{};
            slot->capacity = slotSize;
            slot->data = at + sizeof(Slot);
            Append(m_free, slot);
        }
    }
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    bool HasFree() const { return m_free.head != nullptr; }
    Slot* TakeFree() { return TakeFirst(m_free); }
    Slot* TakeUsed() { return TakeFirst(m_used); }
    void AddUsed(Slot* slot) { Append(m_used, slot); }
    void AddFree(Slot* slot)
    {
        slot->length = 0;
        Append(m_free, slot);
    }
    // Every used slot, oldest first, to the end of the free list.
    void FreeAll()
    {
        while (Slot* slot = TakeFirst(m_used)) AddFree(slot);
    }
    int UsedCount() const { return m_used.count; }

private:
    struct List {
        Slot* head = nullptr;
        Slot* tail = nullptr;
        int count = 0;
    };

    static size_t Stride(int slotSize)
    {
        const size_t raw = sizeof(Slot) + size_t(slotSize);
        return (raw + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);
    }
    static void Append(List& list, Slot* slot)
    {
        slot->next = nullptr;
        if (list.tail) list.tail->next = slot;
        else list.head = slot;
        list.tail = slot;
        ++list.count;
    }
    static Slot* TakeFirst(List& list)
    {
        Slot* slot = list.head;
        if (!slot) return nullptr;
        list.head = slot->next;
        if (!list.head) list.tail = nullptr;
        --list.count;
        return slot;
    }

    size_t m_stride;
    std::unique_ptr<unsigned char[]> m_storage;
    List m_free;
    List m_used;
};
