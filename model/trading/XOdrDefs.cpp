/*
 * Builds new futures, option, spread, quote and foreign orders, and answers questions about
 * existing ones. A creator calls NewOrder for times, session, settlement date and account, adds
 * its own open/close code and legs, and ends in FinishNew, which writes status osNew. Later status
 * writes pass through SetStatus, which recounts the order in its position and then tells the
 * change handler. Display texts, cancel checks and book keys are computed from the current fields
 * at each call. SetStatus asserts the main thread, so creating an order belongs there too.
 */
#include "model/trading/XOdrDefs.h"
#include "common/MainThreadCheck.h"
#include <algorithm>
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "common/TextUtil.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XPosDefs.h"

namespace {
// Puts the two legs of an option pair on separate lines in CP_Str, YYYYMM and SPriceStr.
const QString CRLF = QStringLiteral("\r\n");

// Tests only for bsBuy, so any other side value reads as a sell; SideText and Opposite share this
// rule.
QString SideLetter(TBS bs) { return bs == bsBuy ? QStringLiteral("B") : QStringLiteral("S"); }
QString SideText(TBS bs) { return bs == bsBuy ? QStringLiteral("買") : QStringLiteral("賣"); }
TBS Opposite(TBS bs) { return bs == bsBuy ? bsSell : bsBuy; }

// Display names of the order sources, 1-based.
const char* const OrdSourceNames[] = {
    "下單匣", "閃電下單", "閃電鋪價", "閃電停損", "閃電停利", "閃電觸價", "暫存單",  "預約單",  "自動下單",
    "作價單", "批次單",   "條件觸價", "多次IOC",  "當日沖銷", "鋪價窗",   "下單匣2", "暫存單2",
};

// The latest a futures quote's effective time may reach.
const TDateTime MQuoteTimeCap = 13.0 / 24.0 + 45.0 / 1440.0;
} // namespace

QString OCText(TOC oc)
{
    switch (oc) {
    case ocO: return QStringLiteral("新倉");
    case ocC: return QStringLiteral("平倉");
    case ocT: return QStringLiteral("當沖");
    case oc7: return QStringLiteral("代沖銷");
    case ocAuto: return QStringLiteral("自動");
    }
    return QString();
}

// ---- Construction -------------------------------------------------------------

TXOdr::TXOdr() = default;

// Defined here, where XMatDefs.h is included, because the header only forward-declares the fill
// and change classes the order owns.
TXOdr::~TXOdr() = default;

void TXOdr::SetXAcc(TXAcc* xacc) { FAccObj = xacc; }

// Common start of the creators. The instrument passed in serves only to find the session and
// settlement date; the order's own quote is set later, so a spread can take its dates from a leg.
std::unique_ptr<TXOdr> TXOdr::NewOrder(TXOdrType type, TQuote* dateInstrument, const QString& aOdrSeqNo, TXAcc* aXAcc,
                                       bool copySubAccount)
{
    auto o = std::make_unique<TXOdr>();
    o->Ctime = NowUtc8();
    // The cast gives nullptr for a missing instrument or one that is not a TFtrOpt, and both date
    // helpers are then called with nullptr.
    const auto* fo = dynamic_cast<const TFtrOpt*>(dateInstrument);
    o->SetDNTrading(GetNewDNTrading(fo));
    o->SetSettleDate(GetNewSettleDate(fo));
    o->FXOdrType = type;
    o->FOdrSeqNo = aOdrSeqNo;
    o->FAccObj = aXAcc;
    // Two-sided quotes pass false here and keep Groups, Subacct and Trader empty; a null account
    // leaves them empty as well.
    if (copySubAccount && aXAcc) {
        o->Groups = aXAcc->groups;
        o->Subacct = aXAcc->subacct;
        o->Trader = aXAcc->trader;
    }
    return o;
}

// Keeps the raw code, then maps it by exact match. The digits differ from those of ApplyOCLetter:
// "1" opens and "2" closes here, while there "1" closes and "2" is a day trade, so the two must
// not be swapped.
void TXOdr::ApplyOpenCode(const QString& aOpenCode)
{
    SetOpenCode(aOpenCode);
    static const struct {
        const char* code;
        TOC oc;
    } rules[] = {
        {"0", ocAuto}, {"1", ocO}, {"2", ocC}, {"3", ocT}, {"7", oc7},
    };
    for (const auto& r : rules) {
        if (aOpenCode == QLatin1String(r.code)) {
            SetOC(r.oc);
            return;
        }
    }
    // FOC is written directly because SetOC(ocO) would also store the text 新倉, and an unlisted
    // code must show no text.
    FOC = ocO;
    FOCStr.clear();
}

void TXOdr::ApplyOCLetter(const QString& aOC)
{
    static const struct {
        const char* letter;
        TOC oc;
    } rules[] = {
        {"0", ocO}, {"O", ocO}, {"1", ocC}, {"C", ocC}, {"2", ocT}, {"D", ocT}, {"7", oc7},
    };
    for (const auto& r : rules) {
        if (aOC == QLatin1String(r.letter)) {
            SetOC(r.oc);
            return;
        }
    }
    // Unlike the fallback of ApplyOpenCode, an unlisted or empty letter becomes automatic and does
    // get its display text, 自動.
    SetOC(ocAuto);
}

// Writes the limit and its text together; the plain setters SetOdrLimit and SetOdrLimit_Str each
// change just one of them.
void TXOdr::ApplyOdrLimit(TOdrLimit limit)
{
    FOdrLimit = limit;
    switch (limit) {
    case olFOK: FOdrLimitStr = QStringLiteral("FOK"); break;
    case olIOC: FOdrLimitStr = QStringLiteral("IOC"); break;
    case olROD: FOdrLimitStr = QStringLiteral("ROD"); break;
    default: FOdrLimitStr.clear(); break;
    }
}

// For one-sided orders: sets instrument, id, side and limit first, since the shorter overload ends
// with the status write. Quotes call the shorter one directly because they choose their own limit
// text.
void TXOdr::FinishNew(TQuote* aQuote, const QString& aId, TBS aBS, TOdrLimit aOdrLimit, int aQty, Currency aPrice,
                      TMktPriceType aMktPriceType)
{
    FQuote = aQuote;
    FId = aId;
    FBS = aBS;
    ApplyOdrLimit(aOdrLimit);
    FinishNew(aQty, aPrice, aMktPriceType);
}

void TXOdr::FinishNew(int aQty, Currency aPrice, TMktPriceType aMktPriceType)
{
    FQty = aQty;
    // Nothing counts as working yet, so QTCanCancel answers false until a remaining quantity is
    // set.
    FQtyLeft = 0;
    FPrice = aPrice;
    FMktPriceType = aMktPriceType;
    FSource = AP_ID;
    FOdrTime = NowUtc8();
    // Comes after the quantities, price and time so that anything reacting to the status sees a
    // filled order. PosCounted is still false on a new order, so no position is touched.
    SetStatus(osNew);
    SetOnXOdrChange(nullptr);
}

std::unique_ptr<TXOdr> TXOdr::CreateNewFtrOdr(const QString& aOpenCode, const QString& aOdrSeqNo, TXAcc* aXAcc, TBS aBS,
                                              TFtr* aFtr, int aQty, Currency aPrice, bool aDayTrade,
                                              TMktPriceType aMktPriceType, TOdrLimit aOdrLimit)
{
    // A spread contract turns the order into xotF2. Session and settlement date then come from its
    // first leg when there is one, while the order's quote and id remain those of the spread.
    const bool spread = aFtr && aFtr->isFtr2;
    auto o = NewOrder(spread ? xotF2 : xotF, spread && aFtr->FtrA ? aFtr->FtrA : aFtr, aOdrSeqNo, aXAcc, true);
    o->ApplyOpenCode(aOpenCode);
    o->FFtrDayTrade = aDayTrade;
    o->FinishNew(aFtr, aFtr ? aFtr->Id : QString(), aBS, aOdrLimit, aQty, aPrice, aMktPriceType);
    return o;
}

// Always makes a plain xotF order, without the spread test of the other overload. The three
// unnamed texts are ignored, as NewOrder copies that data from the account.
std::unique_ptr<TXOdr> TXOdr::CreateNewFtrOdr(const QString&, const QString&, const QString&, const QString& aOdrSeqNo,
                                              const QString& aAckNo, const QString& aOC, TXAcc* aXAcc, TBS aBS,
                                              TFtr* aFtr, int aQty, Currency aPrice, bool aDayTrade,
                                              TMktPriceType aMktPriceType, TOdrLimit aOdrLimit)
{
    auto o = NewOrder(xotF, aFtr, aOdrSeqNo, aXAcc, true);
    o->ApplyOCLetter(aOC);
    o->FFtrDayTrade = aDayTrade;
    o->SetAckNo(aAckNo);
    o->FBS1 = aBS;
    o->FinishNew(aFtr, aFtr ? aFtr->Id : QString(), aBS, aOdrLimit, aQty, aPrice, aMktPriceType);
    return o;
}

// The listed spread of two legs, created and filed when the lists lack it.
TFtr* SpreadOfLegs(TFtr* legA, TFtr* legB)
{
    if (!legA || !legB) return nullptr;
    // The key is made from the legs in the order given and brought to the long-year form before
    // the lookup.
    const QString key = NewIdToId20YYYYMM(GetFtr2NewId(legA, legB));
    if (Ftr2List)
        if (TFtr* f = Ftr2List->FindFtrByNewId(key)) return f;
    // Only the spread list can keep a spread for the next order of its legs.
    if (!Ftr2List) return nullptr;
    auto spread = std::make_unique<TFtr>(legA, legB);
    // Contracts gets a plain pointer while the spread list takes ownership. This has to come
    // before the move, which leaves the local pointer empty.
    if (Contracts) Contracts->AddFtr(spread.get());
    return Ftr2List->AddFtr(std::move(spread));
}

std::unique_ptr<TXOdr> TXOdr::CreateNewFtr2Odr(const QString&, const QString&, const QString&, const QString& aOdrSeqNo,
                                               const QString& aAckNo, const QString& aOC, TXAcc* aXAcc,
                                               const QString& aFtr2Id, TBS aBS, TFtr* aFtr, TFtr* aFtr2, int aQty,
                                               Currency aPrice, TOdrLimit aOdrLimit, bool aDayTrade,
                                               TMktPriceType aMktPriceType)
{
    auto o = NewOrder(xotF2, aFtr, aOdrSeqNo, aXAcc, true);
    o->ApplyOCLetter(aOC);
    o->FFtrDayTrade = aDayTrade;
    o->SetAckNo(aAckNo);
    // The order's side is that of the second leg, and the first leg takes the opposite one: buying
    // the spread sells aFtr and buys aFtr2.
    o->FBS2 = aBS;
    o->FBS1 = Opposite(aBS);
    // The quote may be nullptr when SpreadOfLegs finds no legs or list; the id still comes from
    // the caller, so the order stays identifiable.
    o->FinishNew(SpreadOfLegs(aFtr, aFtr2), aFtr2Id, aBS, aOdrLimit, aQty, aPrice, aMktPriceType);
    return o;
}

std::unique_ptr<TXOdr> TXOdr::CreateNewOptOdr(const QString&, const QString&, const QString&, const QString& aOdrSeqNo,
                                              const QString& aAckNo, const QString& aOC, TXAcc* aXAcc, TBS aBS,
                                              TOpt* aOpt, int aQty, Currency aPrice, TOdrLimit aOdrLimit,
                                              TMktPriceType aMktPriceType)
{
    auto o = NewOrder(xotO, aOpt, aOdrSeqNo, aXAcc, true);
    o->ApplyOCLetter(aOC);
    o->SetAckNo(aAckNo);
    o->FinishNew(aOpt, aOpt ? aOpt->Id : QString(), aBS, aOdrLimit, aQty, aPrice, aMktPriceType);
    return o;
}

std::unique_ptr<TXOdr> TXOdr::CreateNewOptOdr(const QString& aOpenCode, const QString& aOdrSeqNo, TXAcc* aXAcc, TBS aBS,
                                              TOpt* aOpt, int aQty, Currency aPrice, TOdrLimit aOdrLimit,
                                              TMktPriceType aMktPriceType)
{
    auto o = NewOrder(xotO, aOpt, aOdrSeqNo, aXAcc, true);
    o->ApplyOpenCode(aOpenCode);
    o->FinishNew(aOpt, aOpt ? aOpt->Id : QString(), aBS, aOdrLimit, aQty, aPrice, aMktPriceType);
    return o;
}

std::unique_ptr<TXOdr> TXOdr::CreateNewOptOdr(const QString& aOdrSeqNo, TXAcc* aXAcc, TBS aBS, TOpt* aOpt, int aQty,
                                              Currency aPrice, TOdrLimit aOdrLimit, TMktPriceType aMktPriceType)
{
    auto o = NewOrder(xotO, aOpt, aOdrSeqNo, aXAcc, true);
    // Set directly, not through SetOC, so the code is automatic but the display text stays empty.
    o->FOC = ocAuto;
    o->FinishNew(aOpt, aOpt ? aOpt->Id : QString(), aBS, aOdrLimit, aQty, aPrice, aMktPriceType);
    return o;
}

std::unique_ptr<TXOdr> TXOdr::CreateNewOpt2Odr(const QString&, const QString&, const QString&, const QString& aOdrSeqNo,
                                               const QString& aAckNo, const QString& aOC, TXAcc* aXAcc,
                                               const QString& aOpt2Id, TBS aBS, TBS aBS1, TBS aBS2, TOpt* aOpt,
                                               TOpt* aOpt2, int aQty, Currency aPrice, TOdrLimit aOdrLimit,
                                               TMktPriceType aMktPriceType)
{
    auto o = NewOrder(xotO2, aOpt, aOdrSeqNo, aXAcc, true);
    o->ApplyOCLetter(aOC);
    o->SetAckNo(aAckNo);
    o->FOpt2 = aOpt2;
    o->FBS1 = aBS1;
    o->FBS2 = aBS2;
    // The first option becomes the quote and the second is kept in FOpt2. The order's own side is
    // passed separately from the leg sides and is not derived from them.
    o->FinishNew(aOpt, aOpt2Id, aBS, aOdrLimit, aQty, aPrice, aMktPriceType);
    return o;
}

std::unique_ptr<TXOdr> TXOdr::CreateNewOpt2Odr(const QString& aOdrSeqNo, TXAcc* aXAcc, const QString& aOpt2Id, TBS aBS,
                                               TBS aBS1, TBS aBS2, TOpt* aOpt, TOpt* aOpt2, int aQty, Currency aPrice,
                                               TOdrLimit aOdrLimit, TMktPriceType)
{
    auto o = NewOrder(xotO2, aOpt, aOdrSeqNo, aXAcc, true);
    o->FOC = ocAuto;
    o->FOpt2 = aOpt2;
    o->FBS1 = aBS1;
    o->FBS2 = aBS2;
    // The price type argument is ignored: an order made here is always a limit order.
    o->FinishNew(aOpt, aOpt2Id, aBS, aOdrLimit, aQty, aPrice, mtLimit);
    return o;
}

namespace {
// The text keeps the quote letter, where ApplyOdrLimit would store "IOC" or "ROD" for the same
// limits.
void ApplyQuoteLimit(const QString& aMOdrLimit, TOdrLimit& limit, TShortText& text)
{
    if (aMOdrLimit == u"Q") {
        limit = olIOC;
        text = QStringLiteral("Q");
    } else if (aMOdrLimit == u"R") {
        limit = olROD;
        text = QStringLiteral("R");
    } else {
        limit = olIOC;
        text.clear();
    }
}
} // namespace

// One order holds both sides: the buy side uses the ordinary quantity and price, the sell side the
// S fields. No single side is written to the order.
std::unique_ptr<TXOdr> TXOdr::NewQuoteOrder(const QString& aOdrSeqNo, TXAcc* aXAcc, TQuote* aQuote, const QString& aId,
                                            Currency aBPrice, int aBQty, Currency aSPrice, int aSQty,
                                            const QString& aMOdrLimit)
{
    auto o = NewOrder(xotM, aQuote, aOdrSeqNo, aXAcc, false);
    o->FOC = ocAuto;
    o->FQuote = aQuote;
    o->FId = aId;
    ApplyQuoteLimit(aMOdrLimit, o->FOdrLimit, o->FOdrLimitStr);
    o->SetSPrice(aSPrice);
    o->SetSQty(aSQty);
    o->SetSQtyLeft(0);
    // The shorter FinishNew leaves the limit and text from ApplyQuoteLimit alone; the longer one
    // would overwrite "Q" with "IOC".
    o->FinishNew(aBQty, aBPrice, mtLimit);
    return o;
}

std::unique_ptr<TXOdr> TXOdr::CreateNewOptMOdr(const QString& aOdrSeqNo, TXAcc* aXAcc, TOpt* aOpt, Currency aBPrice,
                                               int aBQty, Currency aSPrice, int aSQty, const QString& aMOdrLimit)
{
    return NewQuoteOrder(aOdrSeqNo, aXAcc, aOpt, aOpt ? aOpt->Id : QString(), aBPrice, aBQty, aSPrice, aSQty,
                         aMOdrLimit);
}

std::unique_ptr<TXOdr> TXOdr::CreateNewFtrMOdr(const QString& aOdrSeqNo, TXAcc* aXAcc, TFtr* aFtr, Currency aBPrice,
                                               int aBQty, Currency aSPrice, int aSQty, const QString& aMOdrLimit)
{
    return NewQuoteOrder(aOdrSeqNo, aXAcc, aFtr, aFtr ? aFtr->Id : QString(), aBPrice, aBQty, aSPrice, aSQty,
                         aMOdrLimit);
}

std::unique_ptr<TXOdr> TXOdr::CreateNewExFtrOdr(const QString& aOpenCode, const QString& aOdrSeqNo, TXAcc* aXAcc,
                                                TBS aBS, TExFtr* aExFtr, int aQty, Currency aPrice, Currency aPrice2,
                                                bool aDayTrade, TMktPriceType aMktPriceType, TOdrLimit aOdrLimit)
{
    // Creation and order times come from the program clock like every other
    // order's, so foreign orders sort and age with the rest.
    auto o = NewOrder(xotExF, aExFtr, aOdrSeqNo, aXAcc, true);
    // Must be set before an acknowledgement number is stored, because SetAckNo then keeps the text
    // as it is.
    o->isEx = true;
    o->KeyPass = false;
    o->ApplyOpenCode(aOpenCode);
    o->FFtrDayTrade = aDayTrade;
    o->SetPrice2(aPrice2);
    o->FinishNew(aExFtr, aExFtr ? aExFtr->Id : QString(), aBS, aOdrLimit, aQty, aPrice, aMktPriceType);
    return o;
}

// ---- Status ------------------------------------------------------------------------

TQuote* TXOdr::PosInstrument() const
{
    if (!FQuote) return nullptr;
    if (dynamic_cast<TFtr*>(FQuote) || dynamic_cast<TOpt*>(FQuote)) return FQuote;
    if (dynamic_cast<TExFtr*>(FQuote)) return FQuote;
    return nullptr;
}

void TXOdr::SetStatus(TOdrStatus value)
{
    QEL_ASSERT_MAIN_THREAD();
    FStatus = value;
    // Recounts before the event, so a handler that reads the position finds it in step with the
    // new status.
    RecountInPosition();
    if (const TXOdrChangeEvent& changed = OnXOdrChange()) changed(this, TOrderEventKind::StatusChanged);
}

void TXOdr::RecountInPosition()
{
    if (!PosCounted) return;
    // Reached through the account, as the position may have gone before the order.
    TXAcc* acc = XAcc();
    TQuote* inst = PosInstrument();
    if (!acc || !acc->XAccFtrOpts || !inst) return;
    // The position is looked up again by instrument and used only if it is the same object the
    // order remembers. When the position is gone or was replaced, nothing is recounted.
    TXAccFtrOpt* pos = acc->XAccFtrOpts->FindXAccFtrOpt(inst);
    if (pos && pos == XAccFtrOpt) pos->Recount(this);
}

// ---- Writers ---------------------------------------------------------------------

void TXOdr::SetOC(TOC oc)
{
    FOC = oc;
    FOCStr = OCText(oc);
}

void TXOdr::SetAckNo(const QString& ackNo) { FAckNo = isEx ? ackNo : AckNoOfWidth5(ackNo); }

// This setter and SetDNTrading convert their argument, so passing a value already stored in
// another order would convert it twice.
void TXOdr::SetSettleDate(const QString& billDate) { FSettleDate = BillDateToSettleDate(billDate); }
void TXOdr::SetDNTrading(const QString& apCode) { FDNTrading = ApCodeToDNTrading(apCode); }

// ---- Derived ---------------------------------------------------------------------

QString TXOdr::BS1Str() const { return SideLetter(FBS1); }
QString TXOdr::BS2Str() const { return SideLetter(FBS2); }
QString TXOdr::BS1CStr() const { return SideText(FBS1); }
QString TXOdr::BS2CStr() const { return SideText(FBS2); }

TCP TXOdr::CP() const
{
    // A quote can be on an option or a future; when the cast fails it falls through to cpFtr, as
    // does a missing instrument.
    if (FXOdrType == xotO || FXOdrType == xotO2 || FXOdrType == xotM)
        if (const TOpt* opt = dynamic_cast<TOpt*>(FQuote)) return opt->CP;
    return cpFtr;
}

TCP TXOdr::CP2() const
{
    // A missing second option gives cpFtr; order types other than xotO2 have no second leg and
    // repeat CP().
    if (FXOdrType == xotO2) return FOpt2 ? FOpt2->CP : cpFtr;
    return CP();
}

QString TXOdr::CP_Str() const
{
    const TOpt* opt = dynamic_cast<TOpt*>(FQuote);
    switch (FXOdrType) {
    case xotO: return opt ? opt->CPStr() : QString();
    // The line break stays even when a leg is missing, so the other leg keeps its line.
    case xotO2: return (opt ? opt->CPStr() : QString()) + CRLF + (FOpt2 ? FOpt2->CPStr() : QString());
    case xotM: return opt ? opt->CPStr() : QStringLiteral("F");
    default: return QString();
    }
}

QString TXOdr::YYYYMM() const
{
    const auto* fo = dynamic_cast<const TFtrOpt*>(FQuote);
    const TFtr* ftr = dynamic_cast<const TFtr*>(FQuote);
    switch (FXOdrType) {
    case xotF:
    case xotO:
    case xotM:
    case xotExF: return fo ? fo->YYYYMM : QString();
    case xotF2:
        if (!ftr || !ftr->FtrA || !ftr->FtrB) return QString();
        // Drops the century from both months: legs 202503 and 202504 give "2503/2504".
        return ftr->FtrA->YYYYMM.mid(2, 4) + u'/' + ftr->FtrB->YYYYMM.mid(2, 4);
    case xotO2: return (fo ? fo->YYYYMM : QString()) + CRLF + (FOpt2 ? FOpt2->YYYYMM : QString());
    case xotExO: return QString();
    }
    return QString();
}

QString TXOdr::SPriceStr() const
{
    // This text comes from the option contract and has nothing to do with SPrice(), the sell price
    // of a quote.
    const TOpt* opt = dynamic_cast<TOpt*>(FQuote);
    switch (FXOdrType) {
    case xotO:
    case xotM: return opt ? opt->SPriceStr() : QString();
    case xotO2: return (opt ? opt->SPriceStr() : QString()) + CRLF + (FOpt2 ? FOpt2->SPriceStr() : QString());
    default: return QString();
    }
}

QString TXOdr::DNTradingName() const
{
    return FDNTrading.Get() == u"P" ? QStringLiteral("盤後") : QStringLiteral("一般");
}

bool TXOdr::QTCanCancel() const
{
    if (FStatus == osErr) return false;
    // Quotes are decided before the osErrCanForce test, so one in that status can still be
    // cancelled while either side has quantity left.
    if (FXOdrType == xotM) return FQtyLeft > 0 || SQtyLeft() > 0;
    return FQtyLeft > 0 && FStatus != osErrCanForce;
}

// Adds the cancel delay to the lasting conditions: while it runs the answer is false, though
// QTCanCancel may already be true.
bool TXOdr::CanCancel() const { return QTCanCancel() && !FCancelDelay.Running(NowUtc8()); }

// Built from the current fields on each call, so changing the source, sequence number, id or side
// gives another key. Session and settlement date take part only while lates_Enabled is set, so
// switching it changes the keys too.
QString TXOdr::KeyFail() const
{
    const TAccObj* acc = FAccObj;
    QString k;
    k.reserve(32);
    if (acc) k.append(acc->BranchID).append(acc->AccNo);
    k.append(FSource).append(FOdrSeqNo.View()).append(FId).append(FBS == bsBuy ? u'B' : u'S');
    if (lates_Enabled) k.append(FDNTrading).append(FSettleDate);
    return k;
}

// Uses the branch and acknowledgement number but not the account number, so two accounts of one
// branch with equal numbers share a key.
QString TXOdr::KeyOK() const
{
    QString k;
    k.reserve(16 + (lates_Enabled ? 10 : 0));
    if (FAccObj) k.append(FAccObj->BranchID);
    k.append(FAckNo.View());
    if (lates_Enabled) k.append(FDNTrading).append(FSettleDate);
    return k;
}

TDateTime TXOdr::EftFtrMQuoteTime() const
{
    if (FXOdrType != xotM || !dynamic_cast<TFtr*>(FQuote)) return 0;
    // The earliest of the first change and the first fill; now when neither.
    bool any = false;
    TDateTime end = 0;
    // Made() is tested for null, so asking for the time works on an order whose change or fill
    // book was never made.
    if (const TXOdrChgs* chgs = XChgs.Made()) {
        for (const auto& it : *chgs) {
            // Every change is compared, so the result does not depend on the order of the book.
            // The any flag, not a zero time, marks that nothing was found yet.
            if (!any || it.obj->Time() < end) end = it.obj->Time();
            any = true;
        }
    }
    if (const TXOdrMats* mats = XMats.Made(); mats && mats->count() > 0) {
        const TDateTime firstFill = mats->BTime();
        if (!any || firstFill < end) end = firstFill;
        any = true;
    }
    if (!any) end = NowUtc8();
    // Times are fractions of a day: an order at 0.40 with a change at 0.45 and a first fill at
    // 0.42 gives 0.02. An event stamped before the order gives 0, not a negative span.
    const TDateTime span = std::max(0.0, end - FOdrTime);
    // The cap is 13/24 + 45/1440, about 0.573 of a day, or 13 hours 45 minutes.
    return std::min(span, MQuoteTimeCap);
}

QString TXOdr::XOrdSourceStr() const
{
    // The count follows the table, so a name added at the end widens the valid range by itself.
    // Source 10 reads index 9, 作價單; the default 0 gives an empty text.
    constexpr int n = int(sizeof(OrdSourceNames) / sizeof(OrdSourceNames[0]));
    if (FOrdSource < 1 || FOrdSource > n) return QString();
    return QString::fromUtf8(OrdSourceNames[FOrdSource - 1]);
}
