// TfrmQuickTrade: the checks an order passes before it leaves the window:
// quantity, the account gate and the confirmation (with a silent form for
// hotkey orders), the price warning of the product's kind, and the order
// entry's account checks the gate and the touch objects read.
#include <QDialog>
#include <QLineEdit>
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/AccountGate.h"
#include "quicktrade/orders/QuickTradeTouchParts.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/orders/OdrEntry.h"
#include "shell/settings/DialogConfig.h"

// ---- Before an order leaves -----------------------------------------------------------------------

bool TfrmQuickTrade::ChkCanOrder(TBS aBS, const QString& aPrice, bool isTouch)
{
    if (ctl_.edtQty()->text().trimmed().toInt() <= 0) {
        AddErrKind(QStringLiteral("E"), QStringLiteral("數量不可為零或空值 ...."));
        return false;
    }
    if (!ChkCanOrderQuiet(false)) return false;
    TAccObj* acc = core_.AccObj();
    if (!dlgConfig()) return true;
    QString type;
    if (core_.QTOdrMkt() == omStk)
        if (const TOType* t = GetOType(core_.Quote(), aBS)) type = t->Caption();
    const QString price = isTouch ? aPrice + QStringLiteral("(觸價)") : aPrice;
    return dlgConfig()->ChkOdrConfirm(acc, core_.Quote(), type, price, ctl_.edtQty()->text(), aBS) == QDialog::Accepted;
}

bool TfrmQuickTrade::ChkCanOrderQuiet(bool checkQty)
{
    if (checkQty && ctl_.edtQty()->text().trimmed().toInt() <= 0) {
        AddErrKind(QStringLiteral("E"), QStringLiteral("數量不可為零或空值 ...."));
        return false;
    }
    TOdrEntry* e = OdrEntry();
    TAccObj* acc = core_.AccObj();
    if (!e || !acc) return false;
    // A stock's board check first, silent; a stock account is no parent account.
    if (core_.QTOdrMkt() == omStk && e->ChkCCD(core_.Stk(), pNormal)) return false;
    return PassAccountGate(acc, TGatePurpose::Order);
}

bool TfrmQuickTrade::PriceWarningOk(Currency price, TBS aBS)
{
    auto* product = dynamic_cast<TFtrOpt*>(core_.Quote());
    if (!product || !dlgConfig()) return true;
    const bool option = core_.Opt() != nullptr;
    const bool on = option ? dlgConfig()->OdrWarOptEnabled01() : core_.Ftr() && dlgConfig()->OdrWarFtrEnabled01();
    if (!on) return true;
    QString msg;
    return dlgConfig()->IsOdrFtrWarTick(this, product, msg, price, aBS == bsBuy ? 0 : 1);
}

// ---- The account gate and the order entry's account checks --------------------------------------

bool TfrmQuickTrade::PassAccountGate(TAccObj* acc, TGatePurpose purpose) const
{
    const TTouchParts::TChecks checks;
    const TGateRefusal r = AccountRefusal(checks, acc, purpose);
    if (!r.Refused) return true;
    if (!r.Listed && !r.Text.isEmpty()) AddErrKind(r.Kind, r.Text);
    return false;
}

bool TfrmQuickTrade::TTouchParts::TChecks::Available() const { return OdrEntry() != nullptr; }

bool TfrmQuickTrade::TTouchParts::TChecks::ParentAccount(const TAccObj* acc) const
{
    TOdrEntry* e = OdrEntry();
    return e && e->ParentAccount(dynamic_cast<const TXAcc*>(acc));
}

bool TfrmQuickTrade::TTouchParts::TChecks::NoOrderRight() const
{
    TOdrEntry* e = OdrEntry();
    return e && e->NoOrderRight();
}

bool TfrmQuickTrade::TTouchParts::TChecks::CertRequired() const
{
    TOdrEntry* e = OdrEntry();
    return e && e->CertRequired();
}

bool TfrmQuickTrade::TTouchParts::TChecks::HookRefuses(const TAccObj* acc) const
{
    TOdrEntry* e = OdrEntry();
    return e && e->HookRefuses(acc);
}
