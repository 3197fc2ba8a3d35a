// TfrmQuickTrade: a fill of the window's own order handed to the touch
// logic (touch/TouchFills): the OCO pair, the special multi-order follow-up
// (futures and stocks), the stop-loss and take-profit touches (futures); and the registry's
// hand-over of a fill to the windows.
#include <exception>
#include "common/Sinks.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/orders/QuickTradeFills.h"
#include "quicktrade/orders/QuickTradeTouchParts.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"

bool TfrmQuickTrade::CheckMat(TXMat* aXMat)
{
    const bool oco = CheckOCO(aXMat);
    const bool mosp = SendMOSPOrders(aXMat);
    return oco || mosp;
}

bool TfrmQuickTrade::CheckMat(TMat* aMat)
{
    TTouchParts& parts = Touch();
    const TTouchWindow w = TouchWindow();
    const TTouchRules r = TouchRules();
    const bool oco = parts.fills.CheckOCO(w, r, aMat);
    const bool mosp = parts.fills.SendMOSPOrders(w, r, aMat);
    return oco || mosp;
}

bool TfrmQuickTrade::CheckOCO(TXMat* aXMat) { return Touch().fills.CheckOCO(TouchWindow(), TouchRules(), aXMat); }

bool TfrmQuickTrade::SendMOSPOrders(TXMat* aXMat)
{
    return Touch().fills.SendMOSPOrders(TouchWindow(), TouchRules(), aXMat);
}

bool TfrmQuickTrade::UpdateStopLoss(TXMat* aXMat)
{
    return Touch().fills.UpdateStopLoss(TouchWindow(), TouchRules(), aXMat);
}

bool TfrmQuickTrade::UpdateTakeProfit(TXMat* aXMat)
{
    return Touch().fills.UpdateTakeProfit(TouchWindow(), TouchRules(), aXMat);
}

// ---- The registry's hand-over ----------------------------------------------------------------------

namespace {

template <typename Fn>
void OfferUntilTaken(const TdlgSelFtrOpt& registry, const char* what, Fn&& take)
{
    // A copy: a window may close while it handles the fill.
    const QList<TQuickTradeEntry> forms = registry.QuickTradeForms();
    for (const TQuickTradeEntry& e : forms) {
        auto* w = qobject_cast<TfrmQuickTrade*>(e.Form);
        if (!w) continue;
        try {
            if (take(*w)) return;
        } catch (const std::exception& ex) {
            QelLog(QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(ex.what()));
        }
    }
}

} // namespace

void QuickTradeUpDateStopLoss(const TdlgSelFtrOpt& registry, TXMat* m)
{
    if (!m || !m->XOdr()) return;
    QelLog(m->XAcc() ? m->XAcc()->AccNo : QString());
    OfferUntilTaken(registry, "UpDateStopLoss", [m](TfrmQuickTrade& w) { return w.UpdateStopLoss(m); });
}

void QuickTradeUpDateTakeProfit(const TdlgSelFtrOpt& registry, TXMat* m)
{
    if (!m || !m->XOdr()) return;
    if (m->OC() == ocC) {
        QelLog(QStringLiteral("not QT TakeProfit :") + m->Key() + u':' + m->XOdr()->AckNo() + QString::number(m->Qty())
               + QStringLiteral(",,") + m->Price().toString() + u',' + m->OC_Str());
        return;
    }
    OfferUntilTaken(registry, "UpDateTakeProfit", [m](TfrmQuickTrade& w) { return w.UpdateTakeProfit(m); });
}
