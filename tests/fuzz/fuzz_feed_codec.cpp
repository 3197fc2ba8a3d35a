// Fuzz target: the feed decoder (received messages into feed messages) and
// the request-frame check.
//
// Input: one mode byte, then the bytes. With bit 0 of the mode set the bytes
// are the content of a compressed message: they are deflated and sent in a
// well-formed marker and tag-7 field, so the fuzzer reaches the block reader
// behind zlib. Otherwise they are the received message itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "feed/PlavDecoder.h"
#include "feed/RecvQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Few slots, so full queues are met too.
    static CRecvQueue queue(plav::kSlotSize, 8);
    static CPlavDecoder decoder(&queue);
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);

    std::vector<uint8_t> message;
    if (mode & 1) {
        uLongf packed = compressBound(uLong(bytes.size()));
        std::vector<uint8_t> stream(packed);
        if (compress(stream.data(), &packed, bytes.data(), uLong(bytes.size())) != Z_OK) return 0;
        const std::string head = "6=" + std::to_string(packed)
                                 + ",Z\x01"
                                   "7=";
        message.assign(head.begin(), head.end());
        message.insert(message.end(), stream.begin(), stream.begin() + long(packed));
        message.push_back(plav::kTerminator);
    } else {
        message = bytes;
    }

    queue.Reset();
    decoder.ProcessData(message.data(), int(message.size()));
    // What was queued fits a slot and comes out whole.
    unsigned char out[plav::kSlotSize];
    while (queue.GetUsedCount() > 0) {
        const int n = queue.GetData(out, sizeof out);
        if (n < 0 || n > plav::kSlotSize) __builtin_trap();
    }

    CPlavDecoder::CheckRequest(bytes.data(), int(bytes.size()));
    PlavFieldList fields;
    CPlavDecoder::SplitFields(fields, bytes.data(), int(bytes.size()));
    size_t total = 0;
    for (const PlavField& f : fields) {
        if (f.length < 0 || f.value[size_t(f.length)] != '\0') __builtin_trap();
        total += size_t(f.length) + 2;
    }
    if (total > bytes.size()) __builtin_trap();
    return 0;
}
