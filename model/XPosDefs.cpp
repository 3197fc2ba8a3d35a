/*
 * Works out the average price of an open position, and the spread between two legs, from plain
 * trade lists. AvgPrice00 and AvgPrice99 collect trades of the position's own side until its
 * quantity is covered. AvgPrice03, AvgPrice02 and AvgPrice01 instead offset buys against sells in
 * a working copy and average what remains. CalcSpread offsets each leg by itself, trims the longer
 * one and combines their signed sums. The caller's trade lists stay unchanged throughout.
 */
#include "XPosDefs.h"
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
    if (a.Qty <= 0 || b.Qty <= 0 || a.Buy == b.Buy) return;
    // Used-up entries stay in the list with quantity 0, so the callers' indexes remain valid. A
    // buy of 5 against a sell of 3 leaves 2 and 0.
    const int x = std::min(a.Qty, b.Qty);
    a.Qty -= x;
    b.Qty -= x;
}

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
    // Entries offset to zero add nothing to either sum; when everything is offset, the zero result
    // avoids a division by zero.
    return qty == 0 ? Currency() : total / qty;
}

// Takes up to 'need' contracts of the given side from one trade.
void TakeSide(const TAvgTrade& t, bool buy, int& need, Currency& total)
{
    if (need <= 0 || t.Buy != buy || t.Qty <= 0) return;
    const int x = std::min(need, t.Qty);
    total += t.Price * int64_t(x);
    need -= x;
}

// need is what the trades could not supply: with n 5 and need 2, the total is divided by 3.
Currency CoveredAverage(Currency total, int n, int need)
{
    const int64_t covered = int64_t(n) - need;
    return covered <= 0 ? Currency() : total / covered;
}

} // namespace

// The sign of canUse picks the side. For canUse 5, a fill of 2 at 101 and an earlier record of 4
// at 100 give (202 + 300) / 5 = 100.4.
Currency AvgPrice00(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse)
{
    if (canUse == 0) return Currency();
    const bool buy = canUse > 0;
    const int n = std::abs(canUse);
    int need = n;
    Currency total;
    for (qsizetype i = fills.size() - 1; i >= 0 && need > 0; --i) TakeSide(fills[i], buy, need, total);
    for (qsizetype i = olds.size() - 1; i >= 0 && need > 0; --i) TakeSide(olds[i], buy, need, total);
    return CoveredAverage(total, n, need);
}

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

Currency AvgPrice03(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse,
                    QStringList* trace)
{
    if (trace) trace->clear();
    // Beyond this zero test canUse plays no part; the average comes from whatever the offsetting
    // leaves in the lists.
    if (canUse == 0) return Currency();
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
    // Starting at m means earlier-day records are never offset against each other, only against
    // today's fills.
    for (qsizetype p = m; p < work.size(); ++p) {
        for (qsizetype i = m; i < p && work[p].Qty > 0; ++i) OffsetPair(work, p, i);
        if (work[p].Qty > 0) {
            for (qsizetype i = 0; i < m && work[p].Qty > 0; ++i) OffsetPair(work, p, i);
            if (trace) {
                trace->append(TraceOffset);
                traceAll();
            }
        }
    }
    Currency total;
    int64_t qty = 0;
    const Currency avg = RemainingAverage(work, &total, &qty);
    if (trace) {
        trace->append(TraceSum);
        trace->append(QStringLiteral("TotPrice=") + total.toString() + QStringLiteral(" || TotQty=")
                      + QString::number(qty));
    }
    return avg;
}

Currency AvgPrice02(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse)
{
    if (canUse == 0) return Currency();
    QList<TAvgTrade> work = olds + fills;
    // Walking back from p - 1 meets the newest open entry first: buys at 100 and 102, then a sell
    // of the same size, leave the buy at 100.
    for (qsizetype p = 0; p < work.size(); ++p)
        for (qsizetype i = p - 1; i >= 0 && work[p].Qty > 0; --i) OffsetPair(work, p, i);
    return RemainingAverage(work);
}

Currency AvgPrice01(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse)
{
    if (canUse == 0) return Currency();
    QList<TAvgTrade> work;
    work.reserve(olds.size() + fills.size());
    qsizetype k = 0;
    for (qsizetype i = olds.size() - 1; i >= 0; --i) {
        work.append(olds[i]);
        // k becomes the split index below, which relies on the records whose date text starts with
        // 0 standing together at the front of the reversed list.
        if (olds[i].OdrDateTime.startsWith(u'0')) ++k;
    }
    work += fills;
    // Entries from k on offset each other oldest index first, then reach below k from k - 1 down.
    // Entries below k are never offset among themselves.
    for (qsizetype p = k; p < work.size(); ++p) {
        for (qsizetype i = k; i < p && work[p].Qty > 0; ++i) OffsetPair(work, p, i);
        for (qsizetype i = k - 1; i >= 0 && work[p].Qty > 0; --i) OffsetPair(work, p, i);
    }
    return RemainingAverage(work);
}

Currency AvgPrice219(const QList<TAvgTrade>& recs)
{
    return RemainingAverage(recs);
}

namespace {

// First in, first out within one leg; what is left is all of one side.
void OffsetFifo(QList<TAvgTrade>& list)
{
    for (qsizetype p = 1; p < list.size(); ++p)
        for (qsizetype i = 0; i < p && list[p].Qty > 0; ++i) OffsetPair(list, p, i);
}

int64_t NetQty(const QList<TAvgTrade>& list)
{
    int64_t n = 0;
    for (const TAvgTrade& t : list) n += t.Buy ? t.Qty : -t.Qty;
    return n;
}

// Drops contracts from the newest entries backwards.
void DropNewest(QList<TAvgTrade>& list, int64_t excess)
{
    // Expects a list already offset to one side, so that each contract dropped brings the net
    // quantity closer to zero.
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

// The legs are taken by value because offsetting and trimming change them. canUse and avg stay
// zero unless the result is Ok.
TSpreadCalc CalcSpread(QList<TAvgTrade> leg1, QList<TAvgTrade> leg2, int& canUse, Currency& avg)
{
    canUse = 0;
    avg = Currency();
    OffsetFifo(leg1);
    OffsetFifo(leg2);
    const int64_t n1 = NetQty(leg1);
    const int64_t n2 = NetQty(leg2);
    // A spread needs both legs open and on opposite sides.
    if (n1 == 0 || n2 == 0 || (n1 > 0) == (n2 > 0)) return TSpreadCalc::NoSpread;
    if (std::abs(n1) > std::abs(n2))
        DropNewest(leg1, std::abs(n1) - std::abs(n2));
    else
        DropNewest(leg2, std::abs(n2) - std::abs(n1));
    int64_t l1, l2;
    Currency s1, s2;
    SignedSums(leg1, l1, s1);
    SignedSums(leg2, l2, s2);
    // Confirms that the trimmed legs cancel out, which the single division below depends on, and
    // rules out a zero divisor.
    if (l1 + l2 != 0 || l2 == 0) return TSpreadCalc::Inconsistent;
    // With leg 1 sold 2 at 100 and leg 2 bought 2 at 103, the sums are -200 and 206, so canUse is
    // 2 and avg is 6 / 2 = 3.
    canUse = int(l2);
    // S2/L2 - S1/L1 with L1 = -L2, divided once.
    avg = (s2 + s1) / l2;
    return TSpreadCalc::Ok;
}
