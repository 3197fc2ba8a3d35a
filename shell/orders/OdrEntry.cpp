// New orders: GoSendOdr, the four creators and their routing.
#include "shell/orders/OdrEntry.h"
#include "common/TextUtil.h"

#include "model/trading/AccDefs.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/trading/HoldDefs.h"
#include "shell/mainwindow/MainState.h"
#include "model/trading/OdrStore.h"
#include "shell/orders/OdrTransport.h"
#include "shell/orders/OdrViews.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "model/market/StkDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/wire/XOdrReq.h"

const QString kNoRouteText = QStringLiteral("無下單線路，委託未送出");

namespace {

TOdrEntry* g_entry = nullptr;

QString PriceTypeCode(TMktPriceType t)
{
    static const char* const codes[] = {"L ", "M ", "S ", "LL ", "LM "};
    return QString::fromLatin1(codes[t]);
}

QString OdrLimitCode(TOdrLimit l)
{
    static const char* const codes[] = {"N", "F", "I", "O"};
    return QString::fromLatin1(codes[l]);
}

QString BoardText(TRound r)
{
    static const char16_t* const boards[] = {u"整股", u"盤後", u"零股", u"興櫃"};
    return QString::fromUtf16(boards[r]);
}

// Open code of futures orders; false for a text the order keeps its own code for.
bool OpenCodeOf(const QString& text, TOC& oc)
{
    static const struct {
        const char* Text;
        TOC Code;
    } rows[] = {
        {"0", ocAuto}, {"1", ocO}, {"2", ocC}, {"3", ocT}, {"7", oc7},
    };
    for (const auto& r : rows)
        if (text == QLatin1String(r.Text)) {
            oc = r.Code;
            return true;
        }
    return false;
}

void HookOdr(TOdr* odr) { AnnounceChanges(odr); }

void HookXOdr(TXOdr* odr) { AnnounceChanges(odr); }

// The fields GoSendOdr copies onto every order it creates.
template <typename O>
void SetEntryFields(O* odr, int ordSource, const QString& guid, int slTick, int tpTick)
{
    odr->SetOrdSource(ordSource);
    odr->SetxGUID(guid);
    odr->OCOSLTick = slTick;
    odr->OCOTPTick = tpTick;
}

} // namespace

TOdrEntry* OdrEntry() { return g_entry; }

TOdrEntry::TOdrEntry(TMainState& state) : replayState_(Services().ReplayState, this), state_(state)
{
    g_entry = this;
    orderEvents_ = OrderEvents().Subscribe("order hub", [this](const TOrderEvent& e) { OnOrderEvent(e); });
}

TOdrEntry::~TOdrEntry()
{
    orderEvents_.Reset();
    replayState_.Reset();
    if (g_entry == this) g_entry = nullptr;
}

bool TOdrEntry::LoadAckMatOK() const { return state_.LoadAckMatOK; }

TOdrObj* TOdrEntry::GoSendOdr(TQuote* _Quote, TAccObj* _AccObj, const QString& _OpenCode, Currency _THDPrice,
                              Currency _THBetterPrice, Currency _THRange, bool _isTHQTY, TBS _BS, int _Qty,
                              Currency _Price, const QString& _GUID, bool _isXOdrFGUID, bool _DayTrade, TOType* _OType,
                              int _OrdSource, TMktPriceType _MktPriceType, TOdrLimit _OdrLimit, int _OCOSLTick,
                              int _OCOTPTick)
{
    if (!_Quote || !_AccObj) return nullptr;
    auto* stk = dynamic_cast<TStk*>(_Quote);
    auto* ftr = dynamic_cast<TFtr*>(_Quote);
    auto* opt = dynamic_cast<TOpt*>(_Quote);
    auto* exFtr = dynamic_cast<TExFtr*>(_Quote);
    auto* acc = dynamic_cast<TAcc*>(_AccObj);
    auto* xacc = dynamic_cast<TXAcc*>(_AccObj);
    if (stk ? !acc : !xacc) return nullptr;

    QelLog(QStringLiteral("TFrmMain.GoSendOdr ") + _AccObj->AccNoName() + u' ' + _Quote->FullID() + u' ' + _OpenCode
           + u' ' + _THDPrice.toString() + u' ' + _THBetterPrice.toString() + u' ' + _THRange.toString() + u' '
           + TF(_isTHQTY) + u' ' + (_BS == bsBuy ? u'B' : u'S') + u' ' + QString::number(_Qty) + u' '
           + _Price.toString() + u' ' + _GUID + u' ' + TF(_isXOdrFGUID) + u' ' + TF(_DayTrade) + u' '
           + (_OType && stk ? _OType->Id() + u' ' : QStringLiteral("nil ")) + QString::number(_OrdSource) + u' '
           + PriceTypeCode(_MktPriceType) + OdrLimitCode(_OdrLimit));

    // Futures and options go in orders of the split size, the full ones first.
    int size = INT_MAX, full = 0, rest = _Qty;
    if (ftr || opt) {
        size = CutXOrdQty(_Quote);
        full = _Qty / size;
        rest = _Qty % size;
    }

    TXOdr* lastXOdr = nullptr;
    auto newXOdr = [&](int qty) {
        const int thqty = _isTHQTY ? qty : 0;
        // Day trade stays off: the request bytes of a new order depend on it.
        TXOdr* o = ftr   ? SendNewFtrOdr(_OpenCode, _THDPrice, _THBetterPrice, _THRange, thqty, _BS, xacc, ftr, qty,
                                         _Price, false, _MktPriceType, _OdrLimit)
                   : opt ? SendNewOptOdr(_OpenCode, _THDPrice, _THBetterPrice, _THRange, thqty, _BS, xacc, opt, qty,
                                         _Price, _OdrLimit, _MktPriceType)
                         : SendNewExFtrOdr(_OpenCode, _THDPrice, _THBetterPrice, _THRange, thqty, _BS, xacc, exFtr, qty,
                                           _Price, Currency(), false, _MktPriceType, _OdrLimit);
        if (!o) return;
        if (_isXOdrFGUID) o->SetGUID(_GUID);
        SetEntryFields(o, _OrdSource, _GUID, _OCOSLTick, _OCOTPTick);
        // Every part of a split shows in the order list, not only the last.
        IXOdrsView* list = OdrViews().XOdrs;
        if (list && list->FShowing()) list->UpdateXOdr(o);
        lastXOdr = o;
    };
    for (int i = 0; i < full; ++i) newXOdr(size);

    TOdr* stkOdr = nullptr;
    if (rest > 0) {
        if (stk) {
            stkOdr = SendNewOdr(_BS, acc, stk->Id, _OType, rest, _Price, QString(), pNormal, _OdrLimit, _MktPriceType,
                                0, nullptr, true);
            if (stkOdr) SetEntryFields(stkOdr, _OrdSource, _GUID, _OCOSLTick, _OCOTPTick);
        } else if (ftr || opt || exFtr) {
            newXOdr(rest);
        }
    }

    if (lastXOdr) return lastXOdr;
    return stkOdr;
}

void TOdrEntry::KeptWithoutRoute(const QString& what, const QString& seqNo) const
{
    // The person would otherwise wait for an order that never leaves.
    QelLog(what + QStringLiteral(" kept, no route: ") + seqNo);
    AddErr(kNoRouteText + QStringLiteral(" (") + seqNo + QLatin1Char(')'));
}

TOdr* TOdrEntry::SendNewOdr(TBS aBS, TAcc* aAcc, const QString& aStkId, TOType* aOType, int aQty, Currency aPrice,
                            const QString& aForcePw, TRound aRound, TOdrLimit aOdrLimit, TMktPriceType aMktPriceType,
                            int aForceLevel, TOdrsGroup* aOdrsGroup, bool /*Flush*/)
{
    if (!aAcc) return nullptr;
    TOType* oType = aOType ? aOType : OTypes().GetOType(0);
    QelLog(QStringLiteral("SendNewOdr Acc=") + aAcc->AccNo + QStringLiteral(";OdrsGroup=")
           + (aOdrsGroup ? aOdrsGroup->OdrsGroupNo() : QString()) + QStringLiteral(";StkId=") + aStkId
           + QStringLiteral(";BS=") + (aBS == bsBuy ? u'B' : u'S') + QStringLiteral(";OType=")
           + (oType ? oType->IdCaption() : QString()) + QStringLiteral(";Qty=") + QString::number(aQty)
           + QStringLiteral(";Price=") + aPrice.toString() + QStringLiteral(";盤別:") + BoardText(aRound));

    const QString seqNo = GetNextOdrSeqNo();
    if (seqNo.isEmpty()) return nullptr;
    TOdr* odr =
        OdrStore().Add(TOdr::CreateNewOdr(seqNo, aAcc, aStkId, oType, aRound, aBS, aQty, aPrice, aForcePw, aForceLevel,
                                          aOdrLimit, aMktPriceType, aOdrsGroup, QString(), QString()));
    HookOdr(odr);
    if (OffLine) return odr;
    if (PROXY) {
        StkBooks().OdrsNew.AddOdr(odr);
        RunSendStep(TOdrSendStep::Odr101);
    } else {
        KeptWithoutRoute(QStringLiteral("SendNewOdr"), seqNo);
    }
    return odr;
}

void TOdrEntry::FinishXOdr(TXOdr* odr, const QString& aOpenCode, bool mapOpenCode, Currency THDPrice,
                           Currency THBetterPrice, Currency THRange, int THQTY)
{
    TOC oc;
    if (mapOpenCode && OpenCodeOf(aOpenCode, oc)) odr->SetOC(oc);
    odr->THDPrice = THDPrice;
    odr->THQTY = THQTY;
    odr->THBetterPrice = THBetterPrice;
    odr->THRange = THRange;
    HookXOdr(odr);
}

TXOdr* TOdrEntry::RouteDomestic(TXOdr* odr, const QString& seqNo, const QString& logName)
{
    if (!EnDMA && PROXY && !PROXYF) {
        XOdrBooks().XOdrsNew.AddXOdr(odr);
        RunSendStep(TOdrSendStep::XOdr201);
        return odr;
    }
    if (!EnDMA && !PROXY) {
        KeptWithoutRoute(logName, seqNo);
        return odr;
    }
    auto send = std::make_unique<TXOdrNewSend>(seqNo, QStringLiteral("0"), odr, 0, Currency(), QString(), QString(),
                                               false, QString());
    QelLog(logName + u':' + GetSendXML(*send));
    XOdrBooks().XOdrsNewSend.AddSend(std::move(send));
    RunSendStep(TOdrSendStep::XmlOrder);
    if (!PROXY) StartGwOrderWatch();
    return odr;
}

TXOdr* TOdrEntry::SendNewFtrOdr(const QString& aOpenCode, Currency THDPrice, Currency THBetterPrice, Currency THRange,
                                int THQTY, TBS aBS, TXAcc* aXAcc, TFtr* aFtr, int aQty, Currency aPrice, bool aDayTrade,
                                TMktPriceType aMktPriceType, TOdrLimit aOdrLimit)
{
    const QString name = QStringLiteral("(New)SendNewFtrOdr");
    QelLog(name);
    if (!aXAcc || !aFtr) return nullptr;
    const QString seqNo = GetNextOdrSeqNo();
    if (seqNo.isEmpty()) return nullptr;
    TXOdr* odr = OdrStore().Add(
        TXOdr::CreateNewFtrOdr(aOpenCode, seqNo, aXAcc, aBS, aFtr, aQty, aPrice, aDayTrade, aMktPriceType, aOdrLimit));
    FinishXOdr(odr, aOpenCode, true, THDPrice, THBetterPrice, THRange, THQTY);
    if (OffLine) return odr;
    return RouteDomestic(odr, seqNo, name);
}

TXOdr* TOdrEntry::SendNewOptOdr(const QString& aOpenCode, Currency THDPrice, Currency THBetterPrice, Currency THRange,
                                int THQTY, TBS aBS, TXAcc* aXAcc, TOpt* aOpt, int aQty, Currency aPrice,
                                TOdrLimit aOdrLimit, TMktPriceType aMktPriceType)
{
    const QString name = QStringLiteral("(New)SendNewOptOdr");
    QelLog(name);
    if (!aXAcc || !aOpt) return nullptr;
    const QString seqNo = GetNextOdrSeqNo();
    if (seqNo.isEmpty()) return nullptr;
    // Options hand the open code to their constructor as it is.
    TXOdr* odr = OdrStore().Add(
        TXOdr::CreateNewOptOdr(aOpenCode, seqNo, aXAcc, aBS, aOpt, aQty, aPrice, aOdrLimit, aMktPriceType));
    FinishXOdr(odr, aOpenCode, false, THDPrice, THBetterPrice, THRange, THQTY);
    if (OffLine) return odr;
    return RouteDomestic(odr, seqNo, name);
}

TXOdr* TOdrEntry::SendNewExFtrOdr(const QString& aOpenCode, Currency THDPrice, Currency THBetterPrice, Currency THRange,
                                  int THQTY, TBS aBS, TXAcc* aXAcc, TExFtr* aExFtr, int aQty, Currency aPrice,
                                  Currency aPrice2, bool aDayTrade, TMktPriceType aMktPriceType, TOdrLimit aOdrLimit)
{
    QelLog(QStringLiteral("(New)SendNewExFtrOdr"));
    if (!aXAcc || !aExFtr) return nullptr;
    const QString seqNo = GetNextOdrSeqNo();
    if (seqNo.isEmpty()) return nullptr;
    TXOdr* odr = OdrStore().Add(TXOdr::CreateNewExFtrOdr(aOpenCode, seqNo, aXAcc, aBS, aExFtr, aQty, aPrice, aPrice2,
                                                         aDayTrade, aMktPriceType, aOdrLimit));
    FinishXOdr(odr, aOpenCode, true, THDPrice, THBetterPrice, THRange, THQTY);
    if (OffLine) return odr;
    // Foreign futures go only over the proxy link.
    if (!EnDMA && PROXY && !PROXYF) {
        XOdrBooks().ExXOdrsNew.AddXOdr(odr);
        RunSendStep(TOdrSendStep::ExXOdr851);
    } else {
        KeptWithoutRoute(QStringLiteral("(New)SendNewExFtrOdr"), seqNo);
    }
    return odr;
}

void TOdrEntry::NewXMat(TXMat* aXMat, TXAccFtrOpt* /*aXAccFtrOpt*/, const QString& refrush)
{
    QelLog(QStringLiteral("-B NewXMat -:") + refrush);
    if (refrush == QLatin1String("-99")) return;
    QelLog(QStringLiteral("-1 NewXMat -:") + refrush);
    if (!aXMat) return;
    QelLog(QStringLiteral("-2 NewXMat -:") + refrush);
    if (aXMat->XOdr()) QelLog(QStringLiteral("-E NewXMat -:") + refrush);
}
