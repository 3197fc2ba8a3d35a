/*
 * Keeps an account's positions per instrument and per two-leg spread, and works out net quantity,
 * average price and open profit from earlier-day records and today's fills. The free functions do
 * the arithmetic on TAvgTrade copies, so offsetting leaves the stored records as they are. A
 * TXAccFtrOpt gathers records, fills and orders and caches its average until SetAPDirty(true),
 * which also marks the spreads registered on it. A TXAccDouble obtains its two leg positions,
 * registers with both and recomputes through CalcSpread when read while dirty. Positions and
 * spreads hold plain pointers to each other, so each destructor unhooks itself from the other
 * side.
 */
#include "model/trading/XPosDefs.h"
#include <QStringBuilder>
#include "common/MainThreadCheck.h"
#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Average-price arithmetic

namespace {

const QString TraceOld = QStringLiteral("昨日成交 ");
const QString TraceToday = QStringLiteral("今日成交 ");
const QString TraceAll = QStringLiteral("===總成交清單===");
const QString TraceOffset = QStringLiteral("===沖銷===");
const QString TraceSum = QStringLiteral("===最後總和===");

QString BSLetter(bool buy) { return buy ? QStringLiteral("B") : QStringLiteral("S"); }

// Earlier-day records show their date; today's fills do not.
QString TraceLine(const TAvgTrade& t, bool old)
{
    QString s = t.AckNo;
    if (old) s += u'-' + t.OdrDateTime;
    return s + u',' + t.Price.toString() + u',' + BSLetter(t.Buy) + u',' + QString::number(t.Qty);
}

// Offsets entry p against entry i when they are of opposite sides.
void OffsetPair(QList<TAvgTrade>& work, qsizetype p, qsizetype i)
{
    TAvgTrade& a = work[p];
    TAvgTrade& b = work[i];
    // Used-up entries stay in the list with Qty 0, so indexes stay stable while the callers loop.
    // A buy of 3 against a sell of 2 ends as 1 and 0.
    if (a.Qty <= 0 || b.Qty <= 0 || a.Buy == b.Buy) return;
    const int x = std::min(a.Qty, b.Qty);
    a.Qty -= x;
    b.Qty -= x;
}

// Weights each price by the quantity left and does not look at Buy, so the methods that net trades
// must offset opposite sides first. An empty or fully offset list gives 0 instead of a division by
// zero.
Currency RemainingAverage(const QList<TAvgTrade>& work, Currency* totalOut = nullptr, int64_t* qtyOut = nullptr)
{
    Currency total;
    int64_t qty = 0;
    for (const TAvgTrade& t : work) {
        total += t.Price * int64_t(t.Qty);
        qty += t.Qty;
    }
    if (totalOut) *totalOut = total;
    if (qtyOut) *qtyOut = qty;
    return qty == 0 ? Currency() : total / qty;
}

// Takes up to 'need' contracts of the given side from one trade.
void TakeSide(const TAvgTrade& t, bool buy, int& need, Currency& total)
{
    if (need <= 0 || t.Buy != buy || t.Qty <= 0) return;
    // need and total carry over from call to call, so a caller can walk several lists in its own
    // order and the last trade is taken in part.
    const int x = std::min(need, t.Qty);
    total += t.Price * int64_t(x);
    need -= x;
}

Currency CoveredAverage(Currency total, int n, int need, TAvgCost* cost = nullptr)
{
    // need is what the trades could not supply. With n = 5 and need = 2 the total holds 3
    // contracts, so it is divided by 3 and not by 5.
    const int64_t covered = int64_t(n) - need;
    if (cost) *cost = {total, covered > 0 ? covered : 0};
    return covered <= 0 ? Currency() : total / covered;
}

} // namespace

// Prices the held quantity from the newest trades back: today's fills from the end, then earlier
// records from the end. Nothing is offset; trades of the other side are skipped. With old buys of
// 3 at 100, a fill of 2 at 110 and canUse 4, it takes 2 at 110 and 2 at 100, giving 420 / 4 = 105.
Currency AvgPrice00(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse, TAvgCost* cost)
{
    if (cost) *cost = TAvgCost();
    if (canUse == 0) return Currency();
    const bool buy = canUse > 0;
    const int n = std::abs(canUse);
    int need = n;
    Currency total;
    for (qsizetype i = fills.size() - 1; i >= 0 && need > 0; --i) TakeSide(fills[i], buy, need, total);
    for (qsizetype i = olds.size() - 1; i >= 0 && need > 0; --i) TakeSide(olds[i], buy, need, total);
    return CoveredAverage(total, n, need, cost);
}

// Like AvgPrice00, but earlier records come first and from the front of the list. The same example
// takes 3 at 100 and 1 at 110, giving 410 / 4 = 102.5.
Currency AvgPrice99(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse)
{
    if (canUse == 0) return Currency();
    const bool buy = canUse > 0;
    const int n = std::abs(canUse);
    int need = n;
    Currency total;
    for (qsizetype i = 0; i < olds.size() && need > 0; ++i) TakeSide(olds[i], buy, need, total);
    for (qsizetype i = fills.size() - 1; i >= 0 && need > 0; --i) TakeSide(fills[i], buy, need, total);
    return CoveredAverage(total, n, need);
}

// Offsets trades and averages what is left. canUse serves here just as a test for a flat position;
// the quantity divided by comes from the remaining entries and is handed back in cost. The trace
// is cleared even when the position is flat, so no old text remains.
Currency AvgPrice03(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse, QStringList* trace,
                   TAvgCost* cost)
{
    if (trace) trace->clear();
    if (cost) *cost = TAvgCost();
    if (canUse == 0) return Currency();
    // Entries below m are earlier records and the rest are today's fills; the loops and the trace
    // both rely on this split.
    const qsizetype m = olds.size();
    QList<TAvgTrade> work = olds + fills;
    auto traceAll = [&] {
        for (qsizetype i = 0; i < work.size(); ++i) trace->append(TraceLine(work[i], i < m));
    };
    if (trace) {
        for (const TAvgTrade& t : olds) trace->append(TraceOld + TraceLine(t, true));
        for (const TAvgTrade& t : fills) trace->append(TraceToday + TraceLine(t, false));
        trace->append(TraceAll);
        traceAll();
    }
    for (qsizetype p = m; p < work.size(); ++p) {
        // Today's fills close each other first, oldest first, and just the rest reaches the
        // earlier records. Old buy 2 at 100, then fills buy 1 at 110 and sell 2 at 120: the sell
        // uses up the 110 and one of the old contracts, leaving 1 at 100.
        for (qsizetype i = m; i < p && work[p].Qty > 0; ++i) OffsetPair(work, p, i);
        if (work[p].Qty > 0) {
            for (qsizetype i = 0; i < m && work[p].Qty > 0; ++i) OffsetPair(work, p, i);
            // Written for a fill that still had quantity after today's matching, even if no
            // earlier record was of the opposite side.
            if (trace) {
                trace->append(TraceOffset);
                traceAll();
            }
        }
    }
    Currency total;
    int64_t qty = 0;
    const Currency avg = RemainingAverage(work, &total, &qty);
    if (cost) *cost = {total, qty};
    if (trace) {
        trace->append(TraceSum);
        trace->append(QStringLiteral("TotPrice=") + total.toString() + QStringLiteral(" || TotQty=")
                      + QString::number(qty));
    }
    return avg;
}

// Last in, first out: each entry closes the nearest earlier one of the opposite side first, with
// no split between days. Buys of 1 at 100 and 1 at 110 followed by a sell of 1 leave the 100.
Currency AvgPrice02(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse)
{
    if (canUse == 0) return Currency();
    QList<TAvgTrade> work = olds + fills;
    for (qsizetype p = 0; p < work.size(); ++p)
        for (qsizetype i = p - 1; i >= 0 && work[p].Qty > 0; --i) OffsetPair(work, p, i);
    return RemainingAverage(work);
}

Currency AvgPrice01(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse)
{
    if (canUse == 0) return Currency();
    QList<TAvgTrade> work;
    work.reserve(olds.size() + fills.size());
    // k counts the earlier records whose date text starts with '0'. The first k entries of work
    // are not offset against each other, because the loop over p starts at k.
    qsizetype k = 0;
    for (qsizetype i = olds.size() - 1; i >= 0; --i) {
        // Earlier records go in back to front, so the latest of them come first in work.
        work.append(olds[i]);
        if (olds[i].OdrDateTime.startsWith(u'0')) ++k;
    }
    work += fills;
    for (qsizetype p = k; p < work.size(); ++p) {
        // Entries from k on close each other from the front; the remainder then walks back from k
        // - 1 to 0.
        for (qsizetype i = k; i < p && work[p].Qty > 0; ++i) OffsetPair(work, p, i);
        for (qsizetype i = k - 1; i >= 0 && work[p].Qty > 0; --i) OffsetPair(work, p, i);
    }
    return RemainingAverage(work);
}

Currency AvgPrice219(const QList<TAvgTrade>& recs) { return RemainingAverage(recs); }

namespace {

// First in, first out within one leg; what is left is all of one side.
void OffsetFifo(QList<TAvgTrade>& list)
{
    // Starts at 1 because the first entry has nothing before it to close.
    for (qsizetype p = 1; p < list.size(); ++p)
        for (qsizetype i = 0; i < p && list[p].Qty > 0; ++i) OffsetPair(list, p, i);
}

// Buys count as positive and sells as negative, so the sign tells which side the leg holds.
int64_t NetQty(const QList<TAvgTrade>& list)
{
    int64_t n = 0;
    for (const TAvgTrade& t : list) n += t.Buy ? t.Qty : -t.Qty;
    return n;
}

// Drops contracts from the newest entries backwards.
void DropNewest(QList<TAvgTrade>& list, int64_t excess)
{
    // Takes whole entries until the excess fits into one. Quantities 2, 1, 4 with an excess of 5
    // become 2, 0, 0.
    for (qsizetype i = list.size() - 1; i >= 0 && excess > 0; --i) {
        const int64_t x = std::min<int64_t>(excess, list[i].Qty);
        list[i].Qty -= int(x);
        excess -= x;
    }
}

void SignedSums(const QList<TAvgTrade>& list, int64_t& qty, Currency& amount)
{
    qty = 0;
    amount = Currency();
    for (const TAvgTrade& t : list) {
        const int64_t q = t.Buy ? t.Qty : -t.Qty;
        qty += q;
        amount += t.Price * q;
    }
}

} // namespace

// Pairs two legs held on opposite sides and prices the spread as second leg minus first. The legs
// come by value because they are offset and trimmed here. Leg 1 short 2 at 100 and leg 2 long 3 at
// 105: one contract of leg 2 is dropped, the signed sums are -200 and 210, canUse is 2 and avg is
// 10 / 2 = 5.
TSpreadCalc CalcSpread(QList<TAvgTrade> leg1, QList<TAvgTrade> leg2, int& canUse, Currency& avg)
{
    canUse = 0;
    avg = Currency();
    OffsetFifo(leg1);
    OffsetFifo(leg2);
    const int64_t n1 = NetQty(leg1);
    const int64_t n2 = NetQty(leg2);
    // A flat leg, or two legs on the same side, makes no spread; canUse and avg stay 0.
    if (n1 == 0 || n2 == 0 || (n1 > 0) == (n2 > 0)) return TSpreadCalc::NoSpread;
    // Only as many contracts as the smaller leg holds can be paired, so the larger one gives up
    // its surplus.
    if (std::abs(n1) > std::abs(n2)) DropNewest(leg1, std::abs(n1) - std::abs(n2));
    else DropNewest(leg2, std::abs(n2) - std::abs(n1));
    int64_t l1, l2;
    Currency s1, s2;
    SignedSums(leg1, l1, s1);
    SignedSums(leg2, l2, s2);
    // After trimming, the legs must cancel out exactly. The check also keeps the division below
    // from dividing by zero.
    if (l1 + l2 != 0 || l2 == 0) return TSpreadCalc::Inconsistent;
    // The sign follows the second leg: positive means the second leg is long and the first is
    // short.
    canUse = int(l2);
    // S2/L2 - S1/L1 with L1 = -L2, divided once.
    avg = (s2 + s1) / l2;
    return TSpreadCalc::Ok;
}

// ---------------------------------------------------------------------------
// Positions
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "common/Sinks.h"
#include "model/core/Services.h"
#include "common/TextUtil.h"

namespace {

bool IsSpreadFuture(const TQuote* q)
{
    const TFtr* f = dynamic_cast<const TFtr*>(q);
    return f && f->isFtr2 && f->FtrA && f->FtrB;
}

bool IsForeignFuture(const TQuote* q) { return dynamic_cast<const TExFtr*>(q) != nullptr; }

// Contract size of a domestic instrument's product family; 1 when it comes
// out as 0 or there is no family.
Currency FamilyRatio(const TQuote* q)
{
    const auto* fo = dynamic_cast<const TFtrOpt*>(q);
    if (!fo) return Currency(1);
    const TContract* c = fo->Contract();
    // The instrument's own contract is preferred; the lookup by Id is the fallback when it has
    // none.
    if (!c && Contracts) {
        if (const TFtr* f = dynamic_cast<const TFtr*>(fo)) c = Contracts->FindContract(f->Id);
        else if (const TOpt* o = dynamic_cast<const TOpt*>(fo)) c = Contracts->FindContract(o->Id);
    }
    if (!c || c->ratio.isZero()) return Currency(1);
    return c->ratio;
}

// Decimal value of a foreign price (points and fractions) to 1/10,000; the
// price itself without a foreign future.
Currency ForeignCalcPrice(const TQuote* q, Currency price)
{
    const auto* ex = dynamic_cast<const TExFtr*>(q);
    return ex ? Currency::fromDouble(ex->GetCalcPrice(price)) : price;
}

// Value per point of a foreign future: tick value over tick (per point for
// fraction prices); 1 when that is 0 or the product has no family.
Currency ForeignValuePerPoint(const TQuote* q)
{
    const auto* ex = dynamic_cast<const TExFtr*>(q);
    if (!ex || !ExContracts || !ExContracts->FindContract(QStringLiteral("1") + ex->Id)) return Currency(1);
    // A tick worth 5 with a tick size of 0.5 gives 10 per point; a PBase above 0 then multiplies
    // that.
    Currency v = ex->TKAMT / ex->TKPNT;
    if (ex->PBase > 0) v *= int64_t(ex->PBase);
    return v.isZero() ? Currency(1) : v;
}

QList<TAvgTrade> TradesOf(const TFtrOptOldXMats& list)
{
    QList<TAvgTrade> out;
    out.reserve(list.Count());
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TOldXMat* r = list.GetOldXMat(i);
        out.append(TAvgTrade{r->AckNo, r->OdrDateTime, r->Price, r->BS == bsBuy, r->Qty});
    }
    return out;
}

// With zeroFirstLegOfOpt2 set, a fill of a two-option order that is not on leg "2" gets price 0,
// provided the order's quote is not its Opt2. Its contracts still count in the quantity.
// CanUseAvgPrice03 is the caller that asks for this.
QList<TAvgTrade> TradesOf(const TFtrOptXMats& list, bool zeroFirstLegOfOpt2)
{
    QList<TAvgTrade> out;
    out.reserve(list.count());
    for (const auto& [key, m] : list) {
        Currency price = m->Price();
        if (zeroFirstLegOfOpt2 && m->ND2() != u"2") {
            const TXOdr* o = m->XOdr();
            if (o && o->XOdrType() == xotO2 && o->Opt2() && o->Quote() != o->Opt2()) price = Currency();
        }
        // Fills carry no date text, as the date is read just for earlier records.
        out.append(TAvgTrade{m->Fackno, QString(), price, m->BS() == bsBuy, m->Qty()});
    }
    return out;
}

} // namespace

// ---- TOldXMat / TFtrOptOldXMats ---------------------------------------------------------

TOldXMat::TOldXMat(TBS aBS, int aQty, Currency aPrice, const QString& aAckNo, const QString& aDate)
    : BS(aBS),
      Qty(aQty),
      Price(aPrice),
      AckNo(aAckNo),
      OdrDateTime(IsRolkEdition() ? aDate.left(16) : aDate)
{
}

TFtrOptOldXMats::~TFtrOptOldXMats() = default;

void TFtrOptOldXMats::Clear()
{
    items_.clear();
    FBQty = 0;
    FSQty = 0;
}

// Keeps items_ sorted by date text, ignoring case. The averages depend on this order, since they
// take or offset from the front or the back. Among equal dates the record filed last stands first.
void TFtrOptOldXMats::file(std::unique_ptr<TOldXMat> rec)
{
    // Before the records of the same date.
    auto it = std::lower_bound(items_.begin(), items_.end(), rec->OdrDateTime,
                               [](const std::unique_ptr<TOldXMat>& a, const QString& key) {
                                   return QString::compare(a->OdrDateTime, key, Qt::CaseInsensitive) < 0;
                               });
    items_.insert(it, std::move(rec));
}

void TFtrOptOldXMats::AddOldXMat(std::unique_ptr<TOldXMat> aOldXMat)
{
    if (!aOldXMat) return;
    // The totals are updated before the record is moved away, because the pointer is empty
    // afterwards.
    if (aOldXMat->BS == bsBuy) FBQty += aOldXMat->Qty;
    else FSQty += aOldXMat->Qty;
    file(std::move(aOldXMat));
}

// Files the record without touching FBQty and FSQty, unlike AddOldXMat.
void TFtrOptOldXMats::Add219XMat(std::unique_ptr<TOldXMat> a219XMat)
{
    if (a219XMat) file(std::move(a219XMat));
}

// ---- TFtrOptXMats ---------------------------------------------------------------------

TXMat* TFtrOptXMats::FindXMat(const TXMat* aXMat) const
{
    if (!aXMat) return nullptr;
    const auto it = fills_.find(aXMat->Key());
    return it != fills_.end() ? it->second : nullptr;
}

void TFtrOptXMats::AddXMat(TXMat* aXMat)
{
    QEL_ASSERT_MAIN_THREAD();
    // A fill whose key is already present is ignored, so a repeated report does not count its
    // quantity twice.
    if (!aXMat || !fills_.try_emplace(aXMat->Key(), aXMat).second) return;
    Dirty = true;
    if (aXMat->BS() == bsBuy) FBQty += aXMat->Qty();
    else FSQty += aXMat->Qty();
    if (IRTXHoldsView* view = Services().RTXHoldsView.Get())
        if (view->XAcc() && view->XAcc() == aXMat->XAcc()) view->SetDirty(true);
}

// ---- TExHoldRec / TExHoldRecs -----------------------------------------------------------

Currency TExHoldRec::CalcPrice() const { return ForeignCalcPrice(XAccFtrOpt ? XAccFtrOpt->FtrOpt() : nullptr, Price); }

void TExHoldRecs::AddRec(TXAccFtrOpt* aXAccFtrOpt, TDateTime aMatDate, const QString& aMatOdrno, const QString& aCurr,
                         bool aIsClose, TBS aBS, int aQty, Currency aPrice)
{
    auto rec = std::make_unique<TExHoldRec>(aXAccFtrOpt, aMatDate, aMatOdrno, aCurr, aIsClose, aBS, aQty, aPrice);
    // The currency of the record added last applies to the whole list.
    Curr = aCurr;
    auto it = std::lower_bound(items_.begin(), items_.end(), aMatOdrno,
                               [](const std::unique_ptr<TExHoldRec>& a, const QString& key) {
                                   return QString::compare(a->MatOdrno, key, Qt::CaseInsensitive) < 0;
                               });
    items_.insert(it, std::move(rec));
}

int TExHoldRecs::GetQty() const
{
    int n = 0;
    for (const auto& r : items_) n += r->BS == bsBuy ? r->Qty : -r->Qty;
    return n;
}

// Sides are not offset against each other: buys of 3 and a sell of 1 net to 2, yet the price is
// the average of all 3 bought. A net of 0 returns early, before any division.
Currency TExHoldRecs::GetAvgPrice() const
{
    // Only the records of the side that is held count toward its price.
    const int net = GetQty();
    if (net == 0) return Currency();
    const TBS side = net > 0 ? bsBuy : bsSell;
    Currency total;
    int64_t qty = 0;
    for (const auto& r : items_) {
        if (r->BS != side) continue;
        total += r->CalcPrice() * int64_t(r->Qty);
        qty += r->Qty;
    }
    return total / qty;
}

void TExHoldRecs::Reset() { items_.clear(); }

// ---- TXAccFtrOpt ------------------------------------------------------------------------

TXAccFtrOpt::TXAccFtrOpt(TXAcc* aXAcc, TQuote* aFtrOpt) : FXAcc(aXAcc), FFtrOpt(aFtrOpt) {}

TXAccFtrOpt::~TXAccFtrOpt()
{
    // Clears the leg pointers in the registered spreads, so that they neither read this position
    // nor unregister from it once it is gone. ForgetLeg leaves the list being looped over
    // unchanged.
    for (const auto& it : FUpdateXAccDoubles) it.obj->ForgetLeg(this);
}

TFtr* TXAccFtrOpt::Ftr() const { return dynamic_cast<TFtr*>(FFtrOpt); }
TOpt* TXAccFtrOpt::Opt() const { return dynamic_cast<TOpt*>(FFtrOpt); }
QString TXAccFtrOpt::Id() const { return FFtrOpt ? FFtrOpt->FullID() : QString(); }

QString TXAccFtrOpt::LongId() const
{
    if (const TFtr* f = Ftr()) return f->Id + u'-' + f->YYYYMM;
    if (const TOpt* o = Opt()) return o->Id + u'-' + o->YYYYMM + u'-' + o->SPriceStr() + u'-' + o->CPStr();
    return QString();
}

// What one order adds to this position: open and dealt quantity, by side. An order on another
// instrument, or of a type not listed, adds nothing.
TPosShare TXAccFtrOpt::ShareOf(const TXOdr* o) const
{
    TPosShare s;
    if (o->Quote() != FFtrOpt) return s;
    switch (o->XOdrType()) {
    case xotF:
    case xotO:
    case xotExF:
        if (o->BS() == bsSell) {
            s.Selling = o->QtyXLeft();
            s.SDeal = o->QtyDealed();
        } else {
            s.Buying = o->QtyXLeft();
            s.BDeal = o->QtyDealed();
        }
        break;
    // This type works both sides at once: the plain quantities are its buy side and the SQty ones
    // its sell side.
    case xotM:
        s.Buying = o->QtyXLeft();
        s.BDeal = o->QtyDealed();
        s.Selling = o->SQtyLeft();
        s.SDeal = o->SQtyDealed();
        break;
    default: break;
    }
    return s;
}

TPosShare TXAccFtrOpt::Recounted() const
{
    TPosShare sum;
    for (qsizetype i = 0; i < OkXOdrs.Count(); ++i) {
        const TPosShare s = ShareOf(OkXOdrs.GetXOdr(i));
        sum.Buying += s.Buying;
        sum.Selling += s.Selling;
        sum.BDeal += s.BDeal;
        sum.SDeal += s.SDeal;
    }
    return sum;
}

// Rebuilds the four totals from the whole order list, where Recount applies just one order's
// change.
void TXAccFtrOpt::Update()
{
    QEL_ASSERT_MAIN_THREAD();
    if (!FXAcc) return;
    const TPosShare sum = Recounted();
    Buying = sum.Buying;
    Selling = sum.Selling;
    BDeal = sum.BDeal;
    SDeal = sum.SDeal;
    for (qsizetype i = 0; i < OkXOdrs.Count(); ++i) {
        TXOdr* o = OkXOdrs.GetXOdr(i);
        // Each counted order's stored share must match the new totals; otherwise the next Recount
        // would apply a difference that is already in them.
        if (o->PosCounted && o->XAccFtrOpt == this) o->PosShare = ShareOf(o);
    }
}

// Starts an order from an empty share, so Recount adds its full amount. Call it once per order: a
// second call would forget the stored share and add the order again.
void TXAccFtrOpt::CountIn(TXOdr* o)
{
    QEL_ASSERT_MAIN_THREAD();
    o->XAccFtrOpt = this;
    o->PosCounted = true;
    o->PosShare = TPosShare();
    Recount(o);
}

// Applies the change since the last count. A buy that goes from 5 open to 3 open and 2 dealt moves
// Buying by -2 and BDeal by +2.
void TXAccFtrOpt::Recount(TXOdr* o)
{
    if (!FXAcc) return;
    const TPosShare now = ShareOf(o);
    const TPosShare& was = o->PosShare;
    Buying += now.Buying - was.Buying;
    Selling += now.Selling - was.Selling;
    BDeal += now.BDeal - was.BDeal;
    SDeal += now.SDeal - was.SDeal;
    // Must come last, because was refers to this same field.
    o->PosShare = now;
}

// Net holding, positive when long and negative when short. It comes from fills and earlier
// records; the order totals such as BDeal play no part.
int TXAccFtrOpt::CanUse() const { return XMats.BQty() + OldXMats.BQty() - OldXMats.SQty() - XMats.SQty(); }

// Returns the cached price unless marked dirty. Price and cost are refreshed together, so they
// come from the same method.
Currency TXAccFtrOpt::CanUseAvgPrice()
{
    if (FAPDirty) {
        FCanUseAvgPrice = IsRolkEdition() ? CanUseAvgPrice03(&FCanUseCost) : CanUseAvgPrice00(&FCanUseCost);
        FAPDirty = false;
    }
    return FCanUseAvgPrice;
}

TAvgCost TXAccFtrOpt::CanUseCost()
{
    // Called for its side effect: it refreshes FCanUseCost when the cache is out of date.
    CanUseAvgPrice();
    return FCanUseCost;
}

Currency TXAccFtrOpt::CanUseAvgPrice00(TAvgCost* cost) const
{
    return AvgPrice00(TradesOf(OldXMats), TradesOf(XMats, false), CanUse(), cost);
}
Currency TXAccFtrOpt::CanUseAvgPrice01() const
{
    return AvgPrice01(TradesOf(OldXMats), TradesOf(XMats, false), CanUse());
}
Currency TXAccFtrOpt::CanUseAvgPrice02() const
{
    return AvgPrice02(TradesOf(OldXMats), TradesOf(XMats, false), CanUse());
}
Currency TXAccFtrOpt::CanUseAvgPrice99() const
{
    return AvgPrice99(TradesOf(OldXMats), TradesOf(XMats, false), CanUse());
}
Currency TXAccFtrOpt::CanUseAvgPrice219() const { return AvgPrice219(TradesOf(X219XMats)); }

// Not const, as it rewrites UseAvgPrice03Detail with the trace of this calculation.
Currency TXAccFtrOpt::CanUseAvgPrice03(TAvgCost* cost)
{
    return AvgPrice03(TradesOf(OldXMats), TradesOf(XMats, true), CanUse(), &UseAvgPrice03Detail, cost);
}

void TXAccFtrOpt::SetAPDirty(bool v)
{
    FAPDirty = v;
    if (!v) return;
    // Spreads are priced from the trades of their legs, so a change here makes their cached result
    // stale too. Clearing the flag is not passed on.
    for (const auto& it : FUpdateXAccDoubles) it.obj->SetAPDirty(true);
}

void TXAccFtrOpt::AddXAccDouble(TXAccDouble* aXAccDouble)
{
    if (aXAccDouble) FUpdateXAccDoubles.add(aXAccDouble->Id(), aXAccDouble);
}

void TXAccFtrOpt::RemoveXAccDouble(TXAccDouble* aXAccDouble)
{
    // Looked up by object and not by id, so a spread can remove only itself and not another one
    // under the same id.
    const qsizetype i = FUpdateXAccDoubles.indexOfObject(aXAccDouble);
    if (i >= 0) FUpdateXAccDoubles.removeAt(i);
}

// Profit from the total cost, rounded once at the end. With 3 contracts costing 301 in total, a
// price of 101 and a ratio of 50, it is (303 - 301) * 3 * 50 / 3 = 100; an average rounded to
// 100.3333 would give 100.005. A negative n turns the sign for a short position.
Currency ExactCostPL(Currency price, const TAvgCost& cost, Currency ratio, int n)
{
    if (cost.Qty <= 0) return Currency();
    const __int128 perQty = __int128(price.raw()) * cost.Qty - cost.Total.raw();
    // price and ratio both carry the Scale factor, so one of the two has to be divided out. The
    // 128-bit products leave room for multiplying before the division.
    return Currency::fromRaw(Currency::divRoundEven(perQty * n * ratio.raw(), __int128(cost.Qty) * Currency::Scale));
}

// Foreign futures are valued from ExHoldRecs, with prices turned into decimals first; domestic
// instruments use the net holding and its cost.
Currency TXAccFtrOpt::GetTProfit()
{
    if (IsForeignFuture(FFtrOpt)) {
        const auto* fo = static_cast<const TFtrOpt*>(FFtrOpt);
        const Currency v = ForeignValuePerPoint(FFtrOpt);
        const Currency p = ForeignCalcPrice(FFtrOpt, fo->CallPrice());
        return (p - ExHoldRecs.GetAvgPrice()) * int64_t(ExHoldRecs.GetQty()) * v;
    }
    const auto* fo = dynamic_cast<const TFtrOpt*>(FFtrOpt);
    if (!fo) return Currency();
    const Currency v = FamilyRatio(FFtrOpt);
    const int n = CanUse();
    const TAvgCost cost = CanUseCost();
    // Without a cost quantity there is nothing to divide by, so the average price is used instead;
    // a flat position gives 0.
    if (n == 0 || cost.Qty <= 0) return (fo->CallPrice() - CanUseAvgPrice()) * int64_t(n) * v;
    return ExactCostPL(fo->CallPrice(), cost, v, n);
}

// ---- TXAccFtrOpts -----------------------------------------------------------------------

TXAccFtrOpt* TXAccFtrOpts::AddXAccFtrOpt(std::unique_ptr<TXAccFtrOpt> aXAccFtrOpt, bool)
{
    QEL_ASSERT_MAIN_THREAD();
    if (!aXAccFtrOpt) return nullptr;
    const QString id = aXAccFtrOpt->Id();
    // Id and account are read before the pointer is moved into the list.
    const TXAcc* acc = aXAccFtrOpt->XAcc();
    const qsizetype at = add(id, std::move(aXAccFtrOpt)); // an id taken keeps its position
    // One text for the line: a day's first orders make positions by the thousand.
    QelLog(QStringLiteral("XAccFtrOpts.Add XAcc:") % EscapeControls(acc ? acc->AccNoName() : QString())
           % QStringLiteral(";FtrOpt Id:") % EscapeControls(id) % QStringLiteral(";count:") % QString::number(count()));
    return object(at);
}

TXAccFtrOpt* TXAccFtrOpts::FindXAccFtrOpt(TQuote* aFtrOpt) const
{
    if (!aFtrOpt) {
        QelLog(QStringLiteral("TXAccFtrOpts.FindXAccFtrOpt ") + QString() + QStringLiteral(" is null!"));
        // A null instrument is looked up under the empty id after being logged.
        return findObject(QString());
    }
    if (TXAccFtrOpt* p = byQuote_.value(aFtrOpt)) return p;
    TXAccFtrOpt* p = findObject(aFtrOpt->FullID());
    // Only hits are remembered, so a position added after a failed search is still found.
    if (p) byQuote_.insert(aFtrOpt, p);
    return p;
}

TXAccFtrOpt* TXAccFtrOpts::Obtain(TXAcc* aXAcc, TQuote* aFtrOpt)
{
    QEL_ASSERT_MAIN_THREAD();
    if (!aFtrOpt) return nullptr;
    if (TXAccFtrOpt* p = FindXAccFtrOpt(aFtrOpt)) return p;
    // An id already taken by another instrument object gives that position.
    return AddXAccFtrOpt(std::make_unique<TXAccFtrOpt>(aXAcc, aFtrOpt));
}

void TXAccFtrOpts::ClearAndFree()
{
    // The lookup table points at the positions that clear() removes, so it has to be emptied along
    // with them.
    byQuote_.clear();
    clear();
}

// ---- TXMatF2 ----------------------------------------------------------------------------

TBS TXMatF2::BS() const { return XMat1 && XMat1->XOdr() ? XMat1->XOdr()->BS() : bsBuy; }
QString TXMatF2::BSStr() const { return BS() == bsBuy ? QStringLiteral("B") : QStringLiteral("S"); }
QString TXMatF2::BSCstr() const { return BS() == bsBuy ? QStringLiteral("買") : QStringLiteral("賣"); }
// Second leg minus first, the same direction as in CalcSpread: legs at 100 and 105 give 5. Side,
// quantity, time and open/close come from the first leg.
Currency TXMatF2::Price() const { return XMat1 && XMat2 ? XMat2->Price() - XMat1->Price() : Currency(); }
int TXMatF2::Qty() const { return XMat1 ? XMat1->Qty() : 0; }
TDateTime TXMatF2::Time() const { return XMat1 ? XMat1->Time() : NowUtc8(); }
TOC TXMatF2::OC() const { return XMat1 ? XMat1->OC() : ocAuto; }
QString TXMatF2::OC_Str() const { return OCText(OC()); }

// ---- TXAccDouble ------------------------------------------------------------------------

TXAccDouble::TXAccDouble(TXAcc* aXAcc, TQuote* aFtrOpt) : FXAcc(aXAcc), FFtrOpt(aFtrOpt)
{
    if (IsSpreadFuture(aFtrOpt) && aXAcc && aXAcc->XAccFtrOpts) {
        const TFtr* f = static_cast<const TFtr*>(aFtrOpt);
        FXAccFtrOpt1 = aXAcc->XAccFtrOpts->Obtain(aXAcc, f->FtrA);
        FXAccFtrOpt2 = aXAcc->XAccFtrOpts->Obtain(aXAcc, f->FtrB);
        if (FXAccFtrOpt1) FXAccFtrOpt1->AddXAccDouble(this);
        if (FXAccFtrOpt2) FXAccFtrOpt2->AddXAccDouble(this);
    }
    SetAPDirty(true);
}

TXAccDouble::~TXAccDouble()
{
    if (FXAccFtrOpt1) FXAccFtrOpt1->RemoveXAccDouble(this);
    if (FXAccFtrOpt2 && FXAccFtrOpt2 != FXAccFtrOpt1) FXAccFtrOpt2->RemoveXAccDouble(this);
}

void TXAccDouble::ForgetLeg(const TXAccFtrOpt* leg)
{
    if (FXAccFtrOpt1 == leg) FXAccFtrOpt1 = nullptr;
    if (FXAccFtrOpt2 == leg) FXAccFtrOpt2 = nullptr;
}

TFtr* TXAccDouble::Ftr() const { return dynamic_cast<TFtr*>(FFtrOpt); }
TOpt* TXAccDouble::Opt() const { return dynamic_cast<TOpt*>(FFtrOpt); }

QString TXAccDouble::Id() const
{
    if (const TFtr* f = Ftr()) return f->FullID();
    if (const TOpt* o = Opt()) return o->Id10();
    return QString();
}

void TXAccDouble::SetAPDirty(bool v)
{
    FAPDirty = v;
    // QTDirty is raised together with FAPDirty, but clearing FAPDirty leaves it set.
    if (v) QTDirty = true;
}

bool TXAccDouble::IsSpreadMarket() const { return FFtrOpt && FFtrOpt->Market() == mkFtr2; }

// Files a spread fill under the leg it belongs to, in the account of the fill itself. A fill
// already present there changes nothing and marks nothing dirty.
void TXAccDouble::AddXMat(TXMat* aXMat)
{
    QEL_ASSERT_MAIN_THREAD();
    if (!aXMat || !IsSpreadFuture(FFtrOpt)) return;
    const TFtr* f = static_cast<const TFtr*>(FFtrOpt);
    TFtr* leg = aXMat->ND2() == u"1" ? f->FtrA : f->FtrB;
    TXAcc* acc = aXMat->XAcc();
    if (!acc || !acc->XAccFtrOpts) return;
    TXAccFtrOpt* pos = acc->XAccFtrOpts->Obtain(acc, leg);
    if (!pos || pos->XMats.FindXMat(aXMat)) return;
    pos->XMats.AddXMat(aXMat);
    pos->SetAPDirty(true);
    // Needed besides the call on pos, since the fill's account may not be this spread's, and pos
    // would then not have it registered.
    SetAPDirty(true);
}

QList<TAvgTrade> TXAccDouble::LegTrades(const TXAccFtrOpt* leg) const
{
    QList<TAvgTrade> out = TradesOf(leg->OldXMats);
    out += TradesOf(leg->XMats, false);
    return out;
}

void TXAccDouble::ReCalc()
{
    // Cleared first, so the outcomes other than Ok leave 0 rather than the previous result.
    FCanUse = 0;
    FCanUseAvgPrice = Currency();
    if (!FXAccFtrOpt1 || !FXAccFtrOpt2) {
        FAPDirty = false;
        return;
    }
    int canUse = 0;
    Currency avg;
    switch (CalcSpread(LegTrades(FXAccFtrOpt1), LegTrades(FXAccFtrOpt2), canUse, avg)) {
    case TSpreadCalc::Ok:
        FCanUse = canUse;
        FCanUseAvgPrice = avg;
        FAPDirty = false;
        break;
    case TSpreadCalc::NoSpread: FAPDirty = false; break;
    case TSpreadCalc::Inconsistent:
        QelLog(QStringLiteral("TXAccDouble.ReCalc Err A")); // stays dirty: the next read tries again
        break;
    }
}

int TXAccDouble::CanUse()
{
    if (FAPDirty) ReCalc();
    // Outside the spread market the quantity reads as 0, even if the legs could be paired.
    return IsSpreadMarket() ? FCanUse : 0;
}

Currency TXAccDouble::CanUseAvgPrice()
{
    if (FAPDirty) ReCalc();
    return IsSpreadMarket() ? FCanUseAvgPrice : Currency();
}

Currency TXAccDouble::GetTProfit()
{
    if (FAPDirty) ReCalc();
    const TQuote* valueOf = FFtrOpt;
    // The spread's points are valued with the contract size of its first leg. At price 7, average
    // 5, 2 spreads and a ratio of 200, the profit is 2 * 2 * 200 = 800.
    if (IsSpreadFuture(FFtrOpt)) valueOf = static_cast<const TFtr*>(FFtrOpt)->FtrA;
    const Currency v = FamilyRatio(valueOf);
    const auto* fo = dynamic_cast<const TFtrOpt*>(FFtrOpt);
    const Currency p = fo ? fo->CallPrice() : Currency();
    return (p - CanUseAvgPrice()) * int64_t(CanUse()) * v;
}

// ---- TXAccDoubles -----------------------------------------------------------------------

TXAccDouble* TXAccDoubles::AddXAccDouble(std::unique_ptr<TXAccDouble> aXAccDouble, bool)
{
    if (!aXAccDouble) return nullptr;
    const QString id = aXAccDouble->Id();
    // Unlike AddXAccFtrOpt, a taken id is an error and returns null instead of the existing entry.
    // The rejected object is destroyed, which takes it off its legs again.
    if (indexOf(id) >= 0) {
        AddErr(QStringLiteral("Duplicates") + EscapeControls(id));
        return nullptr;
    }
    return object(add(id, std::move(aXAccDouble)));
}

// Must build the same key as TXAccDouble::Id(): FullID for futures, Id10 for options. Otherwise
// Obtain would miss the existing entry and run into the duplicate check.
TXAccDouble* TXAccDoubles::FindXAccDouble(TQuote* aFtrOpt) const
{
    if (const TFtr* f = dynamic_cast<const TFtr*>(aFtrOpt)) return findObject(f->FullID());
    if (const TOpt* o = dynamic_cast<const TOpt*>(aFtrOpt)) return findObject(o->Id10());
    return nullptr;
}

TXAccDouble* TXAccDoubles::Obtain(TXAcc* aXAcc, TQuote* aFtrOpt)
{
    if (!aFtrOpt) return nullptr;
    if (TXAccDouble* d = FindXAccDouble(aFtrOpt)) return d;
    return AddXAccDouble(std::make_unique<TXAccDouble>(aXAcc, aFtrOpt));
}

void TXAccDoubles::ClearAndFree() { clear(); }
