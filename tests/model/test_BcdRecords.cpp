// Packed-BCD readers and the trade price of the compressed stock record,
// read from raw record bytes.
#include "model/market/QuoteRecords.h"
#include "common/Sinks.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

// Takes ints so that values such as 0xA1 can be listed without a cast at each call; the cast to
// char keeps the low eight bits.
QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b) out.append(char(v));
    return out;
}

TEST(BcdTest, IntegerReader)
{
    // Each byte holds two decimal digits, high half first: 0x12 0x34 reads as 1234. A half above 9
    // gives -1 and no bytes give 0. Five bytes are accepted as long as the value fits an int; six
    // are refused even when the value is just 1.
    const std::pair<QByteArray, int> rows[] = {
        {Bytes({0x12, 0x34}), 1234},
        {Bytes({0x1A}), -1},
        {Bytes({0xA1}), -1},
        {QByteArray(), 0},
        {Bytes({0x00, 0x00, 0x09, 0x99}), 999},
        {Bytes({0x99, 0x99, 0x99, 0x99}), 99999999},
        {Bytes({0x02, 0x14, 0x74, 0x83, 0x64}), 214748364},
        {Bytes({0x21, 0x47, 0x48, 0x36, 0x47}), 2147483647},
        {Bytes({0x21, 0x47, 0x48, 0x36, 0x48}), -1}, // does not fit: unreadable, not wrapped
        {Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x01}), -1},
    };
    for (const auto& [bytes, want] : rows) EXPECT_EQ(BcdToInt(bytes), want) << bytes.toHex().toStdString();
}

TEST(BcdTest, RealReader)
{
    EXPECT_DOUBLE_EQ(BcdToFloat(Bytes({0x12, 0x34})), 1234.0);
    // Nine bytes, or eighteen digits, is the longest input accepted; ten bytes give -1 below even
    // though all of them are zero.
    EXPECT_DOUBLE_EQ(BcdToFloat(Bytes({0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99})), 999999999999999999.0);
    EXPECT_DOUBLE_EQ(BcdToFloat(Bytes({0x00, 0x00, 0x12, 0x34, 0x56, 0x78})), 12345678.0);
    EXPECT_DOUBLE_EQ(BcdToFloat(Bytes({0x0F})), -1.0);
    EXPECT_DOUBLE_EQ(BcdToFloat(QByteArray(10, '\0')), -1.0);
    EXPECT_DOUBLE_EQ(BcdToFloat(QByteArray()), 0.0);
}

// A compressed record: mode byte, flags, format, sequence, id, trade ticks.
QByteArray Record(const char* id, int modeByte, int ticks, bool trade = true)
{
    // The parts add up to 15 bytes: four single bytes, four of sequence, six of id and one of
    // ticks. Cutting the record to 14 therefore loses exactly the ticks.
    QByteArray r;
    r.append(char(0x01)); // leading byte of the frame
    r.append(char(modeByte));
    r.append(char((trade ? 0x80 : 0) | 0x11));
    r.append(char(0x07));
    r.append(Bytes({0x00, 0x00, 0x12, 0x34}));
    // Padding to six keeps the tick byte at offset 14 for a four-character id too.
    r.append(QByteArray(id).leftJustified(6, ' '));
    // Ticks travel as one signed byte, so -3 is stored as 0xFD and the range is -128 to 127.
    r.append(char(int8_t(ticks)));
    return r;
}

std::unique_ptr<TStk> Stk(const char* id, const char* ref, const char* ceil, const char* floor,
                          const char* industry = "24")
{
    auto c = [](const char* t) {
        Currency v;
        Currency::tryParse(QString::fromLatin1(t), v);
        return v;
    };
    return std::make_unique<TStk>(smTse, QString::fromLatin1(id), u"股"_qs, c(ref), c(ceil), c(floor),
                                  QString::fromLatin1(industry), u"1"_qs, false, ' ', Currency(), Currency(), QString(),
                                  QString(), mdN);
}

QString Trade(TMarket& m, TStk* s, const QByteArray& rec)
{
    // Starts empty, so an empty result means that no price was delivered.
    QString out;
    m.Discompresswenlo(s, rec, out, true);
    return out;
}

TEST(CompressedRecordTest, TradePrices)
{
    TMarket m;
    auto s = Stk("2330", "100", "110", "90");
    auto low = Stk("2330", "9.99", "10.98", "8.99");
    auto w = Stk("041234", "4.5", "4.8", "4.2", "");
    auto b = Stk("23301", "150", "165", "135", "");
    auto cheap = Stk("2330", "1", "1.1", "0.9");
    struct Row {
        TStk* stk;
        QByteArray rec;
        QString want;
    };
    // The high digit of the mode byte picks the starting price: 1 limit-up, 2 reference, 3
    // limit-down. The ticks are then walked one at a time, each with the step of its price band.
    // From 100, three down give 99.9, 99.8, 99.7 and three up give 100.5, 101, 101.5; from 9.99,
    // two up give 10.00 and 10.05.
    const Row rows[] = {
        {s.get(), Record("2330", 0x20, -3), u"99.7"_qs},
        {s.get(), Record("2330", 0x20, 3), u"101.5"_qs},
        {s.get(), Record("2330", 0x25, 0), u"100"_qs},    // low digit not used
        {s.get(), Record("2330", 0x10, -1), u"109.5"_qs}, // from limit-up
        {s.get(), Record("2330", 0x30, 2), u"90.2"_qs},   // from limit-down
        {low.get(), Record("2330", 0x20, 2), u"10.05"_qs},
        {w.get(), Record("041234", 0x10, -1), u"4.79"_qs},
        {b.get(), Record("23301", 0x20, -2), u"149.9"_qs},
        {s.get(), Record("2303", 0x20, 1), QString()},        // someone else's record
        {s.get(), Record("2330", 0x40, 1), QString()},        // no such mode
        {s.get(), Record("2330", 0x2A, 1), QString()},        // mode byte not BCD: no price
        {cheap.get(), Record("2330", 0x20, -128), QString()}, // walked to nothing
        {s.get(), Record("2330", 0x20, 1).left(14), QString()},
        {s.get(), QByteArray(), QString()},
        {nullptr, Record("2330", 0x20, 1), QString()},
    };
    for (const Row& r : rows) EXPECT_EQ(Trade(m, r.stk, r.rec), r.want) << r.rec.toHex().toStdString();
}

TEST(CompressedRecordTest, BondsGiveNoPrice)
{
    TMarket m;
    auto bond = Stk("B12345", "100", "110", "90", "");
    ASSERT_EQ(bond->LevelType, ltBond);
    // Filled beforehand to tell an untouched output from one that was cleared.
    QString out = u"kept"_qs;
    m.Discompresswenlo(bond.get(), Record("B12345", 0x20, 1), out, true);
    EXPECT_EQ(out, u"kept"_qs);
}

TEST(CompressedRecordTest, WarrantTradeWritesNoLogLine)
{
    TMarket m;
    auto w = Stk("0312G7", "4.5", "4.8", "4.2", "");
    ASSERT_EQ(w->LevelType, ltWarrant);
    // Emptied first because the sink is shared and the check below wants no line at all.
    DefaultSink().clear();
    EXPECT_EQ(Trade(m, w.get(), Record("0312G7", 0x10, -1)), u"4.79"_qs);
    EXPECT_TRUE(DefaultSink().lines().isEmpty()) << DefaultSink().lines().join(u'|').toStdString();
}

TEST(CompressedRecordTest, DecodingHookLeavesTheStockAlone)
{
    TMarket m;
    auto s = Stk("2330", "100", "110", "90");
    // The flag is lowered before the call, so finding it raised afterwards could only come from
    // the decoding.
    s->SetDirty(false);
    // This entry point takes the record without the leading frame byte, hence mid(1).
    m.DecodeMessageQuota(true, s.get(), Record("2330", 0x20, 1).mid(1));
    EXPECT_EQ(s->SalPrice(), Currency());
    EXPECT_FALSE(s->Dirty());
}

TEST(TickWalkTest, BoundaryPriceTakesTheStepOfTheBandItMovesInto)
{
    int price = 0;
    // Prices are whole hundredths, so 9990 is 99.90. The last three numbers are floor, reference
    // and ceiling, and the zero before the tick count means that no base is given.
    ASSERT_TRUE(PriceFromTicks(u"2330"_qs, u"24"_qs, 2, 0, 3, 9000, 9990, 11000, price));
    EXPECT_EQ(price, 10100); // 99.90 -> 100.00 -> 100.50 -> 101.00
    ASSERT_TRUE(PriceFromTicks(u"2330"_qs, u"24"_qs, 2, 10000, -1, 0, 50000, 0, price));
    EXPECT_EQ(price, 9990); // a base replaces the reference in mode 2
    // Mode 0 names no starting price and a bond has no tick walk, so both calls report failure.
    EXPECT_FALSE(PriceFromTicks(u"2330"_qs, u"24"_qs, 0, 0, 1, 9000, 10000, 11000, price));
    EXPECT_FALSE(PriceFromTicks(u"B12345"_qs, QString(), 2, 0, 1, 9000, 10000, 11000, price));

    int p = 10000, t = -3;
    // Price and tick count are both changed in place: three steps of 10 bring 10000 to 9970 and
    // use up all ticks. A start on the upper edge still counts as inside the band.
    MoveInBand(p, t, 5000, 10000, 10);
    EXPECT_EQ(p, 9970);
    EXPECT_EQ(t, 0);
    p = 20000, t = 1;
    MoveInBand(p, t, 5000, 10000, 10); // outside the band: nothing
    EXPECT_EQ(p, 20000);
    EXPECT_EQ(t, 1);
}

} // namespace
