/*
 * Creates the order, position and profit windows on demand and offers them to the rest of the
 * program through the shared service registrations. Most Show methods follow one pattern: make the
 * window at the first call, keep it in a member, then show and raise it on each call. The
 * constructor registers the module and the destructor undoes the links between windows before they
 * are destroyed. The windows get plain pointers into state_ and dialogs_, so both must stay valid
 * while the windows live.
 */
#include "views/ViewsModule.h"

#include <QDialog>
#include <QLabel>
#include <climits>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "shell/login/DialogLogin.h"
#include "shell/mainwindow/MainState.h"
#include "views/orders/FormCutXOrd.h"
#include "views/positions/FormHolds.h"
#include "views/positions/FormRTXHolds.h"
#include "views/web/FormWebViews.h"
#include "views/positions/FormXHolds.h"
#include "views/positions/FormXExHolds.h"
#include "views/orders/FormXMats.h"
#include "views/fivebest/FormX5Best.h"
#include "views/orders/FormXOdrs.h"
#include "views/margin/FormXPL.h"
#include "model/market/FtrDefs.h"
#include "views/dialogs/OdrDialogs.h"

namespace {

// [Params] of the site settings: the exchange's page behind the position
// query window's link (edition 0); none by default.
const QString kXHoldsLinkKey = QStringLiteral("StkFtrAdjurl");

// The caller owns the form; the module keeps no pointer to it.
template <typename T>
std::unique_ptr<T> MakeForm()
{
    return std::make_unique<T>();
}

} // namespace

TViewsModule::TViewsModule(TMainState& state) : state_(state), dialogs_(std::make_unique<TOdrDialogs>())
{
    // What a test registered first stays.
    views_ = TRegistration::TryRegister(ShellServices().AccountViews, static_cast<IAccountViews*>(this));
    viewsLogin_ = TRegistration::TryRegister(ShellServices().AccountViewsLogin, static_cast<IAccountViewsLogin*>(this));
    neighbours_ = TRegistration::TryRegister(ShellServices().ConfigNeighbours, static_cast<IConfigNeighbours*>(this));
    // This slot is a plain pointer and not a registration object, so the destructor has to clear
    // it by hand, and only when it still points here.
    if (!OdrViews().CutXOrd) OdrViews().CutXOrd = this;
}

TViewsModule::~TViewsModule()
{
    if (OdrViews().CutXOrd == this) OdrViews().CutXOrd = nullptr;
    // A five-best window may already be gone; its QPointer is then null, and deleting null does
    // nothing.
    for (const QPointer<TfrmX5Best>& w : x5bests_) delete w.data();
    rtxholdsView_.Reset();
    // The holdings window keeps a plain pointer to the profit window, so it is cleared before xpl_
    // is destroyed and cannot be followed in between.
    if (rtxholds_) rtxholds_->XPLWindow = nullptr;
    xpl_.reset();
}

void TViewsModule::CreateLoginForms(QWidget* owner)
{
    if (!frmCutXOrd()) new TfrmCutXOrd(owner, state_.ExeDir + QStringLiteral("User/CutXOrd.ini"));
    if (!frmXMats()) new TfrmXMats(owner);
}

std::unique_ptr<TfrmWeb_XQry> TViewsModule::MakeWebXQry() { return MakeForm<TfrmWeb_XQry>(); }

std::unique_ptr<TfrmWeb_ERadar> TViewsModule::MakeWebERadar() { return MakeForm<TfrmWeb_ERadar>(); }

std::unique_ptr<TfrmWeb_EXQry> TViewsModule::MakeWebEXQry() { return MakeForm<TfrmWeb_EXQry>(); }

void TViewsModule::ShowWebXQry()
{
    if (frmWeb_XQry()) ShowWebView(frmWeb_XQry());
}

void TViewsModule::ShowWebEXQry()
{
    if (frmWeb_EXQry()) ShowWebView(frmWeb_EXQry());
}

void TViewsModule::ShowWebERadar()
{
    if (frmWeb_ERadar()) frmWeb_ERadar()->ERadarShow(nullptr);
}

void TViewsModule::ShowXOdrs()
{
    if (!xodrs_) {
        xodrs_ = std::make_unique<TfrmXOdrs>(nullptr, state_.iniUser.get(), state_.iniConfig.get());
        // The order window borrows the dialogs and this module keeps owning them.
        xodrs_->Dialogs = dialogs_.get();
    }
    xodrs_->show();
    xodrs_->raise();
}

void TViewsModule::ShowHolds()
{
    if (!holds_) {
        holds_ = std::make_unique<TfrmHolds>(nullptr);
        holdsView_ = TRegistration::TryRegister(Services().HoldsView, static_cast<IHoldsView*>(holds_.get()));
    }
    holds_->show();
    holds_->raise();
    // Reloaded at every show, not just the first, so the grid is current when the window comes
    // back.
    holds_->ReloadGridHolds();
}

TfrmX5Best* TViewsModule::MakeX5Best(TFtrOpt* product)
{
    auto* form = new TfrmX5Best(nullptr);
    // Drops the entries of windows deleted since the last call; otherwise the list would grow with
    // each window opened.
    std::erase_if(x5bests_, [](const QPointer<TfrmX5Best>& w) { return w.isNull(); });
    x5bests_.emplace_back(form);
    if (IQuickTradeServices* qt = ShellServices().QuickTrade.Get()) qt->AddX5BestForm(form, form);
    // Without a product the window opens empty, which is how NewX5Best uses it.
    if (product) form->WriteFtrOpt(product);
    return form;
}

void TViewsModule::NewX5Best() { MakeX5Best(nullptr)->show(); }

QWidget* TViewsModule::MakeX5BestForm(TFtrOpt* product) { return MakeX5Best(product); }

void TViewsModule::ShowRTXHolds()
{
    if (!rtxholds_) {
        rtxholds_ = std::make_unique<TfrmRTXHolds>(nullptr, state_.iniUser.get(), state_.iniConfig.get());
        // Asks state_ each time it is called, so the window sees later logins and logouts.
        rtxholds_->Logined = [this] { return state_.Logined; };
        rtxholdsView_ =
            TRegistration::TryRegister(Services().RTXHoldsView, static_cast<IRTXHoldsView*>(rtxholds_.get()));
        // Still nullptr if the profit window has not been made; CreateXPL then fills it in, so the
        // two can be opened in either order.
        rtxholds_->XPLWindow = frmXPL();
    }
    rtxholds_->show();
    rtxholds_->raise();
    rtxholds_->UpdateXPL(rtxholds_->XAcc(), false);
}

void TViewsModule::ShowXHolds()
{
    if (!xholds_) {
        // Read once, when the window is made; a later change of the setting does not reach it.
        // Without site settings the link is empty.
        const QString link = state_.iniQELGlobals
                                 ? state_.iniQELGlobals->ReadString(QStringLiteral("Params"), kXHoldsLinkKey, QString())
                                 : QString();
        xholds_ = std::make_unique<TfrmXHolds>(nullptr, state_.iniUser.get(), state_.iniConfig.get(), link);
    }
    xholds_->show();
    xholds_->raise();
}

// Separate from showing, so the window can exist hidden; a second call changes nothing.
void TViewsModule::CreateXExHolds()
{
    if (xexholds_) return;
    xexholds_ =
        std::make_unique<TfrmXExHolds>(nullptr, state_.iniClient.get(), state_.iniConfig.get(), state_.ExeDir);
}

void TViewsModule::ShowXExHolds()
{
    CreateXExHolds();
    xexholds_->show();
    xexholds_->raise();
}

void TViewsModule::SaveXExHoldsGrid()
{
    if (xexholds_ && xexholds_->isVisible()) xexholds_->SaveGridIni();
}

// With create set, the two holdings windows are also shown and raised, not just made. The order
// window is returned only if it already exists, whatever create says, and an unknown name gives
// nullptr.
QWidget* TViewsModule::PosWindow(const QString& aName, bool create)
{
    if (aName == u"frmRTXHolds") {
        if (create) ShowRTXHolds();
        return rtxholds_.get();
    }
    if (aName == u"frmXHolds") {
        if (create) ShowXHolds();
        return xholds_.get();
    }
    return aName == u"frmXOdrs" ? xodrs_.get() : nullptr;
}

bool TViewsModule::OdrConfirm() const
{
    const IQuickTradeServices* quickTrade = ShellServices().QuickTrade.Get();
    return quickTrade && quickTrade->OdrConfirm();
}

int TViewsModule::ShowOdrConfirm(const TOdrConfirmFields& fields)
{
    // One dialog serves every confirmation, so each field is set again on each call, or the
    // previous order's value would remain. exec blocks until the user answers, and its result is
    // returned.
    TdlgConfirm& confirm = *dialogs_->Confirm;
    confirm.AccObj = fields.AccObj;
    confirm.Obj = fields.Obj;
    confirm.BS = fields.BS;
    confirm.Qty = fields.Qty;
    confirm.Price = fields.Price;
    confirm.FType = fields.FType;
    confirm.EnHotKey = fields.EnHotKey;
    confirm.setWindowTitle(DispStr(fields.Caption));
    confirm.lbMsg->setText(DispStr(fields.Msg));
    confirm.bsc->setText(DispStr(fields.KeyHint));
    QPalette red = confirm.bsc->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    confirm.bsc->setPalette(red);
    confirm.bsc->setVisible(!fields.KeyHint.isEmpty());
    return confirm.exec();
}

void TViewsModule::InitGridXOdrs()
{
    if (xodrs_) xodrs_->InitGridXOdrs();
}

// With no form the answer is INT_MAX and not 0, so a caller cannot mistake it for a quantity of
// nothing.
int TViewsModule::GetQty(TQuote* aQuote) const { return frmCutXOrd() ? frmCutXOrd()->GetQty(aQuote) : INT_MAX; }

QWidget* TViewsModule::SettingsPanel() { return frmCutXOrd() ? frmCutXOrd()->plCutXOrd : nullptr; }

void TViewsModule::LoadToIni()
{
    if (frmCutXOrd()) frmCutXOrd()->LoadToIni();
}

// Having no form counts as success, since there is nothing that could fail to save.
bool TViewsModule::SaveToIni() { return !frmCutXOrd() || frmCutXOrd()->SaveToIni(); }

void TViewsModule::CreateXPL()
{
    if (frmXPL()) return;
    // The login id names a file of the program folder: only a plain name does.
    const QString loginId = dlgLogin() ? dlgLogin()->LoginID() : QString();
    QString plFile;
    // A login id of A123 gives A123損益.ini in the program folder. For an id that is refused plFile
    // stays empty, the refusal is logged, and the window is made all the same.
    if (IsPlainFileName(loginId)) plFile = state_.ExeDir + loginId + QStringLiteral("損益.ini");
    else QelLog(QStringLiteral("損益.ini: 登入帳號不能作為檔名，不換日: ") + EscapeControls(loginId));
    xpl_ = std::make_unique<TfrmXPL>(nullptr, state_.iniClient.get(), plFile);
    xpl_->ExeDir = state_.ExeDir;
    xpl_->AutoXPLID = state_.Settings.AutoXPLID;
    if (state_.iniQELGlobals)
        xpl_->Delay233 = state_.iniQELGlobals->ReadInteger(QStringLiteral("Params"), QStringLiteral("Delay233"), 3);
    xpl_->Logined = [this] { return state_.Logined; };
    // Completes the link for a holdings window that was opened before this one.
    if (rtxholds_) rtxholds_->XPLWindow = xpl_.get();
}

void TViewsModule::StartAutoXPL(int intervalMs)
{
    if (!frmXPL()) return;
    // Held to at least 1 ms, because a Qt timer with interval 0 fires on every pass of the event
    // loop.
    frmXPL()->tmr_AutoXPL.setInterval(std::max(intervalMs, 1));
    frmXPL()->tmr_AutoXPL.start();
}

void TViewsModule::ShowXPL()
{
    if (!frmXPL()) CreateXPL();
    // Looked up again after CreateXPL, so the window is shown in the same call that made it.
    if (TfrmXPL* w = frmXPL()) {
        w->show();
        w->raise();
    }
}
