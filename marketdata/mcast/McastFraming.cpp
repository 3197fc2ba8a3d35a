#include "marketdata/mcast/McastFraming.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr int kMinHead = 12;
// Bytes 1 and 2 both this mark a 12-byte filler.
constexpr uint8_t kFiller = 0x79;
constexpr int kFirstCompressedKind = 7;
constexpr int kLastCompressedKind = 19;
constexpr int kFtrWhole = 12;
constexpr int kFtrFrame = 17; // the bytes of a futures record besides its body
constexpr uint8_t kTimeRecord = 0xFF;
// The bytes of a futures head up to the end of its length field, less h.
constexpr int kFtrHead = 14;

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

namespace {

// A record (or a stock filler) found in a datagram.
struct TSpan {
    qsizetype at, len;
    bool compressed, filler;
};
bool operator==(const TSpan& a, const TSpan& b) { return a.at == b.at && a.len == b.len; }

// What one datagram gives from a position on: its records, and where the
// head it leaves for the next datagram starts (-1: none).
struct TScan {
    QList<TSpan> recs;
    qsizetype hold = -1;
};

// Every record of `before` is among those of `after`: starting the datagram
// elsewhere cost it none of its own records.
bool Covers(const TScan& after, const TScan& before)
{
    return std::all_of(before.recs.begin(), before.recs.end(),
                       [&](const TSpan& r) { return after.recs.contains(r); });
}

// A stock head's length from its first 4 bytes; 0 or less when unreadable.
int StkLength(QByteArrayView head, bool& compressed)
{
    const int kind = McastBcd(head.data() + 3, 1);
    compressed = kind >= kFirstCompressedKind && kind <= kLastCompressedKind;
    return compressed ? CompressedLength(At(head, 2)) : McastBcd(head.data() + 1, 2);
}

TScan ScanStk(QByteArrayView all, qsizetype from)
{
    TScan s;
    const qsizetype size = all.size();
    qsizetype pos = from;
    // Past a head that is no record: the next ESC of this datagram.
    auto resync = [&] {
        const qsizetype esc = all.indexOf(kMcastESC, pos + 1);
        pos = esc < 0 ? size : esc;
    };
    while (size - pos >= kMinHead) {
        const QByteArrayView head = all.sliced(pos);
        if (At(head, 1) == kFiller && At(head, 2) == kFiller) {
            s.recs.push_back({pos, kMinHead, false, true});
            s.hold = -1;
            pos += kMinHead;
            continue;
        }
        bool compressed = false;
        const int len = StkLength(head, compressed);
        if (len <= 0) {
            resync();
            continue;
        }
        if (len > head.size()) {
            // Perhaps cut short: kept unless a good record follows it here.
            if (s.hold < 0 && head[0] == kMcastESC) s.hold = pos;
            resync();
            continue;
        }
        if (!IsValidStkRecord(compressed, head.first(len))) {
            resync();
            continue;
        }
        s.recs.push_back({pos, len, compressed, false});
        s.hold = -1;
        pos += len;
    }
    if (s.hold < 0 && pos < size && all[pos] == kMcastESC) s.hold = pos;
    return s;
}

// The record that the held part, from its first ESC that fits, completes
// with the first bytes of the datagram: the held bytes before it and the
// datagram's bytes it takes; false when none passes its check.
bool JoinStk(QByteArrayView held, QByteArrayView d, qsizetype& skip, qsizetype& take, bool& compressed,
             QByteArray& rec)
{
    for (qsizetype p = 0; p >= 0 && p < held.size(); p = held.indexOf(kMcastESC, p + 1)) {
        const QByteArrayView part = held.sliced(p);
        QByteArray head = part.first(std::min<qsizetype>(part.size(), 4)).toByteArray();
        head += d.first(std::min<qsizetype>(d.size(), 4 - head.size())).toByteArray();
        if (head.size() < 4) continue;
        const int len = StkLength(head, compressed);
        if (len <= part.size() || len - part.size() > d.size()) continue;
        rec = part.toByteArray() + d.first(len - part.size()).toByteArray();
        if (!IsValidStkRecord(compressed, rec)) continue;
        skip = p;
        take = len - part.size();
        return true;
    }
    return false;
}

TScan ScanFtr(QByteArrayView all, qsizetype from, int h)
{
    TScan s;
    const qsizetype size = all.size();
    // Only a datagram of 12 bytes on its own is a record of 12.
    if (from == 0 && size == kFtrWhole) {
        s.recs.push_back({0, kFtrWhole, false, false});
        return s;
    }
    qsizetype pos = from;
    while (size - pos > h + kFtrHead) {
        const QByteArrayView rest = all.sliced(pos);
        const int L = McastBcd(rest.data() + h + 12, 2);
        const qsizetype n = qsizetype(h) + L + kFtrFrame;
        if (L <= 0 || rest.size() < n || !IsValidFtrRecord(rest.first(n), h)) break;
        s.recs.push_back({pos, n, false, false});
        pos += n;
    }
    // The exchange sends a record a datagram: only a datagram that is a
    // record's head short of its length (fewer than 12 bytes, or up to its
    // length field's end) waits for the next; a head or tail after a record
    // never does.
    if (from == 0 && s.recs.empty() && size > 0 && size <= h + kFtrHead && all[0] == kMcastESC) s.hold = 0;
    return s;
}

bool JoinFtr(QByteArrayView held, QByteArrayView d, int h, qsizetype& take, QByteArray& rec)
{
    const qsizetype s = held.size(), need = qsizetype(h) + kFtrHead;
    if (s + d.size() < need) return false;
    QByteArray head = held.first(std::min(s, need)).toByteArray();
    if (head.size() < need) head += d.first(need - head.size()).toByteArray();
    const int L = McastBcd(head.constData() + h + 12, 2);
    const qsizetype n = qsizetype(h) + L + kFtrFrame;
    if (L <= 0 || n <= s || n - s > d.size()) return false;
    rec = held.toByteArray() + d.first(n - s).toByteArray();
    if (!IsValidFtrRecord(rec, h)) return false;
    take = n - s;
    return true;
}

// What is left of buf for the next datagram, and the bytes let go from d
// besides the records and what is kept.
qsizetype Finish(QByteArray& buf, QByteArrayView d, qsizetype from, const TScan& s)
{
    qsizetype used = from;
    for (const TSpan& r : s.recs) used += r.len;
    const QByteArray keep = s.hold >= 0 ? d.sliced(s.hold).toByteArray() : QByteArray();
    const qsizetype letGo = d.size() - used - keep.size();
    buf = keep;
    return letGo;
}

} // namespace

qsizetype CutStkRecords(QByteArray& buf, qsizetype held, const std::function<void(bool, const QByteArray&)>& onRecord)
{
    held = std::clamp<qsizetype>(held, 0, buf.size());
    const QByteArrayView all(buf);
    const QByteArrayView d = all.sliced(held);
    qsizetype letGo = held, from = 0, skip = 0, take = 0;
    bool compressed = false;
    QByteArray joined;
    TScan s = ScanStk(d, 0);
    if (held > 0 && JoinStk(all.first(held), d, skip, take, compressed, joined)) {
        TScan after = ScanStk(d, take);
        if (Covers(after, s)) {
            from = take;
            letGo = skip;
            s = std::move(after);
            onRecord(compressed, joined);
        }
    }
    for (const TSpan& r : s.recs)
        if (!r.filler) onRecord(r.compressed, d.sliced(r.at, r.len).toByteArray());
    return letGo + Finish(buf, d, from, s);
}

qsizetype CutFtrRecords(QByteArray& buf, qsizetype held, int h, const std::function<void(const QByteArray&)>& onRecord)
{
    held = std::clamp<qsizetype>(held, 0, buf.size());
    const QByteArrayView all(buf);
    const QByteArrayView d = all.sliced(held);
    qsizetype letGo = held, from = 0, take = 0;
    QByteArray joined;
    TScan s = ScanFtr(d, 0, h);
    if (held > 0 && JoinFtr(all.first(held), d, h, take, joined)) {
        TScan after = ScanFtr(d, take, h);
        if (Covers(after, s)) {
            from = take;
            letGo = 0;
            s = std::move(after);
            onRecord(joined);
        }
    }
    for (const TSpan& r : s.recs) onRecord(d.sliced(r.at, r.len).toByteArray());
    return letGo + Finish(buf, d, from, s);
}

bool TMcastSequence::Fresh(uint32_t channel, int seq)
{
    if (seq < 0) {
        ++stale_;
        return false;
    }
    const auto it = channels_.find(channel);
    if (it == channels_.end()) {
        channels_.insert(channel, TChannel{seq, -1, 0});
        return true;
    }
    TChannel& c = *it;
    if (seq > c.last) {
        c.last = seq;
        c.run = 0;
        return true;
    }
    c.run = c.run > 0 && seq == c.runLast + 1 ? c.run + 1 : 1;
    c.runLast = seq;
    if (c.run >= kRunBack) {
        c.run = 0;
        // Records that continue one another are the channel's numbers now
        // (a restart, or a jump ahead that was none); a run back to where
        // it stands is only a repeat.
        if (seq != c.last) {
            jumps_.push_back({channel, c.last, seq});
            c.last = seq;
            return true;
        }
    }
    ++stale_;
    return false;
}

QList<TMcastSequence::TJump> TMcastSequence::TakeJumps()
{
    return std::exchange(jumps_, {});
}

bool StkRecordSequence(bool compressed, QByteArrayView rec, uint32_t& channel, int& seq)
{
    // Plain: business type and format, the sequence at 6-9; compressed: its
    // kind (market and format), the sequence at 4-7.
    const qsizetype at = compressed ? 4 : 6;
    if (rec.size() < at + 4) return false;
    channel = compressed ? (0x10000u | At(rec, 3)) : (uint32_t(At(rec, 3)) << 8 | At(rec, 4));
    seq = McastBcd(rec.data() + at, 4);
    return true;
}

