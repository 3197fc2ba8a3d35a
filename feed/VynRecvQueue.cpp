#include "feed/VynRecvQueue.h"

#include <cstring>

using vynrecvqueue::Slot;

int CVynRecvQueue::PutData(const void* data, int length, int channel, const char* subject)
{
    size_t subjectLen = 0;
    // Cutting the subject would deliver the message under another subject.
    const auto fits = [&] {
        subjectLen = strnlen(subject, plav::kSubjectSize);
        return subjectLen < size_t(plav::kSubjectSize);
    };
    return Put(data, length, fits, [&](Slot& slot) {
        slot.channel = uint16_t(channel);
        std::memcpy(slot.subject, subject, subjectLen);
        slot.subject[subjectLen] = '\0';
    });
}

int CVynRecvQueue::GetData(void* destination, int destinationLength, int& channel, char* subject)
{
    return Get(destination, destinationLength, [&](const Slot& slot) {
        // Only the low half is the channel; the caller's upper half stays.
        channel = int((unsigned(channel) & 0xFFFF0000u) | slot.channel);
        std::memcpy(subject, slot.subject, std::strlen(slot.subject) + 1);
    });
}
