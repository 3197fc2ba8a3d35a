// Fuzz target: the receive of the bus's second transport, from a message
// as the session's queue holds it to the caller's buffer: the topic split
// into channel and subject, the attachment's flag, its payload deciphered.
//
// Input: one mode byte, the topic up to the first '\n', then the attachment.
// Bits 0-1 pick the caller's buffer (the largest payload, none, 16 bytes, a
// deciphered block more than the largest); with bit 2 the attachment is a
// payload the target enciphers and flags as a peer does.
//
// A receive never writes past the caller's buffer, leaves a subject of at
// most 255 characters without "/", and gives an enciphered payload back
// byte for byte when the buffer holds it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bus/SolaceClient.h"
#include "bus/VYNProtocol.h"

namespace {

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The cipher's contexts are made once; a receive keeps no state.
    static SolaceClient client{SolaceSettings{}};
    static Des3Cipher peer;
    static bool keyed = false;
    if (!keyed) {
        peer.SetDes3Key(BusKey());
        keyed = true;
    }
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nl = rest.find('\n');
    const std::string topic = rest.substr(0, nl);
    const std::string body = nl == std::string::npos ? std::string() : rest.substr(nl + 1);

    std::vector<uint8_t> attachment;
    const bool enciphered = mode & 4;
    if (enciphered) {
        if (body.size() > size_t(vynapi::kMaxPayload)) return 0;
        std::vector<uint8_t> plain(body.begin(), body.end());
        plain.resize(body.size() + 8);
        attachment.resize(body.size() + 9);
        attachment[0] = solace::kEncipheredFlag;
        const int n = peer.Des3BufEncrypt(plain.data(), attachment.data() + 1, uint32_t(body.size()));
        Check(n > 0);
        attachment.resize(size_t(n) + 1);
    } else {
        attachment.assign(body.begin(), body.end());
    }

    // Through the queue as the session hands messages over: it refuses what
    // is too long, so the receive never sees that.
    SolaceMsgQueue queue(1 << 20);
    if (!queue.Push(topic.c_str(), attachment.data(), uint32_t(attachment.size()))) return 0;
    SolaceMsgQueue::Item item;
    Check(queue.Pop(item));

    static const int kSizes[] = {vynapi::kMaxPayload, 0, 16, vynapi::kMaxPayload + 8};
    const int room = kSizes[mode & 3];
    // A guard after the caller's buffer shows a write past it.
    std::vector<uint8_t> buffer(size_t(room) + 64, 0xA5);
    char subject[256 + 64];
    memset(subject, 0x5A, sizeof subject);
    uint16_t channel = 0xFFFF;
    const int r = client.ReadMessage(item, buffer.data(), room, &channel, subject);

    Check(r == solace::kBufferSmall || (r >= 0 && r <= room));
    for (size_t i = size_t(room); i < buffer.size(); ++i) Check(buffer[i] == 0xA5);
    for (size_t i = 256; i < sizeof subject; ++i) Check(subject[i] == 0x5A);
    if (r != solace::kBufferSmall || int(attachment.size()) <= room + 9) {
        const size_t len = strnlen(subject, 256);
        Check(len < 256 && !memchr(subject, '/', len));
    }
    if (topic.find('/') == std::string::npos && r != solace::kBufferSmall) Check(channel == 0xFFFF);
    if (enciphered && int(body.size()) <= room && int(attachment.size()) <= room + 9)
        Check(r == int(body.size()) && memcmp(buffer.data(), body.data(), body.size()) == 0);
    return 0;
}
