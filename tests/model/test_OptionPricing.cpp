/*
 * Checks the option calculations against known values, from the expiry date and the time left to
 * price, implied volatility and sensitivities. The functions are called with plain arguments and
 * the tests share no state, so they can run in any order. Time is a fraction of a year of 252
 * days, and the prices carry no interest. Input that a formula cannot take has to give a defined
 * number, which the edge case tests fix.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "model/market/OptionPricing.h"

namespace {

TEST(OptionExpiry, ThirdWednesdayAndWeeklySeries)
{
    struct Row {
        const char* id;
        const char* yyyymm;
        int y, m, d;
    };
    // In March 2026 the Wednesdays are 4, 11, 18 and 25. TXO takes the third, while a digit after
    // TX picks the week, so TX5 runs on to 1 April.
    const Row rows[] = {
        {"TXO", "202603", 2026, 3, 18}, // 1 March is a Sunday
        {"TX1", "202603", 2026, 3, 4},   {"TX2", "202603", 2026, 3, 11},
        {"TX4", "202603", 2026, 3, 25},  {"TX5", "202603", 2026, 4, 1}, // March has four Wednesdays: the count runs on
        {"TXO", "202604", 2026, 4, 15},                                 // 1 April is a Wednesday
        {"TXO", "202612", 2026, 12, 16}, {"FITX", "202601", 2026, 1, 21},
        {"TXF", "202601", 2026, 1, 21}, // a three-letter future is not a weekly series
    };
    for (const auto& r : rows)
        EXPECT_EQ(GetExpiryDate(r.id, r.yyyymm), EncodeDate(r.y, r.m, r.d)) << r.id << " " << r.yyyymm;
}

TEST(OptionExpiry, UnreadableMonthGivesNoDate)
{
    // Too short, month 13 and letters for digits: each gives 0, which stands for no date.
    EXPECT_EQ(GetExpiryDate("TXO", "2026"), 0);
    EXPECT_EQ(GetExpiryDate("TXO", "202613"), 0);
    EXPECT_EQ(GetExpiryDate("TXO", "20AB03"), 0);
}

TEST(OptionExpiry, TimeToMaturityCountsTheExpiryDay)
{
    // The 0.6 puts the time in the afternoon of the expiry day, which still counts as one day.
    const auto onDay = CalcTimeToMaturity("TXO", "202603", EncodeDate(2026, 3, 18) + 0.6);
    EXPECT_EQ(onDay.WorkingDays, 1);
    // The time is the count of days plus 0.111, divided by 252.
    EXPECT_DOUBLE_EQ(onDay.TimeToMaturity, 1.111 / 252);

    const auto before = CalcTimeToMaturity("TXO", "202603", EncodeDate(2026, 3, 8));
    // From 8 to 18 March with both ends counted; the weekend between them is included.
    EXPECT_EQ(before.WorkingDays, 11);

    const auto dayAfter = CalcTimeToMaturity("TXO", "202603", EncodeDate(2026, 3, 19));
    EXPECT_EQ(dayAfter.WorkingDays, 0);
    const auto longAfter = CalcTimeToMaturity("TXO", "202603", EncodeDate(2026, 4, 30));
    EXPECT_EQ(longAfter.WorkingDays, 0);
    // The count stops at 0 after expiry instead of going negative, so 0.111 of a day remains
    // however late it is.
    EXPECT_DOUBLE_EQ(longAfter.TimeToMaturity, 0.111 / 252);
}

TEST(OptionExpiry, TimeDecayOverTheSession)
{
    const TDateTime day = EncodeDate(2026, 3, 18);
    EXPECT_EQ(CalcTimeDecay(day + EncodeTime(8, 44, 0, 0)), 0);
    EXPECT_EQ(CalcTimeDecay(day + EncodeTime(8, 45, 0, 0)), 0);
    // The session runs from 8:45 to 13:45, so 11:15 is half of its five hours. Before it the decay
    // is 0, after it one whole day.
    EXPECT_NEAR(CalcTimeDecay(day + EncodeTime(11, 15, 0, 0)), 0.5 / 252, 1e-12);
    EXPECT_NEAR(CalcTimeDecay(day + EncodeTime(13, 45, 0, 0)), 1.0 / 252, 1e-12);
    EXPECT_DOUBLE_EQ(CalcTimeDecay(day + EncodeTime(14, 0, 0, 0)), 1.0 / 252);
}

TEST(NormalDistribution, SymmetryAndKnownValues)
{
    EXPECT_NEAR(NormCdf(0), 0.5, 1e-7);
    for (double x : {0.1, 0.5, 1.0, 1.96, 3.0, 6.0}) {
        // Symmetry is held far tighter than the values, which need to match the error function to
        // 1e-7 only.
        EXPECT_NEAR(NormCdf(-x), 1 - NormCdf(x), 1e-12) << x;
        EXPECT_NEAR(NormCdf(x), 0.5 * (1 + std::erf(x / std::sqrt(2.0))), 1e-7) << x;
    }
    EXPECT_NEAR(NormDensity(0), 0.3989422804, 1e-9);
    EXPECT_NEAR(NormDensity(1), 0.2419707245, 1e-9);
}

TEST(BlackScholes, ReferenceValues)
{
    struct Row {
        bool call;
        double S, K, T, sigma, price;
    };
    // Without interest a put less the call at the same strike is K - S: 14.7457 - 4.7457 = 10. At
    // S = K both cost the same.
    const Row rows[] = {
        {true, 100, 100, 1, 0.2, 7.9656},
        {false, 100, 100, 1, 0.2, 7.9656},
        {true, 100, 110, 0.5, 0.3, 4.7457},
        {false, 100, 110, 0.5, 0.3, 14.7457},
        {true, 17000, 16500, 20.0 / 252, 0.18, 645.8743},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(BSPrice(r.call, r.S, r.K, r.T, r.sigma), r.price, 5e-4)
            << (r.call ? "call " : "put ") << r.S << "/" << r.K;
}

TEST(BlackScholes, ExpiryAndBadInputs)
{
    // At expiry the price is what exercising pays, 105 - 100 = 5. Once the time is negative it is
    // 0, even in the money.
    EXPECT_EQ(BSPrice(true, 105, 100, 0, 0.2), 5);
    EXPECT_EQ(BSPrice(false, 105, 100, 0, 0.2), 0);
    EXPECT_EQ(BSPrice(false, 95, 100, 0, 0.2), 5);
    EXPECT_EQ(BSPrice(true, 105, 100, -0.001, 0.2), 0);
    // What the formula cannot take gives 0 rather than a NaN or a crash.
    EXPECT_EQ(BSPrice(true, 0, 100, 1, 0.2), 0);
    EXPECT_EQ(BSPrice(true, 100, 0, 1, 0.2), 0);
    EXPECT_EQ(BSPrice(true, 100, 100, 1, 0), 0);
    // Comparisons with NaN are false, so a test for sigma <= 0 alone would not stop it.
    EXPECT_EQ(BSPrice(true, 100, 100, 1, NAN), 0);
}

TEST(ImpliedVolatility, RoundTrips)
{
    struct Row {
        bool call;
        double S, K, T, sigma;
    };
    const Row rows[] = {
        {true, 100, 100, 1, 0.2},
        {false, 100, 100, 1, 0.2},
        {true, 17000, 16500, 20.0 / 252, 0.18},
        {false, 17000, 16500, 20.0 / 252, 0.25},
        {true, 100, 120, 0.25, 0.6},
        {false, 100, 80, 2, 1.5},
        {true, 100, 100, 0.5, 5.0}, // the upper bound must double several times
    };
    for (const auto& r : rows) {
        const double price = BSPrice(r.call, r.S, r.K, r.T, r.sigma);
        // Only the price goes in, and the volatility it was made from has to come back.
        const double iv = ImpliedVol(r.call, r.S, r.K, r.T, price);
        ASSERT_TRUE(IsValidIV(iv)) << r.sigma;
        // The search stops once the price is within e^-5 of the target.
        EXPECT_LT(std::fabs(BSPrice(r.call, r.S, r.K, r.T, iv) - price), std::exp(-5.0)) << r.sigma;
        // Checked besides the price, because where the price hardly moves with volatility a close
        // price can hide a volatility that is far off.
        EXPECT_NEAR(iv, r.sigma, 0.01) << r.sigma;
    }
}

TEST(ImpliedVolatility, Failures)
{
    // Below the price at the smallest volatility (intrinsic 10).
    EXPECT_EQ(ImpliedVol(true, 110, 100, 0.5, 9.0), 0);
    // A call cannot be worth more than the underlying.
    EXPECT_EQ(ImpliedVol(true, 100, 100, 0.5, 150.0), OptionPricing::IVNoSolution);
    // The mark for no solution must fail the same check that the round trips rely on.
    EXPECT_FALSE(IsValidIV(OptionPricing::IVNoSolution));
    // Expired: in the money 0.01, otherwise 0.
    EXPECT_EQ(ImpliedVol(true, 105, 100, 0, 5), 0.01);
    EXPECT_EQ(ImpliedVol(false, 105, 100, -1, 5), 0);
    EXPECT_EQ(ImpliedVol(false, 95, 100, 0, 5), 0.01);
}

TEST(Greeks, ReferenceValues)
{
    // Call and put delta at the same strike differ by 1: 0.539828 + 0.460172.
    EXPECT_NEAR(BSDelta(true, 100, 100, 1, 0.2), 0.539828, 1e-6);
    EXPECT_NEAR(BSDelta(false, 100, 100, 1, 0.2), -0.460172, 1e-6);
    EXPECT_NEAR(BSGamma(100, 100, 1, 0.2), 0.0198476, 1e-6);
    // Per percentage point of volatility: the derivative 39.6953 divided by 100.
    EXPECT_NEAR(BSVega(100, 100, 1, 0.2), 0.396953, 1e-6);
    // Per day: the yearly decay of 3.96953 divided by 252.
    EXPECT_NEAR(BSTheta(true, 100, 100, 1, 0.2), -0.0157521, 1e-6);
    EXPECT_NEAR(BSTheta(false, 100, 110, 0.5, 0.3), -0.0316617, 1e-6);
    EXPECT_NEAR(BSDelta(false, 100, 110, 0.5, 0.3), -0.634287, 1e-6);
}

TEST(Greeks, AtExpiry)
{
    struct Row {
        bool call;
        double S, K, delta;
    };
    // Delta jumps to 1 or -1 in the money and is 0 otherwise, also exactly at the strike.
    const Row rows[] = {
        {true, 105, 100, 1},  {true, 95, 100, 0},   {true, 100, 100, 0},
        {false, 95, 100, -1}, {false, 105, 100, 0}, {false, 100, 100, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(BSDelta(r.call, r.S, r.K, 0, 0.2), r.delta) << r.call << " " << r.S;
    EXPECT_EQ(BSGamma(100, 100, 0, 0.2), 0);
    EXPECT_EQ(BSVega(100, 100, -1, 0.2), 0);
    EXPECT_EQ(BSTheta(false, 100, 100, 0, 0.2), 0);
    // Gamma divides by the volatility, so zero has to be caught before the formula.
    EXPECT_EQ(BSGamma(100, 100, 1, 0), 0);
}

TEST(FamilyFactors, ByFamilyId)
{
    EXPECT_EQ(ContractValuePerPoint("TXO"), 200);
    EXPECT_EQ(ContractValuePerPoint("MSO"), 333);
    EXPECT_EQ(ContractValuePerPoint("FIMTX"), 200);
    // Blanks padding the family id are ignored.
    EXPECT_EQ(ContractValuePerPoint("FITE   "), 4000);
    EXPECT_EQ(ContractValuePerPoint("CDO"), 1000);
    // For the same family the flag alone changes the factor from 0.25 to 5.
    EXPECT_EQ(ContractFactorDelta("TXO", false), 0.25);
    EXPECT_EQ(ContractFactorDelta("TXO", true), 5);
    EXPECT_EQ(ContractFactorDelta("ABC", false), 1);
    EXPECT_EQ(ContractFactorTheta("TEO"), 1000);
    EXPECT_EQ(ContractFactorVega("XIO"), 25);
    EXPECT_EQ(ContractFactorVega("ABC"), 5000);
    EXPECT_EQ(ContractFactorGamma(), 1);
}

} // namespace
