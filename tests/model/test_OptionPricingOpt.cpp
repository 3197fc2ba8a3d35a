/*
 * Checks which underlying price and volatility feed the option figures, the fair price and its
 * inverse, the Greeks, and IV1, the volatility kept per month. The fixture fixes the clock and
 * builds one family whose first target future stands at 17000; each test then adds the options it
 * needs. Several checks go in a circle: a chosen volatility becomes a price, the price is stored
 * as a quote, reference or last price, and solving it back shows which price was used. The clock
 * must be set before an option is added, because its time to maturity is worked out at that
 * moment.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/market/OptionPricing.h"

namespace {

// A TXO family on the program clock of 16 February 2026, before the session:
// the March series has 31.111 trading-year days left.
class OptFamily : public ::testing::Test {
protected:
    OptFamily() : clock(ScopedClock::atUtc8(EncodeDate(2026, 2, 16) + EncodeTime(8, 0, 0, 0))) {}

    void SetUp() override
    {
        family = std::make_unique<TContract>("TXO", false, nullptr, false, "TXO");
        near = std::make_unique<TFtr>("FITX", "202603");
        near->SetRefPrice(Currency(17000));
        // Only the first slot is filled, which is what lets a test ask for the 2nd future and find
        // it missing.
        family->TargetFtrs[0] = near.get();
    }

    // The fixture owns the option through opts and the family gets a raw pointer. The returned
    // pointer stays valid as the vector grows, since only the unique_ptr moves.
    TOpt* AddOpt(int strike, TCP cp, int monthIdx = 1, const char* yyyymm = "202603")
    {
        opts.push_back(std::make_unique<TOpt>("TXO", Currency(strike), cp, yyyymm));
        TOpt* o = opts.back().get();
        o->SetContract(family.get());
        o->SetTargetFtr(near.get());
        o->MonthIdx = monthIdx;
        o->UpdateTimeToMaturity();
        family->AddOpt(o);
        return o;
    }

    // Quotes the option at the model price of a volatility, with a volume.
    void Quote(TOpt* o, double vol, int volume)
    {
        // Bid and ask get the same price, so their average solves back to the same volatility as
        // either side.
        const Currency p = Currency::fromDouble(OptFairPrice(*o, vol));
        o->SetBidPrice(p);
        o->SetAskPrice(p);
        o->SetTradeShares(volume);
    }

    ScopedClock clock;
    std::unique_ptr<TContract> family;
    std::unique_ptr<TFtr> near;
    std::vector<std::unique_ptr<TOpt>> opts;
};

TEST_F(OptFamily, TimeToMaturityOfTheMonthAndWeeklySeries)
{
    TOpt* o = AddOpt(17000, cpCall);
    // 31 equals the calendar days from 16 February to 18 March with both ends counted; the weekly
    // series below gets 17 by the same count to 4 March.
    EXPECT_EQ(o->WorkingDays(), 31);
    EXPECT_DOUBLE_EQ(o->TimeToMaturity(), 31.111 / 252);
    EXPECT_EQ(OptTimeDecay(), 0);
    EXPECT_DOUBLE_EQ(OptEffectiveTime(*o), 31.111 / 252);

    TOpt weekly("TX1", Currency(17000), cpCall, "202603");
    weekly.UpdateTimeToMaturity();
    EXPECT_EQ(weekly.WorkingDays(), 17); // Wednesday 4 March
}

TEST_F(OptFamily, UnderlyingPrices)
{
    family->Idx = 17100;
    // MonthIdx counts from 1 and the arrays from 0, so the third month reads entry 2: 17100 - 50 =
    // 17050.
    family->S_Divs = {0, 0, 50, 0, 0};
    TOpt* m1 = AddOpt(17000, cpCall, 1);
    TOpt* m3 = AddOpt(17000, cpCall, 3);

    EXPECT_EQ(OptUnderLyingPriceIV(*m1), 17000); // 1st target future, reference price
    near->SetSalPrice(Currency(17020));
    EXPECT_EQ(OptUnderLyingPriceIV(*m1), 17020); // its last price once it trades
    EXPECT_EQ(OptUnderLyingPriceIV(*m3), 17050); // index less the month's dividend points

    family->UPDelta = {5, 0, 0, 0, 0};
    EXPECT_EQ(OptUnderLyingPriceDelta(*m1), 17100);
    family->UPVega = {1, 0, 0, 0, 0}; // 2nd future is missing
    // The adjustment is added to the future's last price: 17020 + 5 = 17025.
    m1->FAdj = 5;
    EXPECT_EQ(OptUnderLyingPriceVega(*m1), 17025); // falls back to the option's target price
    EXPECT_EQ(OptTargetPrice(*m1), 17025);
}

TEST_F(OptFamily, FairPriceAndImpliedVolatilityRoundTrip)
{
    for (TCP cp : {cpCall, cpPut}) {
        // Both options are 200 points out of the money against the underlying of 17000.
        TOpt* o = AddOpt(cp == cpCall ? 17200 : 16800, cp);
        const double price = OptFairPrice(*o, 0.22);
        EXPECT_NEAR(price, BSPrice(cp == cpCall, 17000, o->SPrice().toDouble(), 31.111 / 252, 0.22), 1e-9);
        Quote(o, 0.22, 1);
        EXPECT_NEAR(OptGetIV(*o, ivAvg), 0.22, 0.001);
        EXPECT_NEAR(OptGetIV(*o, ivBid), 0.22, 0.001);
    }
}

TEST_F(OptFamily, MarketPriceOfEachKind)
{
    TOpt* o = AddOpt(17000, cpCall);
    // Each price gets its own volatility, 0.3 for the reference, 0.2 for the last and 0.4 for the
    // ask, so the solved figure tells which one was read.
    o->SetRefPrice(Currency::fromDouble(OptFairPrice(*o, 0.3)));
    // Nothing quoted: every kind falls back to the reference price.
    EXPECT_NEAR(OptGetIV(*o, ivBid), 0.3, 0.001);
    EXPECT_NEAR(OptGetIV(*o, ivAvg), 0.3, 0.001);
    o->SetSalPrice(Currency::fromDouble(OptFairPrice(*o, 0.2)));
    EXPECT_NEAR(OptGetIV(*o, ivAvg), 0.2, 0.001); // only one side: the last price
    o->SetAskPrice(Currency::fromDouble(OptFairPrice(*o, 0.4)));
    EXPECT_NEAR(OptGetIV(*o, ivAsk), 0.4, 0.001);
}

TEST_F(OptFamily, VolatilitiesForTheGreeks)
{
    TOpt* o = AddOpt(17000, cpCall);
    family->IV1[0] = 0.18;
    EXPECT_EQ(OptDeltaVol(*o), 0.18);
    family->EnableUserVolsVega[0] = true;
    // User volatilities are entered in percent, so 25 becomes 0.25.
    family->UserVolsVega[0] = 25;
    EXPECT_DOUBLE_EQ(OptVegaVol(*o), 0.25);
    // With type 1 delta follows the option's own quote of 0.3 instead of IV1, while vega and theta
    // stay on the user's 0.25.
    family->DeltaGammaVolType = 1;
    Quote(o, 0.3, 1);
    EXPECT_NEAR(OptDeltaVol(*o), 0.3, 0.001);

    const double T = 31.111 / 252;
    EXPECT_NEAR(OptDelta(*o), BSDelta(true, 17000, 17000, T, OptDeltaVol(*o)), 1e-12);
    EXPECT_NEAR(OptVega(*o), BSVega(17000, 17000, T, 0.25), 1e-12);
    EXPECT_NEAR(OptTheta(*o), BSTheta(true, 17000, 17000, T, 0.25), 1e-12);
    EXPECT_GT(OptGamma(*o), 0);
}

TEST_F(OptFamily, IV1IsVolumeWeightedNearTheUnderlying)
{
    // Calls at and above 17000 and puts at and below it; the fourth of each side is not used.
    Quote(AddOpt(17000, cpCall), 0.20, 10);
    Quote(AddOpt(17100, cpCall), 0.22, 30);
    Quote(AddOpt(17200, cpCall), 0.24, 10);
    // The options that must be ignored carry a volume of 1000 at 0.90, so counting even one would
    // lift the result from 0.218 to about 0.84.
    Quote(AddOpt(17300, cpCall), 0.90, 1000);
    Quote(AddOpt(16900, cpCall), 0.90, 1000); // below the underlying
    Quote(AddOpt(17000, cpPut), 0.20, 20);
    Quote(AddOpt(16900, cpPut), 0.21, 20);
    Quote(AddOpt(16800, cpPut), 0.26, 10);
    Quote(AddOpt(16700, cpPut), 0.90, 1000);

    UpdateIV1s(*family);
    // The six volumes add up to 100 and the products to 21.8, which gives 0.218.
    const double expected = (0.20 * 10 + 0.22 * 30 + 0.24 * 10 + 0.20 * 20 + 0.21 * 20 + 0.26 * 10) / 100;
    EXPECT_NEAR(family->IV1[0], expected, 0.002);
}

TEST_F(OptFamily, FailedVolatilitiesAreLeftOut)
{
    Quote(AddOpt(17000, cpCall), 0.20, 10);
    TOpt* bad = AddOpt(17100, cpCall);
    bad->SetBidPrice(Currency(20000)); // above the underlying: no volatility reaches it
    bad->SetAskPrice(Currency(20000));
    // This volume would dominate the average if the failed option were weighted in; the two good
    // ones alone give (2 + 2.4) / 20 = 0.22.
    bad->SetTradeShares(500);
    EXPECT_EQ(OptGetIV(*bad, ivAvg), OptionPricing::IVNoSolution);
    Quote(AddOpt(17200, cpCall), 0.24, 10);

    UpdateIV1s(*family);
    EXPECT_NEAR(family->IV1[0], 0.22, 0.002);
}

TEST_F(OptFamily, NoTradedOptionsGiveZero)
{
    Quote(AddOpt(16000, cpCall), 0.2, 10); // calls only below, puts only above
    Quote(AddOpt(18000, cpPut), 0.2, 10);
    // A leftover value proves that the update writes 0 rather than skipping the month.
    family->IV1[0] = 0.5;
    UpdateIV1s(*family);
    EXPECT_EQ(family->IV1[0], 0);
}

TEST_F(OptFamily, ExpiredOptions)
{
    // The later clock is set before AddOpt, so the time to maturity is computed as of a day after
    // expiry.
    ScopedClock after = ScopedClock::atUtc8(EncodeDate(2026, 3, 20) + EncodeTime(14, 0, 0, 0));
    TOpt* put = AddOpt(17200, cpPut);
    TOpt* call = AddOpt(17200, cpCall);
    EXPECT_LT(OptEffectiveTime(*put), 0);
    family->IV1[0] = 0.2;
    // With the underlying at 17000 the 17200 put ended in the money and the call did not, hence -1
    // and 0. The fair price is 0 all the same, not the put's 200 points of intrinsic value.
    EXPECT_EQ(OptDelta(*put), -1);
    EXPECT_EQ(OptDelta(*call), 0);
    EXPECT_EQ(OptFairPrice(*put, 0.2), 0);
    EXPECT_EQ(OptGamma(*put), 0);
}

} // namespace
