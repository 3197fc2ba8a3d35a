// DataQueue: the feed messages the control's receive thread took from the
// feed object, waiting for the host's thread. First in, first out, up to a
// limit of packets and one of the bytes their slots hold; one lock. Packets live in slots whose buffers are kept
// and reused, so a warm queue allocates nothing per packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class DataQueue {
public:
    static constexpr int kLimit = 4194304;
    // The slots' bytes the waiting packets may hold (each slot holds a feed
    // message's 1200 at least).
    static constexpr size_t kByteLimit = size_t(256) << 20;

    // A view of the oldest packet. Its bytes stay where they are until it
    // is removed, whatever is added meanwhile.
    struct DataPacket {
        const uint8_t* data = nullptr;
        int length = 0;
    };

    explicit DataQueue(int limit = kLimit, size_t byteLimit = kByteLimit);
    virtual ~DataQueue();
    DataQueue(const DataQueue&) = delete;
    DataQueue& operator=(const DataQueue&) = delete;

    // 1 stored; -1 at either limit (dropped and counted as a discard).
    int AddPacket(const uint8_t* data, int length);
    // False when nothing waits.
    bool PeekPacket(DataPacket& packet);
    // Drops the oldest packet; false when nothing waits.
    bool RemovePacket();
    int GetCount();
    long GetDiscardCount();
    int GetLimit() const { return m_limit; }

private:
    struct Slot {
        std::unique_ptr<uint8_t[]> data;
        int capacity = 0;
        int length = 0;
    };
    void Grow();

    const int m_limit;
    const size_t m_byteLimit;
    size_t m_bytes = 0; // the waiting slots' capacities
    std::mutex m_lock;
    std::vector<Slot> m_ring; // m_count slots from m_head, wrapping
    size_t m_head = 0;
    size_t m_count = 0;
    long m_discards = 0;
};
