#pragma once
// The order base shared by stock and derivative orders, the stock order with
// its quantity changes and fills, and the stock order books.
//
// Orders belong to the order store (OdrStore.h) and may sit in several books
// at once; books only point at them. An order owns its changes and fills.
// Everything here is touched on the main thread only.
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include "model/trading/AccDefs.h"
#include "model/trading/CancelDelay.h"
#include "common/Currency.h"
#include "common/DateTime.h"
#include "common/Errors.h" // EOdrDupException, EOdrParseError
#include "common/KeyedList.h"
#include "model/trading/OdrBook.h"
#include "model/trading/OrderEvents.h" // TOrderEventKind
#include "model/market/QuoteDefs.h"    // TOdrMkt
#include "model/trading/InlineText.h"
#include "model/trading/ShortText.h"

class TQuote;
class TStk;
class TFtr;
class TOpt;
class TExFtr;
class TExOpt;
class TFtrOpt;
class TOdr;
class TOdrsGroup;
class TAccStk;
class TWenloXml;

enum TBS : uint8_t { bsBuy, bsSell };
// clang-format off
enum TOdrStatus : uint8_t {
    osNew, osOK, osTimeout, osErr, osErrCanForce, osCanceling, osChanging, osAllDealed,
    osCanceled, osChgPricing
};
// clang-format on
// Trading session; on the wire the ordinal + 1.
enum TRound : uint8_t { pNormal, pAfter, pFrac, pEmerging };
enum TOdrLimit : uint8_t { olNone, olFOK, olIOC, olROD };
enum TMktPriceType : uint8_t { mtLimit, mtMktPrice, mtScope, mtLossLimit, mtLossMktPrice };

// Common part of stock and derivative orders.
class TOdrObj {
public:
    virtual ~TOdrObj() = default;

    TAccObj* AccObj() const { return FAccObj; }
    TQuote* Quote() const { return FQuote; }
    TBS BS() const { return FBS; }
    TOdrStatus Status() const { return FStatus; }
    // Stores the value and tells the order's listeners, on every write.
    virtual void SetStatus(TOdrStatus value) { FStatus = value; }

    // Typed views; nullptr when the object is of another class.
    TAcc* Acc() const;
    TXAcc* XAcc() const;
    TStk* Stk() const;
    TFtr* Ftr() const;
    TOpt* Opt() const;
    TExFtr* ExFtr() const;
    TExOpt* ExOpt() const;
    TFtrOpt* FtrOpt() const;

    QString BSStr() const { return FBS == bsBuy ? QStringLiteral("B") : QStringLiteral("S"); }
    QString BS_Str() const { return BSStr(); }
    QString BSCStr() const;

    // The wait after a cancel or change of the order is sent (CancelDelay.h).
    const TCancelDelay& CancelDelay() const { return FCancelDelay; }
    // A cancel or change of the order went out at now.
    void CancelSent(TDateTime now) { FCancelDelay.Start(now); }
    // The gateway answered the cancel or change.
    void CancelAnswered() { FCancelDelay.Clear(); }
    // No answer is awaited any more: the delay passed, the report stream was
    // lost, or the order was filed as rejected.
    void StopCancelWait() { FCancelDelay.Clear(); }

    bool isMOSP = false;
    TBookMarks BookMarks; // the books that hold the order (OdrBook.h)

protected:
    TOdrObj() = default;

    TAccObj* FAccObj = nullptr;
    TQuote* FQuote = nullptr;
    TBS FBS = bsBuy;
    TOdrStatus FStatus = osNew;
    TCancelDelay FCancelDelay;
};

// Fired after every status write (StatusChanged) and by the report
// handlers after a change they applied (Changed).
using TOdrChangeEvent = std::function<void(TOdr* odr, TOrderEventKind kind)>;
// The one handler of every order that publishes its changes to the order
// events (OrderEvents.cpp).
const TOdrChangeEvent& PublishingOdrChange();

// A fill or change book of an order, made on first use: most orders never get
// a fill or a change. Every use through -> or * makes the (empty) book, so the
// order reads as always having one; Made() looks without making.
template <typename Book, typename Owner>
class TOnUse {
public:
    explicit TOnUse(Owner* owner) : owner_(owner) {}
    // Made in the owner's destructor, where the book's type is complete.
    ~TOnUse() { delete book_; }
    TOnUse(const TOnUse&) = delete;
    TOnUse& operator=(const TOnUse&) = delete;

    Book* operator->() const { return &made(); }
    Book& operator*() const { return made(); }
    // The book, nullptr while nothing has used it.
    Book* Made() const { return book_; }
    explicit operator bool() const { return true; }
    friend bool operator==(const TOnUse&, std::nullptr_t) { return false; }

private:
    Book& made() const
    {
        if (!book_) book_ = new Book(owner_);
        return *book_;
    }

    Owner* owner_;
    mutable Book* book_ = nullptr; // owned
};

// Fields most orders never set, kept apart and made on the first write of a
// value; an order without them reads the empty values.
template <typename Fields>
class TRareFields {
public:
    const Fields& Get() const { return p_ ? *p_ : Empty(); }
    Fields& Set()
    {
        if (!p_) p_ = std::make_unique<Fields>();
        return *p_;
    }
    // A write of the empty value needs no fields of its own.
    bool Needs(bool emptyValue) const { return p_ || !emptyValue; }

private:
    static const Fields& Empty()
    {
        static const Fields empty;
        return empty;
    }
    std::unique_ptr<Fields> p_;
};

// What the holdings recomputation reads of one order.
struct TAccStkOdrSnap {
    Currency MatsTotPrice;
    int TypeNo = 0;
    int QtyDealed = 0, QtyLeft = 0, Qty = 0, QtyCanceled = 0;
    TRound Round = pNormal;
    TBS BS = bsBuy;
    bool HasStk = false;
};

// An order's part in its account's holding of the stock, as the holding last
// counted it. The holding may go before the order: Alive tells.
struct THoldShare {
    std::weak_ptr<int> Alive;
    TAccStk* Holding = nullptr;
    TAccStkOdrSnap Counted;
};

// One quantity change of a stock order.
class TChg {
public:
    TChg(TOdr* odr, int after, int before, TDateTime time) : FOdr(odr), FTime(time), FBefore(before), FAfter(after) {}
    TOdr* Odr() const { return FOdr; }
    TDateTime Time() const { return FTime; }
    int Before() const { return FBefore; }
    int After() const { return FAfter; }
    // "%4.4d%4.4d" of Before and After.
    QString Key() const;

private:
    TOdr* FOdr;
    TDateTime FTime;
    int FBefore;
    int FAfter;
};

// The changes of one order, keyed by before and after; owns them.
class TOdrChgs : public OwningKeyedList<TChg> {
public:
    explicit TOdrChgs(TOdr* owner);
    TChg* FindChg(int before, int after) const;
    TChg* GetChg(qsizetype i) const { return object(i); }
    // Files the change and brings the owner's quantities and status up to date.
    // An equal pair raises the list's duplicate error and changes nothing
    // (the change is freed). Returns the change filed.
    TChg* AddChg(std::unique_ptr<TChg> chg);
    int TotQty() const { return FTotQty; }

private:
    TOdr* FOwner;
    int FTotQty = 0;
};

// One stock fill.
class TMat {
public:
    TMat(TAcc* acc, const QString& mktSeqNo, Currency totPrice, int qty, Currency price, TDateTime time, TOdr* odr);
    // A fill without order.
    TMat(TAcc* acc, const QString& mktSeqNo, Currency totPrice, int qty, Currency price, TDateTime time, TBS bs,
         const QString& stkId);

    TAcc* Acc() const { return FAcc; }
    TOdr* Odr() const { return FOdr; }
    TDateTime Time() const { return FTime; }
    Currency Price() const { return FPrice; }
    int Qty() const { return FQty; }
    Currency TotPrice() const { return FTotPrice; }
    const QString& MktSeqNo() const { return FMktSeqNo; }
    const QString& StkId() const { return FStkId; }
    TBS BS() const { return FBS; }
    QString Key() const;

private:
    TAcc* FAcc;
    TOdr* FOdr;
    TDateTime FTime;
    Currency FPrice;
    int FQty;
    Currency FTotPrice;
    QString FMktSeqNo;
    QString FStkId;
    TBS FBS;
};

// The fills of one order keyed by fill sequence number; owns them.
class TOdrMats : public OwningKeyedList<TMat> {
public:
    explicit TOdrMats(TOdr* owner);
    TMat* FindMat(const QString& mktSeqNo) const { return findObject(mktSeqNo); }
    TMat* GetMat(qsizetype i) const { return object(i); }
    // A fill already present (by sequence number) is not added (it is freed)
    // and changes nothing; returns whether it was added.
    bool AddMat(std::unique_ptr<TMat> mat);
    int TotQty() const { return FTotQty; }
    Currency TotPrice() const { return FTotPrice; }
    Currency AvgPrice() const;
    TDateTime BTime() const;

private:
    TOdr* FOwner;
    int FTotQty = 0;
    Currency FTotPrice;
};

// A stock order.
class TOdr : public TOdrObj {
public:
    ~TOdr() override;
    TOdr(const TOdr&) = delete;
    TOdr& operator=(const TOdr&) = delete;

    // An order entered by the user, handed to the caller (for the order
    // store); a group given points at it. Throws EConvertError
    // "Invalid StkId passed to TOdr constructor" for an id over 6 characters.
    static std::unique_ptr<TOdr> CreateNewOdr(const QString& odrSeqNo, TAcc* acc, const QString& stkId, TOType* oType,
                                              TRound round, TBS bs, int qty, Currency price, const QString& forcePw,
                                              int forceLevel, TOdrLimit odrLimit, TMktPriceType mktPriceType,
                                              TOdrsGroup* group, const QString& comp, const QString& tranType);
    // From a 9800 acknowledgement record, filed in the order store and the
    // books (StkOdrReports.cpp). The record is the code-page text; positions
    // count its bytes. A record that raises leaves nothing behind.
    static TOdr* CreateOdr(TAcc* acc, const QByteArray& record);
    // CreateOdr's first half: the order the record describes, checked against
    // the books but filed nowhere; keyOK gets its accepted key (empty for a
    // refused order). Raises as CreateOdr does.
    static std::unique_ptr<TOdr> ParseOdr(TAcc* acc, const QByteArray& record, QString& keyOK);
    // From a loaded 9500 reply (node "ack"), filed in the store and the books.
    static TOdr* CreateOdrXML(TAcc* acc, const TWenloXml& xml);

    // Stores the value, brings the order's share of its holding up to date
    // and tells the order's listener.
    void SetStatus(TOdrStatus value) override;

    // Request frames (StkOdrReq.cpp): STX, text, ETX, LF. The fixed-width
    // ones as code-page bytes, the XML ones as text.
    QByteArray Get101ReqMsg() const;
    QByteArray Get141ReqMsg() const;
    QByteArray Get102ReqMsg(const QString& chgSeqNo, const QString& qtyStr) const;
    QString Get501ReqMsg() const;
    QString Get502ReqMsg(const QString& chgSeqNo, const QString& qtyStr) const;

    const QString& OdrSeqNo() const { return FOdrSeqNo.Get(); }
    TOType* OType() const { return FOType; }
    void SetOType(TOType* t) { FOType = t; }
    TOType* OType9() const { return FOType9; }
    void SetOType9(TOType* t) { FOType9 = t; }
    TRound Round() const { return FRound; }
    int Qty() const { return FQty; }
    Currency Price() const { return FPrice; }
    void SetPrice(Currency p) { FPrice = p; }
    const QString& Source() const { return FSource; }
    void SetSource(const QString& s) { FSource = s; }
    const QString& ForcePw() const { return FRare.Get().ForcePw; }
    int ForceLevel() const { return FForceLevel; }
    TDateTime OdrTime() const { return FOdrTime; }
    void SetOdrTime(TDateTime t) { FOdrTime = t; }
    const QString& ErrCode() const { return FErrCode; }
    void SetErrCode(const QString& c) { FErrCode = c; }
    int ErrLevel() const { return FErrLevel; }
    void SetErrLevel(int l) { FErrLevel = l; }
    const QString& AckNo() const { return FAckNo.Get(); }
    // The same without making a text of it.
    QStringView AckNoView() const { return FAckNo.View(); }
    // Keeps exactly 5 characters (cut, or blanks on the right).
    void SetAckNo(const QString& ackNo);
    const QString& Comp() const { return FRare.Get().Comp; }
    void SetComp(const QString& c)
    {
        if (FRare.Needs(c.isEmpty())) FRare.Set().Comp = c;
    }
    const QString& TranType() const { return FRare.Get().TranType; }
    void SetTranType(const QString& t)
    {
        if (FRare.Needs(t.isEmpty())) FRare.Set().TranType = t;
    }
    TOdrsGroup* OdrsGroup() const { return FOdrsGroup; }
    void SetOdrsGroup(TOdrsGroup* g) { FOdrsGroup = g; }
    int QtyCanceled() const { return FQtyCanceled; }
    void SetQtyCanceled(int v) { FQtyCanceled = v; }
    int QtyDealed() const { return FQtyDealed; }
    void SetQtyDealed(int v) { FQtyDealed = v; }
    int QtyLeft() const { return FQtyLeft; }
    void SetQtyLeft(int v) { FQtyLeft = v; }
    const TOdrChangeEvent& OnOdrChange() const
    {
        return FPublishesChanges ? PublishingOdrChange() : FRare.Get().OnOdrChange;
    }
    void SetOnOdrChange(TOdrChangeEvent e)
    {
        FPublishesChanges = false;
        if (FRare.Needs(!e)) FRare.Set().OnOdrChange = std::move(e);
    }
    // OnOdrChange becomes PublishingOdrChange: a flag, where a handler of the
    // order's own would make its rare fields on every order of a report.
    void SetPublishesChanges()
    {
        SetOnOdrChange(nullptr);
        FPublishesChanges = true;
    }
    TOdrLimit OdrLimit() const { return FOdrLimit; }
    void SetOdrLimit(TOdrLimit v) { FOdrLimit = v; }
    TMktPriceType MktPriceType() const { return FMktPriceType; }
    void SetMktPriceType(TMktPriceType v) { FMktPriceType = v; }
    int OrdSource() const { return FOrdSource; }
    void SetOrdSource(int v) { FOrdSource = v; }
    const QString& xGUID() const { return FRare.Get().xGUID; }
    void SetxGUID(const QString& g)
    {
        if (FRare.Needs(g.isEmpty())) FRare.Set().xGUID = g;
    }

    QString StkId() const;
    QString StkId6() const;
    QString StkName() const;
    QString StkId6Name() const;
    // Branch + session ordinal + AckNo.
    QString KeyOK() const;
    // KeyOK written over k, in the room k already has.
    void KeyOKInto(QString& k) const;
    // Branch + account + source + sequence number + StkId6 + side.
    QString KeyFail() const;
    // KeyFail written over k, in the room k already has.
    void KeyFailInto(QString& k) const;
    bool QTCanCancel() const;
    bool CanCancel() const;
    QString OrdSourceStr() const;

    // (Wide members first, so the small ones pack together.)
    QString ErrMsg;
    TOnUse<TOdrMats, TOdr> Mats{this};
    TOnUse<TOdrChgs, TOdr> Chgs{this};
    Currency NewPrice;
    TOdrsGroup* ChgPriceGroup = nullptr;
    THoldShare HoldShare;
    int InitRow = 0;
    int OCOSLTick = 0;
    int OCOTPTick = 0;
    bool KeyPass = false;
    bool ChangingPrice = false;
    bool Unupdatestatus = false;
    bool IsOCO = false;

    // Order time written as the display book's key.
    QString TimeKey() const;

    // A day's replay makes and drops orders by the hundred thousand: they
    // come from blocks kept for orders, not one by one from the heap
    // (except in sanitizer builds, whose checks must see each one).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

protected:
    TOdr();
    // Finds the stock the way every stock order does; unknown ids are kept.
    void LinkStock(const QString& stkId, TRound round);
    // What LinkStock does with the stock it found.
    void LinkFoundStock(TStk* stk);
    // Steps the two report constructors share (StkOdrReports.cpp): the
    // status from the error code (an accepted order already in the accepted
    // book or in acc's, the order's account, raises EOdrDupException; keyOK
    // gets the KeyOK looked up, empty for a rejection), then the number and
    // stock.
    void SetReportStatus(bool rejected, const QString& errText, QString& keyOK, const TAcc* acc);
    void SetReportIds(const QString& odrSeqNo, const QString& stkId);
    void SetReportStock(const QString& stkId);

private:
    // Set for orders entered here, orders of unknown stocks and orders a
    // window listens to; report orders mostly go without.
    struct TRare {
        QString StkId6; // of a stock not known here
        QString ForcePw;
        QString Comp;
        QString TranType;
        QString xGUID;
        TOdrChangeEvent OnOdrChange;
    };
    void SetStkId6(const QString& id)
    {
        if (FRare.Needs(id.isEmpty())) FRare.Set().StkId6 = id;
    }

    TInlineText<8> FOdrSeqNo;
    TInlineText<5> FAckNo;
    TRareFields<TRare> FRare;
    TOType* FOType = nullptr;
    TOType* FOType9 = nullptr;
    Currency FPrice;
    TShortText FSource;
    TShortText FErrCode;
    TDateTime FOdrTime = 0;
    TOdrsGroup* FOdrsGroup = nullptr;
    int FQty = 0;
    int FForceLevel = 0;
    int FErrLevel = 0;
    int FQtyCanceled = 0;
    int FQtyDealed = 0;
    int FQtyLeft = 0;
    int FOrdSource = 0;
    TRound FRound = pNormal;
    TOdrLimit FOdrLimit = olNone;
    TMktPriceType FMktPriceType = mtLimit;
    bool FPublishesChanges = false;
};

// FormatStampDigits for a display book's key. Orders of one second share
// the text: the last one made is handed out again while the time is the same.
QString StampKey(TDateTime dt, bool withDate);

// An acknowledgement number as the orders keep it: exactly 5 bytes of the
// code page (cut, or blanks on the right).
QString AckNoOfWidth5(const QString& ackNo);

// Books: a key text and the order per entry. Sorted books keep keys in
// ascending order (letter case ignored); unsorted ones keep arrival order.
// Each book fills itself through its own AddOdr with its own key rule.
// Books only point at their orders.
class TOdrList {
public:
    virtual ~TOdrList() = default;
    TOdrList(const TOdrList&) = delete;
    TOdrList& operator=(const TOdrList&) = delete;

    qsizetype Count() const;
    // nullptr outside the list. Walking the positions in order is cheap.
    TOdr* GetOdr(qsizetype i) const;
    QString Key(qsizetype i) const;
    bool Contains(const TOdr* odr) const;

protected:
    enum class Order { Arrival, Sorted, SortedNewFirst };
    // trackObjects: mark the orders held, for books asked by object.
    // hashKeys: see TOdrBook.
    TOdrList(Order order, Duplicates dup, bool trackObjects = false, bool hashKeys = true);

    // Throws EListDuplicate for a refused duplicate; ignores an ignored one.
    void Insert(const QString& key, TOdr* odr);
    // Sorted books: the first entry under the key (exact, letter case ignored).
    TOdr* FindKey(const QString& key) const;
    // Removes the first entry holding the order; false when none.
    bool RemoveOdr(const TOdr* odr);
    // Unsorted books with a side index: the first/last entry whose index
    // text is the given one.
    void EnableIndex(std::function<QString(const QString& key)> indexText);
    TOdr* IndexFirst(const QString& text) const;
    TOdr* IndexLast(const QString& text) const;

private:
    Duplicates dup_;
    TOdrBook<TOdr> book_;
    std::function<QString(const QString&)> indexText_;
    QHash<QString, QList<TOdr*>> index_;
};

// New orders waiting to be sent, in arrival order.
class TOdrsNew : public TOdrList {
public:
    TOdrsNew() : TOdrList(Order::Arrival, Duplicates::Accept, true) {}
    void AddOdr(TOdr* odr);
    bool DelOdr(TOdr* odr) { return RemoveOdr(odr); }
};

// Sent orders waiting for their reply.
class TOdrsSent : public TOdrList {
public:
    TOdrsSent();
    void AddOdr(TOdr* odr);
    // By sequence number, trimmed first; the first match.
    TOdr* FindOdr(const QString& odrSeqNo) const;
    void DelOdr(TOdr* odr) { RemoveOdr(odr); }
};

// Quantity changes and cancels waiting to be sent: change sequence number
// (8) + quantity text (4).
class TOdrsChg : public TOdrList {
public:
    TOdrsChg() : TOdrList(Order::Arrival, Duplicates::Accept, true) {}
    void AddOdr(TOdr* odr, const QString& chgSeqNo, const QString& qtyStr);
    bool DelOdr(TOdr* odr) { return RemoveOdr(odr); }
};

class TOdrsChgSent : public TOdrList {
public:
    TOdrsChgSent();
    void AddOdr(TOdr* odr, const QString& chgSeqNo, const QString& qtyStr);
    // The last entry whose first 8 key characters equal the number.
    TOdr* FindOdr(const QString& chgSeqNo) const;
    void DelOdr(TOdr* odr) { RemoveOdr(odr); }
};

// Orders in display order: time of day, the newest first within a second.
class TOdrsDisp : public TOdrList {
public:
    TOdrsDisp() : TOdrList(Order::SortedNewFirst, Duplicates::Accept, true) {}
    void AddOdr(TOdr* odr);
    bool FindOdr(const TOdr* odr) const { return Contains(odr); }
};

// All accepted orders by KeyOK.
class TOdrsOK : public TOdrList {
public:
    TOdrsOK() : TOdrList(Order::Sorted, Duplicates::Error) {}
    // Files the order, then with its account (accepted books, holding): in
    // all of them or, raising EListDuplicate, in none.
    void AddOdr(TOdr* odr);
    // The same with the order's KeyOK made already.
    void AddOdr(TOdr* odr, const QString& keyOK);
    TOdr* FindOdr(const QString& keyOK) const { return FindKey(keyOK); }
    // True when an order under this key is filed here or in the order's
    // account (acc), which keeps an order refused after its acceptance.
    bool Holds(const TOdr* odr, const QString& keyOK, const TAcc* acc) const;
    // Takes an order refused after its acceptance out of the day's book; its
    // account keeps it, so later records of it are still matched.
    bool DelOdr(TOdr* odr) { return RemoveOdr(odr); }
    // Qty x Price (x ExUnit for regular and after-hours orders).
    Currency TotOdrPrice() const;
    // The same with the dealt quantity, at the order price.
    Currency TotMatPrice() const;
};

// All rejected orders by KeyFail.
class TOdrsFail : public TOdrList {
public:
    TOdrsFail() : TOdrList(Order::Sorted, Duplicates::Error) {}
    void AddOdr(TOdr* odr);
    TOdr* FindOdr(const QString& keyFail) const { return FindKey(keyFail); }
};

// The program's stock books, created at start and kept for the run.
struct TStkBooks {
    TOdrsNew OdrsNew; // 101 / 501
    TOdrsSent OdrsSent;
    TOdrsNew OdrsNew141; // 141
    TOdrsSent OdrsSent141;
    TOdrsChg OdrsChg; // 102 / 502
    TOdrsChgSent OdrsChgSent;
    TOdrsChg OdrsChg2;
    TOdrsChgSent OdrsChgSent2;
    TOdrsOK OdrsOK;
    TOdrsFail OdrsFail;
    TOdrsDisp OdrsDisp;
};
// Created on first use; CreateStkBooks starts a fresh set (start-up, tests)
// and frees the stock orders of the store; FreeStkBooks frees the books and
// those orders.
TStkBooks& StkBooks();
void CreateStkBooks();
void FreeStkBooks();
