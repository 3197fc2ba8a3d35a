#pragma once
// Futures and options orders: domestic futures, spreads, options, two-leg
// option orders, two-sided quotes, foreign futures and options; and the
// pending sends of the second futures gateway.
//
// Orders belong to the order store (OdrStore.h), live on the main thread and
// may sit in several books at once (XOdrBooks.h); books only point at them.
// An order owns its fills and quantity changes (XMatDefs.h); positions are
// in XPosDefs.h.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include "common/Currency.h"
#include "common/DateTime.h"
#include "common/Errors.h"       // EXOdrDupException
#include "model/market/FtrIds.h" // TCP
#include "model/trading/OdrDefs.h"
#include "model/trading/ShortText.h"

class TXOdr;
class TXOdrMats;
class TXOdrChgs;
class TXAccFtrOpt;
class TXAccDouble;
class TFtr;
class TOpt;
class TExFtr;

enum TXOdrType : uint8_t { xotF, xotF2, xotO, xotO2, xotM, xotExF, xotExO };
enum TOC : uint8_t { ocO, ocC, ocT, oc7, ocAuto };

// Display text of an open/close code; empty outside the enumeration.
QString OCText(TOC oc);

// The listed spread of two legs, created and filed in the spread list when
// missing; nullptr when a leg or the spread list is missing.
TFtr* SpreadOfLegs(TFtr* legA, TFtr* legB);

// What an order adds to its position's working and dealt quantities, as the
// position last counted it.
struct TPosShare {
    int Buying = 0, Selling = 0, BDeal = 0, SDeal = 0;
    bool operator==(const TPosShare&) const = default;
};

// Fired after every status write (StatusChanged) and by the report
// handlers after a change they applied (Changed).
using TXOdrChangeEvent = std::function<void(TXOdr* sender, TOrderEventKind kind)>;
// The one handler of every order that publishes its changes to the order
// events (OrderEvents.cpp).
const TXOdrChangeEvent& PublishingXOdrChange();

class TXOdr : public TOdrObj {
public:
    // An empty order (every field zero, empty or nil); its fill and change
    // books are made on first use. The report constructors fill it field by
    // field.
    TXOdr();
    ~TXOdr() override;
    TXOdr(const TXOdr&) = delete;
    TXOdr& operator=(const TXOdr&) = delete;

    // ---- New orders -------------------------------------------------------
    // Each hands the new order to the caller, who gives it to the order store.
    // Open-code rule: "0" automatic, "1" open, "2" close, "3" day trade,
    // "7" 代沖銷; other texts leave open without display text.
    // Letter rule (orders of the XML gateway): "0"/"O" open, "1"/"C" close,
    // "2"/"D" day trade, "7" 代沖銷, else automatic; these take the sub-account
    // data from the account, not from their arguments.
    static std::unique_ptr<TXOdr> CreateNewFtrOdr(const QString& aOpenCode, const QString& aOdrSeqNo, TXAcc* aXAcc,
                                                  TBS aBS, TFtr* aFtr, int aQty, Currency aPrice, bool aDayTrade,
                                                  TMktPriceType aMktPriceType, TOdrLimit aOdrLimit);
    static std::unique_ptr<TXOdr> CreateNewFtrOdr(const QString& aGroups, const QString& aSubacct,
                                                  const QString& aTrader, const QString& aOdrSeqNo,
                                                  const QString& aAckNo, const QString& aOC, TXAcc* aXAcc, TBS aBS,
                                                  TFtr* aFtr, int aQty, Currency aPrice, bool aDayTrade,
                                                  TMktPriceType aMktPriceType, TOdrLimit aOdrLimit);
    static std::unique_ptr<TXOdr> CreateNewFtr2Odr(const QString& aGroups, const QString& aSubacct,
                                                   const QString& aTrader, const QString& aOdrSeqNo,
                                                   const QString& aAckNo, const QString& aOC, TXAcc* aXAcc,
                                                   const QString& aFtr2Id, TBS aBS, TFtr* aFtr, TFtr* aFtr2, int aQty,
                                                   Currency aPrice, TOdrLimit aOdrLimit, bool aDayTrade,
                                                   TMktPriceType aMktPriceType);
    static std::unique_ptr<TXOdr> CreateNewOptOdr(const QString& aGroups, const QString& aSubacct,
                                                  const QString& aTrader, const QString& aOdrSeqNo,
                                                  const QString& aAckNo, const QString& aOC, TXAcc* aXAcc, TBS aBS,
                                                  TOpt* aOpt, int aQty, Currency aPrice, TOdrLimit aOdrLimit,
                                                  TMktPriceType aMktPriceType);
    static std::unique_ptr<TXOdr> CreateNewOptOdr(const QString& aOpenCode, const QString& aOdrSeqNo, TXAcc* aXAcc,
                                                  TBS aBS, TOpt* aOpt, int aQty, Currency aPrice, TOdrLimit aOdrLimit,
                                                  TMktPriceType aMktPriceType);
    static std::unique_ptr<TXOdr> CreateNewOptOdr(const QString& aOdrSeqNo, TXAcc* aXAcc, TBS aBS, TOpt* aOpt, int aQty,
                                                  Currency aPrice, TOdrLimit aOdrLimit, TMktPriceType aMktPriceType);
    static std::unique_ptr<TXOdr> CreateNewOpt2Odr(const QString& aGroups, const QString& aSubacct,
                                                   const QString& aTrader, const QString& aOdrSeqNo,
                                                   const QString& aAckNo, const QString& aOC, TXAcc* aXAcc,
                                                   const QString& aOpt2Id, TBS aBS, TBS aBS1, TBS aBS2, TOpt* aOpt,
                                                   TOpt* aOpt2, int aQty, Currency aPrice, TOdrLimit aOdrLimit,
                                                   TMktPriceType aMktPriceType);
    static std::unique_ptr<TXOdr> CreateNewOpt2Odr(const QString& aOdrSeqNo, TXAcc* aXAcc, const QString& aOpt2Id,
                                                   TBS aBS, TBS aBS1, TBS aBS2, TOpt* aOpt, TOpt* aOpt2, int aQty,
                                                   Currency aPrice, TOdrLimit aOdrLimit, TMktPriceType aMktPriceType);
    // Two-sided quotes; aMOdrLimit "Q" IOC, "R" ROD, else IOC without text.
    static std::unique_ptr<TXOdr> CreateNewOptMOdr(const QString& aOdrSeqNo, TXAcc* aXAcc, TOpt* aOpt, Currency aBPrice,
                                                   int aBQty, Currency aSPrice, int aSQty, const QString& aMOdrLimit);
    static std::unique_ptr<TXOdr> CreateNewFtrMOdr(const QString& aOdrSeqNo, TXAcc* aXAcc, TFtr* aFtr, Currency aBPrice,
                                                   int aBQty, Currency aSPrice, int aSQty, const QString& aMOdrLimit);
    static std::unique_ptr<TXOdr> CreateNewExFtrOdr(const QString& aOpenCode, const QString& aOdrSeqNo, TXAcc* aXAcc,
                                                    TBS aBS, TExFtr* aExFtr, int aQty, Currency aPrice,
                                                    Currency aPrice2, bool aDayTrade, TMktPriceType aMktPriceType,
                                                    TOdrLimit aOdrLimit);

    // Brings the order's share of the instrument's position up to date,
    // then fires OnXOdrChange with StatusChanged; on every write.
    void SetStatus(TOdrStatus value) override;
    // The share step of SetStatus, for quantity changes without a status write.
    void RecountInPosition();

    // ---- Identity and instrument ------------------------------------------
    TXOdrType XOdrType() const { return FXOdrType; }
    void SetXOdrType(TXOdrType t) { FXOdrType = t; }
    // Account and instrument of an order built field by field.
    void SetXAcc(TXAcc* xacc);
    void SetQuote(TQuote* quote) { FQuote = quote; }
    void SetBS(TBS bs) { FBS = bs; }
    const QString& Id() const { return FId; }
    void SetId(const QString& id) { FId = id; }
    const QString& OdrSeqNo() const { return FOdrSeqNo.Get(); }
    void SetOdrSeqNo(const QString& s) { FOdrSeqNo = s; }
    TOpt* Opt2() const { return FOpt2; }
    void SetOpt2(TOpt* opt) { FOpt2 = opt; }
    TBS BS1() const { return FBS1; }
    void SetBS1(TBS bs) { FBS1 = bs; }
    TBS BS2() const { return FBS2; }
    void SetBS2(TBS bs) { FBS2 = bs; }

    // ---- Quantities and prices --------------------------------------------
    int Qty() const { return FQty; }
    void SetQty(int q) { FQty = q; }
    Currency Price() const { return FPrice; }
    void SetPrice(Currency p) { FPrice = p; }
    Currency BPrice() const { return FRare.Get().BPrice; }
    void SetBPrice(Currency p)
    {
        if (FRare.Needs(p == Currency())) FRare.Set().BPrice = p;
    }
    TMktPriceType MktPriceType() const { return FMktPriceType; }
    void SetMktPriceType(TMktPriceType t) { FMktPriceType = t; }
    Currency SPrice() const { return FRare.Get().SPrice; }
    void SetSPrice(Currency p)
    {
        if (FRare.Needs(p == Currency())) FRare.Set().SPrice = p;
    }
    int SQty() const { return FRare.Get().SQty; }
    void SetSQty(int q)
    {
        if (FRare.Needs(q == 0)) FRare.Set().SQty = q;
    }
    TOdrLimit OdrLimit() const { return FOdrLimit; }
    void SetOdrLimit(TOdrLimit l) { FOdrLimit = l; }
    const QString& OdrLimit_Str() const { return FOdrLimitStr; }
    void SetOdrLimit_Str(const QString& s) { FOdrLimitStr = s; }
    TOC OC() const { return FOC; }
    // Stores the code and its display text.
    void SetOC(TOC oc);
    const QString& OC_Str() const { return FOCStr; }
    void SetOC_Str(const QString& s) { FOCStr = s; }
    int QtyCanceled() const { return FQtyCanceled; }
    void SetQtyCanceled(int v) { FQtyCanceled = v; }
    int QtyDealed() const { return FQtyDealed; }
    void SetQtyDealed(int v) { FQtyDealed = v; }
    int QtyXLeft() const { return FQtyLeft; }
    void SetQtyXLeft(int v) { FQtyLeft = v; }
    int SQtyCanceled() const { return FRare.Get().SQtyCanceled; }
    void SetSQtyCanceled(int v)
    {
        if (FRare.Needs(v == 0)) FRare.Set().SQtyCanceled = v;
    }
    int SQtyDealed() const { return FRare.Get().SQtyDealed; }
    void SetSQtyDealed(int v)
    {
        if (FRare.Needs(v == 0)) FRare.Set().SQtyDealed = v;
    }
    int SQtyLeft() const { return FRare.Get().SQtyLeft; }
    void SetSQtyLeft(int v)
    {
        if (FRare.Needs(v == 0)) FRare.Set().SQtyLeft = v;
    }
    Currency Price2() const { return FRare.Get().Price2; }
    void SetPrice2(Currency p)
    {
        if (FRare.Needs(p == Currency())) FRare.Set().Price2 = p;
    }

    // ---- Report data --------------------------------------------------------
    const QString& Source() const { return FSource; }
    void SetSource(const QString& s) { FSource = s; }
    TDateTime OdrTime() const { return FOdrTime; }
    void SetOdrTime(TDateTime t) { FOdrTime = t; }
    const QString& ErrCode() const { return FErrCode; }
    void SetErrCode(const QString& c) { FErrCode = c; }
    const QString& AckNo() const { return FAckNo.Get(); }
    // The number without making its text.
    QStringView AckNoView() const { return FAckNo.View(); }
    // Foreign orders keep the text; domestic ones exactly 5 bytes of the
    // code page (cut, or blanks on the right).
    void SetAckNo(const QString& ackNo);
    const QString& OpenCode() const { return FRare.Get().OpenCode; }
    void SetOpenCode(const QString& c)
    {
        if (FRare.Needs(c.isEmpty())) FRare.Set().OpenCode = c;
    }
    const QString& SettleDate() const { return FSettleDate; }
    // Stores the settlement date of a bill date ("yyyymmdd").
    void SetSettleDate(const QString& billDate);
    const QString& DNTrading() const { return FDNTrading; }
    // Stores the session code of an application code ("P" after-hours).
    void SetDNTrading(const QString& apCode);
    const TXOdrChangeEvent& OnXOdrChange() const
    {
        return FPublishesChanges ? PublishingXOdrChange() : FRare.Get().OnXOdrChange;
    }
    void SetOnXOdrChange(TXOdrChangeEvent e)
    {
        FPublishesChanges = false;
        if (FRare.Needs(!e)) FRare.Set().OnXOdrChange = std::move(e);
    }
    // OnXOdrChange becomes PublishingXOdrChange: a flag, where a handler of
    // the order's own would make its rare fields on every order of a report.
    void SetPublishesChanges()
    {
        SetOnXOdrChange(nullptr);
        FPublishesChanges = true;
    }
    const QString& Ordsqno() const { return FRare.Get().Ordsqno; }
    void SetOrdsqno(const QString& s)
    {
        if (FRare.Needs(s.isEmpty())) FRare.Set().Ordsqno = s;
    }
    const QString& GUID() const { return FRare.Get().GUID; }
    void SetGUID(const QString& g)
    {
        if (FRare.Needs(g.isEmpty())) FRare.Set().GUID = g;
    }
    int OrdSource() const { return FOrdSource; }
    void SetOrdSource(int v) { FOrdSource = v; }
    bool FtrDayTrade() const { return FFtrDayTrade; }
    void SetFtrDayTrade(bool v) { FFtrDayTrade = v; }
    const QString& xGUID() const { return FRare.Get().xGUID; }
    void SetxGUID(const QString& g)
    {
        if (FRare.Needs(g.isEmpty())) FRare.Set().xGUID = g;
    }

    // ---- Derived ------------------------------------------------------------
    QString BS1Str() const;
    QString BS2Str() const;
    QString BS1CStr() const;
    QString BS2CStr() const;
    TCP CP() const;
    TCP CP2() const;
    QString CP_Str() const;
    QString YYYYMM() const;
    QString SPriceStr() const;
    QString DNTradingName() const;
    bool QTCanCancel() const;
    bool CanCancel() const;
    // Key of the failed-order book.
    QString KeyFail() const;
    // Key of the accepted-order book.
    QString KeyOK() const;
    // Futures quotes: time from the order to its first change or fill.
    TDateTime EftFtrMQuoteTime() const;
    QString XOrdSourceStr() const;
    // The instrument a position is kept for: the future, else the option,
    // else the foreign future; nullptr for none.
    TQuote* PosInstrument() const;

    // ---- Plain fields -------------------------------------------------------
    // (Wide members first, so the small ones pack together.)
    QString Groups, Subacct, Trader;
    QString ErrMsg;
    TDateTime Ctime = 0;
    TOnUse<TXOdrMats, TXOdr> XMats{this};
    TOnUse<TXOdrChgs, TXOdr> XChgs{this};
    Currency NewPrice;
    TXAccFtrOpt* XAccFtrOpt = nullptr;
    TXAccDouble* XAccDouble = nullptr;
    Currency THDPrice;
    Currency THBetterPrice;
    Currency THRange;
    // Counted in XAccFtrOpt with PosShare when PosCounted (set when filed in
    // its accepted orders).
    TPosShare PosShare;
    int THQTY = 0;
    int OCOSLTick = 0;
    int OCOTPTick = 0;
    TMktPriceType NewMktPriceType = mtLimit;
    bool PosCounted = false;
    bool isEx = false;
    bool KeyPass = false;
    bool ChangingPrice = false;
    bool Touched = false;
    bool IsOCO = false;

private:
    // The 9900 reader writes the numbers of a domestic order in place.
    friend TXOdr* CreateXOdr(TXAcc* aXAcc, const QByteArray& a9900Msg);
    // Common steps of the new-order constructors up to the instrument.
    static std::unique_ptr<TXOdr> NewOrder(TXOdrType type, TQuote* dateInstrument, const QString& aOdrSeqNo,
                                           TXAcc* aXAcc, bool copySubAccount);
    void ApplyOpenCode(const QString& aOpenCode);
    void ApplyOCLetter(const QString& aOC);
    void ApplyOdrLimit(TOdrLimit limit);
    void FinishNew(int aQty, Currency aPrice, TMktPriceType aMktPriceType);
    // Instrument, side and time in force, then the common last steps.
    void FinishNew(TQuote* aQuote, const QString& aId, TBS aBS, TOdrLimit aOdrLimit, int aQty, Currency aPrice,
                   TMktPriceType aMktPriceType);
    // Both two-sided quotes, on an option or a future.
    static std::unique_ptr<TXOdr> NewQuoteOrder(const QString& aOdrSeqNo, TXAcc* aXAcc, TQuote* aQuote,
                                                const QString& aId, Currency aBPrice, int aBQty, Currency aSPrice,
                                                int aSQty, const QString& aMOdrLimit);

    // Set for quotes (their sell side), foreign orders, orders entered here
    // and orders a window listens to; report orders mostly go without.
    struct TRare {
        Currency BPrice;
        Currency SPrice;
        int SQty = 0;
        int SQtyCanceled = 0;
        int SQtyDealed = 0;
        int SQtyLeft = 0;
        Currency Price2;
        QString OpenCode;
        QString Ordsqno;
        QString GUID;
        QString xGUID;
        TXOdrChangeEvent OnXOdrChange;
    };

    TXOdrType FXOdrType = xotF;
    TBS FBS1 = bsBuy;
    TBS FBS2 = bsBuy;
    TMktPriceType FMktPriceType = mtLimit;
    TOdrLimit FOdrLimit = olNone;
    TOC FOC = ocO;
    bool FFtrDayTrade = false;
    bool FPublishesChanges = false;
    int FQty = 0;
    int FQtyCanceled = 0;
    int FQtyDealed = 0;
    int FQtyLeft = 0;
    int FOrdSource = 0;
    TShortText FId;
    TInlineText<8> FOdrSeqNo;
    TOpt* FOpt2 = nullptr;
    Currency FPrice;
    TShortText FSource;
    TDateTime FOdrTime = 0;
    TShortText FErrCode;
    TInlineText<5> FAckNo;
    TShortText FOCStr;
    TShortText FOdrLimitStr;
    TShortText FSettleDate;
    TShortText FDNTrading;
    TRareFields<TRare> FRare;
};

// One pending send to the second futures gateway: "0" new order, "4" cancel,
// "5" quantity reduction, "M" price change. The order is not owned.
class TXOdrNewSend {
public:
    TXOdrNewSend(const QString& aXOdrSeqNo, const QString& aExectype, TXOdr* aXOdr, int aQty, Currency aPrice,
                 const QString& aOrdType, const QString& aOrdFlag, bool aIsForce, const QString& aForce)
        : FXOdrSeqNo(aXOdrSeqNo),
          FExectype(aExectype),
          FXOdr(aXOdr),
          FQty(aQty),
          FPrice(aPrice),
          FOrdType(aOrdType),
          FOrdFlag(aOrdFlag),
          FIsForce(aIsForce),
          FForce(aForce)
    {
    }

    const QString& XOdrSeqNo() const { return FXOdrSeqNo; }
    const QString& Exectype() const { return FExectype; }
    TXOdr* XOdr() const { return FXOdr; }
    int Qty() const { return FQty; }
    Currency Price() const { return FPrice; }
    const QString& OrdType() const { return FOrdType; }
    const QString& OrdFlag() const { return FOrdFlag; }
    bool IsForce() const { return FIsForce; }
    const QString& Force() const { return FForce; }

private:
    QString FXOdrSeqNo;
    QString FExectype;
    TXOdr* FXOdr;
    int FQty;
    Currency FPrice;
    QString FOrdType;
    QString FOrdFlag;
    bool FIsForce;
    QString FForce;
};
