#pragma once
// Derivative positions. First the average-price arithmetic: the open quantity's
// average under each offsetting rule, and the spread of two legs. Plain
// functions over trade lists so the rules can be checked without accounts
// and orders. Sums are exact Currency; each result is divided once at the
// end, to the nearest 1/10,000 with ties to even.
#include "common/Currency.h"
#include <QList>
#include <QString>
#include <QStringList>

// One trade or earlier-day record as the averaging sees it.
struct TAvgTrade {
    QString AckNo;
    QString OdrDateTime; // earlier-day records: the opening date text
    Currency Price;
    bool Buy = true;
    int Qty = 0; // the remaining quantity while offsetting
};

// What an average is made of before its division: the exact sum of the
// prices of the contracts it covers, and their count.
struct TAvgCost {
    Currency Total;
    int64_t Qty = 0;
};

// Floating profit of n lots at price against an exact cost: ratio x n x
// (price - Total / Qty), divided once at the end (ties to even); 0 without
// a quantity.
Currency ExactCostPL(Currency price, const TAvgCost& cost, Currency ratio, int n);

// Newest trades of the position's side first: today's fills from the last,
// then the earlier-day records from the last. Divides by the quantity the
// trades actually covered, so missing records do not drag the price down.
Currency AvgPrice00(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse,
                   TAvgCost* cost = nullptr);
// As 00, but the earlier-day records first from the earliest, then today's
// fills from the newest.
Currency AvgPrice99(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse);
// First in, first out offsetting of today's trades, against today's first and
// then the earlier days'. With trace, the computation is written line by line.
Currency AvgPrice03(const QList<TAvgTrade>& olds, const QList<TAvgTrade>& fills, int canUse, QStringList* trace,
                   TAvgCost* cost = nullptr);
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

// ---------------------------------------------------------------------------
// Positions
#include <map>
#include <memory>
#include <vector>
#include "common/KeyedList.h"
#include "model/trading/XMatDefs.h"

class TXAccDoubles;
class TXAccDouble;
class TExHoldRecs;
class TQuote;

// One open-position record of an earlier day (or one record of query 219).
class TOldXMat {
public:
    // Edition 0 keeps only the first 16 characters of the date.
    TOldXMat(TBS aBS, int aQty, Currency aPrice, const QString& aAckNo, const QString& aDate);
    QString BSStr() const { return BS == bsBuy ? QStringLiteral("B") : QStringLiteral("S"); }

    TBS BS;
    int Qty;
    Currency Price;
    int EffQty = 0;
    QString AckNo;
    QString OdrDateTime; // "yyyymmdd" of the opening trade
};

// A position's earlier-day records by date; a record whose date equals
// existing ones goes before them. Owns its records.
class TFtrOptOldXMats {
public:
    TFtrOptOldXMats() = default;
    ~TFtrOptOldXMats();
    TFtrOptOldXMats(const TFtrOptOldXMats&) = delete;
    TFtrOptOldXMats& operator=(const TFtrOptOldXMats&) = delete;

    // Takes the record and adds its quantity to BQty or SQty.
    void AddOldXMat(std::unique_ptr<TOldXMat> aOldXMat);
    // Takes the record; the sums stay.
    void Add219XMat(std::unique_ptr<TOldXMat> a219XMat);
    // Frees every record; the sums become 0.
    void Clear();
    TOldXMat* GetOldXMat(qsizetype i) const { return (i >= 0 && i < Count()) ? items_[size_t(i)].get() : nullptr; }
    qsizetype Count() const { return qsizetype(items_.size()); }
    QString Key(qsizetype i) const { return items_.at(size_t(i))->OdrDateTime; }
    int BQty() const { return FBQty; }
    void SetBQty(int v) { FBQty = v; }
    int SQty() const { return FSQty; }
    void SetSQty(int v) { FSQty = v; }

private:
    void file(std::unique_ptr<TOldXMat> rec);
    std::vector<std::unique_ptr<TOldXMat>> items_;
    int FBQty = 0;
    int FSQty = 0;
};

// A position's fills of today by fill key (the same fill objects as in the
// orders' fill books, which own them). A tree, not a sorted array: a fill
// filed anywhere in the order (the journal replays newest first) moves none
// of the day's others.
class TFtrOptXMats {
public:
    using Fills = std::map<QString, TXMat*>;
    // Files the fill, sets Dirty, counts its quantity and marks the
    // real-time positions window when it shows the fill's account. A key
    // already present changes nothing.
    void AddXMat(TXMat* aXMat);
    TXMat* FindXMat(const TXMat* aXMat) const;
    qsizetype count() const { return qsizetype(fills_.size()); }
    // In fill-key order (branch, time, market sequence, acknowledgement).
    Fills::const_iterator begin() const { return fills_.begin(); }
    Fills::const_iterator end() const { return fills_.end(); }
    int BQty() const { return FBQty; }
    int SQty() const { return FSQty; }

    bool Dirty = false;

private:
    Fills fills_;
    int FBQty = 0;
    int FSQty = 0;
};

// One foreign-futures holding record of a position.
class TExHoldRec {
public:
    TExHoldRec(TXAccFtrOpt* aXAccFtrOpt, TDateTime aMatDate, const QString& aMatOdrno, const QString& aCurr,
               bool aIsClose, TBS aBS, int aQty, Currency aPrice)
        : XAccFtrOpt(aXAccFtrOpt),
          MatDate(aMatDate),
          MatOdrno(aMatOdrno),
          BS(aBS),
          Qty(aQty),
          Price(aPrice),
          Curr(aCurr),
          IsClose(aIsClose)
    {
    }
    // The decimal value of the exchange's price (points and fractions) for
    // the position's foreign future, to 1/10,000; the price itself without one.
    Currency CalcPrice() const;

    TXAccFtrOpt* XAccFtrOpt;
    TDateTime MatDate;
    QString MatOdrno;
    TBS BS;
    int Qty;
    Currency Price;
    QString Curr;
    bool IsClose;
};

// The holding records of one position by order number; a record whose
// number equals existing ones goes before them. Owns its records.
class TExHoldRecs {
public:
    TExHoldRecs() = default;
    ~TExHoldRecs() { Reset(); }
    TExHoldRecs(const TExHoldRecs&) = delete;
    TExHoldRecs& operator=(const TExHoldRecs&) = delete;

    void AddRec(TXAccFtrOpt* aXAccFtrOpt, TDateTime aMatDate, const QString& aMatOdrno, const QString& aCurr,
                bool aIsClose, TBS aBS, int aQty, Currency aPrice);
    // Net quantity: bought records plus, sold records minus.
    int GetQty() const;
    // Average decimal price of the records of the net side; 0 when flat.
    Currency GetAvgPrice() const;
    TExHoldRec* GetRec(qsizetype idx) const
    {
        return (idx >= 0 && idx < Count()) ? items_[size_t(idx)].get() : nullptr;
    }
    qsizetype Count() const { return qsizetype(items_.size()); }
    // Frees every record; Curr stays.
    void Reset();

    QString Curr;

private:
    std::vector<std::unique_ptr<TExHoldRec>> items_;
};

// What one derivatives account holds in one instrument.
class TXAccFtrOpt {
public:
    TXAccFtrOpt(TXAcc* aXAcc, TQuote* aFtrOpt);
    ~TXAccFtrOpt();
    TXAccFtrOpt(const TXAccFtrOpt&) = delete;
    TXAccFtrOpt& operator=(const TXAccFtrOpt&) = delete;

    TXAcc* XAcc() const { return FXAcc; }
    TQuote* FtrOpt() const { return FFtrOpt; }
    TFtr* Ftr() const;
    TOpt* Opt() const;
    // The instrument's FullID; empty without instrument.
    QString Id() const;
    QString LongId() const;

    // Working and dealt quantities of the accepted orders. Kept as orders
    // change: an order filed in OkXOdrs is counted in (CountIn), and each
    // status write swaps its old share for its new one (Recount). Update
    // recomputes them over every order and writes each order's share again;
    // Recounted gives the recomputed figures without writing anything.
    void Update();
    TPosShare Recounted() const;
    void CountIn(TXOdr* o);
    void Recount(TXOdr* o);
    // What one order adds here.
    TPosShare ShareOf(const TXOdr* o) const;
    // Net of today's fills and the earlier days; positive is long.
    int CanUse() const;
    // Cached; recomputed when APDirty (edition 0: method 03, else 00).
    Currency CanUseAvgPrice();
    // Methods 00 and 03 also give the exact cost when asked.
    Currency CanUseAvgPrice00(TAvgCost* cost = nullptr) const;
    Currency CanUseAvgPrice01() const;
    Currency CanUseAvgPrice02() const;
    Currency CanUseAvgPrice99() const;
    Currency CanUseAvgPrice219() const;
    // Method 03 with its trace in UseAvgPrice03Detail.
    Currency CanUseAvgPrice03(TAvgCost* cost = nullptr);
    bool APDirty() const { return FAPDirty; }
    // Also marks the spreads that use this position as a leg.
    void SetAPDirty(bool v);
    // Registers a spread that uses this position as a leg, once.
    void AddXAccDouble(TXAccDouble* aXAccDouble);
    void RemoveXAccDouble(TXAccDouble* aXAccDouble);
    // The contracts CanUseAvgPrice covers at their exact prices (refreshed with it).
    TAvgCost CanUseCost();
    // Money is reckoned from the exact cost: the rounded average times
    // the contracts would leave fractions of the currency's unit.
    Currency GetTProfit();

    int Buying = 0, Selling = 0, BDeal = 0, SDeal = 0;
    TXAccOkOdrs OkXOdrs;
    TFtrOptOldXMats OldXMats;
    TFtrOptOldXMats X219XMats;
    TFtrOptXMats XMats;
    TExHoldRecs ExHoldRecs;
    QStringList UseAvgPrice03Detail;

private:
    QList<TAvgTrade> OldTrades() const;
    QList<TAvgTrade> TodayTrades() const;

    TXAcc* FXAcc;
    TQuote* FFtrOpt;
    Currency FCanUseAvgPrice;
    TAvgCost FCanUseCost;
    bool FAPDirty = true;
    KeyedList<TXAccDouble> FUpdateXAccDoubles{true, Duplicates::Ignore, false};
};

// The positions of one account by the instrument's FullID; the list owns
// them (and the account owns the list).
class TXAccFtrOpts : public OwningKeyedList<TXAccFtrOpt> {
public:
    TXAccFtrOpts() : OwningKeyedList<TXAccFtrOpt>(true, Duplicates::Ignore, false) {}
    // Files the position unless its id is taken (it is then freed), and logs
    // the account's count. Returns the position filed under the id. Reload
    // has no effect.
    TXAccFtrOpt* AddXAccFtrOpt(std::unique_ptr<TXAccFtrOpt> aXAccFtrOpt, bool Reload = false);
    TXAccFtrOpt* FindXAccFtrOpt(TQuote* aFtrOpt) const;
    TXAccFtrOpt* GetXAccFtrOpt(qsizetype i) const { return object(i); }
    // The position of the instrument, created and filed when missing.
    TXAccFtrOpt* Obtain(TXAcc* aXAcc, TQuote* aFtrOpt);
    void ClearAndFree();

private:
    mutable QHash<const TQuote*, TXAccFtrOpt*> byQuote_;
};

// ---------------------------------------------------------------------------
// Spread positions, leg-fill pairs, foreign holdings

// Work entry of the spread computation.
struct TMatRec {
    QString SortID; // acknowledgement number
    TBS BS = bsBuy;
    Currency Price;
    int Qty = 0;
};

// The two leg fills of one spread trade.
class TXMatF2 {
public:
    TXMatF2(TXAcc* aXAcc, TXOdr* aXOdr, const QString& aMktSeqNo, TXMat* aXMat1, TXMat* aXMat2)
        : XMat1(aXMat1),
          XMat2(aXMat2),
          FXAcc(aXAcc),
          FXOdr(aXOdr),
          FMktSeqNo(aMktSeqNo)
    {
    }
    TXAcc* XAcc() const { return FXAcc; }
    TXOdr* XOdr() const { return FXOdr; }
    const QString& MktSeqNo() const { return FMktSeqNo; }
    // Side of the first leg's order; buy without one.
    TBS BS() const;
    QString BSStr() const;
    QString BSCstr() const;
    // Far minus near when both fills are there, else 0.
    Currency Price() const;
    int Qty() const;
    // The first leg's time, else the program clock.
    TDateTime Time() const;
    TOC OC() const;
    QString OC_Str() const;

    TXMat* XMat1;
    TXMat* XMat2;

private:
    TXAcc* FXAcc;
    TXOdr* FXOdr;
    QString FMktSeqNo;
};

// Leg-fill pairs in arrival order (owned; the fills are the orders').
class TF2XMats : public OwningKeyedList<TXMatF2> {
public:
    TF2XMats() : OwningKeyedList<TXMatF2>(false, Duplicates::Accept, false) {}
    TXMatF2* AddXMatF2(std::unique_ptr<TXMatF2> aXMatF2) { return object(add(QString(), std::move(aXMatF2))); }
    TXMatF2* GetXMatF2(qsizetype i) const { return object(i); }
};

// What an account holds in a futures spread, computed from its two legs.
class TXAccDouble {
public:
    // For a spread future, finds or creates both leg positions and registers
    // itself with them.
    TXAccDouble(TXAcc* aXAcc, TQuote* aFtrOpt);
    ~TXAccDouble();
    TXAccDouble(const TXAccDouble&) = delete;
    TXAccDouble& operator=(const TXAccDouble&) = delete;

    TXAcc* XAcc() const { return FXAcc; }
    TQuote* FtrOpt() const { return FFtrOpt; }
    TFtr* Ftr() const;
    TOpt* Opt() const;
    // FullID of a future, Id10 of an option, else empty.
    QString Id() const;
    TXAccFtrOpt* XAccFtrOpt1() const { return FXAccFtrOpt1; }
    TXAccFtrOpt* XAccFtrOpt2() const { return FXAccFtrOpt2; }
    // A leg position going away.
    void ForgetLeg(const TXAccFtrOpt* leg);

    // A spread order's leg fill goes to the leg's position.
    void AddXMat(TXMat* aXMat);
    // Recomputed when APDirty; 0 unless the instrument is of the spread market.
    int CanUse();
    Currency CanUseAvgPrice();
    Currency GetTProfit();
    void ReCalc();
    bool APDirty() const { return FAPDirty; }
    // Setting it also sets QTDirty.
    void SetAPDirty(bool v);

    TXAccOkOdrs OkXOdrs;
    TF2XMats F2XMats;
    QStringList CalcDetail;
    bool QTDirty = false;

private:
    QList<TAvgTrade> LegTrades(const TXAccFtrOpt* leg) const;
    bool IsSpreadMarket() const;

    TXAcc* FXAcc;
    TQuote* FFtrOpt;
    int FCanUse = 0;
    Currency FCanUseAvgPrice;
    TXAccFtrOpt* FXAccFtrOpt1 = nullptr;
    TXAccFtrOpt* FXAccFtrOpt2 = nullptr;
    bool FAPDirty = true;
};

// The spread positions of an account by Id; the list owns them (and the
// account owns the list).
class TXAccDoubles : public OwningKeyedList<TXAccDouble> {
public:
    TXAccDoubles() : OwningKeyedList<TXAccDouble>(true, Duplicates::Ignore, false) {}
    // Files the spread position; a second one under an id goes to the error
    // list as "Duplicates" + id and is freed (nullptr returned). Returns the
    // spread position filed. Reload has no effect.
    TXAccDouble* AddXAccDouble(std::unique_ptr<TXAccDouble> aXAccDouble, bool Reload = false);
    // By FullID for a future, Id10 for an option; nullptr otherwise.
    TXAccDouble* FindXAccDouble(TQuote* aFtrOpt) const;
    TXAccDouble* GetXAccDouble(qsizetype i) const { return object(i); }
    // The spread position of the instrument, created and filed when missing.
    TXAccDouble* Obtain(TXAcc* aXAcc, TQuote* aFtrOpt);
    void ClearAndFree();
};
