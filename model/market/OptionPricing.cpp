/*
 * Turns quotes and family settings into option prices, implied volatilities and Greeks. The first
 * half is Black-Scholes on plain numbers; the second half picks the underlying price, volatility
 * and remaining time of an option and passes them to it. UpdateIV1s stores a volatility per month
 * rank in the family's IV1, and the Greeks read it back unless a user volatility or the option's
 * own implied volatility is chosen, so it has to run before them. Inputs that cannot be priced
 * mostly come out as 0 instead of an error.
 */
#include "model/market/OptionPricing.h"

#include <cmath>
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"

namespace OptionPricing {
// Negative on purpose: IsValidIV turns it down and CalcD refuses it as a sigma, so a failed search
// that reaches a Greek gives 0 there while time is left.
const double IVNoSolution = -std::exp(40.0);
}

using namespace OptionPricing;

namespace {

constexpr double InvSqrt2Pi = 0.3989422804014327;
// The interest rate and dividend yield of the model: both 0.
constexpr double RiskFreeRate = 0.0;
// With both at 0 the discount factors below are exactly 1, and the rate and yield terms of theta
// vanish.
constexpr double DividendYield = 0.0;

constexpr int Wednesday = 4; // DayOfWeek: 1 = Sunday
constexpr int DefaultExpiryRank = 3;

// Trading session used for the decay within a day.
constexpr qint64 SessionStartMs = (8 * 60 + 45) * 60 * 1000LL;
constexpr qint64 SessionEndMs = (13 * 60 + 45) * 60 * 1000LL;

// "TX1" gives 1 and "TX4" gives 4, while "TXO", "TXF", "TX0" and ids of another length give 3.
int WeeklyRank(const QString& id)
{
    if (id.size() != 3 || !id.startsWith(QLatin1String("TX")) || id[2] == QLatin1Char('O')) return DefaultExpiryRank;
    const QChar c = id[2];
    if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) return c.digitValue();
    return DefaultExpiryRank; // TXF and the like: the monthly rule
}

bool Usable(double v) { return std::isfinite(v); }

// ok stays false until both values are known to be finite; callers must test it before using d1 or
// d2.
struct D12 {
    double d1 = 0, d2 = 0;
    bool ok = false;
};

D12 CalcD(double S, double K, double T, double sigma)
{
    // The tests are written as negations so that a NaN, which fails every comparison, is refused
    // too.
    D12 r;
    // A volatility of 0 or less (a failed search included) has no meaning here.
    if (!(S > 0) || !(K > 0) || !(T > 0) || !(sigma > 0) || !Usable(sigma)) return r;
    const double sd = sigma * std::sqrt(T);
    // For S = K = 100, T = 0.25 and sigma = 0.2, sd is 0.1, so d1 = 0.02 * 0.25 / 0.1 = 0.05 and
    // d2 = -0.05.
    r.d1 = (std::log(S / K) + (RiskFreeRate - DividendYield + sigma * sigma / 2) * T) / sd;
    r.d2 = r.d1 - sd;
    r.ok = Usable(r.d1) && Usable(r.d2);
    return r;
}

double Finite(double v) { return Usable(v) ? v : 0.0; }

} // namespace

TDateTime GetExpiryDate(const QString& id, const QString& yyyymm)
{
    if (yyyymm.size() != 6) return 0;
    bool okY = false, okM = false;
    const int year = yyyymm.left(4).toInt(&okY);
    const int month = yyyymm.mid(4, 2).toInt(&okM);
    // Day 1 exists in every month, so this tests just the year and the month.
    if (!okY || !okM || !IsValidDate(year, month, 1)) return 0;
    const TDateTime first = EncodeDate(year, month, 1);
    // Adding 7 before the remainder keeps the offset within 0 to 6. If the 1st is a Friday (6),
    // the offset is 5, so the first Wednesday is the 6th and rank 3 falls on the 20th.
    const int toWed = (Wednesday - DayOfWeek(first) + 7) % 7;
    return first + toWed + 7 * (WeeklyRank(id) - 1);
}

TMaturity CalcTimeToMaturity(const QString& id, const QString& yyyymm, TDateTime today)
{
    TMaturity m;
    const TDateTime expiry = GetExpiryDate(id, yyyymm);
    int days = 0;
    // Both dates lose their time of day, and the 1 counts the expiry day itself: on that day the
    // result is 1, the day before it is 2. An unreadable month leaves 0 days, the same as a past
    // expiry.
    if (expiry > 0) days = int(std::floor(expiry) - std::floor(today)) + 1;
    if (days < 0) days = 0;
    m.WorkingDays = days;
    // The allowance keeps this above 0 even for 0 days, so T reaches 0 or less only once the day's
    // decay is taken off.
    m.TimeToMaturity = (days + ExpiryDayAllowance) / TradingDaysPerYear;
    return m;
}

double CalcTimeDecay(TDateTime now)
{
    // Rounding to whole milliseconds removes the floating point error of the day fraction before
    // the session limits are compared.
    const qint64 ms = qint64(std::llround((now - std::floor(now)) * MSecsPerDay));
    if (ms < SessionStartMs) return 0;
    if (ms > SessionEndMs) return 1.0 / TradingDaysPerYear;
    // At 11:15, 150 of the 300 session minutes have passed, which gives 0.5 / 252, about 0.00198.
    return double(ms - SessionStartMs) / double(SessionEndMs - SessionStartMs) / TradingDaysPerYear;
}

double NormDensity(double x) { return std::exp(-x * x / 2) * InvSqrt2Pi; }

double NormCdf(double x)
{
    // The polynomial holds for x of 0 or more, so it works on the absolute value, and the last
    // line mirrors the result for a negative x.
    const double k = 1.0 / (1.0 + 0.2316419 * std::fabs(x));
    const double n =
        1.0
        - 0.3989423 * std::exp(-x * x / 2) * k
              * (0.31938153 + k * (-0.356563782 + k * (1.781477937 + k * (-1.821255978 + k * 1.330274429))));
    return x < 0 ? 1.0 - n : n;
}

double BSPrice(bool isCall, double S, double K, double T, double sigma)
{
    if (T < 0) return 0;
    // Has to come before CalcD, which refuses a T of 0 and would turn the intrinsic value into 0.
    if (T == 0) {
        if (isCall) return S > K ? S - K : 0;
        return K > S ? K - S : 0;
    }
    const D12 d = CalcD(S, K, T, sigma);
    if (!d.ok) return 0;
    const double qf = std::exp(-DividendYield * T), rf = std::exp(-RiskFreeRate * T);
    const double v =
        isCall ? S * qf * NormCdf(d.d1) - K * rf * NormCdf(d.d2) : K * rf * NormCdf(-d.d2) - S * qf * NormCdf(-d.d1);
    return Finite(v);
}

// Brackets the volatility by doubling an upper bound, then bisects. This relies on BSPrice rising
// with sigma. For S = K = 100, T = 0.25 and P = 3.99, the price at 0.3 is about 5.98, so the bound
// stays; the first middle 0.15005 gives about 2.99, too low, and becomes the new lower bound.
double ImpliedVol(bool isCall, double S, double K, double T, double P)
{
    constexpr double MinVol = 0.0001;
    constexpr double StartVol = 0.3;
    constexpr double ExpiredInTheMoney = 0.01;
    constexpr int MaxSteps = 100;
    static const double MaxVol = std::exp(10.0);
    // About 0.0067, measured in price and not in volatility.
    static const double Tolerance = std::exp(-5.0);

    if (T <= 0) {
        const bool itm = isCall ? K < S : K > S;
        return itm ? ExpiredInTheMoney : 0;
    }
    if (BSPrice(isCall, S, K, T, MinVol) > P) return 0;
    double high = StartVol;
    // A call is never worth more than S, nor a put more than K, so a higher P is not met at any
    // volatility. Doubling from 0.3 then passes the limit of about 22026 after 17 rounds and ends
    // the search.
    while (BSPrice(isCall, S, K, T, high) < P) {
        high *= 2;
        if (high > MaxVol) return IVNoSolution;
    }
    double low = MinVol;
    for (int i = 0; i < MaxSteps; ++i) {
        const double mid = (low + high) * 0.5;
        const double diff = BSPrice(isCall, S, K, T, mid) - P;
        if (std::fabs(diff) < Tolerance) return mid;
        if (diff < 0) low = mid;
        else high = mid;
    }
    // Reached when the halvings run out with no price inside the tolerance.
    return IVNoSolution;
}

double BSDelta(bool isCall, double S, double K, double T, double sigma)
{
    if (T <= 0) {
        // Expired: the option either moves one for one with the underlying or not at all.
        if (isCall) return K < S ? 1.0 : 0.0;
        return K > S ? -1.0 : 0.0;
    }
    const D12 d = CalcD(S, K, T, sigma);
    if (!d.ok) return 0;
    const double qf = std::exp(-DividendYield * T);
    // The put's delta is the call's less 1, so it lies between -1 and 0.
    return Finite(isCall ? qf * NormCdf(d.d1) : qf * (NormCdf(d.d1) - 1));
}

double BSGamma(double S, double K, double T, double sigma)
{
    if (T <= 0) return 0;
    const D12 d = CalcD(S, K, T, sigma);
    if (!d.ok) return 0;
    // There is no isCall here because a call and a put of the same strike have the same gamma; the
    // same goes for vega.
    return Finite(std::exp(-DividendYield * T) * NormDensity(d.d1) / (S * sigma * std::sqrt(T)));
}

double BSVega(double S, double K, double T, double sigma)
{
    if (T <= 0) return 0;
    const D12 d = CalcD(S, K, T, sigma);
    if (!d.ok) return 0;
    // The division by 100 scales the result to a change of 0.01 in sigma.
    return Finite(S * std::exp(-DividendYield * T) * std::sqrt(T) * NormDensity(d.d1) / 100);
}

double BSTheta(bool isCall, double S, double K, double T, double sigma)
{
    if (T <= 0) return 0;
    const D12 d = CalcD(S, K, T, sigma);
    if (!d.ok) return 0;
    const double qf = std::exp(-DividendYield * T), rf = std::exp(-RiskFreeRate * T);
    // The loss of time value per year, negative for calls and puts alike; the return line scales
    // it to one trading day.
    const double decay = -S * qf * NormDensity(d.d1) * sigma / (2 * std::sqrt(T));
    const double v = isCall ? decay + DividendYield * S * qf * NormCdf(d.d1) - RiskFreeRate * K * rf * NormCdf(d.d2)
                            : decay - DividendYield * S * qf * NormCdf(-d.d1) + RiskFreeRate * K * rf * NormCdf(-d.d2);
    return Finite(v / TradingDaysPerYear);
}

namespace {

struct FamilyFactors {
    const char* id;
    double valuePerPoint;
    double factorDelta;
    double factorThetaVega;
};

constexpr FamilyFactors FamilyTable[] = {
    {"TXO", 200, 0.25, 50}, {"TEO", 4000, 0.25, 1000}, {"TFO", 1000, 0.25, 250}, {"MSO", 333, 0.2, 20},
    {"XIO", 100, 0.25, 25}, {"GTO", 4000, 0.25, 1000}, {"TGO", 200, 0.25, 50},
};
// Used for an id that no table knows. Its empty id is not compared, as FindFamily walks
// FamilyTable alone.
constexpr FamilyFactors OtherFamily = {"", 1000, 1, 5000};
constexpr double StockOptionFactorDelta = 5;

// idPart is searched for anywhere inside an id, unlike the exact match of FamilyTable.
struct FutureValue {
    const char* idPart;
    double valuePerPoint;
};
constexpr FutureValue FutureValueTable[] = {
    {"FIMTX", 200}, {"FITE", 4000}, {"FITF", 1000}, {"FIMS", 333}, {"FIXI", 100}, {"FIGT", 4000}, {"FITG", 200},
};

const FamilyFactors* FindFamily(const QString& id)
{
    for (const auto& f : FamilyTable)
        if (id == QLatin1String(f.id)) return &f;
    return nullptr;
}

} // namespace

double ContractValuePerPoint(const QString& familyId)
{
    // The exact family match goes first, then the parts of long ids: "FIMTX1" contains "FIMTX" and
    // gives 200. An id matching neither gets 1000.
    if (const auto* f = FindFamily(familyId)) return f->valuePerPoint;
    for (const auto& f : FutureValueTable)
        if (familyId.contains(QLatin1String(f.idPart))) return f.valuePerPoint;
    return OtherFamily.valuePerPoint;
}

double ContractFactorDelta(const QString& familyId, bool isSTO)
{
    // The stock-option flag overrides the id for delta only; theta and vega of such a family still
    // go by its id.
    if (isSTO) return StockOptionFactorDelta;
    const auto* f = FindFamily(familyId);
    return f ? f->factorDelta : OtherFamily.factorDelta;
}

double ContractFactorGamma() { return 1; }

double ContractFactorTheta(const QString& familyId)
{
    const auto* f = FindFamily(familyId);
    return f ? f->factorThetaVega : OtherFamily.factorThetaVega;
}

double ContractFactorVega(const QString& familyId) { return ContractFactorTheta(familyId); }

// ---- Pricing of an option from its family's settings --------------------

namespace {

constexpr int StocksUnderlyingSelector = 5; // family target price less dividends
constexpr int IV1Calls = 3;
constexpr int IV1Puts = 3;
constexpr double PercentToUnit = 0.01;

// Before the first trade of the day the last price is 0 and the reference price takes its place. A
// missing quote gives 0, which callers treat as no price.
double LastElseRef(const TQuote* q)
{
    if (!q) return 0;
    const Currency last = q->SalPrice();
    return (last.isZero() ? q->RefPrice() : last).toDouble();
}

// The family's target stock of a stock-option family, else nullptr.
const TStk* FamilyStock(const TContract* c) { return c && c->IsSTO && c->TargetStk ? c->TargetStk : nullptr; }

// 0-based index of a month rank 1..5; -1 outside.
int RankIndex(int monthIdx) { return monthIdx >= 1 && monthIdx <= TContract::Ranks ? monthIdx - 1 : -1; }

// idx is not checked here, so callers must pass a 0-based rank below Ranks.
double TargetLessDivs(const TContract& c, int idx) { return ContractTargetPrice(c) - c.S_Divs[size_t(idx)]; }

// The underlying price of an option: the family's stock for a stock-option
// family, else what byRank picks for the option's month rank (0-based); a
// price of 0 or less falls back to the option's own target price.
template <typename ByRank>
double Underlying(const TOpt& opt, ByRank byRank)
{
    const TContract* c = opt.Contract();
    double u = 0;
    if (const TStk* stk = FamilyStock(c)) {
        u = LastElseRef(stk);
    } else if (c) {
        const int idx = RankIndex(opt.MonthIdx);
        if (idx >= 0) u = byRank(*c, idx);
    }
    // Catches a rank outside the range, a missing future and a price that dividends have pushed to
    // 0 or below.
    return u > 0 ? u : OptTargetPrice(opt);
}

// A selector below Ranks names a target future by position, which may belong to a month other than
// the option's own. Any other value except 5 gives 0, so Underlying falls back to the option's
// target price.
double BySelector(const TOpt& opt, const std::array<int, TContract::Ranks>& selectors)
{
    return Underlying(opt, [&](const TContract& c, int idx) {
        const int sel = selectors[size_t(idx)];
        if (sel >= 0 && sel < TContract::Ranks) return LastElseRef(c.TargetFtrs[size_t(sel)]);
        // Selector 5 gets here only while Ranks is at most 5; with more ranks the test above would
        // take it as a future.
        if (sel == StocksUnderlyingSelector) return TargetLessDivs(c, idx);
        return 0.0;
    });
}

// The user's volatility for the month wins, then the option's own implied volatility if the family
// asks for it, then the family's IV1. The last two can be 0 or no solution, and the Greeks are
// then 0 while time is left.
double VolFor(const TOpt& opt, const std::array<bool, TContract::Ranks>& enableUser,
              const std::array<double, TContract::Ranks>& userVols)
{
    const TContract* c = opt.Contract();
    if (!c) return 0;
    const int idx = RankIndex(opt.MonthIdx);
    // User volatilities are held in percent: 25 becomes 0.25.
    if (idx >= 0 && enableUser[size_t(idx)]) return userVols[size_t(idx)] * PercentToUnit;
    if (c->DeltaGammaVolType != 0) return OptGetIV(opt, ivAvg);
    return idx >= 0 ? c->IV1[size_t(idx)] : 0;
}

bool IsCall(const TOpt& opt) { return opt.CP == cpCall; }
double Strike(const TOpt& opt) { return opt.SPrice().toDouble(); }

} // namespace

double OptTimeDecay() { return CalcTimeDecay(NowUtc8()); }

// Can fall to 0 or below. With a TimeToMaturity of 1.111 / 252, at 11:15 there is 0.611 / 252
// left.
double OptEffectiveTime(const TOpt& opt) { return opt.TimeToMaturity() - OptTimeDecay(); }

double OptTargetPrice(const TOpt& opt)
{
    if (const TStk* stk = FamilyStock(opt.Contract())) return LastElseRef(stk);
    if (!opt.TargetFtr()) return 0;
    // FAdj shifts the future's price only; a stock-option family returned above without it.
    return LastElseRef(opt.TargetFtr()) + opt.FAdj;
}

double ContractTargetPrice(const TContract& contract)
{
    if (const TStk* stk = FamilyStock(&contract)) return LastElseRef(stk);
    return contract.Idx;
}

double OptUnderLyingPriceIV(const TOpt& opt)
{
    // Ranks 1 and 2 follow their own target future, later months the family's price.
    return Underlying(opt, [](const TContract& c, int idx) {
        return idx < 2 ? LastElseRef(c.TargetFtrs[size_t(idx)]) : TargetLessDivs(c, idx);
    });
}

// The selectors are set apart for delta and vega, so delta and gamma may rest on a different
// underlying price than vega and theta, and both on a different one than the implied volatility.
double OptUnderLyingPriceDelta(const TOpt& opt)
{
    return opt.Contract() ? BySelector(opt, opt.Contract()->UPDelta) : OptTargetPrice(opt);
}

double OptUnderLyingPriceVega(const TOpt& opt)
{
    return opt.Contract() ? BySelector(opt, opt.Contract()->UPVega) : OptTargetPrice(opt);
}

// Takes the same underlying price and time as OptGetIV, so a volatility found there prices back to
// the quote within the search tolerance as long as time is left.
double OptFairPrice(const TOpt& opt, double vol)
{
    return BSPrice(IsCall(opt), OptUnderLyingPriceIV(opt), Strike(opt), OptEffectiveTime(opt), vol);
}

double OptGetIV(const TOpt& opt, TIVType kind)
{
    Currency p;
    switch (kind) {
    case ivBid: p = opt.BidPrice(); break;
    case ivAsk: p = opt.AskPrice(); break;
    case ivAvg:
        // The middle needs both sides; with one side empty it would be half the other quote, so
        // the last price is used instead.
        if (opt.BidPrice() > Currency() && opt.AskPrice() > Currency())
            p = (opt.BidPrice() + opt.AskPrice()) / int64_t(2);
        else p = opt.SalPrice();
        break;
    }
    // Covers an empty bid or ask as well as an option that has not traded.
    if (p.isZero()) p = opt.RefPrice();
    return ImpliedVol(IsCall(opt), OptUnderLyingPriceIV(opt), Strike(opt), OptEffectiveTime(opt), p.toDouble());
}

double OptDeltaVol(const TOpt& opt)
{
    const TContract* c = opt.Contract();
    return c ? VolFor(opt, c->EnableUserVolsDelta, c->UserVolsDelta) : 0;
}

double OptVegaVol(const TOpt& opt)
{
    const TContract* c = opt.Contract();
    return c ? VolFor(opt, c->EnableUserVolsVega, c->UserVolsVega) : 0;
}

double OptDelta(const TOpt& opt)
{
    return BSDelta(IsCall(opt), OptUnderLyingPriceDelta(opt), Strike(opt), OptEffectiveTime(opt), OptDeltaVol(opt));
}

// Shares its underlying price and volatility with OptDelta, so the two stay consistent; OptVega
// and OptTheta form the other such pair.
double OptGamma(const TOpt& opt)
{
    return BSGamma(OptUnderLyingPriceDelta(opt), Strike(opt), OptEffectiveTime(opt), OptDeltaVol(opt));
}

double OptVega(const TOpt& opt)
{
    return BSVega(OptUnderLyingPriceVega(opt), Strike(opt), OptEffectiveTime(opt), OptVegaVol(opt));
}

double OptTheta(const TOpt& opt)
{
    return BSTheta(IsCall(opt), OptUnderLyingPriceVega(opt), Strike(opt), OptEffectiveTime(opt), OptVegaVol(opt));
}

// Reads volatilities through OptGetIV, which does not use IV1, so earlier results never feed into
// new ones. Ranks beyond the listed months keep their old IV1.
void UpdateIV1s(TContract& contract)
{
    if (contract.IsFtr() || !contract.YYMMs) return;
    const TYYMMList& months = *contract.YYMMs;
    for (int rank = 0; rank < months.Count() && rank < TContract::Ranks; ++rank) {
        const TYYMMOpts* opts = months.Item(rank);
        double u = 0;
        if (rank < 2) u = LastElseRef(contract.TargetFtrs[size_t(rank)]);
        else u = TargetLessDivs(contract, rank);

        double sum = 0, weight = 0;
        // Weights by traded volume: 0.20 on 30 shares and 0.22 on 10 give 8.2 / 40 = 0.205. An
        // untraded option with a valid volatility adds no weight but still uses up one of the
        // three places.
        auto take = [&](const TOpt* opt) {
            const double iv = OptGetIV(*opt, ivAvg);
            if (!IsValidIV(iv)) return false; // no volatility found: left out
            sum += iv * opt->TradeShares();
            weight += opt->TradeShares();
            return true;
        };
        int calls = 0;
        // Calls are taken going up the list and puts going down, so the three nearest the
        // underlying are found only if the list is ordered by rising strike.
        for (int i = 0; opts && i < opts->Count() && calls < IV1Calls; ++i) {
            const TOpt* opt = opts->Item(i);
            // Without a family price the first option that has a target price supplies it, and the
            // value then stays for the rest of the month, puts included.
            if (u == 0) u = OptTargetPrice(*opt);
            if (opt->CP == cpCall && Strike(*opt) >= u && take(opt)) ++calls;
        }
        int puts = 0;
        for (int i = opts ? opts->Count() - 1 : -1; i >= 0 && puts < IV1Puts; --i) {
            const TOpt* opt = opts->Item(i);
            if (u == 0) u = OptTargetPrice(*opt);
            if (opt->CP != cpCall && Strike(*opt) <= u && take(opt)) ++puts;
        }
        // With no traded volume among the options taken, 0 is stored instead of dividing by 0.
        contract.IV1[size_t(rank)] = weight != 0 ? sum / weight : 0;
    }
}

// ---- The same operations under the instrument's own names -----------------

double TOpt::TimeDecay() const { return OptTimeDecay(); }
// Nothing is cached by these forwards: each call reads the quotes and the clock again, so two
// calls in a row can differ.
double TOpt::FairPrice(double vol) const { return OptFairPrice(*this, vol); }
double TOpt::GetIV(TIVType kind) const { return OptGetIV(*this, kind); }
double TOpt::DeltaVol() const { return OptDeltaVol(*this); }
double TOpt::VegaVol() const { return OptVegaVol(*this); }
double TOpt::Delta() const { return OptDelta(*this); }
double TOpt::Gamma() const { return OptGamma(*this); }
double TOpt::Vega() const { return OptVega(*this); }
double TOpt::Theta() const { return OptTheta(*this); }
double TOpt::TargetPrice() const { return OptTargetPrice(*this); }
double TOpt::UnderLyingPriceIV() const { return OptUnderLyingPriceIV(*this); }
double TOpt::UnderLyingPriceDelta() const { return OptUnderLyingPriceDelta(*this); }
double TOpt::UnderLyingPriceVega() const { return OptUnderLyingPriceVega(*this); }

double TContract::TargetPrice() const { return ContractTargetPrice(*this); }
double TContract::ValuePerPoint() const { return ContractValuePerPoint(Id); }
double TContract::FactorDelta() const { return ContractFactorDelta(Id, IsSTO); }
double TContract::FactorGamma() const { return ContractFactorGamma(); }
double TContract::FactorTheta() const { return ContractFactorTheta(Id); }
double TContract::FactorVega() const { return ContractFactorVega(Id); }
// The leading :: is needed, as the plain name would find this member, which takes no argument, and
// not the free function.
void TContract::UpdateIV1s() { ::UpdateIV1s(*this); }
