// Data packets: building (encipher, then deflate) and reading (inflate, then
// decipher), the payload checksum and the zlib one-call functions.
#include <cstring>
#include <zlib.h>

#include "bus/NetIO/SMsgIO.h"

using namespace vynproto;

namespace {

// Turns a payload into a wire packet and back, enciphering before deflating on the way out and
// inflating before deciphering on the way in. The checksum covers the payload bytes as carried, so
// it is computed last when building and verified first when reading. Both directions use the same
// member work buffers, so a later call on the same object can overwrite a payload handed out by
// the reader. Lengths are returned as positive numbers and failures as negative codes, which lets
// callers test one value.
int ZlibCode(int z)
{
    switch (z) {
    case Z_MEM_ERROR: return kErrZlibMemory;
    case Z_BUF_ERROR: return kErrZlibBuffer;
    default: return kErrZlibOther;
    }
}

} // namespace

SMsgIO::SMsgIO() : SMsgIO(BusKey()) {}

SMsgIO::SMsgIO(const uint8_t key[kBusKeySize]) { cipher_.SetDes3Key(key); }

// Adds the bytes and folds the carry back into the low byte. The sum 0x1FF gives 0x01 + 0xFF =
// 0x100 and, folded again, 0x01, which is why one fold is not enough. With count 0 the result is
// the low byte of `initial`.
uint8_t SMsgIO::ComputeCheckSum(uint32_t initial, const uint8_t* bytes, uint32_t count)
{
    uint32_t s = initial & 0xFF;
    for (uint32_t i = 0; i < count; ++i) s += bytes[i];
    // Folds while bits 8..15 are set; higher bits alone end the fold.
    while (s & 0xFF00) s = (s >> 8) + (s & 0xFF);
    return uint8_t(s & 0xFF);
}

int SMsgIO::Compress(uint8_t* dest, uint32_t capacity, const uint8_t* src, uint32_t length)
{
    // zlib reads this variable as the room available and overwrites it with the size produced.
    uLongf outLen = capacity;
    const int z = compress(dest, &outLen, src, length);
    return z == Z_OK ? int(outLen) : ZlibCode(z);
}

int SMsgIO::UnCompress(uint8_t* dest, uint32_t capacity, const uint8_t* src, uint32_t length)
{
    uLongf outLen = capacity;
    // Output that does not fit in `capacity` gives the buffer code; damaged input gives
    // kErrZlibOther.
    const int z = uncompress(dest, &outLen, src, length);
    return z == Z_OK ? int(outLen) : ZlibCode(z);
}

// Enciphering alone writes straight into the packet; the other combinations pass through
// payloadBuf_ and are copied out at the end. Head and out->length are written last, so after a
// failure the packet's old length still stands.
int SMsgIO::PacketVYNPSData(VYNPktBuf* out, const uint8_t* payload, int length, const char* subject, uint16_t channel,
                            int kind, bool enciphered, bool compressed, uint8_t priority)
{
    if (length < 1 || !payload) return kErrEmptyPayload;
    // The scan stops one past the limit, enough to detect a subject that is too long without
    // running through all of it. A null subject counts as empty.
    const size_t subjectLen = subject ? strnlen(subject, kMaxSubjectLen + 1) : 0;
    if (subjectLen > kMaxSubjectLen) return kErrSubjectTooLong;
    if (kind < 0 || uint32_t(kind) > kMaxKind) return kErrBadKind;
    // A receiver refuses more than this as carried; the work buffers hold it with padding.
    if (uint32_t(length) > kMaxWirePayload) return kErrNoRoom;

    uint32_t len = uint32_t(length);
    if (enciphered && !compressed) {
        // Enciphered straight from the caller's bytes into the packet: no copy.
        if (!out || !out->data) return kErrNoPacket;
        // Padding adds 1 to 8 bytes, never 0: 13 becomes 16, and 16 becomes 24.
        const uint32_t sealed = len - len % kDesBlock + kDesBlock;
        if (sealed > kMaxWirePayload || kHeaderSize + uint32_t(subjectLen) + 1 + sealed > out->capacity)
            return kErrNoRoom;
        // The body's place depends only on the subject length, so it can be filled before the head
        // exists.
        uint8_t* body = out->data + kSubjectOffset + subjectLen + 1;
        const int n = cipher_.Des3Seal(payload, body, len);
        if (n < 0) return n;
        WriteHead(out, body, uint32_t(n), subject, subjectLen, channel, kind, true, false, priority);
        return kOk;
    }
    memcpy(payloadBuf_.data(), payload, len);
    if (enciphered) {
        const int n = cipher_.Des3BufEncrypt(payloadBuf_.data(), cipherBuf_.data(), len);
        if (n < 0) return n;
        len = uint32_t(n);
        // Copied back so that the deflate and the final copy have the same source, whether or not
        // the payload was enciphered.
        memcpy(payloadBuf_.data(), cipherBuf_.data(), len);
    }
    if (compressed) {
        const int n = Compress(zipBuf_.data(), kPacketBufSize, payloadBuf_.data(), len);
        if (n < 0) {
            VYNLOG("PacketVYNPSData-Compress failed", n);
            return n;
        }
        len = uint32_t(n);
        memcpy(payloadBuf_.data(), zipBuf_.data(), len);
    }
    if (!out || !out->data) return kErrNoPacket;
    const uint32_t total = kHeaderSize + uint32_t(subjectLen) + 1 + len;
    // Checked again because the length may have grown since the first test: padding adds bytes,
    // and deflate enlarges data it cannot compress.
    if (len > kMaxWirePayload || total > out->capacity) return kErrNoRoom;
    uint8_t* body = out->data + kSubjectOffset + subjectLen + 1;
    memcpy(body, payloadBuf_.data(), len);
    WriteHead(out, body, len, subject, subjectLen, channel, kind, enciphered, compressed, priority);
    return kOk;
}

void SMsgIO::WriteHead(VYNPktBuf* out, const uint8_t* body, uint32_t len, const char* subject, size_t subjectLen,
                       uint16_t channel, int kind, bool enciphered, bool compressed, uint8_t priority)
{
    uint8_t* p = out->data;
    SetLE16(p + kOffLength, uint16_t(len));
    SetLE16(p + kOffChannel, channel);
    p[kOffPriority] = priority;
    p[kOffKind] = uint8_t(kind);
    p[kOffEnciphered] = enciphered ? 1 : 0;
    p[kOffCompressed] = compressed ? 1 : 0;
    // The body must be complete by now. The 32-bit store also zeroes the three bytes after the
    // checksum, which the reader compares along with it.
    SetLE32(p + kOffChecksum, ComputeCheckSum(0, body, len));
    p[kOffSubjectLen] = uint8_t(subjectLen);
    if (subjectLen) memcpy(p + kSubjectOffset, subject, subjectLen);
    p[kSubjectOffset + subjectLen] = 0;
    out->length = kHeaderSize + uint32_t(subjectLen) + 1 + len;
}

int SMsgIO::ReadVYNPacket(const uint8_t* packet, uint32_t size, VYNRecvPacket& out)
{
    return ReadPacket(packet, size, out, nullptr);
}

int SMsgIO::ReadVYNPacketInPlace(uint8_t* packet, uint32_t size, VYNRecvPacket& out)
{
    // The packet is passed twice, as source and as place for the plain text. Once deciphered this
    // way its cipher text is gone, so the same packet cannot be read again.
    return ReadPacket(packet, size, out, packet);
}

int SMsgIO::ReadPacket(const uint8_t* packet, uint32_t size, VYNRecvPacket& out, uint8_t* inPlace)
{
    // Cleared first, so a dropped packet leaves no payload pointer from an earlier read.
    out = VYNRecvPacket{};
    if (!packet || size < kHeaderSize + 1) {
        VYNLOG("ReadVYNMsg-DataSize failed", int(size));
        return 0;
    }
    const uint32_t subjectLen = packet[kOffSubjectLen];
    const char* subject = reinterpret_cast<const char*>(packet + kSubjectOffset);
    const size_t found = strnlen(subject, size - kSubjectOffset);
    // Reaching the end of the packet means the terminator is missing. A length different from the
    // header's means a zero inside the subject or a wrong length byte.
    if (found == size - kSubjectOffset || found != subjectLen) {
        VYNLOG("ReadVYNMsg-subject failed", int(subjectLen));
        return 0;
    }
    uint32_t len = GetLE16(packet + kOffLength);
    // The stated length must match exactly what remains: 40 bytes with a 6-byte subject leave 40 -
    // 6 - 13 - 1 = 20. The subtraction cannot wrap, since the terminator was found inside the
    // packet.
    if (len != size - subjectLen - kHeaderSize - 1 || len > kMaxWirePayload) {
        VYNLOG("ReadVYNMsg-DataSize failed", int(len));
        return 0;
    }
    const uint8_t* payload = packet + kSubjectOffset + subjectLen + 1;
    // The checksum byte and the three reserved bytes are checked as one word.
    if (GetLE32(packet + kOffChecksum) != ComputeCheckSum(0, payload, len)) {
        VYNLOG("VerifyCheckSum failed", int(packet[kOffChecksum]));
        return 0;
    }

    // The extra byte copies the terminator. These fields are set before the payload is unpacked,
    // so they stay filled if that fails.
    memcpy(out.subject, subject, subjectLen + 1);
    out.channel = GetLE16(packet + kOffChannel);
    out.priority = packet[kOffPriority];
    out.kind = packet[kOffKind];

    if (packet[kOffCompressed]) {
        const int n = UnCompress(zipBuf_.data(), kPacketBufSize, payload, len);
        if (n < 0) {
            VYNLOG("ReadVYNMsg-UnCompress failed", n);
            return n;
        }
        // From here the payload lies in zipBuf_, and the decipher step takes it from there.
        payload = zipBuf_.data();
        len = uint32_t(n);
    }
    if (packet[kOffEnciphered]) {
        bool paddingOk = false;
        // In place only over the packet's own bytes, never over the inflate's.
        uint8_t* plain = inPlace && !packet[kOffCompressed] ? inPlace + (payload - packet) : cipherBuf_.data();
        const int n = cipher_.Des3BufDecrypt(payload, plain, len, &paddingOk);
        // Tested ahead of the other failures so that it is counted separately.
        if (n == Des3Cipher::kBadLength) {
            ++refusedCipherLengths_;
            VYNLOG("ReadVYNMsg-Decrypt length failed", int(len));
            return 0;
        }
        if (n < 0) {
            VYNLOG("ReadVYNMsg-Decrypt failed", n);
            return 0;
        }
        // Peers keep the loose reading of the padding: deliver, but note it.
        if (!paddingOk) {
            ++paddingMismatches_;
            VYNLOG("ReadVYNMsg-Padding mismatch", int(len));
        }
        payload = plain;
        len = uint32_t(n);
    }
    // Set only on success. An accepted empty payload also returns 0, but with a non-null pointer,
    // unlike a dropped packet.
    out.payload = payload;
    out.length = int(len);
    return out.length;
}
