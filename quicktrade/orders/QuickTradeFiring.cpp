// TfrmQuickTrade: the window's touch logic (touch/): the objects it owns,
// their hands in the window, the rules the window's settings give once per
// call, and the passes of a quote refresh (firing, then the trailing stop).
#include <QCheckBox>
#include <QDialog>
#include <exception>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/orders/QuickTradeTouchParts.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "shell/mainwindow/DialogErr.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/orders/OdrEntry.h"
#include "shell/settings/DialogConfig.h"

namespace {

// Position of the choice in rgTouchMode at which TouchRules switches BetterMode on; reordering
// that group's choices means changing this number too.
constexpr int kBetterMode = 3;

} // namespace

// ---- The touch logic's hands in the window ------------------------------------------------------

TOdrObj* TfrmQuickTrade::TTouchParts::TActions::SendOrder(const TTouchOrder& o)
{
    // Without an order entry nothing is sent and the caller gets null.
    TOdrEntry* e = OdrEntry();
    if (!e) return nullptr;
    // Works on a copy because the touch's order arrives const. GUID, DayTrade and OType are
    // overwritten here, whatever the touch object had put in them.
    TOdrRequest r = o;
    r.GUID = form.core_.GUID();
    r.DayTrade = false;
    // Taken from the order's own quote and side, not from the quote the window shows.
    r.OType = form.GetOType(o.Quote, o.BS);
    return e->GoSendOdr(r);
}

void TfrmQuickTrade::TTouchParts::TActions::AddError(const QString& kind, const QString& msg) { AddErrKind(kind, msg); }

void TfrmQuickTrade::TTouchParts::TActions::Log(const QString& line) { form.core_.QTLog(line); }

// Redraws the touch columns of every open window; OwnTouchesChanged below stays within this one.
void TfrmQuickTrade::TTouchParts::TActions::TouchesChanged() { form.RefreshAllTouchCols(); }

void TfrmQuickTrade::TTouchParts::TActions::OwnTouchesChanged() { form.ShowOwnTouches(); }

bool TfrmQuickTrade::TTouchParts::TActions::ConfirmOrder(const TTouchOrder& o)
{
    // With no configuration dialog the order counts as confirmed. The account and quote shown come
    // from the window; price, quantity and side come from the order itself.
    return !dlgConfig()
           || dlgConfig()->ChkOdrConfirm(form.core_.AccObj(), form.core_.Quote(), QString(), o.Price.toString(),
                                         QString::number(o.Qty), o.BS)
                  == QDialog::Accepted;
}

// Members are built in the order the struct declares them, not the order listed here, so actions
// and checks must stay declared ahead of the objects that receive them.
TfrmQuickTrade::TTouchParts::TTouchParts(TfrmQuickTrade& form)
    : actions{form}, firing(actions), trailing(actions, checks), fills(actions, checks),
      entry(actions, form.core_.WaitingOCO())
{
}

// Defined where the struct is complete, so code that sees only its forward declaration can still
// own one through this deleter.
void TfrmQuickTrade::TTouchPartsDeleter::operator()(TTouchParts* p) const { delete p; }

TfrmQuickTrade::TTouchParts& TfrmQuickTrade::Touch()
{
    // Built on first use and then kept, so the price index and the touch objects carry over from
    // one quote refresh to the next.
    if (!touch_) touch_.reset(new TTouchParts(*this));
    return *touch_;
}

// ---- What the window tells its touch objects --------------------------------------------------------

TTouchRules TfrmQuickTrade::TouchRules() const
{
    // The settings dialog may be absent, so each value read from it has a fallback: 0 better
    // ticks, olIOC as the market order limit, and no spreading after a fill.
    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    TTouchRules r;
    const int law = GetTouchIndex();
    // 1 gives Touch, 2 gives OCO, and any other index falls back to Plain.
    r.Strategy = law == 1 ? TTouchStrategy::Touch : law == 2 ? TTouchStrategy::OCO : TTouchStrategy::Plain;
    r.TouchMode = ctl_.GetTouchMode();
    r.BetterMode = ctl_.rgTouchMode()->ItemIndex() == kBetterMode && s;
    r.BetterTicks = s ? s->Better() : 0;
    r.MktOdrLimit = s ? s->MktOdrLimit() : olIOC;
    // The stop loss also needs the settings dialog, which supplies its open code below; the take
    // profit follows its control alone.
    r.StopLoss = ctl_.GetStopLoss() && s;
    r.TakeProfit = ctl_.GetTakeProfit();
    r.StopLossTicks = ctl_.GetStopLossTick();
    r.TakeProfitTicks = ctl_.GetTakeProfitTick();
    if (s) r.StopLossOpenCode = s->GetQTStopLossOC();
    r.OCO = ctl_.cbOCO()->isChecked();
    r.OCO2 = ctl_.cbOCO2()->isChecked();
    r.OCOStopLossTicks2 = ctl_.GetStopLossTick2();
    r.OCOTakeProfitTicks2 = ctl_.GetTakeProfitTick2();
    r.Trailing = ctl_.GetStopLossMove() == 1;
    r.OpenCode = ctl_.GetOpenCode();
    r.OdrLimit = ctl_.GetOdrLmt();
    r.SpreadAfterFill = ctl_.cbxMulOrds()->isChecked() && s && s->GetScopeMulOrds_SP() && s->GetMulOrdsMode() != 0;
    if (r.SpreadAfterFill)
        for (int i = 0; i < int(s->MulOrdsSPs.size()); ++i) {
            const TMulOrdsSPRow& row = s->MulOrdsSPs[size_t(i)];
            // The row's index in the settings travels with it, so skipped rows leave gaps: if only
            // rows 0 and 2 are valid, the list holds indexes 0 and 2.
            if (TdlgQuickTradeSettings::IsMulOrdsSPRowValid(row)) r.SpreadRows.push_back({i, row.TickEdit, row.QtyEdit});
        }
    return r;
}

TTouchWindow TfrmQuickTrade::TouchWindow() const
{
    TTouchWindow w;
    w.Quote = core_.Quote();
    w.Acc = core_.AccObj();
    w.XAcc = core_.XAcc();
    w.Handle = core_.Handle();
    w.GUID = core_.GUID();
    w.PreSalPrice = core_.PreSalPrice();
    w.CurSalPrice = core_.CurSalPrice();
    w.ChkPrice = core_.ChkPrice();
    w.Stock = core_.QTOdrMkt() == omStk;
    w.AccNoText = GetAccNoText();
    w.ProductId = TouchProductId();
    w.Caption = TouchCaption();
    const TExFtr* x = core_.ExFtr();
    // Only an ExFtr product has a separate caption for fills; the others reuse the touch caption.
    w.FillCaption = x ? x->FullID() : w.Caption;
    return w;
}

// ---- Every window's touch columns ---------------------------------------------------------------

void TfrmQuickTrade::RefreshAllTouchCols()
{
    for (TfrmQuickTrade* w : AllWindows()) {
        try {
            // Both updates are called for each window, but one refuses stock windows and the other
            // refuses all the rest, so at most one of them draws.
            w->UpdateXAccTouch(w->core_.XAcc(), w->core_.FtrOpt());
            w->UpdateAccTouch(w->core_.Acc(), w->core_.Stk());
        } catch (const std::exception& e) {
            // One window's redraw must not stop the others'.
            QelLog(QStringLiteral("UpdateXAccTouch: ") + QString::fromUtf8(e.what()));
        }
    }
}

// ---- A quote refresh ------------------------------------------------------------------------------

void TfrmQuickTrade::TriggerPass()
{
    // Read once for both passes and the trailing stop.
    TTouchParts& parts = Touch();
    const TTouchWindow w = TouchWindow();
    const TTouchRules rules = TouchRules();
    // Firing needs a quote, an account and a clear ChkPrice; the steps after this block run even
    // when it is skipped.
    if (!core_.ChkPrice() && w.Quote && w.Acc) {
        parts.firing.Fire(bsBuy, w, rules, parts.index);
        parts.firing.Fire(bsSell, w, rules, parts.index);
    }
    core_.TriggerPassed();
    core_.DrawSLine(true);
    // Comes after both firing passes, so whatever it moves is not tested by this refresh's firing.
    parts.trailing.Move(w, rules);
}

// The trailing step on its own, with window state and rules read afresh and no firing pass before
// it.
void TfrmQuickTrade::StopLossMove() { Touch().trailing.Move(TouchWindow(), TouchRules()); }
