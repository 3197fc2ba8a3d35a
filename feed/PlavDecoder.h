// Turns one received bus message into feed messages (plain, compressed,
// blocks of several, raw after a marker) and checks request frames. The
// feed object owns one and calls it from its receive thread only; the
// messages go to the feed-message queue given to it.
#pragma once

#include <memory>

#include "feed/PlavDefs.h"
#include "feed/PlavFrame.h"

class CRecvQueue;

class CPlavDecoder {
public:
    explicit CPlavDecoder(CRecvQueue* queue = nullptr);
    CPlavDecoder(const CPlavDecoder&) = delete;
    CPlavDecoder& operator=(const CPlavDecoder&) = delete;

    // The queue decoded messages go to; none: they are decoded and dropped.
    // The feed object makes its queue when it is initialised.
    void SetQueue(CRecvQueue* queue) { m_queue = queue; }

    // Fills the list with the fields of the data; empty unless the data
    // ends with the terminator.
    static void SplitFields(PlavFieldList& list, const unsigned char* data, int length);
    // True when the data is a request frame whose length and checksum
    // fields agree with its body.
    static bool CheckRequest(const unsigned char* data, int length);

    // Queues the feed messages of one received message. A message of no
    // known shape, or one that breaks a scan limit, queues nothing.
    void ProcessData(const unsigned char* message, int length);
    // Inflates compressedLength bytes from the offset (the caller checked
    // they lie inside the message) and queues the result or its block.
    void UnCompressData(const unsigned char* message, int offset, int compressedLength);
    // Queues the messages of the block whose count starts at the position;
    // length is the number of inflated bytes from the position on. A header
    // that does not fit those bytes queues none of them.
    void ParseBlock(const unsigned char* buffer, int position, int length);

private:
    void Put(const unsigned char* data, int length);

    CRecvQueue* m_queue;
    // Reused for every message: the receive thread allocates nothing per
    // message.
    std::unique_ptr<unsigned char[]> m_inflated;
    std::unique_ptr<unsigned char[]> m_value;
};
