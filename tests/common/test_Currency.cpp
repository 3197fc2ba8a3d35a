/*
 * Checks Currency, a 64-bit count of ten-thousandths, in its arithmetic, parsing and printing. The
 * first tests cover everyday values; the CurrencyLimits tests go to both ends of the range.
 * Results are compared through raw(), so a difference of one unit shows. Together they fix three
 * rules: results round to the nearest unit with ties to even, division by zero gives 0, and a
 * result outside the range throws EConvertError, while tryParse returns false instead.
 */
#include <gtest/gtest.h>
#include "common/Currency.h"

#include <functional>
#include <limits>
#include <type_traits>

TEST(Currency, DivisionRoundsToNearestTiesToEven)
{
    // Operands are whole amounts and the result is in units of 0.0001. 3 / 20000 is 0.00015, or
    // 1.5 units, halfway between 1 and 2, and goes to the even 2; 1 / 20000 is half a unit and
    // goes to 0.
    struct Case {
        int64_t num, den, expectRaw;
    } cases[] = {
        {1, 3, 3333},                       // 0.33333.. -> 0.3333
        {2, 3, 6667},    {1, 20000 * 1, 0}, // 0.00005 -> 0 (tie, even)
        {3, 20000, 2},                      // 0.00015 -> 0.0002 (tie, even)
        {-3, 20000, -2}, {23, 2, 115000},   // 11.5 exact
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
    // The text is -1.5 units, so parsing rounds ties to even as division does.
    ASSERT_TRUE(Currency::tryParse("-0.00015", c));
    EXPECT_EQ(c.raw(), -2);
    EXPECT_FALSE(Currency::tryParse("12a", c));
    EXPECT_FALSE(Currency::tryParse("", c));
    EXPECT_EQ(Currency(-3).toString(), "-3");
    // The double nearest to 1.005 lies slightly below it, so cutting off instead of rounding could
    // give 1.0049.
    EXPECT_EQ(Currency::fromDouble(1.005).toString(), "1.005");
}

TEST(Currency, ProductRoundsHalfEven)
{
    EXPECT_EQ((Currency::fromRaw(5) * Currency::fromRaw(5000)).raw(), 2);  // 0.0005*0.5=0.00025 -> 0.0002
    EXPECT_EQ((Currency::fromRaw(15) * Currency::fromRaw(5000)).raw(), 8); // 0.00075 -> 0.0008
    EXPECT_EQ((Currency(3) * Currency::fromDouble(112.5)).toString(), "337.5");
}

namespace {

constexpr int64_t MaxRaw = std::numeric_limits<int64_t>::max();
constexpr int64_t MinRaw = std::numeric_limits<int64_t>::min();
const Currency MaxC = Currency::fromRaw(MaxRaw);
const Currency MinC = Currency::fromRaw(MinRaw);

// An integer becomes money only when asked by name.
static_assert(!std::is_convertible_v<int, Currency>);
// Without this an integer could slip in where money is expected, and a raw count could be taken
// for whole amounts, 10000 times too large.
static_assert(!std::is_convertible_v<int64_t, Currency>);
static_assert(std::is_constructible_v<Currency, int64_t>);

} // namespace

TEST(CurrencyLimits, PrintAndParseAtTheEndsOfTheRange)
{
    EXPECT_EQ(MaxC.toString(), "922337203685477.5807");
    EXPECT_EQ(MinC.toString(), "-922337203685477.5808");

    // Range is judged after rounding: ...58074 rounds down to the maximum and passes, ...58075
    // rounds up past it and fails. Length alone is no ground for refusal, since leading zeros add
    // nothing to the value.
    struct Case {
        const char* text;
        bool ok;
        int64_t raw;
    } cases[] = {
        {"922337203685477.5807", true, MaxRaw},
        {"+922337203685477.5807", true, MaxRaw},
        {"922337203685477.5808", false, 0},
        {"-922337203685477.5808", true, MinRaw}, // the negative side holds one unit more
        {"-922337203685477.5809", false, 0},
        {"922337203685477.58074", true, MaxRaw},
        {"922337203685477.58075", false, 0},      // tie rounds to the even ...5808
        {"-922337203685477.58085", true, MinRaw}, // tie stays on the even ...5808
        {"-922337203685477.58086", false, 0},
        {"922337203685478", false, 0},
        {"1000000000000000", false, 0},
        {"-1000000000000000", false, 0},
        {"99999999999999999999999999999999999999999", false, 0},
        {"000000000000000000000000000000000000000001.5", true, 15000},
    };
    for (const auto& c : cases) {
        // A starting value that no accepted row produces, so an untouched target can be told from
        // a written one.
        Currency v = Currency::fromRaw(-1);
        ASSERT_EQ(Currency::tryParse(QString::fromLatin1(c.text), v), c.ok) << c.text;
        // A refused text leaves the target as it was.
        EXPECT_EQ(v.raw(), c.ok ? c.raw : -1) << c.text;
    }
}

TEST(CurrencyLimits, TiesRoundToEvenWhateverTheSigns)
{
    // {left raw, right, expected raw}; the right side is raw for products
    // and quotients by a Currency, a plain count for quotients by an integer.
    struct Case {
        int64_t a, b, expect;
    };
    // {25, 5000} is 12.5 units and goes to 12, while {35, -5000} is -17.5 and goes to -18. Ties
    // look at evenness, not at the sign.
    const Case products[] = {
        {5, 5000, 2},   {15, 5000, 8},   {-5, 5000, -2}, {-15, 5000, -8},
        {5, -5000, -2}, {-15, -5000, 8}, {25, 5000, 12}, {35, -5000, -18},
    };
    for (const auto& c : products)
        EXPECT_EQ((Currency::fromRaw(c.a) * Currency::fromRaw(c.b)).raw(), c.expect) << c.a << "*" << c.b;

    // The raw value is divided directly, with no scaling: 7 / 2 is 3.5 and goes to 4, and -11 / -3
    // is 3.67 and also goes to 4.
    const Case byCount[] = {
        {5, 2, 2},   {7, 2, 4},   {-5, 2, -2}, {-7, 2, -4},  {5, -2, -2},
        {7, -2, -4}, {-5, -2, 2}, {-7, -2, 4}, {10, -3, -3}, {-11, -3, 4},
    };
    for (const auto& c : byCount) EXPECT_EQ((Currency::fromRaw(c.a) / c.b).raw(), c.expect) << c.a << "/" << c.b;

    // The scale cancels between two raw values, so the quotient is multiplied by 10000 again: 3 *
    // 10000 / 20000 is 1.5 units and goes to 2.
    const Case byCurrency[] = {
        {1, 20000, 0},   {3, 20000, 2},   {-1, 20000, 0},         {-3, 20000, -2},         {1, -20000, 0},
        {3, -20000, -2}, {-3, -20000, 2}, {10000, -30000, -3333}, {70000, -20000, -35000},
    };
    for (const auto& c : byCurrency)
        EXPECT_EQ((Currency::fromRaw(c.a) / Currency::fromRaw(c.b)).raw(), c.expect) << c.a << "/" << c.b;
}

TEST(CurrencyLimits, ResultsThatFitAtTheEndsAreExact)
{
    // Evaluated from left to right, so the sum steps back from the limit before it returns to it;
    // adding first would overflow.
    EXPECT_EQ((MaxC - Currency::fromRaw(1) + Currency::fromRaw(1)).raw(), MaxRaw);
    EXPECT_EQ((MinC + Currency::fromRaw(1) - Currency::fromRaw(1)).raw(), MinRaw);
    // The negative side reaches one unit further, so the negated maximum is one above the minimum.
    EXPECT_EQ((-MaxC).raw(), MinRaw + 1);
    EXPECT_EQ((MaxC * int64_t(1)).raw(), MaxRaw);
    // The product of the raw values is 10000 times the result and does not fit 64 bits, so only
    // the final value may be checked against the range.
    EXPECT_EQ((MinC * Currency(1)).raw(), MinRaw);
    EXPECT_EQ((MaxC / Currency(1)).raw(), MaxRaw);
    EXPECT_EQ((MinC / int64_t(1)).raw(), MinRaw);
    EXPECT_EQ((MaxC / int64_t(-1)).raw(), -MaxRaw);
    EXPECT_EQ((MaxC / Currency()).raw(), 0); // x / 0 stays 0 on purpose
    EXPECT_EQ((MinC / int64_t(0)).raw(), 0);
    // Integer division drops the .5807, leaving 922337203685477 as the largest whole amount that
    // can be held.
    EXPECT_EQ(Currency(int64_t(MaxRaw / Currency::Scale)).raw(), MaxRaw / Currency::Scale * Currency::Scale);
    EXPECT_EQ(Currency(int64_t(MinRaw / Currency::Scale)).raw(), MinRaw / Currency::Scale * Currency::Scale);
    // The cast comes first because multiplying the smallest int by 10000 would overflow in 32
    // bits.
    EXPECT_EQ(Currency(std::numeric_limits<int>::min()).raw(), int64_t(std::numeric_limits<int>::min()) * 10000);
    // This is 9.2e18 units, just inside the limit of about 9.22e18.
    EXPECT_EQ(Currency::fromDouble(9.2e14).raw(), int64_t(9200000000000000000));
    EXPECT_EQ(Currency::fromDouble(-9.2e14).raw(), int64_t(-9200000000000000000));
    EXPECT_EQ(Currency::fromDouble(-0.0).raw(), 0);
}

// The rows reach the limit in different ways. Negating the minimum or dividing it by -1 gives one
// unit more than the maximum. 10^8 * 10^8 is 10^16, above the largest amount of about 9.2 * 10^14,
// though both factors are small. NaN has no place in the range and must be refused as well.
TEST(CurrencyLimits, ResultsThatDoNotFitRaiseTheConversionError)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Currency one = Currency::fromRaw(1);
    // clang-format off
    struct Case { const char* what; std::function<Currency()> run; } cases[] = {
        {"max + 0.0001", [&] { return MaxC + one; }},
        {"min - 0.0001", [&] { return MinC - one; }},
        {"max += 0.0001", [&] { Currency c = MaxC; c += one; return c; }},
        {"min -= 0.0001", [&] { Currency c = MinC; c -= one; return c; }},
        {"-min", [&] { return -MinC; }},
        {"max * 2", [&] { return MaxC * int64_t(2); }},
        {"2 * max", [&] { return int64_t(2) * MaxC; }},
        {"min * -1", [&] { return MinC * int64_t(-1); }},
        {"max *= 2", [&] { Currency c = MaxC; c *= 2; return c; }},
        {"10^8 * 10^8", [&] { return Currency(100000000) * Currency(100000000); }},
        {"-10^8 * 10^8", [&] { return Currency(-100000000) * Currency(100000000); }},
        {"max * 1.5", [&] { return MaxC * 1.5; }},
        {"10^12 * -10^4 as double", [&] { return Currency(int64_t(1000000000000)) * -1e4; }},
        {"1 * NaN", [&] { return Currency(1) * nan; }},
        {"max / 0.0001", [&] { return MaxC / one; }},
        {"min / -0.0001", [&] { return MinC / -one; }},
        {"10^12 / 0.0001", [&] { return Currency(int64_t(1000000000000)) / one; }},
        {"max / 0.5", [&] { return MaxC / Currency::fromRaw(5000); }},
        {"min / -1", [&] { return MinC / int64_t(-1); }},
        {"min / -1 as Currency", [&] { return MinC / Currency(-1); }},
        {"integer past the range", [&] { return Currency(int64_t(MaxRaw / Currency::Scale + 1)); }},
        {"integer before the range", [&] { return Currency(int64_t(MinRaw / Currency::Scale - 1)); }},
        {"largest integer", [&] { return Currency(MaxRaw); }},
        {"fromDouble NaN", [&] { return Currency::fromDouble(nan); }},
        {"fromDouble -NaN", [&] { return Currency::fromDouble(-nan); }},
        {"fromDouble inf", [&] { return Currency::fromDouble(inf); }},
        {"fromDouble -inf", [&] { return Currency::fromDouble(-inf); }},
        {"fromDouble 1e15", [&] { return Currency::fromDouble(1e15); }},
        {"fromDouble -1e15", [&] { return Currency::fromDouble(-1e15); }},
        {"fromDouble one past the range", [&] { return Currency::fromDouble(922337203685478.0); }},
        {"fromDouble max double", [&] { return Currency::fromDouble(std::numeric_limits<double>::max()); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The expressions are stored as functions so that they run here, inside the try, and not
        // while the table is being built.
        try {
            const Currency r = c.run();
            // Reached only when nothing was thrown; the value is printed to show what the overflow
            // turned into.
            ADD_FAILURE() << c.what << " gave " << r.toString().toStdString();
        } catch (const std::runtime_error& e) {
            // Catching the base class and then casting checks both that a std::runtime_error
            // handler gets the error and that it is an EConvertError.
            EXPECT_NE(dynamic_cast<const EConvertError*>(&e), nullptr) << c.what;
            EXPECT_STREQ(e.what(), "Currency overflow") << c.what;
        }
    }
}
