#include "model/wire/FieldTexts.h"
#include <algorithm>
#include <cstring>
#include "common/AnsiCodec.h"
#include "model/market/QELDefs.h"
#include "model/trading/OdrDefs.h"

QString FieldText(QByteArrayView bytes) { return FromAnsi(bytes.data(), bytes.size()); }

QString TrimmedFieldText(QByteArrayView bytes)
{
    // ASCII blanks are the only blanks plain ASCII can hold; others may
    // decode to wider ones (the ideographic space), so they trim as text.
    if (IsPlainAscii(bytes)) return QString::fromLatin1(TrimmedBytes(bytes));
    return FieldText(bytes).trimmed();
}

namespace {

// Direct-mapped: a text made lately under the same slot is handed out
// again; another text under the slot takes its place.
class TTextCache {
public:
    static constexpr qsizetype kMaxBytes = 16;

    const QString& Get(QByteArrayView bytes)
    {
        const TWords w = WordsOf(bytes);
        Slot& s = slots_[SlotOf(w)];
        if (s.words.lo == w.lo && s.words.hi == w.hi && s.words.len == w.len && !s.text.isNull()) return s.text;
        s.text = QString::fromLatin1(bytes);
        s.words = w;
        return s.text;
    }

private:
    static constexpr size_t kSlots = 1024;
    // Up to 16 bytes read as two words, without a byte past the field: a
    // longer field's words overlap, a shorter one takes its first, middle
    // and last bytes. With the length, the words tell the bytes apart.
    struct TWords {
        uint64_t lo = 0;
        uint64_t hi = 0;
        int64_t len = -1;
    };
    struct Slot {
        TWords words;
        QString text;
    };

    static TWords WordsOf(QByteArrayView bytes)
    {
        const char* p = bytes.data();
        const size_t n = size_t(bytes.size());
        TWords w;
        w.len = int64_t(n);
        if (n >= 8) {
            std::memcpy(&w.lo, p, 8);
            std::memcpy(&w.hi, p + n - 8, 8);
        } else if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            w.lo = a;
            w.hi = b;
        } else if (n > 0) {
            w.lo = uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 | uint64_t(uint8_t(p[n - 1])) << 16;
        }
        return w;
    }

    static size_t SlotOf(const TWords& w)
    {
        uint64_t h = (w.lo ^ uint64_t(w.len) << 56) * 0x9e3779b97f4a7c15ULL;
        h = (h ^ (h >> 29) ^ w.hi) * 0xbf58476d1ce4e5b9ULL;
        return size_t(h >> 54) & (kSlots - 1);
    }

    Slot slots_[kSlots];
};

TTextCache& Cache()
{
    thread_local TTextCache cache;
    return cache;
}

} // namespace

const QString& SharedFieldTextNow(QByteArrayView bytes)
{
    if (bytes.size() <= TTextCache::kMaxBytes && IsPlainAscii(bytes)) return Cache().Get(bytes);
    thread_local QString room;
    return room = FieldText(bytes);
}

const QString& SharedTrimmedFieldTextNow(QByteArrayView bytes)
{
    thread_local QString room;
    if (!IsPlainAscii(bytes)) return room = FieldText(bytes).trimmed();
    const QByteArrayView t = TrimmedBytes(bytes);
    if (t.size() > TTextCache::kMaxBytes) return room = QString::fromLatin1(t);
    return Cache().Get(t);
}

QString SharedFieldText(QByteArrayView bytes) { return SharedFieldTextNow(bytes); }

QString SharedTrimmedFieldText(QByteArrayView bytes) { return SharedTrimmedFieldTextNow(bytes); }

QString AckNoOfField(QByteArrayView bytes)
{
    char five[5];
    if (AckNoBytesOfField(bytes, five)) return QString::fromLatin1(five, 5);
    return AckNoOfWidth5(TrimmedFieldText(bytes));
}

bool AckNoBytesOfField(QByteArrayView bytes, char (&five)[5])
{
    const QByteArrayView t = TrimmedBytes(bytes);
    if (!IsPlainAscii(t)) return false;
    // At most five bytes: a plain loop, not a copy of unknown length.
    const qsizetype n = t.size() < 5 ? t.size() : 5;
    for (qsizetype i = 0; i < 5; ++i) five[i] = i < n ? t[i] : ' ';
    return true;
}

void AckNoInto(QByteArrayView bytes, TInlineText<5>& out)
{
    char five[5];
    if (AckNoBytesOfField(bytes, five)) out.AssignLatin1(five, 5);
    else out = AckNoOfField(bytes);
}

namespace {
// The number of the digits at [from, from + len); -1 when one is not a digit.
int Digits(QByteArrayView bytes, qsizetype from, qsizetype len)
{
    int v = 0;
    for (qsizetype i = from; i < from + len; ++i) {
        const char c = bytes[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}
} // namespace

TDateTime DecodeHHNNSSField(QByteArrayView bytes)
{
    if (bytes.size() >= 6) {
        const int h = Digits(bytes, 0, 2), n = Digits(bytes, 2, 2), s = Digits(bytes, 4, 2);
        if (h >= 0 && n >= 0 && s >= 0) return EncodeTime(h, n, s, 0);
    }
    return DecodeHHNNSS(FieldText(bytes));
}

TDateTime DecodeYYYYMMDDField(QByteArrayView bytes)
{
    if (bytes.size() >= 8) {
        const int y = Digits(bytes, 0, 4), m = Digits(bytes, 4, 2), d = Digits(bytes, 6, 2);
        if (y >= 0 && m >= 0 && d >= 0) return EncodeDate(y, m, d);
    }
    return DecodeYYYYMMDD(FieldText(bytes));
}
