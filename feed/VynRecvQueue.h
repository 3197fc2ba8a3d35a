// The queue of free bus messages (data with the channel offset and subject
// they came with), shared like CRecvQueue by the receive thread and the
// caller's thread.
#pragma once

#include <cstdint>

#include "feed/PlavDefs.h"
#include "feed/SlotQueue.h"

namespace vynrecvqueue {
struct Slot {
    int32_t length;
    int32_t capacity;
    Slot* next;
    uint16_t channel;
    char subject[plav::kSubjectSize];
    unsigned char* data;
};
} // namespace vynrecvqueue

class CVynRecvQueue : public SlotQueue<vynrecvqueue::Slot> {
public:
    using SlotQueue::SlotQueue;

    // 0 stored (the low 16 bits of the channel with it); -1 no free slot
    // (counted as a discard); -2 data longer than a slot (not counted), or
    // a subject of plav::kSubjectSize characters or more (counted: the bus
    // allows such subjects, so a real message is lost).
    int PutData(const void* data, int length, int channel, const char* subject);
    // The length of the oldest message; its data goes to the destination,
    // its channel into the low 16 bits of channel (the upper half is left
    // as it was) and its subject with the NUL into subject (room for
    // plav::kSubjectSize bytes). 0 when none waits; -2 when the data is
    // longer than the destination: dropped, counted, nothing written.
    int GetData(void* destination, int destinationLength, int& channel, char* subject);
};
