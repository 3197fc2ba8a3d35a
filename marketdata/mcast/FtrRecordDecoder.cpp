#include "marketdata/mcast/FtrRecordDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include "marketdata/dispatch/Qinterface.h"
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "shell/settings/SiteSettings.h"

namespace {

constexpr uint8_t kTimeMark = 0xFF;
constexpr char kMinus = '-';
// A future's or option's id in the records of the newer versions, and in
// the older ones, whose fields start right after a 10-byte id.
constexpr int kIdWide = 20;
constexpr int kIdNarrow = 10;
constexpr int kVersionAt = 11;
constexpr int kIdAt = 14;
// Bits 0-6 of the count byte: the further matches.
constexpr uint8_t kCountBits = 0x7F;
constexpr int kLevels = 5;
// The time record's six binary bytes from byte 3: year - 2000, month, day,
// hour, minute, second.
constexpr int kTimeAt = 3;
constexpr int kTimeBytes = 6;

const QString kErrTime = QStringLiteral("DecodeFtrMessage Error Decode512TimeFormat:");
const QString kErrFtr1 = QStringLiteral("DecodeFtrMessage Error FindFtrByNewId aId:");
const QString kErrFtr2 = QStringLiteral("DecodeFtrMessage Error FindFtrByNewId aID:");
const QString kErrFtrKind = QStringLiteral("DecodeFtrMessage Error FindFtrByNewId(");
const QString kErrOptKind = QStringLiteral("DecodeFtrMessage Error FindOptById10(");
const QString kErrId20 = QStringLiteral("DecodeFtrMessage Error IDTOI20 ID:");
const QString kErrLeg = QStringLiteral("DecodeFtrMessage Error FindFtrByNewId tid:");
const QString kErrCreate = QStringLiteral("DecodeFtrMessage Error TFtr.Create msg:");
const QString kNotFoundDemo = QStringLiteral("addaftrok not find");
const QString kErrShort = QStringLiteral("DecodeFtrMessage Error short record:");
const QString kErrBcd = QStringLiteral("DecodeFtrMessage Error BCD:");
const QString kErrApply = QStringLiteral("DecodeFtrMessage Error apply:");

// Trade record fields by version, from h. Further match k starts at
// more + step * k; the total volume follows the last one.
struct TTradeLayout {
    int version;
    int idWidth;
    int time;
    int sign; // -1: prices without sign
    int price, priceLen;
    bool milli; // BCD value x 0.001, else price digits by the locator
    int volume;
    int count;
    int more, step, morePriceLen;
};
// clang-format off
constexpr TTradeLayout kTrade[] = {
    // ver  id         time sign price len milli  vol count more step plen
    {2, kIdNarrow,  24,  -1,  28,   4,  true,  32,  36,  37,  6,   4},
    {3, kIdWide,    34,  38,  39,   5,  false, 44,  48,  49,  8,   5},
    {4, kIdWide,    34,  40,  41,   5,  false, 46,  50,  51,  8,   5},
};
// clang-format on
// The first match's volume follows its price: both are read in one go.
constexpr bool VolumeFollowsPrice()
{
    for (const TTradeLayout& l : kTrade)
        if (l.volume != l.price + l.priceLen || (l.priceLen != 4 && l.priceLen != 5)) return false;
    return true;
}
static_assert(VolumeFollowsPrice());
constexpr int kMatchVolumeLen = 2;
constexpr int kVolumeLen = 4;

// Book record fields by version, from h: level k of a side at side + step * k.
struct TBookLayout {
    int version;
    int idWidth;
    int bid, ask, step;
    bool sign;
    bool milli;
};
// clang-format off
constexpr TBookLayout kBook[] = {
    // ver  id         bid ask step sign   milli
    {1, kIdNarrow,  24,  69,  9, false, true},
    {2, kIdWide,    34,  84, 10, true,  false},
};
// clang-format on
constexpr int kBookPriceLen = 5;
constexpr int kBookQtyLen = 4;

// Quote-request fields, from h: the time, then the duration by version.
constexpr int kReqTimeAt = 24;
constexpr int kReqDurationAt[] = {28, 30}; // versions 1 and 2
constexpr int kReqDurationLen = 2;

const TTradeLayout* TradeLayout(int version)
{
    for (const TTradeLayout& l : kTrade)
        if (l.version == version) return &l;
    return nullptr;
}

const TBookLayout* BookLayout(int version)
{
    for (const TBookLayout& l : kBook)
        if (l.version == version) return &l;
    return nullptr;
}

int IdWidth(char kind, int version)
{
    if (kind == '4') return kIdNarrow;
    if (kind == '1') {
        const TTradeLayout* l = TradeLayout(version);
        return l ? l->idWidth : kIdWide;
    }
    const TBookLayout* l = BookLayout(version);
    return l ? l->idWidth : kIdWide;
}

QString Hex(QByteArrayView rec) { return QString::fromLatin1(rec.toByteArray().toHex(' ')); }

// Packed BCD of up to eight bytes (most significant first) at once: one
// word, every nibble checked together, then digit pairs, quads and octets
// combined. -1 when a nibble is above 9.
int64_t PackedBcd(const uint8_t* p, int len)
{
    // Four bytes a load, then the rest byte by byte.
    uint64_t x = 0;
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        uint32_t w;
        std::memcpy(&w, p + i, 4);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
        x = x << 32 | w;
    }
    for (; i < len; ++i) x = x << 8 | p[i];
    // A nibble above 9 has its top bit and one of the two below it set.
    if ((x >> 3 & (x >> 2 | x >> 1) & 0x1111111111111111ull) != 0) return -1;
    x = (x & 0x0F0F0F0F0F0F0F0Full) + (x >> 4 & 0x0F0F0F0F0F0F0F0Full) * 10;
    x = (x & 0x00FF00FF00FF00FFull) + (x >> 8 & 0x00FF00FF00FF00FFull) * 100;
    x = (x & 0x0000FFFF0000FFFFull) + (x >> 16 & 0x0000FFFF0000FFFFull) * 10000;
    return int64_t((x & 0xFFFFFFFFull) + (x >> 32) * 100000000ull);
}
constexpr int kPackedMax = 8;
constexpr int64_t kPow100[kPackedMax + 1] = {1,           100,           10000,           1000000,          100000000,
                                             10000000000, 1000000000000, 100000000000000, 10000000000000000};

// Fields read in place once the record is known to hold them all: a nibble
// above 9 sets bad instead of failing the read, and the record is dropped
// after the last field, so no field costs a test of its own.
// One byte's two digits, or 0xFF.
constexpr std::array<uint8_t, 256> kBcdByte = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = (b >> 4) <= 9 && (b & 15) <= 9 ? uint8_t((b >> 4) * 10 + (b & 15)) : 0xFF;
    return t;
}();

[[gnu::always_inline]] inline uint64_t NibblesAbove9(uint64_t x)
{
    return x >> 3 & (x >> 2 | x >> 1) & 0x1111111111111111ull;
}

// Eight bytes as two 8-digit numbers: bytes 0-3 in the high half, 4-7 in
// the low one.
[[gnu::always_inline]] inline uint64_t BcdTwin(const uint8_t* p, uint64_t& bad)
{
    uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    bad |= NibblesAbove9(x);
    x = (x & 0x0F0F0F0F0F0F0F0Full) + (x >> 4 & 0x0F0F0F0F0F0F0F0Full) * 10;
    x = (x & 0x00FF00FF00FF00FFull) + (x >> 8 & 0x00FF00FF00FF00FFull) * 100;
    return (x & 0x0000FFFF0000FFFFull) + (x >> 16 & 0x0000FFFF0000FFFFull) * 10000;
}

// Four bytes: 8 digits.
[[gnu::always_inline]] inline int BcdQuad(const uint8_t* p, uint64_t& bad)
{
    uint32_t x;
    std::memcpy(&x, p, 4);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap32(x);
    bad |= NibblesAbove9(x);
    x = (x & 0x0F0F0F0Fu) + (x >> 4 & 0x0F0F0F0Fu) * 10;
    x = (x & 0x00FF00FFu) + (x >> 8 & 0x00FF00FFu) * 100;
    return int((x & 0xFFFFu) + (x >> 16) * 10000);
}

// A short field byte by byte.
[[gnu::always_inline]] inline int64_t BcdBytes(const uint8_t* p, int len, uint64_t& bad)
{
    int64_t v = 0;
    for (int i = 0; i < len; ++i) {
        const uint8_t d = kBcdByte[p[i]];
        bad |= d >> 7;
        v = v * 100 + d;
    }
    return v;
}

// A price of four or five bytes followed by a four-byte volume (a book
// level, a first match): one twin read for eight of the bytes.
[[gnu::always_inline]] inline void PriceAndVolume(const uint8_t* p, int priceLen, int64_t& digits, int& volume,
                                                  uint64_t& bad)
{
    int64_t lead = 0;
    if (priceLen == 5) {
        const uint8_t d = kBcdByte[*p++];
        bad |= d >> 7;
        lead = int64_t(d) * 100000000;
    }
    const uint64_t w = BcdTwin(p, bad);
    digits = lead + int64_t(w >> 32);
    volume = int(w & 0xFFFFFFFFull);
}

// Currency units of one price digit by locator 0 to 4.
constexpr int64_t kScaleOf[] = {10000, 1000, 100, 10, 1};

// Currency units of one price digit, for the fields read in place; 0 when
// the locator asks for a division (the checked reader does it).
int64_t DigitUnit(bool milli, int locator)
{
    if (milli) return Currency::Scale / 1000;
    if (locator >= 1 && locator <= 4) return kScaleOf[locator];
    return locator <= 0 ? Currency::Scale : 0;
}
Currency DigitsPrice(int64_t digits, int64_t unit, bool negative)
{
    return Currency::fromRaw(negative ? -(digits * unit) : digits * unit);
}

// Reads the fields of one record: every read is checked against the
// record's length and every BCD field for its digits; the first failure
// is kept and later reads give 0.
class TFieldReader {
public:
    enum TFail { fNone, fShort, fBcd };

    TFieldReader(QByteArrayView rec, int h) : rec_(rec), h_(h) {}

    TFail Fail() const { return fail_; }
    bool Has(int at, int len)
    {
        if (fail_ != fNone) return false;
        if (qsizetype(h_) + at + len > rec_.size()) {
            fail_ = fShort;
            return false;
        }
        return true;
    }
    // Packed BCD of len bytes at h + at (read in place: every record has
    // dozens of these fields).
    int64_t Bcd(int at, int len)
    {
        if (!Has(at, len)) return 0;
        const auto* p = reinterpret_cast<const uint8_t*>(rec_.data()) + h_ + at;
        int64_t v = 0;
        for (int i = 0; i < len; i += kPackedMax) {
            const int n = std::min(kPackedMax, len - i);
            const int64_t part = PackedBcd(p + i, n);
            if (part < 0) {
                fail_ = fBcd;
                return 0;
            }
            v = v * kPow100[n] + part;
        }
        return v;
    }
    uint8_t Byte(int at) { return Has(at, 1) ? uint8_t(rec_[h_ + at]) : 0; }
    // A price: BCD x 0.001 (milli), else price digits scaled by the locator;
    // a sign byte "-" at sign (>= 0) makes it negative.
    Currency Price(int sign, int at, int len, bool milli, int locator)
    {
        const bool negative = sign >= 0 && Byte(sign) == kMinus;
        const int64_t v = Bcd(at, len);
        Currency c;
        if (milli) {
            c = Currency::fromRaw(v * (Currency::Scale / 1000));
        } else if (locator >= 1 && locator <= 4) {
            c = Currency::fromRaw(v * kScaleOf[locator]);
        } else if (locator > 4) {
            int64_t div = 1;
            for (int i = 0; i < locator && i < 18; ++i) div *= 10;
            c = Currency(v) / div;
        } else {
            c = Currency(v);
        }
        return negative ? -c : c;
    }
    // Hour, minute, second and hundredths, one BCD byte each, from at;
    // throws EConvertError for an impossible time.
    TDateTime Time(int at)
    {
        const int hh = int(Bcd(at, 1)), nn = int(Bcd(at + 1, 1)), ss = int(Bcd(at + 2, 1)), cc = int(Bcd(at + 3, 1));
        if (fail_ != fNone) return 0;
        return EncodeTime(hh, nn, ss, cc * 10);
    }

private:
    QByteArrayView rec_;
    int h_;
    TFail fail_ = fNone;
};

// The id in its field, blanks (and control bytes) trimmed.
QByteArrayView TrimmedId(const char* field, int width)
{
    int first = 0, last = width;
    while (first < last && uint8_t(field[first]) <= ' ') ++first;
    while (last > first && uint8_t(field[last - 1]) <= ' ') --last;
    return QByteArrayView(field + first, last - first);
}

// Subscribed at the facade under its key, or every product while debugging.
bool Watched(const QString& key)
{
    if (EnDebug) return true;
    return Qface() && Qface()->PLAVFtrList.Find(key) != nullptr;
}

// Slots of the products kept by id (a power of two), in pairs: a few
// hundred products are subscribed; a third id of a pair is asked again.
constexpr uint32_t kKnownSlots = 2048;

} // namespace

TFtrRecordDecoder::TKnown* TFtrRecordDecoder::KnownPair(char code, const char* field, int width)
{
    if (!known_) known_ = std::make_unique<TKnown[]>(kKnownSlots);
    // The field in words: 10 bytes for the older versions, 20 for the newer.
    uint64_t w0, w1 = 0, w2 = 0;
    std::memcpy(&w0, field, 8);
    if (width == kIdWide) {
        std::memcpy(&w1, field + 8, 8);
        uint32_t tail;
        std::memcpy(&tail, field + 16, 4);
        w2 = tail;
    } else {
        uint16_t tail;
        std::memcpy(&tail, field + 8, 2);
        w1 = tail;
    }
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    uint64_t h = (uint64_t(uint8_t(code)) << 8 | uint64_t(width)) * kMix;
    h = (h ^ w0) * kMix;
    h = (h ^ w1) * kMix;
    h = (h ^ w2) * kMix;
    return &known_[(h >> 40) & (kKnownSlots - 2)];
}

bool TFtrRecordDecoder::TKnown::Holds(char c, const char* f, int w) const
{
    if (!product || code != c || width != w) return false;
    return w == kIdWide ? std::memcmp(field, f, kIdWide) == 0 : std::memcmp(field, f, kIdNarrow) == 0;
}

TFtrRecordDecoder::TKnown* TFtrRecordDecoder::FindKnown(char code, const char* field, int width, TKnownAsk& ask)
{
    const TQface* face = Qface();
    if (!face || width > qsizetype(sizeof(TKnown::field))) return nullptr;
    if (code == '2') {
        if (!FtrList) return nullptr;
        ask.list = FtrList->SymbolAnswersStamp();
    } else {
        if (!OptList) return nullptr;
        ask.list = OptList->Changes();
    }
    ask.subscribed = face->PLAVFtrList.Changes();
    ask.keep = true;
    TKnown* pair = KnownPair(code, field, width);
    for (int i = 0; i < 2; ++i)
        if (pair[i].Holds(code, field, width) && pair[i].listStamp == ask.list
            && pair[i].subscribedStamp == ask.subscribed)
            return &pair[i];
    return nullptr;
}

void TFtrRecordDecoder::Keep(char code, const char* field, int width, QByteArrayView id, const TKnownAsk& ask,
                             TFtrOpt* product, const QString& key)
{
    if (!ask.keep || !Qface()) return;
    // A spread is found by its key, a four-character future request and
    // the nearest-month option requests by the day.
    if (code == '2' && (id.size() == 4 || id.contains('/'))) return;
    if (code == '5' && id.size() >= 10 && NearestRankOf(QChar(char16_t(uint8_t(id[9]))))) return;
    // The newest first; the one it displaces goes second.
    TKnown* pair = KnownPair(code, field, width);
    if (!pair[0].Holds(code, field, width)) pair[1] = pair[0];
    TKnown& k = pair[0];
    k.listStamp = ask.list;
    k.subscribedStamp = ask.subscribed;
    k.product = product;
    k.subscribed = Qface()->PLAVFtrList.Find(key) != nullptr;
    k.code = code;
    k.width = uint8_t(width);
    std::memcpy(k.field, field, size_t(width));
}

void TFtrRecordDecoder::ApplyKnown(const TKnown& known, QByteArrayView rec, char kind)
{
    if (!EnDebug && !known.subscribed) return;
    if (Apply(known.product, rec, kind) && Qface()) Qface()->QueueQuote(known.product);
}

void TFtrRecordDecoder::Log(const QString& s) const
{
    if (Qface()) Qface()->Log(s);
}

const char* TFtrRecordDecoder::IdField(QByteArrayView rec, int width)
{
    if (rec.size() < qsizetype(HeadOffset) + kIdAt + width) {
        Log(kErrShort + Hex(rec));
        return nullptr;
    }
    return rec.data() + HeadOffset + kIdAt;
}

const QString& TFtrRecordDecoder::IdText(QByteArrayView id)
{
    idText_.resize(id.size());
    QChar* out = idText_.data();
    for (qsizetype i = 0; i < id.size(); ++i) out[i] = QChar(char16_t(uint8_t(id[i])));
    return idText_;
}

void TFtrRecordDecoder::DecodeFtrMessage(const QByteArray& record)
{
    const QByteArrayView rec(record);
    if (rec.size() < 3) {
        Log(kErrShort + Hex(rec));
        return;
    }
    const uint8_t code = uint8_t(rec[1]);
    const char kind = rec[2];
    if (code == kTimeMark && uint8_t(kind) == kTimeMark) {
        // Decode512TimeFormat: only checked.
        if (rec.size() < kTimeAt + kTimeBytes) {
            Log(kErrShort + Hex(rec));
            return;
        }
        const auto b = [&](int i) { return int(uint8_t(rec[kTimeAt + i])); };
        if (!IsValidDate(2000 + b(0), b(1), b(2)) || b(3) > 23 || b(4) > 59 || b(5) > 59) Log(kErrTime + Hex(rec));
        return;
    }
    // DecodeI060: index records carry nothing the program uses.
    if ((code == '1' || code == '4') && kind == '5') return;
    if (kind != '1' && kind != '2' && kind != '4') return;
    if (code == '2') {
        if (kind == '4') DecodeFtrQuoteRequest(rec);
        else DecodeFtr(rec, kind);
    } else if (code == '5') {
        DecodeOpt(rec, kind);
    }
}

void TFtrRecordDecoder::DecodeFtr(QByteArrayView rec, char kind)
{
    TFieldReader r(rec, HeadOffset);
    const int version = int(r.Bcd(kVersionAt, 1));
    if (r.Fail() == TFieldReader::fShort) {
        Log(kErrShort + Hex(rec));
        return;
    }
    const int width = IdWidth(kind, r.Fail() == TFieldReader::fNone ? version : -1);
    const char* field = IdField(rec, width);
    if (!field) return;
    TKnownAsk ask;
    if (const TKnown* known = FindKnown('2', field, width, ask)) {
        ApplyKnown(*known, rec, kind);
        return;
    }
    const QByteArrayView idBytes = TrimmedId(field, width);
    const QString& id = IdText(idBytes);
    TFtr* product = nullptr;
    const qsizetype p = id.indexOf(u'/');
    if (p < 0) {
        product = FtrList ? FtrList->FindFtrByNewId(id) : nullptr;
        if (!product) Log((kind == '1' ? kErrFtr1 : kErrFtr2) + id);
    } else {
        product = FindOrMakeSpread(rec, id, p, kind);
    }
    if (!product) {
        if (kind == '2' && IsDemo) Log(kNotFoundDemo + id);
        return;
    }
    if (p < 0) Keep('2', field, width, idBytes, ask, product, product->NewId);
    if (!Watched(product->NewId)) return;
    if (Apply(product, rec, kind) && Qface()) Qface()->QueueQuote(product);
}

TFtr* TFtrRecordDecoder::FindOrMakeSpread(QByteArrayView rec, const QString& id, qsizetype p, char kind)
{
    if (!Ftr2List) return nullptr;
    QString key;
    try {
        key = NewIdToId20YYYYMM(id);
    } catch (const std::exception& e) {
        Log(kErrId20 + id + QStringLiteral("; Error:") + QString::fromUtf8(e.what()));
        return nullptr;
    }
    if (TFtr* spread = Ftr2List->Find(key)) return spread;
    // The leg whose limits, locator and session the spread takes.
    const QString after = id.mid(p + 1);
    const QString tid = (kind == '1' && after.size() >= 3) ? after.left(3) : id.left(p);
    TFtr* leg = FtrList ? FtrList->FindFtrByNewId(tid) : nullptr;
    if (!leg) {
        Log(kErrLeg + tid + (kind == '1' ? QStringLiteral(";aId:") : QStringLiteral("; aId:")) + id);
        return nullptr;
    }
    try {
        return Ftr2List->AddFtr(std::make_unique<TFtr>(id, int(p), leg));
    } catch (const std::exception&) {
        if (kind == '2') Log(kErrCreate + Hex(rec));
        return nullptr;
    }
}

void TFtrRecordDecoder::DecodeFtrQuoteRequest(QByteArrayView rec)
{
    const char* field = IdField(rec, kIdNarrow);
    if (!field) return;
    TKnownAsk ask;
    if (const TKnown* known = FindKnown('2', field, kIdNarrow, ask)) {
        ApplyKnown(*known, rec, '4');
        return;
    }
    const QByteArrayView idBytes = TrimmedId(field, kIdNarrow);
    const QString& id = IdText(idBytes);
    TFtr* product = FtrList ? FtrList->FindFtrByNewId(id) : nullptr;
    if (!product) {
        Log(kErrFtrKind + QLatin1Char('4') + QStringLiteral(") aId:") + id);
        return;
    }
    Keep('2', field, kIdNarrow, idBytes, ask, product, product->NewId);
    if (!Watched(product->NewId)) return;
    if (Apply(product, rec, '4') && Qface()) Qface()->QueueQuote(product);
}

void TFtrRecordDecoder::DecodeOpt(QByteArrayView rec, char kind)
{
    TFieldReader r(rec, HeadOffset);
    const int version = int(r.Bcd(kVersionAt, 1));
    if (r.Fail() == TFieldReader::fShort) {
        Log(kErrShort + Hex(rec));
        return;
    }
    const int width = IdWidth(kind, r.Fail() == TFieldReader::fNone ? version : -1);
    const char* field = IdField(rec, width);
    if (!field) return;
    TKnownAsk ask;
    if (const TKnown* known = FindKnown('5', field, width, ask)) {
        ApplyKnown(*known, rec, kind);
        return;
    }
    const QByteArrayView idBytes = TrimmedId(field, width);
    const QString& id = IdText(idBytes);
    TOpt* product = OptList ? OptList->FindOptById10(id) : nullptr;
    if (!product) {
        Log(kErrOptKind + QLatin1Char(kind) + QStringLiteral(") aId:") + id);
        return;
    }
    Keep('5', field, width, idBytes, ask, product, product->Id10());
    if (!Watched(product->Id10())) return;
    // A quote request wakes the quote worker even when the option waits already.
    if (Apply(product, rec, kind) && Qface()) Qface()->QueueQuote(product);
}

bool TFtrRecordDecoder::Apply(TFtrOpt* product, QByteArrayView rec, char kind)
{
    try {
        switch (kind) {
        case '1': return ReadFtrTradeRecord(product, rec);
        case '2': return ReadFtrBest5Record(product, rec);
        default: return ReadFtrQuoteRequestRecord(product, rec);
        }
    } catch (const std::exception& e) {
        Log(kErrApply + QString::fromUtf8(e.what()) + u' ' + Hex(rec));
        return false;
    }
}

namespace {

// Logs a dropped record: too short, else a bad BCD digit.
void LogDropped(QByteArrayView rec, bool tooShort)
{
    if (Qface()) Qface()->Log((tooShort ? kErrShort : kErrBcd) + Hex(rec));
}

// Logs why the reader failed; true when it did.
bool Dropped(const TFieldReader& r, QByteArrayView rec)
{
    if (r.Fail() == TFieldReader::fNone) return false;
    LogDropped(rec, r.Fail() == TFieldReader::fShort);
    return true;
}

struct TMatch {
    Currency price;
    int volume = 0;
};

} // namespace

bool TFtrRecordDecoder::ReadFtrTradeRecord(TFtrOpt* product, QByteArrayView rec)
{
    TFieldReader r(rec, HeadOffset);
    const TTradeLayout* l = TradeLayout(int(r.Bcd(kVersionAt, 1)));
    if (Dropped(r, rec)) return false;
    if (!l) return true;
    const int loc = product->Locator;
    // Every field is read before anything is applied: a bad one drops the
    // record whole.
    TDateTime time;
    int n;
    int total;
    int64_t prices[kCountBits + 1];
    int volumes[kCountBits + 1];
    const int64_t unit = DigitUnit(l->milli, loc);
    const auto* base = reinterpret_cast<const uint8_t*>(rec.data()) + HeadOffset;
    const qsizetype room = rec.size() - HeadOffset;
    if (unit != 0 && room > l->count && room >= l->more + l->step * (base[l->count] & kCountBits) + kVolumeLen) {
        // The record holds every field: read in place.
        n = base[l->count] & kCountBits;
        uint64_t bad = 0;
        const uint8_t* t = base + l->time;
        const int hh = kBcdByte[t[0]], nn = kBcdByte[t[1]], ss = kBcdByte[t[2]], cc = kBcdByte[t[3]];
        if ((hh | nn | ss | cc) & 0x80) {
            LogDropped(rec, false);
            return false;
        }
        time = EncodeTime(hh, nn, ss, cc * 10);
        int64_t digits;
        PriceAndVolume(base + l->price, l->priceLen, digits, volumes[0], bad);
        prices[0] = DigitsPrice(digits, unit, l->sign >= 0 && base[l->sign] == kMinus).raw();
        for (int k = 1; k <= n; ++k) {
            const uint8_t* m = base + l->more + l->step * (k - 1);
            const bool negative = !l->milli && *m == kMinus;
            if (!l->milli) ++m;
            prices[k] = DigitsPrice(BcdBytes(m, l->morePriceLen, bad), unit, negative).raw();
            volumes[k] = int(BcdBytes(m + l->morePriceLen, kMatchVolumeLen, bad));
        }
        total = BcdQuad(base + l->more + l->step * n, bad);
        if (bad) {
            LogDropped(rec, false);
            return false;
        }
    } else {
        time = r.Time(l->time);
        n = r.Byte(l->count) & kCountBits;
        for (int k = 0; k <= n; ++k) {
            Currency price;
            if (k == 0) {
                price = r.Price(l->sign, l->price, l->priceLen, l->milli, loc);
                volumes[k] = int(r.Bcd(l->volume, kVolumeLen));
            } else {
                const int at = l->more + l->step * (k - 1);
                const int priceAt = l->milli ? at : at + 1;
                price = r.Price(l->milli ? -1 : at, priceAt, l->morePriceLen, l->milli, loc);
                volumes[k] = int(r.Bcd(priceAt + l->morePriceLen, kMatchVolumeLen));
            }
            prices[k] = price.raw();
        }
        total = int(r.Bcd(l->more + l->step * n, kVolumeLen));
        if (Dropped(r, rec)) return false;
    }

    product->SetTradeShares(total);
    const Currency floor = product->FloorPrice(), ceil = product->CeilPrice();
    for (int k = 0; k <= n; ++k) {
        const Currency price = Currency::fromRaw(prices[k]);
        // The first match stands whatever the limits say.
        if (k > 0 && (price < floor || price > ceil)) continue;
        product->SetSalPrice(price);
        auto tick = std::make_unique<TTick>();
        tick->TickTime = time;
        tick->SalPrice = price;
        tick->TickShares = volumes[k];
        tick->BidPrice = product->BidPrice();
        tick->AskPrice = product->AskPrice();
        try {
            product->Ticks().AddTick(std::move(tick));
        } catch (const std::exception&) {
            // A tick that cannot be kept leaves the last price as it is.
        }
    }
    return true;
}

bool TFtrRecordDecoder::ReadFtrBest5Record(TFtrOpt* product, QByteArrayView rec)
{
    TFieldReader r(rec, HeadOffset);
    const TBookLayout* l = BookLayout(int(r.Bcd(kVersionAt, 1)));
    if (Dropped(r, rec)) return false;
    if (!l) return true;
    const int loc = product->Locator;
    TMatch bid[kLevels], ask[kLevels];
    const int signLen = l->sign ? 1 : 0;
    const int64_t unit = DigitUnit(l->milli, loc);
    if (unit != 0
        && rec.size() - HeadOffset >= l->ask + l->step * (kLevels - 1) + signLen + kBookPriceLen + kBookQtyLen) {
        // The record holds every level: read in place.
        const auto* base = reinterpret_cast<const uint8_t*>(rec.data()) + HeadOffset;
        uint64_t bad = 0;
        for (int side = 0; side < 2; ++side) {
            TMatch* levels = side == 0 ? bid : ask;
            for (int k = 0; k < kLevels; ++k) {
                const uint8_t* at = base + (side == 0 ? l->bid : l->ask) + l->step * k;
                const bool negative = l->sign && *at == kMinus;
                int64_t digits;
                PriceAndVolume(at + signLen, kBookPriceLen, digits, levels[k].volume, bad);
                levels[k].price = DigitsPrice(digits, unit, negative);
            }
        }
        if (bad) {
            LogDropped(rec, false);
            return false;
        }
    } else {
        for (int side = 0; side < 2; ++side) {
            TMatch* levels = side == 0 ? bid : ask;
            for (int k = 0; k < kLevels; ++k) {
                const int at = (side == 0 ? l->bid : l->ask) + l->step * k;
                const int priceAt = l->sign ? at + 1 : at;
                levels[k].price = r.Price(l->sign ? at : -1, priceAt, kBookPriceLen, l->milli, loc);
                levels[k].volume = int(r.Bcd(priceAt + kBookPriceLen, kBookQtyLen));
            }
        }
        if (Dropped(r, rec)) return false;
    }
    for (int k = 0; k < kLevels; ++k) {
        product->SetBidPrices(k, bid[k].price);
        product->SetBidQtys(k, bid[k].volume);
    }
    for (int k = 0; k < kLevels; ++k) {
        product->SetAskPrices(k, ask[k].price);
        product->SetAskQtys(k, ask[k].volume);
    }
    return true;
}

bool TFtrRecordDecoder::ReadFtrQuoteRequestRecord(TFtrOpt* product, QByteArrayView rec)
{
    TFieldReader r(rec, HeadOffset);
    const int version = int(r.Bcd(kVersionAt, 1));
    if (Dropped(r, rec)) return false;
    if (version != 1 && version != 2) return true;
    const TDateTime time = r.Time(kReqTimeAt);
    const int duration = int(r.Bcd(kReqDurationAt[version - 1], kReqDurationLen));
    if (Dropped(r, rec)) return false;
    product->SetReqTime(time);
    product->SetDuration(duration);
    return true;
}
