#pragma once
// The exchanges' side of the multicast quote streams: stock and futures
// records made byte by byte (packed BCD, XOR checks) and the faults a stream
// can carry. Plain C++ of its own; it shares nothing with the client that
// reads these records.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sampleday/SampleDay.h"

namespace mcastgen {

constexpr char kESC = '\x1B';

// Packed BCD of value in `bytes` bytes, most significant first; digits that
// do not fit are cut from the top.
std::string Bcd(uint64_t value, int bytes);
// XOR of bytes first..last inclusive.
uint8_t Xor(const std::string& rec, size_t first, size_t last);

struct StockTrade {
    std::string id;      // up to 6 characters
    uint64_t price = 0;  // hundredths
    uint64_t volume = 0; // lots of the trade
    uint64_t total = 0;  // total volume
    uint32_t seq = 0;
    bool listed = true;    // business type 1 (listed), else 2 (OTC)
    uint8_t format = 0x06; // 0x06 or 0x17
    int version = 4;       // 2 or below: the older field places
    bool trade = true;     // the trade flag
};
// A plain stock record: ESC, its length (BCD), business type, format,
// version, sequence, id, time, the trade flag and price at the places of its
// version, volumes, the XOR check and CR LF.
std::string StockRecord(const StockTrade& t);

struct CompressedTrade {
    std::string id;
    int mode = 2;  // 1 limit-up, 2 reference, 3 limit-down based
    int ticks = 0; // signed ticks from the mode's price
    int kind = 7;  // 7/8 format 6 listed/OTC, 18/19 format 17
    uint32_t seq = 0;
    bool trade = true;
};
// A compressed stock record without book levels: 15 bytes, 5 more with a
// trade (its signed ticks in byte 14), the last one the XOR check of bytes
// 1 on.
std::string CompressedRecord(const CompressedTrade& t);

struct FutureTrade {
    std::string id;     // product id, up to 20 characters
    uint64_t price = 0; // price digits (scaled by the product's locator)
    uint64_t volume = 1;
    uint64_t total = 0;      // also gives the second of its time
    uint32_t seq = 0;        // bytes 3-6, a field the receiver does not read
    char transmission = '2'; // '2' futures, '5' options
    int header = 2;          // the header offset: 0 or 2
};
// A version-4 futures trade record: h + 41 + 17 bytes, the body length 41 as
// BCD at h + 12, the XOR check of bytes 1 .. n - 4 in byte n - 3, CR LF.
std::string FutureRecord(const FutureTrade& t);

// The futures records of every kind and version, laid out by the
// exchange's field tables from h (the header offset): the version at h + 11,
// the body length L at h + 12, the product id at h + 14 (20 bytes, 10 in a
// version-2 trade, a version-1 book and a quote request), the XOR check at
// h + L + 14 and CR LF.
struct FutureTime {
    int hour = 9, minute = 0, second = 0, hundredths = 0;
};
struct FuturePrice {
    bool negative = false;
    uint64_t digits = 0; // price digits; x 0.001 in a version-2 trade and a version-1 book
    uint64_t volume = 1; // a match's volume, a level's quantity
};
struct FutureTradeRec {
    std::string id;
    char transmission = '2'; // '2' futures, '5' options
    int header = 2;
    int version = 4; // 2, 3 or 4
    uint32_t seq = 0;
    FutureTime time;
    FuturePrice first;
    std::vector<FuturePrice> more; // further matches, at most 127
    uint64_t total = 0;
};
std::string FutureTradeRecord(const FutureTradeRec& t);

struct FutureBookRec {
    std::string id;
    char transmission = '2';
    int header = 2;
    int version = 2; // 1 or 2
    uint32_t seq = 0;
    FuturePrice bid[5], ask[5]; // the best first
};
std::string FutureBookRecord(const FutureBookRec& b);

struct FutureQuoteRequestRec {
    std::string id;
    char transmission = '2';
    int header = 2;
    int version = 1; // 1 or 2
    uint32_t seq = 0;
    FutureTime time;
    uint64_t duration = 0;
};
std::string FutureQuoteRequestRecord(const FutureQuoteRequestRec& q);

// A time record: 0xFF 0xFF, then year - 2000, month, day, hour, minute and
// second as binary bytes; 12 bytes with its XOR check and CR LF.
std::string FutureTimeRecord(int year, int month, int day, int hour, int minute, int second);
// An index record (transmission '1', kind '5') of the header offset.
std::string FutureIndexRecord(int header, uint32_t seq);

// Spoils a record's XOR check (flips the byte it is compared with).
std::string BadChecksum(const std::string& rec, bool compressed);

// What a stream can carry besides good datagrams.
enum class Fault { BadSum, Garbage, Split, Merge, Empty, Tail, Malformed, Repeat, Reorder };
bool ParseFault(const std::string& name, Fault& fault);
// Bytes that no framing takes for a record: no ESC, no readable length.
std::string Garbage(size_t n, uint32_t seed);

// A datagram that starts like a record whose length (9999 in the stock
// and in the futures length field of either header offset) runs far past
// its 60 bytes.
std::string Malformed(uint32_t seed);

// The datagrams for the records of one turn: records joined `per` to a
// datagram, each datagram cut in two when split: after its first `at`
// bytes, or in the middle when at is 0 (or not inside it).
std::vector<std::string> Datagrams(const std::vector<std::string>& records, int per, bool split, size_t at = 0);

// Each id's last price and walk step from the sample day, in the records' units:
// a stock's hundredths, a future's price digits of the locator (a future by
// its product code: "TXFA7" is TXF's). False naming the first id it lacks.
bool DayPrices(const sampleday::Day& day, bool stk, int locator, const std::vector<std::string>& ids,
               std::vector<std::pair<uint64_t, uint64_t>>* out, std::string* error);

} // namespace mcastgen
