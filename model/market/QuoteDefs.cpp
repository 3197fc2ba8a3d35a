// The touch list never owns its entries (touch orders are the trading
// records' type), so its clean-up never deletes one it cannot see.
#pragma GCC diagnostic ignored "-Wdelete-incomplete"
#include "model/market/QuoteDefs.h"
#include "common/AnsiCodec.h"
#include "common/TextUtil.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"
#include "model/trading/TouchDefs.h" // the touch list frees its touches
#include <algorithm>
#include <vector>

// ---- Price colours --------------------------------------------------------

namespace {
TPriceColors DefaultPriceColors()
{
    // Colours are 0xBBGGRR. Limit states stand out on a filled background;
    // up is red and down green, the market's custom.
    return TPriceColors{
        /*Ceil*/ {0xFFFFFF, 0x0000C0},
        /*Up*/ {0x0000FF, 0},
        /*Down*/ {0x00A000, 0},
        /*Floor*/ {0xFFFFFF, 0x008000},
        /*Ref*/ {0x00FFFF, 0},
        /*Even*/ {0xFFFFFF, 0},
    };
}
} // namespace

TPriceColors& PriceColors()
{
    // One table for the whole program, built on the first call. Callers get a reference, so a
    // change shows everywhere until ResetPriceColors assigns the defaults into the same object.
    static TPriceColors colors = DefaultPriceColors();
    return colors;
}

void ResetPriceColors() { PriceColors() = DefaultPriceColors(); }

// ---- TTick / TTicks -------------------------------------------------------

TTradeType TTick::TradeType() const
{
    const Currency zero;
    if (SalPrice == zero) return ttMidTrade;
    // The bid side is tested first, so a sale with neither bid nor ask counts as a bid trade. A
    // sale at 10 with bid 10 and ask 10.5 is one too; with bid 10 and no ask it falls through to
    // the ask test.
    if ((SalPrice == BidPrice && AskPrice > zero) || (BidPrice == zero && SalPrice > zero)) return ttBidTrade;
    if ((SalPrice == AskPrice && BidPrice > zero) || (AskPrice == zero && SalPrice > zero)) return ttAskTrade;
    return ttMidTrade;
}

int TTicks::AddTick(std::unique_ptr<TTick> owned)
{
    if (!owned) return -1;
    TTick* tick = owned.get();
    try {
        ++cnt;
        // Room for one entry more than is kept, because a new tick is appended before the oldest
        // is dropped; later ticks then need no reallocation.
        if (ticks_.empty()) ticks_.reserve(KeepTicks + 1);
        ticks_.push_back(Entry{cnt, std::move(owned)});
        switch (tick->TradeType()) {
        case ttBidTrade: FBidTradeShares += tick->TickShares; break;
        case ttAskTrade: FAskTradeShares += tick->TickShares; break;
        default: FMidTradeShares += tick->TickShares; break;
        }
        const Currency price = tick->SalPrice;
        const int n = Count();
        // Counts a return to the day's high from below, so it must run before the high is updated
        // and before the list is trimmed: entry n - 2 is the previous tick. Prices 10, 11, 11, 10,
        // 11 give 2: the new high at 11 sets 1, the repeat adds nothing, the return adds one.
        if (n > 1 && price == FMaxSalPrice && ticks_[size_t(n) - 2].tick->SalPrice < FMaxSalPrice) ++FTouchHighCount;
        if (FMinSalPrice.isZero()) FMinSalPrice = price;
        if (price > FMaxSalPrice) {
            FMaxSalPrice = price;
            if (n > 1) FTouchHighCount = 1;
        }
        if (price < FMinSalPrice) FMinSalPrice = price;
        if (tick->TickShares > FMaxTickShares) FMaxTickShares = tick->TickShares;
        // Frees the oldest tick, so a pointer to it from GetTick ends here; its shares stay in the
        // day's totals. The other indexes move down by one, which is why the new tick's index is
        // searched for afterwards.
        if (Count() > KeepTicks) ticks_.erase(ticks_.begin());
        for (int i = 0; i < Count(); ++i)
            if (ticks_[size_t(i)].tick.get() == tick) return i;
        return -1;
    } catch (const std::exception& e) {
        QelLog(QStringLiteral("TTicks.AddTick ") + QString::fromUtf8(e.what()));
    } catch (...) {
        QelLog(QStringLiteral("TTicks.AddTick unknown exception"));
    }
    // The new tick is last only if push_back went through; removing that entry frees it, so -1
    // means the caller's tick is gone.
    if (!ticks_.empty() && ticks_.back().tick.get() == tick) ticks_.pop_back();
    else if (owned) owned.reset();
    return -1;
}

TTick* TTicks::GetTick(int i) const { return (i >= 0 && i < Count()) ? ticks_[size_t(i)].tick.get() : nullptr; }

QString TTicks::Strings(int i) const
{
    if (i < 0 || i >= Count()) return QString();
    // The running number is not the index: after seven ticks entry 0 is "0003". Numbers above 9999
    // keep all their digits.
    return QString::number(ticks_[size_t(i)].no).rightJustified(4, u'0');
}

void TTicks::Clear()
{
    FBidTradeShares = FAskTradeShares = FMidTradeShares = 0;
    FMinSalPrice = FMaxSalPrice = Currency();
    FMaxTickShares = 0;
    FTouchHighCount = 0;
    ticks_.clear();
}

// ---- TQuote ---------------------------------------------------------------

TQuote::~TQuote() = default;

TQuote::TQuote()
    : TouchList(true, Duplicates::Ignore, false)
{
    SetTradeShares(0);
}

TQuote::TQuote(TQMarket market, const QString& id, const QString& name, Currency refPrice, Currency ceilPrice,
               Currency floorPrice)
    : TouchList(true, Duplicates::Ignore, false),
      FMarket(market)
{
    SetID(id);
    SetName(name);
    // Written to the field because a virtual SetRefPrice called from this constructor would not
    // reach a derived class's override.
    FRefPrice = refPrice;
    FCeilPrice = ceilPrice;
    FFloorPrice = floorPrice;
    SetTradeShares(0);
}

void TQuote::SetID(const QString& id)
{
    FID = id.trimmed();
    // An ASCII id is its own bytes: cut or padded as its code-page bytes would
    // be, without the two conversions (every instrument filed comes here).
    FID6 = QtPrivate::isAscii(QStringView(FID)) ? FixWidth(FID, 6) : FromAnsi(FixWidthA(ToAnsi(FID), 6));
}

QString TQuote::Name() const { return DispStr(FName); }
void TQuote::SetName(const QString& name) { FName = name.trimmed(); }

void TQuote::CheckPriceL()
{
    // A ladder that has rungs is kept as it is, even when the reference price or limits have
    // changed since it was built.
    if (PriceList.IsEmpty()) BuildPriceList();
}

static bool ValidLevel(int i) { return i >= 0 && i < 5; }

Currency TQuote::GetBidPrices(int i) const { return ValidLevel(i) ? FBidPrices[i] : Currency(); }
Currency TQuote::GetAskPrices(int i) const { return ValidLevel(i) ? FAskPrices[i] : Currency(); }
int TQuote::GetBidQtys(int i) const { return ValidLevel(i) ? FBidQtys[i] : 0; }
int TQuote::GetAskQtys(int i) const { return ValidLevel(i) ? FAskQtys[i] : 0; }

void TQuote::SetBidPrices(int i, Currency v)
{
    if (!ValidLevel(i) || FBidPrices[i] == v) return;
    FBidPrices[i] = v;
    FDirty = true;
}

void TQuote::SetAskPrices(int i, Currency v)
{
    if (!ValidLevel(i) || FAskPrices[i] == v) return;
    FAskPrices[i] = v;
    FDirty = true;
}

void TQuote::SetBidQtys(int i, int v)
{
    if (!ValidLevel(i)) return;
    FBidQtys[i] = v;
    FDirty = true;
}

void TQuote::SetAskQtys(int i, int v)
{
    if (!ValidLevel(i)) return;
    FAskQtys[i] = v;
    FDirty = true;
}

void TQuote::SetHighPrice(Currency v) { FHighPrice = v; }
void TQuote::SetLowPrice(Currency v) { FLowPrice = v; }

void TQuote::SetOpenPrice(Currency v)
{
    if (FOpenPrice == v) return;
    FOpenPrice = v;
    FDirty = true;
}

void TQuote::SetSalPrice(Currency p)
{
    FSalPrice = p;
    // An open price of 0 stands for no sale yet, so the first sale sets open, high and low
    // together.
    if (FOpenPrice.isZero()) {
        SetOpenPrice(p);
        FHighPrice = p;
        FLowPrice = p;
    }
    if (FHighPrice < p) FHighPrice = p;
    // A price of 0 must not become the day's low. The type set next is judged against the
    // reference price and limits, so those should be in place before the sale price.
    if (p < FLowPrice && !p.isZero()) FLowPrice = p;
    SetSalPriceType(GetPriceType(FSalPrice));
    FDirty = true;
}

void TQuote::SetSalPriceType(TPriceType v)
{
    // Without a global market the type keeps its old value.
    if (FSalPriceType != v && GlobalMarket()) FSalPriceType = v;
}

int TQuote::TickShares() const
{
    if (FTicks.Count() > 0) return FTicks.GetTick(FTicks.Count() - 1)->TickShares;
    // The day's first trade is its whole volume: it is still a trade.
    return FTickShares;
}

void TQuote::SetTickShares(int v)
{
    if (v <= 0) return;
    FTickShares = v;
    // Uses the current sale price and the newest tick's volume if there is one, so both must be
    // set before this call. Each call adds again, even for an equal v. Price 50 and volume 2 add
    // 100,000; the 64-bit factor keeps large volumes times 1000 from overflowing int.
    FTradeValue += FSalPrice * (int64_t(TickShares()) * 1000);
    FDirty = true;
}

void TQuote::SetTradeShares(int v)
{
    if (FTradeShares == v) return;
    FTradeShares = v;
    if (isTry && v != 0) isTry = false;
    FDirty = true;
}

void TQuote::SetTrySalPrice(Currency v)
{
    if (FTrySalPrice == v) return;
    FTrySalPrice = v;
    // Trial matching can start only while nothing has traded; SetTradeShares ends it with the
    // first total other than 0.
    if (!isTry && FTradeShares == 0) isTry = true;
    FDirty = true;
}

void TQuote::SetTryTickShares(int v)
{
    if (FTryTickShares == v) return;
    FTryTickShares = v;
    if (!isTry && FTradeShares == 0) isTry = true;
    FDirty = true;
}

void TQuote::SetDirty(bool v) { FDirty = v; }

TPriceType TQuote::GetPriceType(Currency price) const
{
    const Currency ref = RefPrice();
    // Tested first, since a price of 0 would otherwise equal a limit that is still 0. With
    // reference 100 and limits 110 and 90, 110 is ptCeil and not ptUp, because the limits are
    // compared before the direction.
    if (price.isZero() || ref.isZero()) return ptNone;
    if (price == FCeilPrice) return ptCeil;
    if (price == FFloorPrice) return ptFloor;
    if (price == ref) return ptEven;
    return price < ref ? ptDown : ptUp;
}

void TQuote::GetPriceColor(Currency price, TColor& fore, TColor& back, bool darkBackground) const
{
    const TPriceColors& c = PriceColors();
    switch (GetPriceType(price)) {
    case ptCeil:
        fore = c.Ceil.Fore;
        back = c.Ceil.Back;
        return;
    case ptFloor:
        fore = c.Floor.Fore;
        back = c.Floor.Back;
        return;
    case ptUp:
        fore = c.Up.Fore;
        back = c.Up.Back;
        break;
    case ptDown:
        fore = c.Down.Fore;
        back = c.Down.Back;
        break;
    default:
        fore = 0xFFFFFF;
        back = 0;
        break;
    }
    // Limit states have returned already, so their filled background survives on a dark window.
    if (darkBackground) back = 0x1F1F1F;
}

TTradeType TQuote::TradeType() const
{
    const Currency price = isTry ? FTrySalPrice : FSalPrice;
    if (price.isZero()) return ttMidTrade;
    if (price == FBidPrices[0] || FBidPrices[0].isZero()) return ttBidTrade;
    if (price == FAskPrices[0] || FAskPrices[0].isZero()) return ttAskTrade;
    return ttMidTrade;
}

Currency TQuote::PriceDiff() const
{
    const Currency zero;
    const Currency ref = RefPrice();
    // Without this test a quote that has not traded would show a fall by its whole reference
    // price.
    return (FSalPrice > zero && ref > zero) ? FSalPrice - ref : zero;
}

TOdrMkt TQuote::Mkt() const
{
    switch (FMarket) {
    case mkFtr:
    case mkOpt: return omFtr;
    case mkFtr2: return omFtr2;
    case mkFFtr:
    case mkFOpt: return omExFtr;
    // Kinds not named above, a newly added one included, count as stock orders.
    default: return omStk;
    }
}

// ---- FindQuote ------------------------------------------------------------

static std::vector<IQuoteFinder*>& QuoteFinders()
{
    // Built on first use, so a list may register from another file's static initialisation
    // whatever the order of start-up.
    static std::vector<IQuoteFinder*> finders;
    return finders;
}

void RegisterQuoteFinder(IQuoteFinder* finder)
{
    auto& f = QuoteFinders();
    // The pointer is not owned: a finder must unregister before it is destroyed, or FindQuote
    // would call a dead object. Null and repeated finders are ignored.
    if (finder && std::find(f.begin(), f.end(), finder) == f.end()) f.push_back(finder);
}

void UnregisterQuoteFinder(IQuoteFinder* finder)
{
    auto& f = QuoteFinders();
    f.erase(std::remove(f.begin(), f.end(), finder), f.end());
}

TQuote* FindQuote(const QString& id)
{
    if (TMarket* market = GlobalMarket())
        if (TStk* stk = market->FindStk(id, -1)) return stk;
    // A finder must not register or unregister from inside its FindQuote, since that would change
    // the vector during this loop.
    for (IQuoteFinder* finder : QuoteFinders())
        if (TQuote* q = finder->FindQuote(id)) return q;
    return nullptr;
}
