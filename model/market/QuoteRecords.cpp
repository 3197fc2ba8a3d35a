#include "model/market/QuoteRecords.h"
#include <limits>

namespace {

// Reads packed BCD into an unsigned 64-bit value; false on a non-decimal nibble.
bool ReadBcd(const QByteArray& bytes, uint64_t& value)
{
    value = 0;
    for (char c : bytes) {
        const uint8_t b = uint8_t(c);
        const int hi = b >> 4, lo = b & 0x0F;
        if (hi > 9 || lo > 9) return false;
        value = value * 100 + uint64_t(hi * 10 + lo);
    }
    return true;
}

// Hundredths of a price, truncated.
int Hundredths(Currency c) { return int(c.raw() / 100); }

} // namespace

int BcdToInt(const QByteArray& bytes)
{
    uint64_t v;
    if (bytes.size() > 5 || !ReadBcd(bytes, v)) return -1;
    if (v > uint64_t(std::numeric_limits<int32_t>::max())) return -1;
    return int(v);
}

double BcdToFloat(const QByteArray& bytes)
{
    uint64_t v;
    if (bytes.size() > 9 || !ReadBcd(bytes, v)) return -1.0;
    return double(v);
}

bool GetTickBands(const QString& id, const QString& industryId, TTickBands& bands)
{
    // Classified on every record: no log line for a warrant here.
    const TLevelType lt = GetLevelType(id, industryId, false);
    // Bonds have a ladder but no walk.
    if (lt == ltBond || !LevelTickBands(lt, bands)) {
        bands = {};
        return false;
    }
    return true;
}

void MoveInBand(int& p, int& t, int lo, int hi, int s)
{
    if (p < lo || p > hi || t == 0 || s <= 0) return;
    const int64_t e = int64_t(p) + int64_t(s) * t;
    if (t < 0) {
        if (e < lo) {
            t += (p - lo) / s;
            p = lo;
        } else {
            t = 0;
            p = int(e);
        }
    } else {
        if (e > hi) {
            t -= (hi - p) / s;
            p = hi;
        } else {
            t = 0;
            p = int(e);
        }
    }
}

bool PriceFromTicks(const QString& id, const QString& industryId, int mode, int base, int ticks, int floorPrice,
                    int refPrice, int ceilPrice, int& price)
{
    TTickBands b;
    if (!GetTickBands(id, industryId, b)) return false;
    if (mode == 2 && base != 0) refPrice = base;
    int p, t = ticks;
    bool down;
    switch (mode) {
    case 1:
        p = ceilPrice;
        down = true;
        break;
    case 2:
        p = refPrice;
        down = ticks < 0;
        break;
    case 3:
        p = floorPrice;
        down = false;
        break;
    default: return false;
    }
    if (down)
        for (int i = b.count - 1; i >= 0; --i) MoveInBand(p, t, b.bounds[i], b.bounds[i + 1], b.steps[i]);
    else
        for (int i = 0; i < b.count; ++i) MoveInBand(p, t, b.bounds[i], b.bounds[i + 1], b.steps[i]);
    price = p;
    return true;
}

void TMarket::Discompresswenlo(TStk* stk, const QByteArray& record, QString& priceText, bool getPrice) const
{
    using namespace CompressedRec;
    if (!stk || record.size() < StkId + StkIdLen) return;
    const QString recId = QString::fromLatin1(record.mid(StkId, StkIdLen)).trimmed();
    if (recId != stk->Id.trimmed()) return;
    if (!(uint8_t(record[Flags]) & TradeFlag) || record.size() <= TradeTicks) return;
    // An unreadable mode byte gives no price (it would otherwise read as a
    // trade at the base price or at zero).
    const int modeByte = BcdToInt(record.mid(PriceMode, 1));
    if (modeByte < 0) return;
    const int mode = modeByte / 10;
    const int ticks = int(int8_t(record[TradeTicks]));
    int price = 0;
    if (!PriceFromTicks(stk->Id, stk->IndustryId, mode, 0, ticks, Hundredths(stk->FloorPrice()),
                        Hundredths(stk->RefPrice()), Hundredths(stk->CeilPrice()), price))
        return;
    // A stock never trades at zero or below: such a walk read a broken record.
    if (price <= 0) return;
    if (getPrice) priceText = Currency::fromRaw(int64_t(price) * 100).toString();
}
