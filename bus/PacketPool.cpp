// Packet pools and the queues that carry their buffers.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "bus/PacketPool.h"

using namespace vynproto;

namespace {

// Hands out fixed-size packet buffers and takes them back, so that memory is taken from the heap
// in whole blocks. Grow carves a block into packets and puts them on the pool's free list; Take
// pops one and resets its fields, Give and GiveList return them under the same lock. A packet sits
// on one queue at a time, because the link is inside the packet. PacketPools picks the pool by
// buffer capacity.
constexpr int kGrowAttempts = 10;
constexpr auto kGrowPause = std::chrono::milliseconds(10);
constexpr uint32_t kSmallFirstBlock = 750;
constexpr uint32_t kLargeFirstBlock = 250;

// The first blocks of 750 and 250 give later blocks of 75 and 25; a first block of 5 gives 1, not
// 0.
uint32_t GrowthOf(uint32_t firstBlock)
{
    const uint32_t g = firstBlock / 10;
    return g < 1 ? 1 : g > 100 ? 100 : g;
}

} // namespace

void PacketQueue::PushBack(PoolPacket* p)
{
    p->next = nullptr;
    if (tail_) tail_->next = p;
    else head_ = p;
    tail_ = p;
    ++count_;
}

void PacketQueue::PushFront(PoolPacket* p)
{
    p->next = head_;
    head_ = p;
    if (!tail_) tail_ = p;
    ++count_;
}

// Joins the lists by relinking their ends, whatever their length. `other` must be a different
// queue, since it is emptied at the end.
void PacketQueue::Append(PacketQueue& other)
{
    if (!other.head_) return;
    if (tail_) tail_->next = other.head_;
    else head_ = other.head_;
    tail_ = other.tail_;
    count_ += other.count_;
    other.head_ = other.tail_ = nullptr;
    other.count_ = 0;
}

BriefLock::BriefLock()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

BriefLock::~BriefLock() { pthread_mutex_destroy(&mutex_); }

PoolPacket* PacketQueue::PopFront()
{
    PoolPacket* p = head_;
    if (!p) return nullptr;
    head_ = p->next;
    // When the last packet leaves, the tail must go too, or the next PushBack would link behind a
    // packet no longer queued.
    if (!head_) tail_ = nullptr;
    p->next = nullptr;
    --count_;
    return p;
}

PacketPool::PacketPool(uint32_t capacity, uint32_t firstBlock)
    : capacity_(capacity),
      elementSize_(uint32_t((sizeof(PoolPacket) + capacity + 15) & ~size_t(15))),
      growth_(GrowthOf(firstBlock))
{
    std::lock_guard guard(freeLock_);
    Grow(firstBlock);
}

PacketPool::~PacketPool()
{
    // Frees whole blocks, including packets still handed out, so none may be used after this.
    for (void* block : blocks_) free(block);
}

bool PacketPool::Grow(uint32_t count)
{
    void* block = nullptr;
    for (int i = 0; i < kGrowAttempts && !block; ++i) {
        block = calloc(count, elementSize_);
        if (!block) std::this_thread::sleep_for(kGrowPause);
    }
    if (!block) return false;
    {
        std::lock_guard guard(blockLock_);
        blocks_.push_back(block);
    }
    auto* bytes = static_cast<uint8_t*>(block);
    for (uint32_t i = 0; i < count; ++i) {
        auto* p = reinterpret_cast<PoolPacket*>(bytes + size_t(i) * elementSize_);
        p->capacity = capacity_;
        free_.PushBack(p);
    }
    return true;
}

PoolPacket* PacketPool::Take()
{
    std::lock_guard guard(freeLock_);
    // A failed first block is no end: an empty list makes Take try again with the smaller growth.
    if (free_.Empty() && !Grow(growth_)) return nullptr;
    PoolPacket* p = free_.PopFront();
    p->data = reinterpret_cast<uint8_t*>(p) + sizeof(PoolPacket);
    p->capacity = capacity_;
    p->length = 0;
    p->reserved = 0;
    return p;
}

void PacketPool::Give(PoolPacket* p)
{
    std::lock_guard guard(freeLock_);
    free_.PushBack(p);
}

void PacketPool::GiveList(PacketQueue& list)
{
    std::lock_guard guard(freeLock_);
    free_.Append(list);
}

size_t PacketPool::Blocks() const
{
    std::lock_guard guard(blockLock_);
    return blocks_.size();
}

size_t PacketPool::FreeCount() const
{
    std::lock_guard guard(freeLock_);
    return free_.Count();
}

PacketPools::PacketPools() : small_(kPacketBufSize, kSmallFirstBlock), large_(kLargeBufSize, kLargeFirstBlock) {}

void PacketPools::Give(PoolPacket* p)
{
    if (!p) return;
    if (p->capacity <= kPacketBufSize) small_.Give(p);
    else if (p->capacity <= kLargeBufSize) large_.Give(p);
}

void PacketPools::GiveAll(PacketQueue& queue)
{
    // Sorting into two local queues first means one lock per pool instead of one per packet.
    PacketQueue small, large;
    while (PoolPacket* p = queue.PopFront()) {
        if (p->capacity <= kPacketBufSize) small.PushBack(p);
        else if (p->capacity <= kLargeBufSize) large.PushBack(p);
    }
    small_.GiveList(small);
    large_.GiveList(large);
}
