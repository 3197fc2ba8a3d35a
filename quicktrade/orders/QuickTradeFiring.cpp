// TfrmQuickTrade: the touches of the window fired by the last price, through
// the touch logic (touch/TouchFiring) with the rules the window's settings
// give and the window as its hands.
#include <exception>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/QELDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/QuickTradeTexts.h"
#include "quicktrade/window/RadioGroup.h"
#include "quicktrade/touch/TouchActions.h"
#include "quicktrade/touch/TouchFiring.h"
#include "quicktrade/touch/TouchPriceIndex.h"
#include "quicktrade/touch/TouchRules.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/orders/OdrEntry.h"

#include <QCheckBox>

namespace {

constexpr int kBetterMode = 3;

} // namespace

// The touch logic's hands in the window: orders through the order hub with
// the window's GUID and trade type, errors to the error list, the window log.
class TTouchWindowActions : public ITouchActions {
public:
    explicit TTouchWindowActions(TfrmQuickTrade& form) : form_(form) {}
    TOdrObj* SendOrder(const TTouchOrder& o) override
    {
        TOdrEntry* e = OdrEntry();
        if (!e) return nullptr;
        return e->GoSendOdr(o.Quote, o.Acc, o.OpenCode, o.TouchPrice, o.BetterPrice, o.Range, o.TouchQty, o.BS, o.Qty,
                            o.Price, form_.core_.FGUID, o.StopLossGuid, false, form_.GetOType(o.Quote, o.BS), o.Source,
                            o.PriceType, o.Limit, o.OCOStopLossTicks, o.OCOTakeProfitTicks);
    }
    void AddError(const QString& kind, const QString& msg) override { AddErrKind(kind, msg); }
    void Log(const QString& line) override { form_.core_.QTLog(line); }
    void TouchesChanged() override { form_.RefreshAllTouchCols(); }

private:
    TfrmQuickTrade& form_;
};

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

TTouchRules TfrmQuickTrade::TouchRules() const
{
    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    TTouchRules r;
    const int law = GetTouchIndex();
    r.Strategy = law == 1 ? TTouchStrategy::Touch : law == 2 ? TTouchStrategy::OCO : TTouchStrategy::Plain;
    r.TouchMode = GetTouchMode();
    r.BetterMode = rgTouchMode_->ItemIndex() == kBetterMode && s;
    r.BetterTicks = s ? s->Better() : 0;
    r.MktOdrLimit = s ? s->MktOdrLimit() : olIOC;
    r.StopLoss = GetStopLoss() && s;
    r.TakeProfit = GetTakeProfit();
    r.StopLossTicks = GetStopLossTick();
    r.TakeProfitTicks = GetTakeProfitTick();
    if (s) r.StopLossOpenCode = s->GetQTStopLossOC();
    r.OCO = cbOCO_->isChecked();
    r.OCO2 = cbOCO2_->isChecked();
    r.OCOStopLossTicks2 = GetStopLossTick2();
    r.OCOTakeProfitTicks2 = GetTakeProfitTick2();
    r.Trailing = GetStopLossMove() == 1;
    return r;
}

void TfrmQuickTrade::TriggerPass()
{
    if (!core_.FChkPrice && core_.Quote() && core_.AccObj()) {
        if (!touchIndex_) touchIndex_ = std::make_unique<TTouchPriceIndex>();
        if (!touchActions_) touchActions_ = std::make_unique<TTouchWindowActions>(*this);
        TFiringWindow w;
        w.Quote = core_.Quote();
        w.Acc = core_.AccObj();
        w.Handle = core_.FHandle;
        w.PreSalPrice = core_.FPreSalPrice;
        w.CurSalPrice = core_.FCurSalPrice;
        w.ChkPrice = core_.FChkPrice;
        w.AccNoText = DispStr(QStringLiteral("無帳號"));
        if (const TXAcc* x = core_.XAcc()) w.AccNoText = x->AccNo;
        else if (const TAcc* a = core_.Acc()) w.AccNoText = a->AccNo;
        w.ProductId = TouchProductId();
        const TTouchRules rules = TouchRules();
        TTouchFiring firing(*touchActions_);
        firing.Fire(bsBuy, w, rules, *touchIndex_);
        firing.Fire(bsSell, w, rules, *touchIndex_);
    }
    core_.FPreSalPrice = core_.FCurSalPrice;
    core_.DrawSLine(true);
    StopLossMove();
}
