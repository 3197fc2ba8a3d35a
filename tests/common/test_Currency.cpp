#include <gtest/gtest.h>
#include "Currency.h"

TEST(Currency, DivisionRoundsToNearestTiesToEven)
{
    struct Case { int64_t num, den, expectRaw; } cases[] = {
        {1, 3, 3333},                     // 0.33333.. -> 0.3333
        {2, 3, 6667},
        {1, 20000 * 1, 0},                // 0.00005 -> 0 (tie, even)
        {3, 20000, 2},                    // 0.00015 -> 0.0002 (tie, even)
        {-3, 20000, -2},
        {23, 2, 115000},                  // 11.5 exact
    };
    for (const auto& c : cases) {
        const Currency r = Currency(c.num) / Currency(c.den);
        EXPECT_EQ(r.raw(), c.expectRaw) << c.num << "/" << c.den;
    }
    EXPECT_EQ((Currency(5) / Currency(0)).raw(), 0);
}

TEST(Currency, ParseAndPrint)
{
    Currency c;
    ASSERT_TRUE(Currency::tryParse("16500.25", c));
    EXPECT_EQ(c.raw(), 165002500);
    EXPECT_EQ(c.toString(), "16500.25");
    ASSERT_TRUE(Currency::tryParse("-0.00015", c));
    EXPECT_EQ(c.raw(), -2);
    EXPECT_FALSE(Currency::tryParse("12a", c));
    EXPECT_FALSE(Currency::tryParse("", c));
    EXPECT_EQ(Currency(-3).toString(), "-3");
    EXPECT_EQ(Currency::fromDouble(1.005).toString(), "1.005");
}

TEST(Currency, ProductRoundsHalfEven)
{
    EXPECT_EQ((Currency::fromRaw(5) * Currency::fromRaw(5000)).raw(), 2);   // 0.0005*0.5=0.00025 -> 0.0002
    EXPECT_EQ((Currency::fromRaw(15) * Currency::fromRaw(5000)).raw(), 8);  // 0.00075 -> 0.0008
    EXPECT_EQ((Currency(3) * Currency::fromDouble(112.5)).toString(), "337.5");
}
