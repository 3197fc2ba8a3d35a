/*
 * Both calls hand SlotQueue callbacks that do nothing, as these slots carry only data.
 */
#include "feed/RecvQueue.h"

int CRecvQueue::PutData(const void* data, int length)
{
    return Put(data, length, [] { return true; }, [](recvqueue::Slot&) {});
}

int CRecvQueue::GetData(void* destination, int destinationLength)
{
    return Get(destination, destinationLength, [](const recvqueue::Slot&) {});
}
