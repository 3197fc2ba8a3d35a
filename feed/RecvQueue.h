// The queue of feed messages between the feed object's receive thread (it
// puts) and the caller's thread (it takes, resets and reads the counters).
// A fixed number of fixed-size slots, all allocated at construction.
#pragma once

#include <cstdint>

#include "feed/SlotQueue.h"

namespace recvqueue {
struct Slot {
    int32_t length;
    int32_t capacity;
    Slot* next;
    unsigned char* data;
};
} // namespace recvqueue

class CRecvQueue : public SlotQueue<recvqueue::Slot> {
public:
    using SlotQueue::SlotQueue;

    // 0 stored; -1 no free slot (counted as a discard, whatever the
    // length); -2 the length does not fit a slot (not counted).
    int PutData(const void* data, int length);
    // The length of the oldest message, copied to the destination; 0 when
    // none waits; -2 when it is longer than the destination: the message is
    // dropped and counted as a discard, nothing is written.
    int GetData(void* destination, int destinationLength);
};
