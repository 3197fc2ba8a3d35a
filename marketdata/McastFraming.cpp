/*
 * Cuts one multicast datagram at a time into records and reads the channel and sequence number
 * that tell new records from repeats. Both cutters work out a record's length from its own head,
 * check the record with the matching IsValid function and hand it to the callback. The stock
 * cutter searches on after a bad record, while the futures cutter stops there. Channel and number
 * are then read from a checked record, and TMcastSequence tells whether it is newer than the last
 * one applied.
 */
#include "marketdata/McastFraming.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kMinHead = 12;
// Bytes 1 and 2 both this mark a 12-byte filler.
constexpr uint8_t kFiller = 0x79;
constexpr int kFirstCompressedKind = 7;
constexpr int kLastCompressedKind = 19;
constexpr int kFtrWhole = 12;
constexpr int kFtrFrame = 17; // the bytes of a futures record besides its body
constexpr uint8_t kTimeRecord = 0xFF;

uint8_t At(QByteArrayView v, qsizetype i) { return uint8_t(v[i]); }

// XOR of bytes first..last inclusive.
uint8_t Xor(QByteArrayView v, qsizetype first, qsizetype last)
{
    uint8_t x = 0;
    for (qsizetype i = first; i <= last; ++i) x ^= At(v, i);
    return x;
}

int CompressedLength(uint8_t flags)
{
    // Bits 4-6 and bits 1-3 each count levels of 3 bytes, and the top bit adds 5 bytes: flags 0xDA
    // give 15 + 15 + 15 + 5 = 50.
    return 15 + 3 * ((flags >> 4) & 7) + 3 * ((flags >> 1) & 7) + ((flags & 0x80) ? 5 : 0);
}

} // namespace

int McastBcd(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(p[i]);
        const int hi = b >> 4, lo = b & 0x0F;
        if (hi > 9 || lo > 9) return -1;
        // Two digits per byte: 0x01 0x14 gives 1, then 1 * 100 + 14 = 114.
        v = v * 100 + hi * 10 + lo;
    }
    return v;
}

bool IsValidStkRecord(bool compressed, QByteArrayView rec)
{
    const qsizetype n = rec.size();
    // Keeps the check byte and the length bytes at 1-2 inside the record.
    if (n <= 2) return false;
    if (compressed) return Xor(rec, 1, n - 2) == At(rec, n - 1);
    return Xor(rec, 1, n - 4) == At(rec, n - 3) && McastBcd(rec.data() + 1, 2) == n;
}

bool IsValidFtrRecord(QByteArrayView rec, int h)
{
    const qsizetype n = rec.size();
    if (n < 3 || Xor(rec, 1, n - 4) != At(rec, n - 3)) return false;
    // A time record has no body length to compare, so its XOR check alone decides.
    if (At(rec, 1) == kTimeRecord) return true;
    if (n < h + 14) return false;
    const int L = McastBcd(rec.data() + h + 12, 2);
    return L >= 0 && n - h == L + kFtrFrame;
}

qsizetype CutStkRecords(QByteArray& buf, const std::function<void(bool, const QByteArray&)>& onRecord)
{
    const QByteArrayView all(buf);
    const qsizetype size = all.size();
    qsizetype pos = 0, good = 0;
    // Past a head that is no record: the next ESC of this datagram.
    auto resync = [&] {
        // Searching from pos + 1 moves the loop on even when the bad head itself starts with ESC.
        const qsizetype esc = all.indexOf(kMcastESC, pos + 1);
        pos = esc < 0 ? size : esc;
    };
    while (size - pos >= kMinHead) {
        const QByteArrayView head = all.sliced(pos);
        if (At(head, 1) == kFiller && At(head, 2) == kFiller) {
            pos += kMinHead;
            good += kMinHead;
            continue;
        }
        const int kind = McastBcd(head.data() + 3, 1);
        const bool compressed = kind >= kFirstCompressedKind && kind <= kLastCompressedKind;
        const int len = compressed ? CompressedLength(At(head, 2)) : McastBcd(head.data() + 1, 2);
        // A record never runs on into the next datagram.
        if (len <= 0 || len > head.size()) {
            resync();
            continue;
        }
        const QByteArrayView rec = head.first(len);
        if (!IsValidStkRecord(compressed, rec)) {
            resync();
            continue;
        }
        pos += len;
        good += len;
        onRecord(compressed, rec.toByteArray());
    }
    buf.clear();
    // Bytes passed over and a tail under 12 bytes never enter good, so they make up the result.
    return size - good;
}

qsizetype CutFtrRecords(QByteArray& buf, int h, const std::function<void(const QByteArray&)>& onRecord)
{
    const QByteArrayView all(buf);
    const qsizetype size = all.size();
    if (size == kFtrWhole) {
        onRecord(buf);
        buf.clear();
        return 0;
    }
    qsizetype pos = 0;
    // More than h + 14 bytes left means both length bytes can be read; with h = 0 and L = 20 the
    // record takes 37.
    while (size - pos > h + 14) {
        const QByteArrayView rest = all.sliced(pos);
        const int L = McastBcd(rest.data() + h + 12, 2);
        const qsizetype n = qsizetype(h) + L + kFtrFrame;
        // There is no search for a next head: the first unreadable, short or failing record ends
        // the datagram.
        if (L <= 0 || rest.size() < n) break;
        const QByteArrayView rec = rest.first(n);
        if (!IsValidFtrRecord(rec, h)) break;
        pos += n;
        onRecord(rec.toByteArray());
    }
    buf.clear();
    return size - pos;
}

bool TMcastSequence::Fresh(uint32_t channel, int seq)
{
    // McastBcd gives -1 for an unreadable number, which must not become the channel's last.
    if (seq < 0) {
        ++stale_;
        return false;
    }
    const auto it = last_.find(channel);
    if (it != last_.end() && seq <= *it) {
        ++stale_;
        return false;
    }
    last_.insert(channel, seq);
    return true;
}

bool StkRecordSequence(bool compressed, QByteArrayView rec, uint32_t& channel, int& seq)
{
    // Plain: business type and format, the sequence at 6-9; compressed: its
    // kind (market and format), the sequence at 4-7.
    const qsizetype at = compressed ? 4 : 6;
    if (rec.size() < at + 4) return false;
    // The extra bit keeps compressed kinds apart from plain channels, which fill 16 bits: kind
    // byte 0x07 gives 0x10007, plain bytes 0x01 and 0x06 give 0x0106.
    channel = compressed ? (0x10000u | At(rec, 3)) : (uint32_t(At(rec, 3)) << 8 | At(rec, 4));
    seq = McastBcd(rec.data() + at, 4);
    return true;
}

bool FtrRecordSequence(QByteArrayView rec, uint32_t& channel, int& seq)
{
    if (rec.size() <= kFtrWhole || At(rec, 1) == kTimeRecord) return false;
    // Transmission code and message kind, the sequence at 3-6.
    channel = uint32_t(At(rec, 1)) << 8 | At(rec, 2);
    seq = McastBcd(rec.data() + 3, 4);
    return true;
}
