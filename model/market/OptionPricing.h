#pragma once
// Option pricing: time to maturity in trading-year units, the normal
// distribution, Black-Scholes with rate and dividend yield 0, the implied
// volatility search and the Greeks. Everything here is plain maths on
// numbers; the instrument classes feed it their underlying prices, strikes
// and volatilities.
#include <QString>
#include "common/DateTime.h"

enum TIVType : int { ivBid, ivAsk, ivAvg };

namespace OptionPricing {

constexpr double TradingDaysPerYear = 252.0;
// Added to the day count so a series on its last day still has time left.
constexpr double ExpiryDayAllowance = 0.111;
// The implied volatility that means "no solution" (-e^40).
extern const double IVNoSolution;

} // namespace OptionPricing

// The expiry day of a contract month: the 3rd Wednesday, or for the weekly
// series (id "TX" + digit, but not "TXO") the Wednesday of that rank. Ranks
// past the month's last Wednesday run on into the next month.
// yyyymm: "YYYYMM"; returns 0 when the month cannot be read.
TDateTime GetExpiryDate(const QString& id, const QString& yyyymm);

struct TMaturity {
    int WorkingDays = 0;       // calendar days to expiry, expiry day included
    double TimeToMaturity = 0; // years of 252 trading days
};
// today: a date of the program clock (time of day ignored).
TMaturity CalcTimeToMaturity(const QString& id, const QString& yyyymm, TDateTime today);

// The part of the trading day (08:45 to 13:45) already passed, in years.
double CalcTimeDecay(TDateTime now);

// Standard normal density and cumulative distribution (Abramowitz and
// Stegun 26.2.17; accurate to about 1e-7).
double NormDensity(double x);
double NormCdf(double x);

// Black-Scholes price of a call (isCall) or put; T in years, sigma 0.3 = 30 %.
// T exactly 0 gives the intrinsic value, T below 0 gives 0, and inputs the
// formula cannot take (non-positive S, K or sigma, overflow) give 0.
double BSPrice(bool isCall, double S, double K, double T, double sigma);

// The volatility at which BSPrice meets the market price P. 0 when P lies
// below the price at the smallest volatility; IVNoSolution when none is found.
double ImpliedVol(bool isCall, double S, double K, double T, double P);
// A result that is an actual volatility (not 0 nor the no-solution value).
inline bool IsValidIV(double iv) { return iv > 0; }

// Greeks; each gives 0 on inputs the formula cannot take.
// At or after expiry an in-the-money call has delta 1 and an in-the-money put -1.
double BSDelta(bool isCall, double S, double K, double T, double sigma);
double BSGamma(double S, double K, double T, double sigma);
// Per volatility point.
double BSVega(double S, double K, double T, double sigma);
// Per trading day.
double BSTheta(bool isCall, double S, double K, double T, double sigma);

// Per-family scale factors, by the family id (TXO, TEO ...); ValuePerPoint
// also takes the long ids of the underlying futures.
double ContractValuePerPoint(const QString& familyId);
double ContractFactorDelta(const QString& familyId, bool isSTO);
double ContractFactorGamma();
double ContractFactorTheta(const QString& familyId);
double ContractFactorVega(const QString& familyId);

// ---- Pricing of an option from its family's settings and the quotes ------
// Prices are in price units. The underlying prices, volatilities and the
// effective time (TimeToMaturity less the part of today already passed)
// follow the family's per-month settings; see the source for the choices.

class TOpt;
class TContract;

// The part of today's session already passed (program clock), in years.
double OptTimeDecay();
// TimeToMaturity less OptTimeDecay.
double OptEffectiveTime(const TOpt& opt);

double OptTargetPrice(const TOpt& opt);
double ContractTargetPrice(const TContract& contract);
double OptUnderLyingPriceIV(const TOpt& opt);
double OptUnderLyingPriceDelta(const TOpt& opt);
double OptUnderLyingPriceVega(const TOpt& opt);

double OptFairPrice(const TOpt& opt, double vol);
// ImpliedVol of the market price of the kind (best bid, best ask, mid or last;
// the reference price when that is 0).
double OptGetIV(const TOpt& opt, TIVType kind);
double OptDeltaVol(const TOpt& opt);
double OptVegaVol(const TOpt& opt);
double OptDelta(const TOpt& opt);
double OptGamma(const TOpt& opt);
double OptVega(const TOpt& opt);
double OptTheta(const TOpt& opt);

// Volume-weighted implied volatility per listed month of an option family,
// from the three calls above and the three puts below the underlying; an
// option whose volatility cannot be found takes no part.
void UpdateIV1s(TContract& contract);
