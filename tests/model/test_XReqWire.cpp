// Wire fields shared by the derivative requests and report records.
#include <gtest/gtest.h>
#include "common/Header.h"
#include "model/wire/XOdrReports.h"
#include "model/wire/XOdrReq.h"
#include "tests/support/TestMoney.h"

TEST(XReqWire, ImpliedPriceAndSign)
{
    // Prices go out with four implied decimals: 16500.5 times 10000 is 165005000, padded with
    // zeros on the left to 11 digits. The sign is a field of its own, so -12 gives "-" and digits
    // without a minus.
    struct Case {
        const char* price;
        int width;
        const char* sign;
        const char* digits;
    } cases[] = {
        {"16500.5", 11, "0", "00165005000"}, {"-12", 11, "-", "00000120000"},    {"0", 11, "0", "00000000000"},
        {"16500", 12, "0", "000165000000"},  {"0.0001", 11, "0", "00000000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PriceSign(Cur(c.price)), QByteArray(c.sign)) << c.price;
        EXPECT_EQ(ImpliedPrice(Cur(c.price), c.width), QByteArray(c.digits)) << c.price;
    }
}

TEST(XReqWire, SplitPriceKeepsThousandthsUncut)
{
    struct Case {
        const char* price;
        int base;
        const char* whole;
        const char* frac;
    } cases[] = {
        {"112.005", 32, "112", "5"},                              // 112 and 5/32
        {"112", 32, "112", "0"},     {"112.5", 32, "112", "500"}, // one decimal pads to three
        {"0.0625", 16, "0", "625"},                               // four decimals are not cut
        {"98.31", 64, "98", "310"},
    };
    for (const auto& c : cases) {
        // The fraction is padded on the right to at least three digits, then loses its leading
        // zeros: .005 becomes 5, .5 becomes 500 and .0625 becomes 625. The base is passed on as
        // text and does not scale the fraction.
        const TSplitPrice s = SplitPrice(Cur(c.price), c.base);
        EXPECT_EQ(s.Whole, QString::fromLatin1(c.whole)) << c.price;
        EXPECT_EQ(s.Fraction, QString::fromLatin1(c.frac)) << c.price;
        EXPECT_EQ(s.Base, QString::number(c.base)) << c.price;
    }
}

TEST(XReqWire, FramesWrapHeaderAndBody)
{
    THeader h;
    h.setReqNo("87401001");
    h.setTxId("202");
    h.setBodyLen(3);
    const QByteArray f = FixedFrame(h, "abc");
    // A start byte, the 62-character header, the three-byte body, then 0x03 and a newline.
    ASSERT_EQ(f.size(), 1 + 62 + 3 + 2);
    EXPECT_EQ(f.front(), '\x02');
    EXPECT_EQ(f.mid(1, 62), h.Data().toLatin1());
    EXPECT_EQ(f.right(5), QByteArray("abc\x03\n"));
    EXPECT_EQ(XmlFrame("<req />"), QString::fromLatin1("\x02<req />\x03\n"));
}

TEST(XReqWire, FixedRecordFields)
{
    // Positions count from 1: text in 1-4, a number in 5-8, a signed price in 9-20 and one
    // character at 21.
    const TFixedRec r(QByteArray("AB  0003-00000120000x"));
    EXPECT_EQ(r.Str(1, 4), "AB  ");
    EXPECT_EQ(r.Trim(1, 4), "AB");
    EXPECT_EQ(r.Int(5, 4), 3);
    EXPECT_EQ(r.Price(9, 12).raw(), -120000); // -12
    EXPECT_EQ(r.Price(1, 4).raw(), 0);        // not a number reads 0
    // Int throws on text, where Price reads the same field as 0.
    EXPECT_THROW(r.Int(1, 4), EOdrParseError);
    EXPECT_EQ(r.Char(21), 'x');
    EXPECT_EQ(r.Char(22), ' '); // beyond the end
    // A field that runs past the end is cut to what is there: one character of the five asked for.
    EXPECT_EQ(r.Str(21, 5), "x");
    EXPECT_EQ(r.Str(30, 2), "");
}
