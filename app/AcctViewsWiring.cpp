/*
 * Answers the account queries and the quick-trade windows by looking up the window, dialog or
 * service concerned at the moment of each call. No window pointer is kept, so one that opens or
 * closes between two calls needs no notice here; a missing one yields null, a default or no
 * action. The constructor offers the object to three slots, each under a different interface.
 * Margin figures fan out to each quick-trade window the registry lists.
 */
#include "app/AcctViewsWiring.h"

#include "common/Sinks.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/settings/DialogConfig.h"
#include "views/positions/FormXExHolds.h"
#include "views/positions/FormXHolds.h"
#include "views/margin/FormXPL.h"

namespace {

// The registry's windows; none before it exists.
QList<TfrmQuickTrade*> QuickTradeWindows()
{
    // An entry whose Form is null or of another class fails the dynamic_cast and is left out, so
    // the callers use each pointer unchecked.
    QList<TfrmQuickTrade*> out;
    if (TdlgSelFtrOpt* registry = dlgSelFtrOpt())
        for (const TQuickTradeEntry& e : registry->QuickTradeForms())
            if (auto* f = dynamic_cast<TfrmQuickTrade*>(e.Form)) out.append(f);
    return out;
}

} // namespace

TAcctViewsWiring::TAcctViewsWiring()
    : acctViews_(TRegistration::TryRegister(GatewayServices().AcctViews, static_cast<IAcctQueryViews*>(this))),
      xplPanel_(TRegistration::TryRegister(QuickTradeSlots().XPLPanel, static_cast<IXPLPanelSource*>(this))),
      quickTradeXPL_(TRegistration::TryRegister(ViewsServices().QuickTradeXPL, static_cast<IQuickTradeXPL*>(this)))
{
}

TAcctViewsWiring::~TAcctViewsWiring() = default;

TXAcc* TAcctViewsWiring::XHoldsAcc() const { return frmXHolds() ? frmXHolds()->XAcc() : nullptr; }

void TAcctViewsWiring::ClearXHolds()
{
    if (TfrmXHolds* w = frmXHolds()) w->ClearXHolds();
}

void TAcctViewsWiring::ReloadGridXHolds(const QStringList& lines)
{
    if (TfrmXHolds* w = frmXHolds()) w->ReloadGridXHolds(lines);
}

void TAcctViewsWiring::AddXPL(const QString& entry)
{
    // A reply that finds no margin window is dropped but logged, while the grid reloads are
    // dropped silently.
    if (TfrmXPL* w = frmXPL()) w->AddXPL(entry);
    else QelLog(QStringLiteral("保證金查詢: 視窗未建立，回覆略過"));
}

TXAcc* TAcctViewsWiring::XExHoldsAcc() const { return frmXExHolds() ? frmXExHolds()->XExHoldsAcc() : nullptr; }

void TAcctViewsWiring::ReloadGridXExHolds()
{
    if (TfrmXExHolds* w = frmXExHolds()) w->ReloadGridXExHolds();
}

void TAcctViewsWiring::UpdateExXPL(TXAcc* xacc)
{
    for (TfrmQuickTrade* f : QuickTradeWindows()) f->UpdateExXPL(xacc, false);
}

void TAcctViewsWiring::SubscribeStk(TStk* stk, const QString& tag)
{
    if (IQuoteFace* face = ShellServices().QuoteFace.Get()) face->AddStk(stk, tag);
}

bool TAcctViewsWiring::FtrAve() const
{
    // The setting's "標準" is stored as -1: any value but 0 counts.
    return !dlgConfig() || dlgConfig()->FtrAve() != 0;
}

bool TAcctViewsWiring::G233Confirm() const
{
    // Without the settings dialog the answer is true; only an existing dialog can turn it off.
    return !dlgQuickTradeSettings() || dlgQuickTradeSettings()->G233Confirm();
}

void TAcctViewsWiring::AddErrKind(const QString& kind, const QString& text) { ::AddErrKind(kind, text); }

TXAcc* TAcctViewsWiring::XPLAcc() const { return frmXPL() ? frmXPL()->XAcc() : nullptr; }

void TAcctViewsWiring::UpdateXPL(TXAcc* acc)
{
    for (TfrmQuickTrade* f : QuickTradeWindows()) f->UpdateXPL(acc, false);
}
