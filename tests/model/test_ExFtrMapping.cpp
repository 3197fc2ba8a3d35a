/*
 * Checks the price arithmetic for fractional products and the table that maps an exchange and
 * commodity to another system's names. ExPriceByPtr moves a price by n ticks and formats it, and
 * ExCalcPrice turns it into a plain number. TMappings finds rows by a padded key that MapKey or
 * MapKeyOfProductId builds, and adding a known key updates its row in place.
 */
#include <gtest/gtest.h>
#include "model/market/ExFtrDefs.h"

namespace {

TEST(ExFtrFractions, PriceByPtr)
{
    struct Row {
        int n;
        const char* price;
        const char* tick;
        int pBase;
        const char* text;
    };
    // With a base, price decimals and tick both count fractions: 112.010 plus 3 ticks of 2 is
    // 16/32. Bases 64 and 128 are shown in 32nds, and base 0 is plain decimal arithmetic.
    const Row rows[] = {
        {1, "112.031", "1", 32, "113'00"}, // 112 31/32 + 1/32
        {0, "112.005", "1", 32, "112'05"},   {-1, "112.000", "1", 32, "111'31"},    {3, "112.010", "2", 32, "112'16"},
        {1, "112.010", "1", 64, "112'05.5"},                                        // 11/64 = 5.5 32nds
        {0, "112.010", "1", 64, "112'05.0"}, {1, "112.012", "1", 128, "112'03.25"}, // 13/128 = 3.25 32nds
        {1, "5.003", "1", 8, "5.5"},                                                // eighths: plain decimal
        {0, "5.001", "1", 4, "5.25"},        {2, "4012.25", "0.25", 0, "4012.75"},  {-3, "100", "0.5", 0, "98.5"},
    };
    for (const auto& r : rows) {
        Currency price, tick;
        ASSERT_TRUE(Currency::tryParse(r.price, price));
        ASSERT_TRUE(Currency::tryParse(r.tick, tick));
        EXPECT_EQ(ExPriceByPtr(r.n, price, tick, r.pBase), r.text) << r.price << " n=" << r.n << " base=" << r.pBase;
    }
}

TEST(ExFtrFractions, CalcPrice)
{
    struct Row {
        const char* price;
        int pBase;
        double value;
    };
    // Three decimals make the numerator, so 112.1 means 100 over the base, not 1 or 10.
    const Row rows[] = {
        {"112.01", 32, 112.3125},
        {"112.005", 32, 112 + 5.0 / 32},
        {"112.1", 64, 112 + 100.0 / 64},
        {"4012.25", 0, 4012.25},
        {"112", 32, 112},
    };
    for (const auto& r : rows) {
        Currency price;
        ASSERT_TRUE(Currency::tryParse(r.price, price));
        EXPECT_DOUBLE_EQ(ExCalcPrice(price, r.pBase), r.value) << r.price;
    }
}

TEST(ExFtrMapping, KeysAreTwoPaddedHalves)
{
    EXPECT_EQ(MapKeyOfProductId("CMEES"), QString("CME").leftJustified(20) + QString("ES").leftJustified(20));
    // The first three characters are the exchange and all the rest is the commodity; each half is
    // padded to 20.
    EXPECT_EQ(MapKeyOfProductId("CBTZN1234"), QString("CBT").leftJustified(20) + QString("ZN1234").leftJustified(20));
    EXPECT_EQ(MapKey("CME", "ES").size(), 40);
}

TEST(ExFtrMapping, AddMappingKeepsTargetOnBlankCommodity)
{
    TMappings maps;
    maps.AddMapping("CME", "ES", "CME", "S&P500", "2", "x");
    // A blank target commodity leaves the whole row as it was, the exchange included.
    maps.AddMapping("CME", "ES", "OTHER", "  ", "5", "5");
    ASSERT_EQ(maps.Count(), 1);
    TMapping* row = maps.FindMappingById(MapKey("CME", "ES"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Exchange, "CME");
    EXPECT_EQ(row->Commodity, "S&P500");
    EXPECT_EQ(row->Mul, 2);
    EXPECT_EQ(row->Method, 1); // unreadable text

    maps.AddMapping("CME", "ES", "CME2", "ES2", "9", "9");
    // The pointer fetched before the second update still shows the row, since the update changes
    // it in place.
    EXPECT_EQ(row->Exchange, "CME2");
    EXPECT_EQ(row->Commodity, "ES2");
    EXPECT_EQ(row->Mul, 2); // an existing row keeps multiplier and method

    EXPECT_EQ(maps.FindMappingById(MapKey("CME", "NQ")), nullptr);
    EXPECT_EQ(maps.GetMapping(1), nullptr);
    EXPECT_EQ(maps.GetMapping(-1), nullptr);
}

} // namespace
