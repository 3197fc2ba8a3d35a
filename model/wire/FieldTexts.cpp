#include "model/wire/FieldTexts.h"
#include <algorithm>
#include <cstring>
#include "common/AnsiCodec.h"
#include "model/market/QELDefs.h"
#include "model/trading/OdrDefs.h"

QByteArrayView FieldBytes(const QByteArray& record, int pos, int width)
{
    const qsizetype from = qsizetype(pos) - 1;
    if (from < 0 || from >= record.size() || width <= 0) return QByteArrayView();
    return QByteArrayView(record.constData() + from, std::min<qsizetype>(width, record.size() - from));
}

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
        Slot& s = slots_[SlotOf(bytes)];
        // A field past the record's end is a view with no data at all, which
        // the byte functions may not be given.
        const size_t n = size_t(bytes.size());
        if (s.len == bytes.size() && !s.text.isNull() && (n == 0 || std::memcmp(s.bytes, bytes.data(), n) == 0))
            return s.text;
        s.text = QString::fromLatin1(bytes);
        s.len = int8_t(bytes.size());
        if (n) std::memcpy(s.bytes, bytes.data(), n);
        return s.text;
    }

private:
    static constexpr size_t kSlots = 1024;
    struct Slot {
        int8_t len = -1;
        char bytes[kMaxBytes] = {};
        QString text;
    };

    static size_t SlotOf(QByteArrayView bytes)
    {
        uint32_t h = 2166136261u;
        for (char c : bytes) h = (h ^ uint8_t(c)) * 16777619u;
        return (h ^ (h >> 15)) & (kSlots - 1);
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
    std::fill_n(five, 5, ' ');
    std::copy_n(t.data(), std::min<qsizetype>(t.size(), 5), five);
    return true;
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
