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
        v = v * 100 + hi * 10 + lo;
    }
    return v;
}

bool IsValidStkRecord(bool compressed, QByteArrayView rec)
{
    const qsizetype n = rec.size();
    if (n <= 2) return false;
    if (compressed) return Xor(rec, 1, n - 2) == At(rec, n - 1);
    return Xor(rec, 1, n - 4) == At(rec, n - 3) && McastBcd(rec.data() + 1, 2) == n;
}

bool IsValidFtrRecord(QByteArrayView rec, int h)
{
    const qsizetype n = rec.size();
    if (n < 3 || Xor(rec, 1, n - 4) != At(rec, n - 3)) return false;
    if (At(rec, 1) == kTimeRecord) return true;
    if (n < h + 14) return false;
    const int L = McastBcd(rec.data() + h + 12, 2);
    return L >= 0 && n - h == L + kFtrFrame;
}

void CutStkRecords(QByteArray& buf, const std::function<void(bool, const QByteArray&)>& onRecord)
{
    // Records are cut by position; the buffer is shortened once at the end.
    const QByteArrayView all(buf);
    const qsizetype size = all.size();
    qsizetype pos = 0;
    while (size - pos >= kMinHead) {
        const QByteArrayView head = all.sliced(pos);
        if (At(head, 1) == kFiller && At(head, 2) == kFiller) {
            pos += kMinHead;
            continue;
        }
        const int kind = McastBcd(head.data() + 3, 1);
        const bool compressed = kind >= kFirstCompressedKind && kind <= kLastCompressedKind;
        const int len = compressed ? CompressedLength(At(head, 2)) : McastBcd(head.data() + 1, 2);
        if (len <= 0) {
            const qsizetype esc = all.indexOf(kMcastESC, pos + 1);
            pos = esc < 0 ? size : esc;
            continue;
        }
        if (len > head.size()) break;
        const QByteArrayView rec = head.first(len);
        pos += len;
        if (IsValidStkRecord(compressed, rec)) {
            onRecord(compressed, rec.toByteArray());
            continue;
        }
        // A record that is not one may hide the start of the next behind its
        // own ESC: as many bytes again are skipped.
        const qsizetype d = rec.indexOf(kMcastESC);
        if (d > 0) pos = std::min(size, pos + d);
    }
    buf.remove(0, pos);
}

void CutFtrRecords(QByteArray& buf, int h, const std::function<void(const QByteArray&)>& onRecord)
{
    const QByteArrayView all(buf);
    const qsizetype size = all.size();
    qsizetype pos = 0;
    while (size - pos >= kMinHead) {
        const QByteArrayView rest = all.sliced(pos);
        if (rest.size() == kFtrWhole) {
            onRecord(rest.toByteArray());
            pos = size;
            break;
        }
        if (rest.size() <= h + 14) break;
        const int L = McastBcd(rest.data() + h + 12, 2);
        const qsizetype n = qsizetype(h) + L + kFtrFrame;
        if (L <= 0 || rest.size() < n) {
            pos = size;
            break;
        }
        const QByteArrayView rec = rest.first(n);
        if (!IsValidFtrRecord(rec, h)) {
            pos = size;
            break;
        }
        pos += n;
        onRecord(rec.toByteArray());
    }
    buf.remove(0, pos);
}
