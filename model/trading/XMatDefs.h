#pragma once
// Fills and quantity changes of derivative orders, the base of the
// derivative order books and the accepted orders of an account or position.
//
// Adding a fill or a change brings the order's quantities and status up to
// date and hands the fill to the position it changes. An order owns its fills
// and changes; positions and the order books only point at them.
// Main thread only.
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include "common/Currency.h"
#include "common/DateTime.h"
#include "common/KeyedList.h"
#include "model/trading/OdrBook.h"
#include "model/trading/XOdrDefs.h"

// Value the fill books give for the earliest time of a book without fills.
constexpr TDateTime NoFillTime = 9999999999.0;

// One fill of a derivative order (one leg of it for spreads).
class TXMat {
public:
    // A fill of the first or only leg ("1"); OC starts as open, no text.
    TXMat(TXAcc* aXAcc, TXOdr* aXOdr, TDateTime aTime, TBS aBS, Currency aPrice, int aQty, const QString& aMktSeqNo);
    // The fill of the second leg ("2") with the second leg's price.
    static std::unique_ptr<TXMat> CreateBy2nd(TXAcc* aXAcc, TXOdr* aXOdr, TDateTime aTime, TBS aBS, Currency aPrice2,
                                              int aQty, const QString& aMktSeqNo);

    TXAcc* XAcc() const { return FXAcc; }
    TXOdr* XOdr() const { return FXOdr; }
    TDateTime Time() const { return FTime; }
    Currency Price() const { return FPrice; }
    // A later report may repeat the fill with a corrected price.
    void SetPrice(Currency p) { FPrice = p; }
    TBS BS() const { return FBS; }
    int Qty() const { return FQty; }
    const QString& MktSeqNo() const { return FMktSeqNo; }
    const QString& ND2() const { return FND2; }
    const QString& OC_Str() const { return FOCStr; }
    TOC OC() const { return FOC; }
    // Stores the code and its text; a value outside the codes keeps the text.
    void SetOC(TOC oc);

    QString BSstr() const;
    QString BSCstr() const;
    // The order's kind; a future when there is no order.
    TXOdrType XOdrType() const;
    // Branch + time + MktSeqNo + acknowledgement number + side + leg. The
    // time is "hhmmss" for foreign futures, "YYYYMMDDHHNNSS" otherwise.
    const QString& Key() const { return FKey; }
    // Formats a fill time the way the key of an order of that kind does.
    static QString KeyTime(TXOdrType type, TDateTime time);

    QString Fackno;
    QString Flistsortkey; // "hhnnss" + ack + side + leg
    QString Flistkey;     // leg + ack + side

private:
    TXAcc* FXAcc;
    TXOdr* FXOdr;
    TDateTime FTime;
    Currency FPrice;
    TBS FBS;
    int FQty;
    QString FMktSeqNo;
    QString FND2;
    QString FOCStr;
    TOC FOC = ocO;
    QString FKey;
};

// The fills of one order by key (sorted, case-sensitive, repeats ignored);
// owns them.
class TXOdrMats : public OwningKeyedList<TXMat> {
public:
    explicit TXOdrMats(TXOdr* aOwner);

    // The fill whose key is the six texts joined; time formatted as in the key.
    TXMat* FindXMat(const QString& aBranchid, const QString& atime, const QString& MktSeq, const QString& aackno,
                    const QString& bbstr, const QString& ND2) const;
    // Hands the fill to its position, files it and brings the order's
    // quantities and status up to date; returns the fill filed. A key already
    // present changes nothing (the fill is freed, nullptr returned).
    TXMat* AddXMat(std::unique_ptr<TXMat> aXMat);
    TXMat* GetXMat(qsizetype i) const { return object(i); }

    int TotQty() const { return FTotQty; }
    int TotSQty() const { return FTotSQty; }
    // Single-leg orders: quantity-weighted average of the side, 0 when none.
    // Spreads: (leg-2 amount - leg-1 amount) / leg-1 quantity; two-leg
    // options: the leg-2 average.
    Currency AvgPrice() const;
    Currency AvgSPrice() const;
    // The earliest fill time; NoFillTime without fills.
    TDateTime BTime() const;

private:
    Currency LegAverage() const;

    TXOdr* FOwner;
    int FTotQty = 0;
    Currency FTotPrice;
    int FTotSQty = 0;
    Currency FTotSPrice;
    int64_t FLeg1Qty = 0, FLeg2Qty = 0;
    Currency FLeg1Amt, FLeg2Amt;
};

// One quantity change: the remaining quantity before and after, and the
// same for a quote's second side.
class TXChg {
public:
    TXChg(TXOdr* aXOdr, TDateTime aTime, int aBefore, int aAfter, int aSBefore, int aSAfter)
        : FXOdr(aXOdr),
          FTime(aTime),
          FBefore(aBefore),
          FAfter(aAfter),
          FSBefore(aSBefore),
          FSAfter(aSAfter)
    {
    }
    TXOdr* XOdr() const { return FXOdr; }
    TDateTime Time() const { return FTime; }
    int Before() const { return FBefore; }
    int After() const { return FAfter; }
    int SBefore() const { return FSBefore; }
    int SAfter() const { return FSAfter; }
    // "%4.4d%4.4d%4.4d%4.4d" of the four numbers.
    QString Key() const { return MakeKey(FBefore, FAfter, FSBefore, FSAfter); }
    static QString MakeKey(int before, int after, int sBefore, int sAfter);

private:
    TXOdr* FXOdr;
    TDateTime FTime;
    int FBefore, FAfter, FSBefore, FSAfter;
};

// The changes of one order by key (sorted; an equal key is not added again);
// owns them.
class TXOdrChgs : public OwningKeyedList<TXChg> {
public:
    explicit TXOdrChgs(TXOdr* aOwner);

    // Files the change and brings the order's quantities and status up to
    // date; returns the change filed. A change with a key already present
    // changes nothing (it is freed, nullptr returned).
    TXChg* AddXChg(std::unique_ptr<TXChg> aXChg);
    TXChg* FindXChg(int aBefore, int aAfter, int aSBefore, int aSAfter) const;
    TXChg* GetXChg(qsizetype i) const { return object(i); }
    int TotQty() const { return FTotQty; }
    void SetTotQty(int v) { FTotQty = v; }
    int TotSQty() const { return FTotSQty; }

private:
    TXOdr* FOwner;
    int FTotQty = 0;
    int FTotSQty = 0;
};

// Base of every derivative order book: a key text and an order per entry.
// Arrival books keep insertion order and accept equal keys; sorted books
// keep keys in order (binary search) with their own duplicate rule. Index
// access walks from the last position asked, so a loop over the book is
// linear. Books never own their orders.
class TXOdrList {
public:
    enum class Order { Arrival, Sorted, SortedNewFirst };

    virtual ~TXOdrList() = default;
    TXOdrList(const TXOdrList&) = delete;
    TXOdrList& operator=(const TXOdrList&) = delete;

    qsizetype Count() const;
    // nullptr outside 0..Count-1.
    TXOdr* GetXOdr(qsizetype i) const;
    QString Key(qsizetype i) const;
    // Removes the entry at an index (the send steps drain from 0).
    void RemoveAt(qsizetype i);
    bool Contains(const TXOdr* odr) const;
    // Index of the first entry holding the order, -1 when none.
    qsizetype IndexOfXOdr(const TXOdr* odr) const;

protected:
    // trackObjects marks the orders held, for the look-ups by order object;
    // books that never ask by object go without it. hashKeys: see TOdrBook.
    TXOdrList(Order order, Duplicates dup, bool caseSensitive, bool trackObjects = true, bool hashKeys = true);

    // Returns false for an ignored duplicate; throws EListDuplicate for a
    // refused one.
    bool Insert(const QString& key, TXOdr* odr);
    // Files the entry unless the book refuses or ignores its key: false then,
    // without raising (one look-up of the key).
    bool InsertNew(const QString& key, TXOdr* odr);
    bool HasKey(const QString& key) const;
    // The first entry under the key (sorted books: by search).
    TXOdr* FindKey(const QString& key) const;
    // Removes the first entry holding the order; false when none.
    bool RemoveXOdr(const TXOdr* odr);
    // Arrival books: the first entry whose key satisfies the test.
    TXOdr* FirstWhere(const std::function<bool(const QString& key, TXOdr* odr)>& test) const;
    // Sorted books: orders in key order, for the finders that must return
    // the first match in key order among a few candidates.
    bool KeyLess(const QString& a, const QString& b) const;
    // Called after an entry was filed or removed.
    virtual void Filed(const QString& key, TXOdr* odr) {}
    virtual void Unfiled(const QString& key, TXOdr* odr) {}

private:
    Duplicates dup_;
    TOdrBook<TXOdr> book_;
};

// The accepted orders of an account or a position (sorted, case-sensitive).
// Key: the acknowledgement number; domestic orders add ";" + settle date +
// ";" + session code while the night session is on.
class TXAccOkOdrs : public TXOdrList {
public:
    TXAccOkOdrs();
    // Files the order and adds its quantity to TotXOdrQty; a key already
    // present is logged ("TXAccOkOdrs.AddXOdr Dup " + ack) and ignored.
    // True when filed.
    bool AddXOdr(TXOdr* aXOdr);
    // The same with the order's key made already (KeyOf).
    bool AddXOdr(TXOdr* aXOdr, const QString& key);
    // Night session on: the whole text; off: the text before the first ";".
    TXOdr* FindXOdr(const QString& aAckNo) const;
    // Orders with at least one fill.
    int TotXMatCnt() const;
    // Sum of the quantities of every fill of every order.
    int TotXMatQty() const;
    static QString KeyOf(const TXOdr* odr);
    // KeyOf as the end of the order's whole accepted key (branch first),
    // sharing its text; KeyOf's own text when that key ends otherwise.
    static QString KeyWithin(const TXOdr* odr, const QString& keyOK);
    // The orders of one instrument, in key order. Made on the first ask and
    // kept up to date after: a book nobody asks keeps none.
    const QList<TXOdr*>& XOdrsOf(const TQuote* aQuote) const;
    // Takes a finished order out (the quick-trade book's clean-up); false when not held.
    bool DelXOdr(TXOdr* aXOdr);

    int TotXOdrQty = 0;

private:
    mutable bool byQuoteMade_ = false;
    mutable QHash<const TQuote*, QList<TXOdr*>> byQuote_;
};
