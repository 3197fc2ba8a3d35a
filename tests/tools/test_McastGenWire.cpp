// The multicast generator's own record encoders: BCD, XOR checks, the
// stock, compressed and futures record layouts, garbage and datagrams.
#include <gtest/gtest.h>

#include "tools/mcastgen/McastGenWire.h"

using namespace mcastgen;

namespace {

// Writes two lowercase hex digits for each byte. The loop variable is unsigned because a negative
// char would index outside the digits table.
std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reads n BCD bytes from offset at as one decimal number, two digits to a byte: 0x12 0x34 gives
// 12, then 12 * 100 + 34 = 1234. The result is an int, so a five-byte field can be read only up to
// 2147483647.
int Digits(const std::string& rec, size_t at, size_t n)
{
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 100 + (uint8_t(rec[i]) >> 4) * 10 + (uint8_t(rec[i]) & 15);
    return v;
}

} // namespace

TEST(McastGenWire, BcdAndXor)
{
    const struct {
        uint64_t value;
        int bytes;
        const char* hex;
    } cases[] = {
        {0, 1, "00"},
        {7, 1, "07"},
        {59, 1, "59"},
        {1234, 2, "1234"},
        {43, 2, "0043"},
        {123456, 2, "3456"},
        {58000, 5, "0000058000"},
    };
    // Short values get leading zeros, and digits that do not fit are dropped from the front:
    // 123456 in two bytes is 3456.
    for (const auto& c : cases) EXPECT_EQ(Hex(Bcd(c.value, c.bytes)), c.hex) << c.value;
    // The arguments are the first offset and the number of bytes: 02, 04 and 08 give 0E. A count
    // of zero gives 0.
    EXPECT_EQ(Xor(std::string("\x01\x02\x04\x08", 4), 1, 3), 0x0E);
    EXPECT_EQ(Xor(std::string("\x01\x02", 2), 1, 0), 0);
}

TEST(McastGenWire, StockRecordsOfEachVersion)
{
    // n is the whole record's length; flag and price are offsets from 0, with ESC at 0. The two
    // versions differ in all three.
    const struct {
        const char* name;
        int version;
        size_t n, flag, price;
    } cases[] = {
        {"version 4: flag 22, price read at 29-31", 4, 43, 22, 29},
        {"version 2: flag 19, price at 21-23", 2, 35, 19, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StockTrade t;
        t.id = "2330";
        t.price = 57850;
        t.version = c.version;
        t.format = 0x17;
        const std::string rec = StockRecord(t);
        ASSERT_EQ(rec.size(), c.n);
        EXPECT_EQ(rec[0], kESC);
        EXPECT_EQ(Digits(rec, 1, 2), int(c.n));
        EXPECT_EQ(rec[3], 1);
        EXPECT_EQ(uint8_t(rec[4]), 0x17);
        EXPECT_EQ(Digits(rec, 5, 1), c.version);
        EXPECT_EQ(rec.substr(10, 6), "2330  ");
        EXPECT_EQ(uint8_t(rec[c.flag]) & 0x80, 0x80);
        EXPECT_EQ(Digits(rec, c.price, 3), 57850);
        // The check leaves out ESC, itself and the closing CR LF. In a record of 43 bytes it
        // covers bytes 1 to 39 and stands at 40.
        EXPECT_EQ(uint8_t(rec[c.n - 3]), Xor(rec, 1, c.n - 4));
        EXPECT_EQ(rec.substr(c.n - 2), "\r\n");
        // BadChecksum is told which layout it gets, because the check's place differs: third from
        // the end here, the last byte in a compressed record.
        const std::string bad = BadChecksum(rec, false);
        EXPECT_NE(uint8_t(bad[c.n - 3]), Xor(bad, 1, c.n - 4));
    }
}

TEST(McastGenWire, CompressedRecordsCarryTheirLengthInTheFlags)
{
    for (bool trade : {true, false}) {
        CompressedTrade t;
        t.id = "2317";
        t.ticks = -3;
        t.trade = trade;
        const std::string rec = CompressedRecord(t);
        const uint8_t flags = uint8_t(rec[2]);
        // The length follows from the flags: 15 fixed bytes, three for each unit counted in bits
        // 4-6 and in bits 1-3, and five more when the top bit is set. Flags of 0x92 would give 15
        // + 3 + 3 + 5 = 26.
        const size_t n = 15 + 3 * ((flags >> 4) & 7) + 3 * ((flags >> 1) & 7) + ((flags & 0x80) ? 5 : 0);
        EXPECT_EQ(rec.size(), n);
        EXPECT_EQ(Digits(rec, 3, 1), 7);
        EXPECT_EQ(Digits(rec, 1, 1) / 10, 2);
        EXPECT_EQ(rec.substr(8, 6), "2317  ");
        if (trade) {
            // The ticks are one signed byte, so -3 is stored as 0xFD. It is looked at only when
            // the record was built as a trade.
            EXPECT_EQ(int8_t(rec[14]), -3);
        }
        // No CR LF follows here: the check is the last byte and covers all the others but ESC.
        EXPECT_EQ(uint8_t(rec[n - 1]), Xor(rec, 1, n - 2));
        const std::string bad = BadChecksum(rec, true);
        EXPECT_NE(uint8_t(bad[n - 1]), Xor(bad, 1, n - 2));
    }
}

TEST(McastGenWire, FuturesRecordsOfBothHeaderOffsets)
{
    // The header value moves the later fields by that many bytes, so every offset from the length
    // field on is written as h plus a fixed place.
    for (int h : {0, 2}) {
        SCOPED_TRACE(h);
        FutureTrade t;
        t.id = "TXFA6";
        t.price = 22015;
        t.total = 77;
        t.header = h;
        const std::string rec = FutureRecord(t);
        const size_t L = size_t(Digits(rec, size_t(h) + 12, 2));
        EXPECT_EQ(L, 41u);
        // 14 bytes stand before the body and three after it: with h = 0 that is 14 + 41 + 3 = 58.
        ASSERT_EQ(rec.size(), size_t(h) + L + 17);
        EXPECT_EQ(rec.substr(0, 3), "\x1B"
                                    "21");
        EXPECT_EQ(Digits(rec, size_t(h) + 11, 1), 4);
        EXPECT_EQ(rec.substr(size_t(h) + 14, 20), "TXFA6               ");
        EXPECT_EQ(rec[size_t(h) + 40], '0');
        EXPECT_EQ(Digits(rec, size_t(h) + 41, 5), 22015);
        EXPECT_EQ(Digits(rec, size_t(h) + 51, 4), 77);
        EXPECT_EQ(uint8_t(rec[rec.size() - 3]), Xor(rec, 1, rec.size() - 4));
    }
}

TEST(McastGenWire, GarbageHasNoEscAndNoDigitsAndDatagramsJoinOrSplit)
{
    const std::string g = Garbage(200, 9);
    ASSERT_EQ(g.size(), 200u);
    for (unsigned char c : g) {
        EXPECT_NE(c, 0x1B);
        // A high half above 9 is no BCD digit, so garbage cannot be read as a number.
        EXPECT_GT(c >> 4, 9);
    }
    const std::vector<std::string> recs = {"aaaa", "bbbb", "cccc"};
    EXPECT_EQ(Datagrams(recs, 1, false), recs);
    // Records are joined in groups of the given size, and the last group may be smaller.
    EXPECT_EQ(Datagrams(recs, 2, false), (std::vector<std::string>{"aaaabbbb", "cccc"}));
    // All three join into 12 bytes, and with no place given the cut falls in the middle, after
    // byte 6.
    EXPECT_EQ(Datagrams(recs, 3, true), (std::vector<std::string>{"aaaabb", "bbcccc"}));
    // Cut where asked, in the middle when that is not inside the datagram.
    EXPECT_EQ(Datagrams(recs, 3, true, 3), (std::vector<std::string>{"aaa", "abbbbcccc"}));
    // Each datagram is four bytes long, so a cut at 4 would leave nothing behind it; the middle,
    // 2, is used instead.
    EXPECT_EQ(Datagrams(recs, 1, true, 4), (std::vector<std::string>{"aa", "aa", "bb", "bb", "cc", "cc"}));
    Fault f;
    EXPECT_TRUE(ParseFault("badsum", f));
    EXPECT_EQ(f, Fault::BadSum);
    EXPECT_TRUE(ParseFault("empty", f));
    EXPECT_EQ(f, Fault::Empty);
    // An unknown word is refused by the return value, so f means something only after true.
    EXPECT_FALSE(ParseFault("late", f));
}
