// TfrmQuickTrade: the touches of the window fired by the last price. Each
// refresh covers the path from the previous last price to the current one,
// both ends included, so a price that moved through a trigger without a
// trade there still fires it.
#include <exception>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/QELDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/DialogQuickTradeSettings.h"
#include "quicktrade/FormQuickTrade.h"
#include "quicktrade/RadioGroup.h"
#include "quicktrade/TouchPriceIndex.h"
#include "quicktrade/touch/TouchBook.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/orders/OdrEntry.h"

#include <QCheckBox>
#include <QStringBuilder>

namespace {

constexpr int kOCOLaw = 2;
constexpr int kBetterMode = 3;
// What a fired touch's order says of where it came from.
constexpr int kTouchSource = 6;

const QString kNotSent = QStringLiteral("觸價單未送出 ");

QString TF(bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); }

QString F104(Currency v) { return QString::asprintf("%10.4f", v.toDouble()); }

void AddErrKind(const QString& kind, const QString& msg)
{
    if (dlgErr()) dlgErr()->addErr(kind, msg);
    else AddErr(msg);
}

} // namespace

void TfrmQuickTrade::RefreshAllTouchCols()
{
    for (TfrmQuickTrade* w : AllWindows()) {
        try {
            w->UpdateXAccTouch(w->core_.XAcc(), w->core_.FtrOpt());
            w->UpdateAccTouch(w->core_.Acc(), w->core_.Stk());
        } catch (const std::exception& e) {
            // One window's redraw must not stop the others'.
            QelLog(QStringLiteral("UpdateXAccTouch: ") + QString::fromUtf8(e.what()));
        }
    }
}

void TfrmQuickTrade::TriggerPass()
{
    if (!core_.FChkPrice) {
        FireTouches(bsBuy);
        FireTouches(bsSell);
    }
    core_.FPreSalPrice = core_.FCurSalPrice;
    core_.DrawSLine(true);
    StopLossMove();
}

void TfrmQuickTrade::FireTouches(TBS aBS)
{
    TQuote* q = core_.Quote();
    TAccObj* acc = core_.AccObj();
    if (!q || !acc) return;
    if (!touchIndex_) touchIndex_ = std::make_unique<TTouchPriceIndex>();
    const bool buy = aBS == bsBuy;
    const Currency lo = std::min(core_.FPreSalPrice, core_.FCurSalPrice);
    const Currency hi = std::max(core_.FPreSalPrice, core_.FCurSalPrice);
    // A copy: firing may reach other windows, which may look the list up too.
    const std::vector<qsizetype> reached = touchIndex_->Reached(q->TouchList, lo, hi);
    const qsizetype count = q->TouchList.count();
    for (qsizetype i : reached) {
        if (i >= count) break;
        TTouch* t = q->TouchList.object(i);
        if (!t || t->BS != aBS || t->FAccObj != acc) continue;
        if (t->DPrice < lo || t->DPrice > hi) continue;
        const bool foreign = t->FHandle != core_.FHandle || t->FHandle < 0;
        if (t->QTY == 0 || !t->Enabled) {
            // Spent touches stay listed and quotes keep reaching them: each line is built in one piece.
            const QString qty = QString::number(t->QTY);
            if (buy)
                core_.QTLog(u" Touch.QTY = " % qty % u" Handle:" % TF(foreign) % u" Enabled:" % TF(t->Enabled));
            else
                core_.QTLog(u" Touch.QTY = " % qty % u" Handle:" % TF(foreign) % u',' % QString::number(t->FHandle)
                            % u"<>" % QString::number(core_.FHandle) % u" Enabled:" % TF(t->Enabled));
            continue;
        }
        core_.QTLog((buy ? QStringLiteral("買觸價 in") : QStringLiteral("賣觸價 in")) + QString::number(i) + u' '
                    + TF(core_.FChkPrice) + u';' + core_.FCurSalPrice.toString() + u';'
                    + core_.FPreSalPrice.toString() + u';' + t->DPrice.toString());
        // Another window's touch waits for that window.
        if (t->FHandle != core_.FHandle) continue;

        TTouchBook(q->TouchList).SetEnabled(t, false);
        TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
        const TMktPriceType mode = GetTouchMode();
        const TOdrLimit limit = mode == mtLimit ? t->OdrLmt : (s ? s->MktOdrLimit() : olIOC);
        if (GetStopLoss() && s) t->OpenCode = s->GetQTStopLossOC();
        Currency price = t->DPrice;
        if (rgTouchMode_->ItemIndex() == kBetterMode && s)
            price = GetPriceByTicks(q, buy ? s->Better() : -s->Better(), price);
        // A touch fired from a pair made by a fill sends no OCO ticks: two rounds at most.
        const bool oco2 = GetTouchIndex() == kOCOLaw && cbOCO2_->isChecked() && !t->isOCOMATTouch;
        TOdrObj* odr = nullptr;
        if (TOdrEntry* e = OdrEntry())
            odr = e->GoSendOdr(q, acc, t->OpenCode, price, t->BetterPrice, t->Range, true, aBS, t->QTY, price,
                               core_.FGUID, false, false, GetOType(q, aBS), kTouchSource, mode, limit,
                               oco2 ? GetStopLossTick2() : 0, oco2 ? GetTakeProfitTick2() : 0);
        if (!odr) {
            // Nothing went out and the position is still open: say so, and keep the partner armed.
            const QString product = t->aCaption.isEmpty() ? TouchProductId() : t->aCaption;
            AddErrKind(QStringLiteral("K"), kNotSent + product + u' '
                                                + (buy ? QStringLiteral("買") : QStringLiteral("賣"))
                                                + QStringLiteral(" 觸價:") + t->DPrice.toString()
                                                + QStringLiteral(" 數量:") + QString::number(t->QTY));
        } else if (TTouch* partner = t->OCOTouch) {
            TTouchBook(q->TouchList).SetEnabled(partner, false);
            if (auto* x = dynamic_cast<TXOdr*>(odr)) x->IsOCO = true;
            else if (auto* o = dynamic_cast<TOdr*>(odr)) o->IsOCO = true;
        }
        if (buy) {
            QString accNo = DispStr(QStringLiteral("無帳號"));
            if (const TXAcc* x = core_.XAcc()) accNo = x->AccNo;
            else if (const TAcc* a = core_.Acc()) accNo = a->AccNo;
            core_.QTLog(QStringLiteral("買觸價 ") + accNo + u'B' + F104(t->DPrice));
        } else {
            core_.QTLog(QStringLiteral("賣觸價 ") + acc->AccNo + u'S' + F104(core_.FCurSalPrice));
        }
        RefreshAllTouchCols();
    }
}
