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
    // Indexed by the enum's value: the entries must follow the order of TMktPriceType, and a new
    // value needs its text here. The two tables below depend on their enums in the same way.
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
    // oc is left untouched here, so a caller must test the result before reading it.
    return false;
}

void HookOdr(TOdr* odr) { AnnounceChanges(odr); }

void HookXOdr(TXOdr* odr) { AnnounceChanges(odr); }

// The fields GoSendOdr copies onto every order it creates.
template <typename O>
void SetEntryFields(O* odr, const TOdrRequest& r)
{
    odr->SetOrdSource(int(r.Source));
    odr->SetxGUID(r.GUID);
    odr->OCOSLTick = r.OCOStopLossTicks;
    odr->OCOTPTick = r.OCOTakeProfitTicks;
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
    // The event callback holds this, so the subscription and the replay registration end first,
    // while the object is still whole.
    orderEvents_.Reset();
    replayState_.Reset();
    // Cleared only if it still points here; a newer entry that has taken the pointer keeps it.
    if (g_entry == this) g_entry = nullptr;
}

bool TOdrEntry::LoadAckMatOK() const { return state_.LoadAckMatOK; }

// Checks that product and account belong together, logs the request, then makes one stock order or
// one or more derivative orders through the creators. The creators file and route; the fields they
// don't know are set here afterwards.
TOdrObj* TOdrEntry::GoSendOdr(const TOdrRequest& r)
{
    if (!r.Quote || !r.Acc) return nullptr;
    auto* stk = dynamic_cast<TStk*>(r.Quote);
    auto* ftr = dynamic_cast<TFtr*>(r.Quote);
    auto* opt = dynamic_cast<TOpt*>(r.Quote);
    auto* exFtr = dynamic_cast<TExFtr*>(r.Quote);
    auto* acc = dynamic_cast<TAcc*>(r.Acc);
    auto* xacc = dynamic_cast<TXAcc*>(r.Acc);
    // A stock needs a TAcc, any other quote a TXAcc. A quote of none of the four kinds passes with
    // a TXAcc but matches no branch below, so the result is nullptr.
    if (stk ? !acc : !xacc) return nullptr;

    QelLog(QStringLiteral("TFrmMain.GoSendOdr ") + r.Acc->AccNoName() + u' ' + r.Quote->FullID() + u' ' + r.OpenCode
           + u' ' + r.TouchPrice.toString() + u' ' + r.BetterPrice.toString() + u' ' + r.Range.toString() + u' '
           + TF(r.TouchQty) + u' ' + (r.BS == bsBuy ? u'B' : u'S') + u' ' + QString::number(r.Qty) + u' '
           + r.Price.toString() + u' ' + r.GUID + u' ' + TF(r.StopLossGuid) + u' ' + TF(r.DayTrade) + u' '
           + (r.OType && stk ? r.OType->Id() + u' ' : QStringLiteral("nil ")) + QString::number(int(r.Source)) + u' '
           + PriceTypeCode(r.PriceType) + OdrLimitCode(r.Limit));

    // Futures and options go in orders of the split size, the full ones first.
    int size = INT_MAX, full = 0, rest = r.Qty;
    // With a split size of 100, a quantity of 250 gives full = 2 and rest = 50, so orders of 100,
    // 100 and 50. Stocks and foreign futures keep full = 0 and go whole as rest. CutXOrdQty has to
    // return a positive size, since it divides the quantity.
    if (ftr || opt) {
        size = CutXOrdQty(r.Quote);
        full = r.Qty / size;
        rest = r.Qty % size;
    }

    TXOdr* lastXOdr = nullptr;
    auto newXOdr = [&](int qty) {
        TOdrRequest part = r;
        part.Qty = qty;
        // Day trade stays off: the request bytes of a new order depend on it.
        part.DayTrade = false;
        TXOdr* o = ftr ? SendNewFtrOdr(part) : opt ? SendNewOptOdr(part) : SendNewExFtrOdr(part);
        // A part that got no order leaves lastXOdr alone, so the caller receives the last order
        // that was really created.
        if (!o) return;
        // Only a stop-loss request hands its GUID to the order through SetGUID; SetEntryFields
        // passes it to SetxGUID in either case.
        if (r.StopLossGuid) o->SetGUID(r.GUID);
        SetEntryFields(o, r);
        // Every part of a split shows in the order list, not only the last.
        IXOdrsView* list = OdrViews().XOdrs;
        if (list && list->FShowing()) list->UpdateXOdr(o);
        lastXOdr = o;
    };
    for (int i = 0; i < full; ++i) newXOdr(size);

    TOdr* stkOdr = nullptr;
    // An exact multiple of the split size leaves nothing over: 200 at size 100 ends with the two
    // full orders. A quantity of 0 creates no order at all.
    if (rest > 0) {
        if (stk) {
            // The open code, touch fields, day trade and stop-loss flag of the request do not
            // reach a stock order; it is filed as a normal-board order without a group.
            stkOdr = SendNewOdr(r.BS, acc, stk->Id, r.OType, rest, r.Price, QString(), pNormal, r.Limit, r.PriceType, 0,
                                nullptr, true);
            if (stkOdr) SetEntryFields(stkOdr, r);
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
    // Without an order type the one numbered 0 is used.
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
    // Offline, the order is already filed and hooked, so it shows and can change, but it is
    // neither queued nor listed as unsent.
    if (OffLine) return odr;
    if (PROXY) {
        // The order joins the queue before the step runs, so that the step can find it.
        StkBooks().OdrsNew.AddOdr(odr);
        RunSendStep(TOdrSendStep::Odr101);
    } else {
        KeptWithoutRoute(QStringLiteral("SendNewOdr"), seqNo);
    }
    return odr;
}

// Completes a derivative order just filed in the store, before it is routed. mapOpenCode is false
// for options, whose constructor has already taken the open code as text.
void TOdrEntry::FinishXOdr(TXOdr* odr, const TOdrRequest& r, bool mapOpenCode)
{
    TOC oc;
    if (mapOpenCode && OpenCodeOf(r.OpenCode, oc)) odr->SetOC(oc);
    odr->THDPrice = r.TouchPrice;
    odr->THQTY = r.TouchQty ? r.Qty : 0;
    odr->THBetterPrice = r.BetterPrice;
    odr->THRange = r.Range;
    // The hook goes on last, so the open code and the touch fields are in place before a change of
    // the order can be announced.
    HookXOdr(odr);
}

// Chooses among three outcomes. PROXY alone queues the order for step 201; neither EnDMA nor PROXY
// keeps it unsent; EnDMA, or PROXY together with PROXYF, sends it as XML. The order is returned in
// each case, so a result does not mean that it went out.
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
    // Logged before the move below, after which send is empty.
    QelLog(logName + u':' + GetSendXML(*send));
    XOdrBooks().XOdrsNewSend.AddSend(std::move(send));
    RunSendStep(TOdrSendStep::XmlOrder);
    // With PROXY off, only EnDMA leads to this point, so the watch is started for that route
    // alone.
    if (!PROXY) StartGwOrderWatch();
    return odr;
}

TXOdr* TOdrEntry::SendNewFtrOdr(const TOdrRequest& r)
{
    const QString name = QStringLiteral("(New)SendNewFtrOdr");
    QelLog(name);
    // Checked again although GoSendOdr did so, because the creators are public. It comes before
    // the sequence number is drawn, so a refused request uses none up.
    auto* xacc = dynamic_cast<TXAcc*>(r.Acc);
    auto* ftr = dynamic_cast<TFtr*>(r.Quote);
    if (!xacc || !ftr) return nullptr;
    const QString seqNo = GetNextOdrSeqNo();
    if (seqNo.isEmpty()) return nullptr;
    TXOdr* odr = OdrStore().Add(
        TXOdr::CreateNewFtrOdr(r.OpenCode, seqNo, xacc, r.BS, ftr, r.Qty, r.Price, r.DayTrade, r.PriceType, r.Limit));
    FinishXOdr(odr, r, true);
    if (OffLine) return odr;
    return RouteDomestic(odr, seqNo, name);
}

TXOdr* TOdrEntry::SendNewOptOdr(const TOdrRequest& r)
{
    const QString name = QStringLiteral("(New)SendNewOptOdr");
    QelLog(name);
    auto* xacc = dynamic_cast<TXAcc*>(r.Acc);
    auto* opt = dynamic_cast<TOpt*>(r.Quote);
    if (!xacc || !opt) return nullptr;
    const QString seqNo = GetNextOdrSeqNo();
    if (seqNo.isEmpty()) return nullptr;
    // Options hand the open code to their constructor as it is.
    TXOdr* odr = OdrStore().Add(
        TXOdr::CreateNewOptOdr(r.OpenCode, seqNo, xacc, r.BS, opt, r.Qty, r.Price, r.Limit, r.PriceType));
    FinishXOdr(odr, r, false);
    if (OffLine) return odr;
    return RouteDomestic(odr, seqNo, name);
}

TXOdr* TOdrEntry::SendNewExFtrOdr(const TOdrRequest& r)
{
    QelLog(QStringLiteral("(New)SendNewExFtrOdr"));
    auto* xacc = dynamic_cast<TXAcc*>(r.Acc);
    auto* exFtr = dynamic_cast<TExFtr*>(r.Quote);
    if (!xacc || !exFtr) return nullptr;
    const QString seqNo = GetNextOdrSeqNo();
    if (seqNo.isEmpty()) return nullptr;
    // No entry asks for a second price.
    TXOdr* odr = OdrStore().Add(TXOdr::CreateNewExFtrOdr(r.OpenCode, seqNo, xacc, r.BS, exFtr, r.Qty, r.Price,
                                                         Currency(), r.DayTrade, r.PriceType, r.Limit));
    FinishXOdr(odr, r, true);
    if (OffLine) return odr;
    // Foreign futures go only over the proxy link.
    if (!EnDMA && PROXY && !PROXYF) {
        XOdrBooks().ExXOdrsNew.AddXOdr(odr);
        RunSendStep(TOdrSendStep::ExXOdr851);
    } else {
        // Unlike RouteDomestic there is no XML route here: with EnDMA or PROXYF on, a new foreign
        // order is also kept and listed as unsent.
        KeptWithoutRoute(QStringLiteral("(New)SendNewExFtrOdr"), seqNo);
    }
    return odr;
}

// The log marks tell how far a fill got: B alone for the refresh text "-99", 1 for a missing fill,
// 2 for a fill without an order, E for one with its order.
void TOdrEntry::NewXMat(TXMat* aXMat, TXAccFtrOpt* /*aXAccFtrOpt*/, const QString& refrush)
{
    QelLog(QStringLiteral("-B NewXMat -:") + refrush);
    if (refrush == QLatin1String("-99")) return;
    QelLog(QStringLiteral("-1 NewXMat -:") + refrush);
    if (!aXMat) return;
    QelLog(QStringLiteral("-2 NewXMat -:") + refrush);
    if (aXMat->XOdr()) QelLog(QStringLiteral("-E NewXMat -:") + refrush);
}
