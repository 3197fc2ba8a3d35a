/*
 * Builds binary quote records as byte strings, then damages or groups them into datagrams. Each
 * builder sizes a zero-filled record, puts fields at fixed offsets and computes the XOR check once
 * they are in place. The later futures builders share FutureHead for the common start and Seal for
 * the ending. Datagrams joins or cuts finished records, and DayPrices supplies prices in the units
 * the records carry.
 */
#include "tools/mcastgen/McastGenWire.h"

#include <algorithm>
#include <utility>

namespace mcastgen {

namespace {

constexpr char kCR = '\x0D';
constexpr char kLF = '\x0A';
constexpr uint8_t kTradeFlag = 0x80;
constexpr int kFtrBody = 41;

// The id left-aligned in width characters, blanks after.
std::string Padded(const std::string& id, size_t width)
{
    // Longer ids are cut, so the result always fills exactly its field.
    std::string s = id.substr(0, width);
    s.resize(width, ' ');
    return s;
}

// Overwrites in place, so the record must already be large enough: bytes running past its end
// would lengthen it and shift the trailer.
void Put(std::string& rec, size_t at, const std::string& bytes) { rec.replace(at, bytes.size(), bytes); }

} // namespace

std::string Bcd(uint64_t value, int bytes)
{
    std::string out(size_t(bytes), '\0');
    // Fills from the last byte, two digits a byte. Bcd(43, 2) gives 00 43, and Bcd(12345, 2) gives
    // 23 45 because the top digit no longer fits.
    for (int i = bytes - 1; i >= 0; --i) {
        const int lo = int(value % 10);
        value /= 10;
        const int hi = int(value % 10);
        value /= 10;
        out[size_t(i)] = char((hi << 4) | lo);
    }
    return out;
}

uint8_t Xor(const std::string& rec, size_t first, size_t last)
{
    uint8_t x = 0;
    // A last beyond the record stops at its end.
    for (size_t i = first; i <= last && i < rec.size(); ++i) x ^= uint8_t(rec[i]);
    return x;
}

std::string StockRecord(const StockTrade& t)
{
    const bool fresh = t.version > 2;
    // Newer versions: flag 22, price 27-31 (hundredths, the last three
    // bytes read), volume 32-35, total 36-39; older: flag 19, price 21-23,
    // volume 24-27, total 28-31.
    const size_t body = fresh ? 40 : 32;
    // Check byte, CR and LF follow the body, making 43 or 35 bytes; this full size is what the
    // length field holds.
    const size_t n = body + 3;
    std::string rec(n, '\0');
    rec[0] = kESC;
    Put(rec, 1, Bcd(n, 2));
    rec[3] = char(t.listed ? 1 : 2);
    rec[4] = char(t.format);
    Put(rec, 5, Bcd(uint64_t(t.version), 1));
    Put(rec, 6, Bcd(t.seq, 4));
    Put(rec, 10, Padded(t.id, 6));
    // A fixed time of 09:30:00, as the bytes 09 30 00.
    Put(rec, 16, Bcd(93000, 3));
    if (fresh) {
        rec[22] = char(t.trade ? kTradeFlag : 0);
        Put(rec, 27, Bcd(t.price, 5));
        Put(rec, 32, Bcd(t.volume, 4));
        Put(rec, 36, Bcd(t.total, 4));
    } else {
        rec[19] = char(t.trade ? kTradeFlag : 0);
        // Three bytes hold six digits, so a price of 1234567 would be stored as 234567.
        Put(rec, 21, Bcd(t.price, 3));
        Put(rec, 24, Bcd(t.volume, 4));
        Put(rec, 28, Bcd(t.total, 4));
    }
    // The check leaves out the ESC and the three closing bytes, and must come after the last field
    // is put.
    rec[n - 3] = char(Xor(rec, 1, n - 4));
    rec[n - 2] = kCR;
    rec[n - 1] = kLF;
    return rec;
}

std::string CompressedRecord(const CompressedTrade& t)
{
    // With a trade, byte 14 holds the ticks and bytes 15 to 18 stay zero. Without one, byte 14 is
    // already the check.
    const size_t n = t.trade ? 20 : 15;
    std::string rec(n, '\0');
    rec[0] = kESC;
    // Times ten moves the mode into the high half of the byte: mode 2 becomes 20 in BCD.
    Put(rec, 1, Bcd(uint64_t(t.mode) * 10, 1));
    rec[2] = char(t.trade ? kTradeFlag : 0);
    Put(rec, 3, Bcd(uint64_t(t.kind), 1));
    Put(rec, 4, Bcd(t.seq, 4));
    Put(rec, 8, Padded(t.id, 6));
    // The trade's ticks follow the id only in a record with a trade.
    if (t.trade) rec[14] = char(int8_t(t.ticks));
    rec[n - 1] = char(Xor(rec, 1, n - 2));
    return rec;
}

std::string FutureRecord(const FutureTrade& t)
{
    const size_t h = size_t(t.header);
    // With header 2 this is 60 bytes; the body starts at h + 14 and ends just before the check at
    // h + 55.
    const size_t n = h + kFtrBody + 17;
    std::string rec(n, '\0');
    rec[0] = kESC;
    rec[1] = t.transmission;
    rec[2] = '1';
    Put(rec, 3, Bcd(t.seq, 4));
    Put(rec, h + 11, Bcd(4, 1));
    Put(rec, h + 12, Bcd(kFtrBody, 2));
    Put(rec, h + 14, Padded(t.id, 20));
    // The time is nine o'clock plus total modulo 60 seconds, so a total of 75 gives 09:00:15.
    Put(rec, h + 34, Bcd(9, 1) + Bcd(0, 1) + Bcd(t.total % 60, 1) + Bcd(0, 1));
    rec[h + 40] = '0';
    Put(rec, h + 41, Bcd(t.price, 5));
    Put(rec, h + 46, Bcd(t.volume, 4));
    // A count of zero further matches, which is why the total follows directly.
    Put(rec, h + 50, Bcd(0, 1));
    Put(rec, h + 51, Bcd(t.total, 4));
    rec[n - 3] = char(Xor(rec, 1, n - 4));
    rec[n - 2] = kCR;
    rec[n - 1] = kLF;
    return rec;
}

namespace {

// A futures record of kind with a body ending at h + end: the head, the
// version, the length and the id; the caller puts the fields and Seal ends it.
std::string FutureHead(char transmission, char kind, int header, int version, uint32_t seq, const std::string& id,
                       size_t idWidth, size_t end)
{
    const size_t h = size_t(header);
    // The body starts 14 bytes after h, so an end of 55 gives a length of 41. The other 17 bytes
    // are those 14 plus the check, CR and LF.
    const size_t L = end - 14;
    std::string rec(h + L + 17, '\0');
    rec[0] = kESC;
    rec[1] = transmission;
    rec[2] = kind;
    Put(rec, 3, Bcd(seq, 4));
    Put(rec, h + 11, Bcd(uint64_t(version), 1));
    Put(rec, h + 12, Bcd(L, 2));
    Put(rec, h + 14, Padded(id, idWidth));
    return rec;
}

// Has to be the last step of a builder, since a field put afterwards would no longer agree with
// the check.
void Seal(std::string& rec)
{
    const size_t n = rec.size();
    rec[n - 3] = char(Xor(rec, 1, n - 4));
    rec[n - 2] = kCR;
    rec[n - 1] = kLF;
}

std::string Time(const FutureTime& t)
{
    return Bcd(uint64_t(t.hour), 1) + Bcd(uint64_t(t.minute), 1) + Bcd(uint64_t(t.second), 1)
           + Bcd(uint64_t(t.hundredths), 1);
}

// A price that is not negative is marked with the character '0', not with a plus.
std::string Sign(const FuturePrice& p) { return std::string(1, p.negative ? '-' : '0'); }

} // namespace

std::string FutureTradeRecord(const FutureTradeRec& t)
{
    const size_t h = size_t(t.header);
    // The count goes into one byte, so matches beyond 127 are dropped.
    const size_t n = t.more.size() > 127 ? 127 : t.more.size();
    std::string rec;
    if (t.version == 2) {
        // Time 24, price 28 (4 bytes, x 0.001), volume 32, count 36, further
        // matches from 37 (price 4, volume 2), then the total.
        rec = FutureHead(t.transmission, '1', t.header, 2, t.seq, t.id, 10, 41 + 6 * n);
        Put(rec, h + 24, Time(t.time));
        Put(rec, h + 28, Bcd(t.first.digits, 4));
        Put(rec, h + 32, Bcd(t.first.volume, 4));
        // The count is a plain binary byte, unlike the BCD fields around it.
        rec[h + 36] = char(n);
        for (size_t k = 0; k < n; ++k) {
            Put(rec, h + 37 + 6 * k, Bcd(t.more[k].digits, 4));
            // Two bytes keep four digits of a further match's volume, where the first match has
            // room for eight.
            Put(rec, h + 41 + 6 * k, Bcd(t.more[k].volume, 2));
        }
        Put(rec, h + 37 + 6 * n, Bcd(t.total, 4));
    } else {
        // Versions 3 and 4: time 34, then sign, price digits (5) and volume
        // (4) of the first match, the count, further matches of sign, price
        // digits (5) and volume (2), the total.
        const size_t sign = t.version == 3 ? 38 : 40;
        // Skips the sign (1), digits (5), volume (4) and count (1). In version 4 without further
        // matches this is 51, and the total ends the body at 55, as in FutureRecord.
        const size_t more = sign + 11;
        rec = FutureHead(t.transmission, '1', t.header, t.version, t.seq, t.id, 20, more + 8 * n + 4);
        Put(rec, h + 34, Time(t.time));
        Put(rec, h + sign, Sign(t.first));
        Put(rec, h + sign + 1, Bcd(t.first.digits, 5));
        Put(rec, h + sign + 6, Bcd(t.first.volume, 4));
        rec[h + sign + 10] = char(n);
        for (size_t k = 0; k < n; ++k) {
            Put(rec, h + more + 8 * k, Sign(t.more[k]));
            Put(rec, h + more + 8 * k + 1, Bcd(t.more[k].digits, 5));
            Put(rec, h + more + 8 * k + 6, Bcd(t.more[k].volume, 2));
        }
        Put(rec, h + more + 8 * n, Bcd(t.total, 4));
    }
    Seal(rec);
    return rec;
}

std::string FutureBookRecord(const FutureBookRec& b)
{
    const size_t h = size_t(b.header);
    // Version 1: price (5 bytes, x 0.001) and quantity (4) of each level, bid
    // from 24, ask from 69; version 2: sign, price digits and quantity, bid
    // from 34, ask from 84.
    const bool v1 = b.version == 1;
    // The ask side starts where five bid levels end: 24 + 5 * 9 = 69 and 34 + 5 * 10 = 84.
    const size_t step = v1 ? 9 : 10, bid = v1 ? 24 : 34, ask = v1 ? 69 : 84;
    std::string rec = FutureHead(b.transmission, '2', b.header, b.version, b.seq, b.id, v1 ? 10 : 20, ask + 5 * step);
    for (size_t k = 0; k < 5; ++k) {
        for (const auto& [at, level] : {std::pair{bid, b.bid[k]}, std::pair{ask, b.ask[k]}}) {
            size_t p = h + at + step * k;
            // The increment moves the digits and quantity one byte on, past the sign that version
            // 1 does not have.
            if (!v1) Put(rec, p++, Sign(level));
            Put(rec, p, Bcd(level.digits, 5));
            Put(rec, p + 5, Bcd(level.volume, 4));
        }
    }
    Seal(rec);
    return rec;
}

std::string FutureQuoteRequestRecord(const FutureQuoteRequestRec& q)
{
    const size_t h = size_t(q.header);
    // Time 24, the duration at 28 (version 1) or 30.
    const size_t at = q.version == 1 ? 28 : 30;
    std::string rec = FutureHead(q.transmission, '4', q.header, q.version, q.seq, q.id, 10, at + 2);
    Put(rec, h + 24, Time(q.time));
    Put(rec, h + at, Bcd(q.duration, 2));
    Seal(rec);
    return rec;
}

std::string FutureTimeRecord(int year, int month, int day, int hour, int minute, int second)
{
    std::string rec(12, '\0');
    rec[0] = kESC;
    rec[1] = char(0xFF);
    rec[2] = char(0xFF);
    const int parts[] = {year - 2000, month, day, hour, minute, second};
    // Binary, not BCD: a value of 25 is the byte 0x19. The six values fill bytes 3 to 8, and Seal
    // puts the check in byte 9.
    for (size_t i = 0; i < 6; ++i) rec[3 + i] = char(parts[i]);
    Seal(rec);
    return rec;
}

std::string FutureIndexRecord(int header, uint32_t seq)
{
    // The body is 20 bytes long: the padded id, then ten bytes left at zero.
    std::string rec = FutureHead('1', '5', header, 1, seq, "TAIEX", 10, 34);
    Seal(rec);
    return rec;
}

std::string BadChecksum(const std::string& rec, bool compressed)
{
    std::string bad = rec;
    // Compressed records end in their check, while the others have CR and LF after it.
    const size_t at = compressed ? bad.size() - 1 : bad.size() - 3;
    // XOR with a nonzero constant always changes the byte, so the check cannot match by chance.
    bad[at] = char(uint8_t(bad[at]) ^ 0x5A);
    return bad;
}

// Names must match exactly; for an unknown one fault keeps its old value.
bool ParseFault(const std::string& name, Fault& fault)
{
    static const std::pair<const char*, Fault> kNames[] = {
        {"badsum", Fault::BadSum}, {"garbage", Fault::Garbage}, {"split", Fault::Split},
        {"merge", Fault::Merge},   {"empty", Fault::Empty},   {"tail", Fault::Tail},
        {"malformed", Fault::Malformed}, {"repeat", Fault::Repeat}, {"reorder", Fault::Reorder},
    };
    for (const auto& [text, f] : kNames)
        if (name == text) {
            fault = f;
            return true;
        }
    return false;
}

std::string Garbage(size_t n, uint32_t seed)
{
    // High nibbles of 0xA and above: never a digit, never an ESC.
    std::string g(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // A linear congruential step on unsigned arithmetic, which wraps by definition, so a seed
        // gives the same bytes in each run.
        seed = seed * 1103515245u + 12345u;
        g[i] = char(0xA0 | ((seed >> 16) & 0x0F));
    }
    return g;
}

std::string Malformed(uint32_t seed)
{
    std::string d = Garbage(60, seed);
    d[0] = kESC;
    // A length of 9999 where either stream reads it: far more than is here.
    d[1] = d[2] = char(0x99);
    d[3] = char(0x01);
    // The futures length sits at header offset + 12: bytes 12 and 13 for offset 0, 14 and 15 for
    // offset 2.
    for (size_t at : {12, 13, 14, 15}) d[at] = char(0x99);
    return d;
}

std::vector<std::string> Datagrams(const std::vector<std::string>& records, int per, bool split, size_t at)
{
    std::vector<std::string> out;
    // A step of 0 would keep the loop below from advancing.
    if (per < 1) per = 1;
    for (size_t i = 0; i < records.size(); i += size_t(per)) {
        std::string d;
        // The last group may be shorter: five records with per 2 make datagrams of 2, 2 and 1.
        for (size_t k = i; k < records.size() && k < i + size_t(per); ++k) d += records[k];
        if (split && d.size() > 1) {
            // For 40 bytes, at 10 cuts into 10 and 30, while at 0 or 40 cuts into 20 and 20. A
            // datagram of one byte is not cut.
            const size_t cut = at > 0 && at < d.size() ? at : d.size() / 2;
            out.push_back(d.substr(0, cut));
            out.push_back(d.substr(cut));
        } else {
            out.push_back(std::move(d));
        }
    }
    return out;
}

bool DayPrices(const sampleday::Day& day, bool stk, int locator, const std::vector<std::string>& ids,
               std::vector<std::pair<uint64_t, uint64_t>>* out, std::string* error)
{
    // Cleared first, but after a false return it still holds the pairs of the ids before the
    // missing one.
    out->clear();
    // Stock records carry hundredths, futures records their digits.
    int64_t unit = sampleday::kScale;
    // One division by ten for each decimal the record keeps, stopping at 1. If the scale were
    // 10000, two decimals would leave a unit of 100.
    for (int d = 0; d < (stk ? 2 : locator) && unit > 1; ++d) unit /= 10;
    for (const std::string& id : ids) {
        const sampleday::Instrument* i = stk ? day.Find(id) : day.FindFuture(id);
        if (!i) {
            if (error) *error = "no price for " + id;
            return false;
        }
        // Division drops what is finer than the unit. The step is held at 1 or more, since a tick
        // below the unit would otherwise become 0 and the price could not move.
        out->emplace_back(uint64_t(i->Last() / unit), uint64_t(std::max<int64_t>(1, i->tick / unit)));
    }
    return true;
}

} // namespace mcastgen
