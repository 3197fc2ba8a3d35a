#pragma once
// Packet buffers for the engine's queues: two pools (1650 and 4096 bytes)
// that grow in blocks and never give memory back while the engine lives, so
// the data path does not touch the general heap once it has warmed up.
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <vector>

#include "bus/NetIO/SMsgIO.h"

// A pooled buffer: the codec's packet buffer plus the link the queues use.
struct PoolPacket : VYNPktBuf {
    PoolPacket* next;
};

// First in, first out, linked through the packets themselves (no allocation).
class PacketQueue {
public:
    bool Empty() const { return head_ == nullptr; }
    size_t Count() const { return count_; }
    void PushBack(PoolPacket* p);
    void PushFront(PoolPacket* p);
    PoolPacket* PopFront();
    PoolPacket* Front() const { return head_; }
    // Moves every packet of `other` behind this queue's last.
    void Append(PacketQueue& other);

private:
    PoolPacket* head_ = nullptr;
    PoolPacket* tail_ = nullptr;
    size_t count_ = 0;
};

// A lock for critical sections of a few pointer moves, which the engine's
// threads take for every packet: a waiter spins briefly before it sleeps,
// so threads handing buffers to each other seldom enter the kernel.
class BriefLock {
public:
    BriefLock();
    ~BriefLock();
    BriefLock(const BriefLock&) = delete;
    BriefLock& operator=(const BriefLock&) = delete;
    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

class PacketPool {
public:
    // Data capacity of each buffer and the elements of the first block; later
    // blocks hold a tenth of that, kept within 1..100.
    PacketPool(uint32_t capacity, uint32_t firstBlock);
    ~PacketPool();
    PacketPool(const PacketPool&) = delete;
    PacketPool& operator=(const PacketPool&) = delete;

    // An empty buffer, or none when the pool cannot grow.
    PoolPacket* Take();
    void Give(PoolPacket* p);
    // Every packet of `list` back at once.
    void GiveList(PacketQueue& list);

    uint32_t Capacity() const { return capacity_; }
    size_t Blocks() const;
    size_t FreeCount() const;

private:
    bool Grow(uint32_t count); // with freeLock_ held

    const uint32_t capacity_;
    const uint32_t elementSize_;
    const uint32_t growth_;
    mutable BriefLock freeLock_;
    PacketQueue free_;
    mutable std::mutex blockLock_;
    std::vector<void*> blocks_;
};

// The engine's two pools and the rule that sends a buffer home by its size.
class PacketPools {
public:
    PacketPools();
    PoolPacket* TakeSmall() { return small_.Take(); }
    PoolPacket* TakeLarge() { return large_.Take(); }
    // Up to 1650 bytes to the small pool, up to 4096 to the large one;
    // anything else never came from a pool and is left alone.
    void Give(PoolPacket* p);
    // Every packet of a queue back home.
    void GiveAll(PacketQueue& queue);

    const PacketPool& Small() const { return small_; }
    const PacketPool& Large() const { return large_; }

private:
    PacketPool small_;
    PacketPool large_;
};
