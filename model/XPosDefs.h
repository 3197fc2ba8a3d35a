#pragma once
// Derivative positions. First the average-price arithmetic: the open quantity's
// average under each offsetting rule, and the spread of two legs. Plain
// functions over trade lists so the rules can be checked without accounts
// and orders. Sums are exact Currency; each result is divided once at the
// end, to the nearest 1/10,000 with ties to even.
#include "Currency.h"
#include <QList>
#include <QString>
#include <QStringList>

// One trade or earlier-day record as the averaging sees it.
struct TAvgTrade {
    QString AckNo;
    QString OdrDateTime;   // earlier-day records: the opening date text
    Currency Price;
    bool Buy = true;
    int Qty = 0;           // the remaining quantity while offsetting
};

// Newest trades of the position's side first: today's fills from the last,
// then the earlier-day records from the last. Divides by the quantity the
// trades actually covered, so missing records do not drag the price down.
Currency AvgPrice00(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse);
// As 00, but the earlier-day records first from the earliest, then today's
// fills from the newest.
Currency AvgPrice99(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse);
// First in, first out offsetting of today's trades, against today's first and
// then the earlier days'. With trace, the computation is written line by line.
Currency AvgPrice03(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse,
                    QStringList* trace);
// Last in, first out offsetting over the earlier-day records and today's fills.
Currency AvgPrice02(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse);
// Earlier-day records latest first, then today's fills; see the position class.
Currency AvgPrice01(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse);
// Quantity-weighted average of every record, whatever its side.
Currency AvgPrice219(const QList<TAvgTrade>& recs);

// Spread of two legs (near leg 1, far leg 2), each list its earlier-day
// records then today's fills. canUse is the far leg's net quantity (positive
// for a bought spread), avg the far-leg average minus the near-leg average.
enum class TSpreadCalc { Ok, NoSpread, Inconsistent };
TSpreadCalc CalcSpread(QList<TAvgTrade> leg1, QList<TAvgTrade> leg2, int& canUse, Currency& avg);
