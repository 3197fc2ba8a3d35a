/*
 * Gives futures, spreads and options their ticks, price ladders, names and valuation prices, and
 * files them in lists that are searched by key. An instrument gets its limits first; its ladder is
 * then built once from floor to ceiling with the tick rules, and a later change of limits needs
 * the ladder cleared and rebuilt. Symbol look-ups keep their answers, misses included, until the
 * list's stamp or the UTC+8 year changes. Three program-wide lists own the listed instruments and
 * a separate store owns those that only reports name; creating and freeing the lists also
 * registers and unregisters the quote finders.
 */
#include "model/market/FtrDefs.h"

#include <atomic>
#include <stdexcept>
#include <unordered_map>
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/market/OptionPricing.h"
#include "common/TextUtil.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"

namespace {

const QString kDNRegular = QString::fromUtf8("一般");
const QString kDNAfterHours = QString::fromUtf8("盤後");

// A ladder longer than this comes only from broken limits in a base file.
constexpr int kMaxLadderRungs = 1000000;

// A missing group is logged and treated as the regular session, so callers always get a printable
// name.
QString DNTradingNameOf(const TFlowGroup* group)
{
    if (!group) {
        QelLog(QStringLiteral("GetDNTradingName nil : ") + kDNRegular);
        return kDNRegular;
    }
    return group->DNTrading() == u"P" ? kDNAfterHours : kDNRegular;
}

// A strike of 16500.5 gives 16500500. Digits past the third decimal are cut off, so strikes that
// differ only there share one key.
int64_t StrikeKey(Currency strike)
{
    // Integer part of strike x 1000.
    return strike.raw() / (Currency::Scale / 1000);
}

// Pads with zeros to ten digits, so 16500000 becomes "0016500000" and such texts sort in the same
// order as the numbers.
QString StrikeKeyText(int64_t key) { return QString::asprintf("%10.10lld", static_cast<long long>(key)); }

} // namespace

// ---- TFtrOpt ------------------------------------------------------------------

TFtrOpt::TFtrOpt() : TQuote()
{
    Stk = nullptr;
    isTry = false;
    IsMyFtrOpt = MMQuote = MMQuoteTmp = false;
}

TFtrOpt::~TFtrOpt() = default;

void TFtrOpt::UpDatePriceList() { throw std::logic_error("Abstract Error"); }
Currency TFtrOpt::GetLowerValidPrice(Currency) { throw std::logic_error("Abstract Error"); }
Currency TFtrOpt::GetHigherValidPrice(Currency) { throw std::logic_error("Abstract Error"); }

// The market picks the rule and the cast checks that the object really is of that class. A
// mismatch or another market ends at the default tick of 1.
Currency TFtrOpt::GetPriceStep()
{
    switch (Market()) {
    case mkFtr:
    case mkFtr2:
        if (auto* f = dynamic_cast<TFtr*>(this)) return GetFtrPriceStep(f, RefPrice());
        break;
    case mkOpt:
        if (auto* o = dynamic_cast<TOpt*>(this)) return GetOptPriceStep(o, RefPrice());
        break;
    default: break;
    }
    return Currency(1);
}

QString TFtrOpt::GetPriceString(Currency price)
{
    // Zero stands for no price and shows as a blank, so setting a price back to 0 also empties its
    // stored text.
    if (price.isZero()) return QString();
    // Every digit of the price in plain decimals: four significant digits
    // would turn 16805 into "1.681e+04".
    return price.toString();
}

int TFtrOpt::GetPriceState(const TTick* tick) const
{
    if (!tick || tick->SalPrice.isZero()) return 0;
    const Currency p = tick->SalPrice;
    // The floor answer wins when both limits are equal.
    if (p == FloorPrice()) return (tick->AskPrice == FloorPrice() && tick->BidPrice.isZero()) ? 5 : 4;
    // Locked means that one side of the book is gone: the best bid sits at the ceiling and nobody
    // offers. The floor test above mirrors this with the ask.
    if (p == CeilPrice()) return (tick->BidPrice == CeilPrice() && tick->AskPrice.isZero()) ? 3 : 2;
    return 1;
}

Currency TFtrOpt::Amplitude() const
{
    if (RefPrice() <= Currency()) return Currency();
    // In percent of the reference: a high of 16200 and a low of 16000 against a reference of 16000
    // give 200 x 100 / 16000 = 1.25.
    return (HighPrice() - LowPrice()) * int64_t(100) / RefPrice();
}

Currency TFtrOpt::PercentChange() const
{
    // Without a last price the difference would read as a fall of 100 percent, so the answer is 0
    // instead.
    if (SalPrice() <= Currency() || RefPrice() <= Currency()) return Currency();
    return (SalPrice() - RefPrice()) * int64_t(100) / RefPrice();
}

Currency TFtrOpt::PriceDiff() const
{
    if (SalPrice() <= Currency()) return Currency();
    return SalPrice() - RefPrice();
}

// In the after-hours session the last trade comes first, then the stored price. Otherwise the
// stored price comes first unless IsEdition99 holds, then the last trade. The reference price is
// the final fallback in both orders.
Currency TFtrOpt::CallPrice() const
{
    const Currency last = SalPrice();
    if (FlowGroup && FlowGroup->DNTrading() == u"P") {
        if (!last.isZero()) return last;
        if (!FCallPrice.isZero()) return FCallPrice;
        return RefPrice();
    }
    if (!IsEdition99() && !FCallPrice.isZero()) return FCallPrice;
    if (!last.isZero()) return last;
    return RefPrice();
}

void TFtrOpt::SetCallPrice(Currency v)
{
    // An unchanged value returns before WriteDirty, so repeated messages with the same price do
    // not mark the instrument dirty again. The setters below follow the same rule.
    if (v == FCallPrice) return;
    FCallPrice = v;
    WriteDirty(true);
}

void TFtrOpt::SetVBuyShares(int v)
{
    if (v == FVBuyShares) return;
    FVBuyShares = v;
    WriteDirty(true);
}

void TFtrOpt::SetVSellShares(int v)
{
    if (v == FVSellShares) return;
    FVSellShares = v;
    WriteDirty(true);
}

void TFtrOpt::SetVBidPrice(Currency v)
{
    if (v == FVBidPrice) return;
    FVBidPrice = v;
    // The text is remade together with the price, after the equality test, so the two must only be
    // changed through this setter to stay in step.
    FVBidPriceStr = GetPriceString(v);
    WriteDirty(true);
}

void TFtrOpt::SetVAskPrice(Currency v)
{
    if (v == FVAskPrice) return;
    FVAskPrice = v;
    FVAskPriceStr = GetPriceString(v);
    WriteDirty(true);
}

// The blink counter is set whenever the flag flips, in either direction. Writing the value it
// already has leaves the counter alone.
void TFtrOpt::WriteDirtyBlink(bool v)
{
    if (v == FFODirty) return;
    FFODirty = v;
    BlinkOn = 2;
}

// Appends to PriceList without clearing it, so callers make sure it is empty first. With a floor
// of 90, a ceiling of 100 and a step of 4 the rungs are 90, 94 and 98; the ceiling itself is a
// rung only when a step lands on it.
void TFtrOpt::BuildLadder(const std::function<Currency(Currency)>& stepAt)
{
    const Currency ceil = CeilPrice();
    Currency p = FloorPrice();
    // Paired with EndUpdate after the loop. Every early end inside the loop is a break, not a
    // return, so that the pair stays closed.
    PriceList.BeginUpdate();
    PriceList.Append(p);
    int rungs = 1;
    for (;;) {
        // The step is asked for at the rung being left, so a tick that depends on the price
        // changes from the rung where its new band begins.
        const Currency step = stepAt(p);
        // A step of zero or less would never reach the ceiling and the loop would not end.
        if (step.raw() <= 0) break;
        p = p + step;
        if (p > ceil) break;
        // Counted before the append, so at most kMaxLadderRungs rungs are filed. The rungs made so
        // far are kept.
        if (++rungs > kMaxLadderRungs) {
            QelLog(QStringLiteral("PriceList too long : ") + EscapeControls(FullID()) + u' ' + FloorPriceStr() + u'~'
                   + CeilPriceStr());
            break;
        }
        PriceList.Append(p);
    }
    PriceList.EndUpdate();
}

// A price on the ladder is returned as it is. After a miss, i is used as the index of the first
// higher rung: for 95 on 90, 94, 98 it is 2 and the answer is 94. Below the first rung there is
// nothing lower and the answer is 0.
Currency TFtrOpt::LowerOnLadder(Currency price) const
{
    int i = 0;
    if (PriceList.Find(price, i)) return price;
    return i > 0 ? PriceList.Price(i - 1) : Currency();
}

Currency TFtrOpt::HigherOnLadder(Currency price) const
{
    int i = 0;
    if (PriceList.Find(price, i)) return price;
    // With the same ladder 95 gives 98, and a price above the last rung gives 0.
    return i < PriceList.Count() ? PriceList.Price(i) : Currency();
}

// ---- Ticks --------------------------------------------------------------------

Currency GetFtrPriceStep(TFtr* ftr, Currency price)
{
    if (!ftr) return Currency(1);
    const bool spread = ftr->isFtr2;
    // A spread is priced by the product rules of its near leg, and the step is then stored on that
    // leg, not on the spread. A spread without a near leg falls back to itself.
    TFtr* target = (spread && ftr->FtrA) ? ftr->FtrA : ftr;
    Currency step(1);
    // A product with a fixed tick ignores the price. Only the others go on to the rule that looks
    // at the price and at whether this is a spread.
    if (!FtrFixedPriceStep(target->Id, step)) step = FtrVariablePriceStep(target->Id, target->RawName(), price, spread);
    target->PriceStep = step;
    return step;
}

Currency GetOptPriceStep(const TOpt* opt, Currency price)
{
    return opt ? OptPriceStepById(opt->Id, price) : Currency(1);
}

// ---- TFtr ---------------------------------------------------------------------

TFtr::TFtr(const QString& id, const QString& yyyymm)
{
    SetMarket(mkFtr);
    Id = id;
    YYYYMM = yyyymm;
    // Drops the century: "202601" becomes "2601".
    YYMM = yyyymm.mid(2, 4);
}

TFtr::TFtr(TFtr* nearLeg, TFtr* farLeg)
{
    SetMarket(mkFtr2);
    TFtr* a = nearLeg;
    TFtr* b = farLeg;
    // A leg that was not found must not become a spread half made of nothing.
    if (!a || !b) throw std::invalid_argument("spread leg missing");
    Id = a->NewId.trimmed() + u'/' + b->MY();
    YYYYMM = a->YYYYMM;
    YYMM = a->YYMM;
    // This is the near leg's own key, so it does not tell the spread from that leg. KeyOf files a
    // spread under Id20YYYYMM instead.
    IdYYYYMM = a->IdYYYYMM;
    // These limits are provisional: CreatePriceList2 replaces them with limits worked out from
    // both legs.
    SetCeilPrice(a->CeilPrice());
    SetFloorPrice(a->FloorPrice());
    FlowGroup = a->FlowGroup;
    Locator = a->Locator;
    FContract = a->Contract();
    SetName(a->RawName());
    YYYYMM2 = b->YYYYMM;
    NewId3 = a->NewId3;
    NewId = NewId3 + a->MY() + u'/' + b->MY();
    Id20YYYYMM = NewIdToId20YYYYMM(NewId);
    isFtr2 = true;
    FtrA = a;
    FtrB = b;
}

TFtr::TFtr(const QString& symbol, int slashPos, TFtr* nearLeg)
{
    SetMarket(mkFtr);
    // No legs are set either, so BuildPriceList goes to CreatePriceList, which leaves an Id with
    // "/" without a ladder.
    isFtr2 = false;
    Id = symbol;
    if (nearLeg) {
        SetCeilPrice(nearLeg->CeilPrice());
        SetFloorPrice(nearLeg->FloorPrice());
        Locator = nearLeg->Locator;
        FlowGroup = nearLeg->FlowGroup;
    }
    const int p = slashPos;
    // The two characters before the slash are the near month: in "TXFA6/B6" the slash is at 5 and
    // mid(3, 2) gives "A6". The last two, "B6", are the far month.
    YYYYMM = MonthCodeToYYYYMM(p >= 2 ? symbol.mid(p - 2, 2) : QString());
    YYYYMM2 = MonthCodeToYYYYMM(symbol.right(2));
    YYMM = YYYYMM.mid(2, 4);
    // The clamp matters because QString::left with a negative count returns the whole string.
    IdYYYYMM = NewId3ToId(symbol.left(qMax(0, p - 2))) + YYYYMM;
    Id20YYYYMM = NewIdToId20YYYYMM(symbol);
    NewId3 = symbol.left(3);
    NewId = NewId3 + YYYYMMToMY(YYYYMM) + u'/' + YYYYMMToMY(YYYYMM2);
}

TFtr::~TFtr() = default;

// The results are stored and count from today's UTC+8 date, so they go stale when the day changes
// until this is called again.
void TFtr::UpdateTimeToMaturity()
{
    const TMaturity m = CalcTimeToMaturity(NewId3, YYYYMM, TodayUtc8());
    FWorkingDays = m.WorkingDays;
    FTimeToMaturity = m.TimeToMaturity;
}

void TFtr::CreatePriceList()
{
    // A filled ladder is left alone, so this may be called freely. New limits take effect only
    // through UpDatePriceList, which clears first.
    if (Id.contains(u'/') || !PriceList.IsEmpty()) return;
    BuildLadder([this](Currency p) { return GetFtrPriceStep(this, p); });
}

void TFtr::CreatePriceList2()
{
    if (!Id.contains(u'/') || !PriceList.IsEmpty()) return;
    if (!FtrA || !FtrB) return;
    FtrA->CreatePriceList();
    FtrB->CreatePriceList();
    // The spread is far minus near, so its highest price pairs the far ceiling with the near
    // floor. With near limits 90 to 110 and far limits 95 to 115 the spread runs from -15 to 25; a
    // negative floor is normal here.
    SetCeilPrice(FtrB->CeilPrice() - FtrA->FloorPrice());
    SetFloorPrice(FtrB->FloorPrice() - FtrA->CeilPrice());
    // Taken once, at the spread's reference price, and used for the whole ladder, unlike a single
    // future, whose step is asked for at each rung.
    const Currency step = GetPriceStep();
    BuildLadder([step](Currency) { return step; });
}

void TFtr::BuildPriceList()
{
    if (isFtr2) CreatePriceList2();
    else CreatePriceList();
}

void TFtr::UpDatePriceList()
{
    // A ladder nobody has asked for yet stays unbuilt; CreatePriceList will make it from the
    // limits of that moment.
    if (Id.contains(u'/') || PriceList.IsEmpty()) return;
    PriceList.Clear();
    CreatePriceList();
}

// A spread with both legs is named by their two padded keys; anything else by its exchange symbol.
QString TFtr::FullID() const
{
    if (Market() == mkFtr2 && FtrA && FtrB) return FtrA->IdYYYYMM + u'/' + FtrB->IdYYYYMM;
    return NewId;
}

QString TFtr::GetIDFormat1() const { return Market() == mkFtr ? Id + u' ' + YYYYMM : QString(); }

QString TFtr::GetNameFormat1() const { return Name() + u'(' + NewId + u')'; }

QString TFtr::DispName() const { return FixWidth(Id, 5) + YYMM; }

QString TFtr::DNTradingName() const { return DNTradingNameOf(FlowGroup); }

int TFtr::MOdrQty() const
{
    if (NewId3 == u"XIF" || NewId3 == u"GTF") return 2;
    if (NewId3 == u"GDF") return 5;
    return 1;
}

bool TFtr::CanMQuote() const
{
    for (const char* c : {"XIF", "GTF", "GDF", "GBF", "CPF"})
        if (NewId3 == QLatin1String(c)) return true;
    return false;
}

// ---- TOpt ---------------------------------------------------------------------

TOpt::TOpt(const QString& id, Currency strike, TCP cp, const QString& yyyymm)
{
    SetMarket(mkOpt);
    Id = id;
    FSPrice = strike;
    CP = cp;
    YYYYMM = yyyymm;
    YYMM = yyyymm.mid(2, 4);
    FSPriceStr = strike.toString();
}

TOpt::~TOpt() = default;

void TOpt::UpdateTimeToMaturity()
{
    const TMaturity m = CalcTimeToMaturity(Id, YYYYMM, TodayUtc8());
    FWorkingDays = m.WorkingDays;
    FTimeToMaturity = m.TimeToMaturity;
}

void TOpt::CreatePriceList()
{
    if (!PriceList.IsEmpty()) return;
    BuildLadder([this](Currency p) { return GetOptPriceStep(this, p); });
}

void TOpt::UpDatePriceList()
{
    if (Id.contains(u'/') || PriceList.IsEmpty()) return;
    PriceList.Clear();
    CreatePriceList();
}

QString TOpt::Id10() const
{
    Id10Cache& c = FId10;
    // Id, YYYYMM and CP are public and can change without notice, so the kept text is checked
    // against all it was made from instead of being reset by setters. A new input to GetOptId10
    // must be added here and to the cache.
    if (!c.valid || c.cp != CP || c.strike != FSPrice || c.id != Id || c.yyyymm != YYYYMM
        || c.locator != FSPRice_locator) {
        c.id = Id;
        c.yyyymm = YYYYMM;
        c.locator = FSPRice_locator;
        c.cp = CP;
        c.strike = FSPrice;
        c.id10 = GetOptId10(Id, YYYYMM, CP, FSPRice_locator, FSPrice);
        c.valid = true;
    }
    return c.id10;
}

QString TOpt::GetIDFormat1() const
{
    return Market() == mkOpt ? Id + u'-' + YYYYMM + u'-' + FSPriceStr + u'-' + CPStr() : QString();
}

QString TOpt::GetNameFormat1() const { return Name() + u'(' + Id10() + u')'; }

QString TOpt::DispName() const { return FixWidth(Id, 5) + YYMM + u' ' + CPStr() + FSPriceStr; }

QString TOpt::LongId() const { return Id + u'-' + YYYYMM + u'-' + FSPriceStr + u'-' + CPStr(); }

QString TOpt::DNTradingName() const { return DNTradingNameOf(FlowGroup); }

// A hit is remembered for good, a miss is not, so an opposite series filed later is still found.
// The remembered pointer is not owned and relies on that option staying in OptList.
TOpt* TOpt::RvrOpt()
{
    if (FRvrOpt || !OptList) return FRvrOpt;
    const TCP other = CP == cpCall ? cpPut : cpCall;
    // The opposite series is normally filed under its own Id10.
    TOpt* hit = OptList->FindOptById10(GetOptId10(Id, YYYYMM, other, FSPRice_locator, FSPrice));
    // The key alone is not trusted to name the same series: every field is compared, and a
    // mismatch or miss falls back to a scan of the whole list.
    if (!(hit && hit->Id == Id && hit->YYYYMM == YYYYMM && hit->CP == other && hit->SPrice() == FSPrice))
        hit = OptList->FindOpt(Id, YYYYMM, FSPrice, other);
    FRvrOpt = hit;
    return FRvrOpt;
}

// ---- Lists --------------------------------------------------------------------

QString TFtrList::KeyOf(const TFtr* ftr)
{
    return ftr->Id.contains(u'/') && !ftr->Id20YYYYMM.isEmpty() ? ftr->Id20YYYYMM : ftr->IdYYYYMM;
}

TFtr* TFtrList::AddFtr(std::unique_ptr<TFtr> ftr)
{
    if (!ftr) return nullptr;
    // Taken before the move, because ftr is empty afterwards. The key is needed again when AddItem
    // refuses a duplicate, has freed the new future and the one already filed is looked up.
    const QString key = KeyOf(ftr.get());
    if (TFtr* filed = AddItem(key, std::move(ftr))) return filed;
    return Find(key);
}

namespace {
// Kept answers are dropped past this many, so odd texts cannot grow them without end.
constexpr qsizetype kMaxKeptAnswers = 8192;
// Symbol look-ups between two readings of the clock for the year.
constexpr int kLookupsPerYearRead = 4096;

// The first millisecond (UTC) of a UTC+8 year.
int64_t Utc8YearStartMs(int year) { return DateTimeToUnixMs(EncodeDate(year, 1, 1)) - 8 * 3600 * 1000LL; }
} // namespace

uint64_t NextInstrumentListStamp()
{
    // Lists are made on other threads too (the loaders' own lists).
    static std::atomic<uint64_t> last{0};
    // The first stamp is 1, so 0 is never handed out. Relaxed order is enough because only the
    // uniqueness of the number matters, not the order of other memory.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TFtrList::KeepAnswersFresh() const
{
    // A changed list or either table reaching its limit drops both tables. The first call always
    // gets past this test, as answersOf_ starts at a value that no early stamp has.
    if (answersOf_ == Changes() && byMonth_.size() < kMaxKeptAnswers && byNewId_.size() < kMaxKeptAnswers) return;
    byMonth_.clear();
    byNewId_.clear();
    // Answers kept elsewhere under the old stamp expire too, even when only the size limit was
    // reached.
    symbolAnswers_ = NextInstrumentListStamp();
    answersOf_ = Changes();
    lookupsSinceYear_ = kLookupsPerYearRead; // the year is read again with the list
}

void TFtrList::KeepSymbolYear() const
{
    // Read when the clock was set, with a changed list and once in so many
    // look-ups (a run that goes past midnight of the new year); otherwise
    // a look-up reads no clock.
    const uint64_t clock = ClockSourceChanges();
    // The counter moves only when the clock source is unchanged, since a changed source already
    // forces a new reading.
    if (clock == yearClock_ && ++lookupsSinceYear_ < kLookupsPerYearRead) return;
    yearClock_ = clock;
    lookupsSinceYear_ = 0;
    const int64_t now = UtcNowMs();
    // The kept year runs from its first millisecond up to, but not including, that of the next.
    // The lower bound catches a clock that was set back.
    if (now >= newIdsUntilMs_ || now < newIdsFromMs_) {
        byNewId_.clear();
        symbolAnswers_ = NextInstrumentListStamp();
        // Shifting by eight hours before decoding gives the UTC+8 year: 16:00 UTC on 31 December
        // already counts as the new year.
        const int y = DecodeDate(DateTimeFromUnixMs(now + 8 * 3600 * 1000LL)).year;
        newIdsFromMs_ = Utc8YearStartMs(y);
        newIdsUntilMs_ = Utc8YearStartMs(y + 1);
    }
}

TFtr* TFtrList::FindFtr(const QString& id, const QString& yyyymm) const
{
    KeepAnswersFresh();
    const MonthKey key{id, yyyymm};
    auto it = byMonth_.constFind(key);
    // Tests for the entry and not for its value, because a miss is kept as nullptr. Filing a
    // future changes the stamp, so a kept miss cannot hide it.
    if (it != byMonth_.cend()) return it.value();
    // Filed keys hold the id padded to FtrIdWidth, so the id is padded, or cut when longer, in the
    // same way.
    TFtr* f = Find(id.leftJustified(FtrIdWidth, u' ', true) + yyyymm);
    byMonth_.insert(key, f);
    return f;
}

TFtr* TFtrList::FindFtrByNewId(const QString& newId) const
{
    // The nearest-month requests follow the day: asked afresh each time.
    if (newId.size() == 4) return FindFtrByNewIdAfresh(newId);
    KeepAnswersFresh();
    // A month code names a month of the current year's decade: the answers
    // go at the turn of the year.
    KeepSymbolYear();
    // Looked up only after both refresh calls, since either may empty the table. KeepAnswersFresh
    // goes first because it makes KeepSymbolYear read the clock after a change.
    auto it = byNewId_.constFind(newId);
    if (it != byNewId_.cend()) return it.value();
    TFtr* f = FindFtrByNewIdAfresh(newId);
    byNewId_.insert(newId, f);
    return f;
}

uint64_t TFtrList::SymbolAnswersStamp() const
{
    // Both refreshes run before the stamp is read, so a caller never gets one that is already out
    // of date. Each call counts as a look-up towards the next clock reading.
    KeepAnswersFresh();
    KeepSymbolYear();
    return symbolAnswers_;
}

TFtr* TFtrList::FindFtrByNewIdAfresh(const QString& newId) const
{
    if (newId.contains(u'/')) return Find(newId);
    const qsizetype n = newId.size();
    if (n == 4) {
        const int rank = NearestRankOf(newId.at(3));
        if (!rank) return nullptr;
        const QString product = NewId3ToId(newId.left(3));
        // Each candidate month is tried as product plus month against this list, so only months
        // actually filed can count.
        return FindNearestListed<TFtr>(rank, [&](const QString& ym) { return Find(product + ym); });
    }
    // Only the first three and the last two characters are used: "TXFA6" is read as "TXF" and
    // "A6".
    if (n < 5 || n > 9) return nullptr;
    const QString ym = MonthCodeToYYYYMM(newId.right(2));
    if (ym.isEmpty()) return nullptr;
    return Find(NewId3ToId(newId.left(3)) + ym);
}

namespace {
// The list is emptied even when no month matches, so a caller never sees results of an earlier
// product.
void FillMonths(QStringList& list, const QStringList& months)
{
    list.clear();
    for (const QString& m : months)
        if (!list.contains(m)) list.append(m);
    list.sort();
}
} // namespace

void TFtrList::GetYYMMById(const QString& id, QStringList& list) const
{
    QStringList months;
    ForEach([&](TFtr* f) {
        if (f->Id == id) months.append(f->YYMM);
    });
    FillMonths(list, months);
}

void TFtrList::GetYYYYMMById(const QString& id, QStringList& list) const
{
    QStringList months;
    ForEach([&](TFtr* f) {
        if (f->Id == id) months.append(f->YYYYMM);
    });
    FillMonths(list, months);
}

template <bool Owns>
TOpt* TOptListOf<Owns>::AddOpt(Held opt)
{
    if (!opt) return nullptr;
    const int64_t key = StrikeKey(opt->SPrice());
    auto it = std::lower_bound(FSortedSPrices.begin(), FSortedSPrices.end(), key);
    if (it == FSortedSPrices.end() || *it != key) {
        // The position is taken as a number before the insert, which may move the vector's storage
        // and invalidate the iterator. The same position then keeps FSPrices parallel to the keys:
        // 16500 between 16400 and 16600 goes in at 1 in both.
        const auto at = it - FSortedSPrices.begin();
        FSortedSPrices.insert(it, key);
        FSPrices.insert(at, opt->SPriceStr());
    }
    // The key is copied out before the option is moved into the list.
    const QString id10 = opt->Id10();
    return this->AddItem(id10, std::move(opt));
}

template <bool Owns>
TOpt* TOptListOf<Owns>::FindOpt(const QString& id, const QString& yyyymm, Currency strike, TCP cp) const
{
    for (int i = 0; i < this->Count(); ++i) {
        TOpt* o = this->Item(i);
        if (o->Id == id && o->YYYYMM == yyyymm && o->CP == cp && o->SPrice() == strike) return o;
    }
    return nullptr;
}

template <bool Owns>
TOpt* TOptListOf<Owns>::FindOptById10(const QString& id10) const
{
    // Anything without a nearest-month mark as its tenth character is looked up as a plain key.
    if (id10.size() < 10 || !NearestRankOf(id10.at(9))) return this->Find(id10);
    const int rank = NearestRankOf(id10.at(9));
    const bool put = id10.at(8) == u'P';
    const QString prefix = id10.left(3) + id10.mid(3, 5);
    return FindNearestListed<TOpt>(rank, [&](const QString& ym) -> TOpt* {
        const int mm = ym.mid(4, 2).toInt();
        // Months are letters, A to L for calls and M to X for puts. For "TXO16500P&" and the month
        // "202603" the letter is M + 2 = O and the year digit is 6, so the key tried is
        // "TXO16500O6".
        const QChar letter((put ? u'M' : u'A') + mm - 1);
        return this->Find(prefix + letter + ym.at(3));
    });
}

template <bool Owns>
void TOptListOf<Owns>::GetYYMMById(const QString& id, QStringList& list) const
{
    QStringList months;
    this->ForEach([&](TOpt* o) {
        if (o->Id == id) months.append(o->YYMM);
    });
    FillMonths(list, months);
}

template <bool Owns>
QStringList TOptListOf<Owns>::SortedSPriceKeys() const
{
    QStringList keys;
    keys.reserve(qsizetype(FSortedSPrices.size()));
    for (int64_t k : FSortedSPrices) keys.append(StrikeKeyText(k));
    return keys;
}

// The member templates are defined in this source file, so both forms are instantiated here for
// other sources to link against.
template class TOptListOf<true>;
template class TOptListOf<false>;

TYYYYMMOpts* TYYYYMMList::Obtain(const QString& yyyymm)
{
    if (TYYYYMMOpts* l = Find(yyyymm)) return l;
    return AddItem(yyyymm, std::make_unique<TYYYYMMOpts>(this));
}

TYYMMOpts* TYYMMList::Obtain(const QString& yymm)
{
    if (TYYMMOpts* l = Find(yymm)) return l;
    return AddItem(yymm, std::make_unique<TYYMMOpts>(this));
}

TSPriceList::~TSPriceList() = default;

QString TSPriceList::Strings(int i) const { return (i >= 0 && i < Count()) ? entries_[size_t(i)].text : QString(); }

TSPriceOpts* TSPriceList::Item(int i) const
{
    return (i >= 0 && i < Count()) ? entries_[size_t(i)].opts.get() : nullptr;
}

TSPriceOpts* TSPriceList::SPriceOpts(const QString& strikeText) const
{
    Currency c;
    // The text is parsed instead of compared, so different spellings of one strike, such as
    // "16500" and "16500.0", lead to the same key. Text that is not a number finds nothing.
    if (!Currency::tryParse(strikeText.trimmed(), c)) return nullptr;
    const int64_t key = StrikeKey(c);
    auto it =
        std::lower_bound(entries_.begin(), entries_.end(), key, [](const Entry& e, int64_t k) { return e.key < k; });
    return (it != entries_.end() && it->key == key) ? it->opts.get() : nullptr;
}

TSPriceOpts* TSPriceList::AddSPriceOpts(Currency strike, std::unique_ptr<TSPriceOpts> opts)
{
    const int64_t key = StrikeKey(strike);
    auto it =
        std::lower_bound(entries_.begin(), entries_.end(), key, [](const Entry& e, int64_t k) { return e.key < k; });
    if (it != entries_.end() && it->key == key) return it->opts.get();
    // Inserting at the lower bound keeps the order that the binary searches rely on. Entries may
    // move in memory, but the lists sit behind unique_ptr, so pointers handed out earlier stay
    // valid.
    it = entries_.insert(it, Entry{key, strike.toString(), std::move(opts)});
    return it->opts.get();
}

TSPriceOpts* TSPriceList::Obtain(Currency strike)
{
    if (TSPriceOpts* l = SPriceOpts(strike.toString())) return l;
    return AddSPriceOpts(strike, std::make_unique<TSPriceOpts>(this));
}

// ---- Program-wide lists ---------------------------------------------------------

TFtrList* FtrList = nullptr;
TFtrList* Ftr2List = nullptr;
TOptList* OptList = nullptr;

namespace {

class FtrQuoteFinder : public IQuoteFinder {
public:
    // The list pointer is read at each call, so the finder answers nullptr when there is no list.
    TQuote* FindQuote(const QString& id) const override { return FtrList ? FtrList->FindFtrByNewId(id) : nullptr; }
};

class OptQuoteFinder : public IQuoteFinder {
public:
    TQuote* FindQuote(const QString& id) const override { return OptList ? OptList->FindOptById10(id) : nullptr; }
};

FtrQuoteFinder g_ftrFinder;
OptQuoteFinder g_optFinder;
bool g_findersRegistered = false;

struct TUnlistedQuotes {
    std::unordered_map<QString, std::unique_ptr<TFtr>> ftrs;
    std::unordered_map<QString, std::unique_ptr<TOpt>> opts;
};
TUnlistedQuotes& Unlisted()
{
    // Made on first use, so it does not depend on the order in which static objects of different
    // sources are set up.
    static TUnlistedQuotes quotes;
    return quotes;
}

} // namespace

void CreateFtrOptLists()
{
    // Each list is checked on its own, so a second call changes nothing and the finders are
    // registered once.
    if (!FtrList) FtrList = new TFtrList(true);
    if (!Ftr2List) Ftr2List = new TFtrList(true);
    if (!OptList) OptList = new TOptList(true);
    if (!g_findersRegistered) {
        RegisterQuoteFinder(&g_ftrFinder);
        RegisterQuoteFinder(&g_optFinder);
        g_findersRegistered = true;
    }
}

void FreeFtrOptLists()
{
    Unlisted() = TUnlistedQuotes();
    // Spreads before the futures they are made of.
    for (TFtrList** l : {&Ftr2List, &FtrList}) {
        delete *l;
        *l = nullptr;
    }
    delete OptList;
    OptList = nullptr;
    // Clearing the flag lets a later CreateFtrOptLists register the finders again.
    if (g_findersRegistered) {
        UnregisterQuoteFinder(&g_optFinder);
        UnregisterQuoteFinder(&g_ftrFinder);
        g_findersRegistered = false;
    }
}

TFtr* UnlistedFtr(const QString& id, const QString& yyyymm)
{
    // The line break keeps the two parts apart, so "AB" with "C" and "A" with "BC" are different
    // names. A first request creates an empty slot, filled below; later ones return the same
    // object.
    std::unique_ptr<TFtr>& own = Unlisted().ftrs[id + u'\n' + yyyymm];
    if (!own) own = std::make_unique<TFtr>(id, yyyymm);
    return own.get();
}

TOpt* UnlistedOpt(const QString& id, const QString& yyyymm, Currency strike, TCP cp)
{
    // The side belongs to the key, so a call and a put of the same strike are separate objects.
    std::unique_ptr<TOpt>& own =
        Unlisted().opts[id + u'\n' + yyyymm + u'\n' + strike.toString() + (cp == cpCall ? u'C' : u'P')];
    if (!own) own = std::make_unique<TOpt>(id, strike, cp, yyyymm);
    return own.get();
}
