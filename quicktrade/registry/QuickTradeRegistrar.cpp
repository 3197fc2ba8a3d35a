/*
 * Joins the quick-trade windows to the rest of the program. The constructor registers the two
 * service interfaces and makes the dialogs that must exist from the start; CreateSelFtrOpt later
 * adds the window registry, the product chooser, the link for order events and the one-second
 * timer. Most service calls then either go to the registry or are passed to one window after a
 * cast. Calls that come before the registry exists do nothing or return an empty result.
 */
#include "quicktrade/registry/QuickTradeRegistrar.h"

#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include "common/TextUtil.h"
#include "model/market/FtrDefs.h"
#include <QCoreApplication>
#include "quicktrade/registry/DialogQTErr.h"
#include "quicktrade/products/DialogQTList.h"
#include "quicktrade/products/DialogSelFtrOptView.h"
#include "quicktrade/settings/DialogQuickTradeQty.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/settings/DialogQuickTradeSettingsView.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/registry/FormAllQTControl.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/orders/QuickTradeFills.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/settings/DialogConfig.h"

namespace {

// Gives null for a null widget or one of another class; the callers use that to ignore foreign
// windows.
TfrmQuickTrade* Form(QWidget* w) { return qobject_cast<TfrmQuickTrade*>(w); }

} // namespace

// The registered windows as the order events reach them.
class TQuickTradeRegistrar::TOdrRegistry : public IQuickTradeRegistry {
public:
    // Holds a reference, so the registry must outlive this object.
    explicit TOdrRegistry(const TdlgSelFtrOpt& registry) : registry_(registry) {}
    QList<IQuickTradeWindow*> QuickTradeForms() const override
    {
        QList<IQuickTradeWindow*> out;
        // Built anew on each call, so the caller's list stays unchanged when a window joins or
        // leaves. Entries without a quick-trade widget are left out.
        for (const TQuickTradeEntry& e : registry_.QuickTradeForms())
            if (TfrmQuickTrade* f = Form(e.Form)) out << f;
        return out;
    }
    void UpDateStopLoss(TXMat* aXMat) override { QuickTradeUpDateStopLoss(registry_, aXMat); }
    void UpDateTakeProfit(TXMat* aXMat) override { QuickTradeUpDateTakeProfit(registry_, aXMat); }

private:
    const TdlgSelFtrOpt& registry_;
};

// Passes the request on to MakeSettingsDialog, so the dialog is made at first use and not at
// start.
class TQuickTradeRegistrar::TSettingsViewMaker : public IQuickTradeSettingsViewMaker {
public:
    explicit TSettingsViewMaker(TQuickTradeRegistrar& registrar) : registrar_(registrar) {}
    TdlgQuickTradeSettingsView* MakeSettingsView() override { return registrar_.MakeSettingsDialog(); }

private:
    TQuickTradeRegistrar& registrar_;
};

// The same ownership rule holds for each dialog made here: with an owner widget, Qt's parent
// deletes it; without one, the registrar keeps it in a smart pointer. Doing both would delete it
// twice. A dialog that already exists is left alone.
TQuickTradeRegistrar::TQuickTradeRegistrar(QWidget* owner)
    : owner_(owner),
      servicesReg_(TRegistration::TryRegister(ShellServices().QuickTrade, static_cast<IQuickTradeServices*>(this))),
      loginReg_(TRegistration::TryRegister(ShellServices().QuickTradeLogin, static_cast<IQuickTradeLogin*>(this)))
{
    // Made at start, as the settings model is: the popup is there before any window.
    if (!dlgQTErr()) {
        auto* dialog = new TdlgQTErr(owner_);
        if (!owner_) errDialog_.reset(dialog);
    }
    if (!dlgQuickTradeQty()) {
        auto* dialog = new TdlgQuickTradeQty(owner_);
        if (!owner_) qtyDialog_.reset(dialog);
    }
    if (!dlgQTList()) {
        auto* main = qobject_cast<TFrmMain*>(owner_);
        // applicationDirPath() has no trailing slash, so one is added here.
        const QString exeDir = main ? main->State().ExeDir : QCoreApplication::applicationDirPath() + u'/';
        auto* dialog = new TdlgQTList(exeDir, owner_);
        if (!owner_) listDialog_.reset(dialog);
    }
    if (!frm_AllQTControl()) {
        auto* panel = new Tfrm_AllQTControl(owner_);
        if (!owner_) panel_.reset(panel);
    }
    // The settings dialog is made by whoever first asks for it.
    settingsMaker_ = std::make_unique<TSettingsViewMaker>(*this);
    settingsMakerReg_ = TRegistration::TryRegister(QuickTradeSettingsViewMaker(),
                                                   static_cast<IQuickTradeSettingsViewMaker*>(settingsMaker_.get()));
}

TdlgQuickTradeSettingsView* TQuickTradeRegistrar::MakeSettingsDialog()
{
    // An existing dialog is returned whoever made it, so repeated calls do not make a second one.
    // Without the settings model there is nothing to show and the result is null.
    if (TdlgQuickTradeSettingsView* made = dlgQuickTradeSettingsViewSlot().Get()) return made;
    if (!dlgQuickTradeSettings()) return nullptr;
    auto* dialog = new TdlgQuickTradeSettingsView(*dlgQuickTradeSettings(), owner_);
    if (!owner_) settingsDialog_.reset(dialog);
    return dialog;
}

// The links to the outside are undone here, before the members they point to are destroyed.
TQuickTradeRegistrar::~TQuickTradeRegistrar()
{
    // Goes first, so that no new settings dialog can be asked for while the present one is being
    // destroyed.
    settingsMakerReg_.Reset();
    settingsDialog_.reset();
    chooser_.reset();
    // Cleared just when it points to our own object, since CreateSelFtrOpt leaves one set by
    // someone else in place.
    if (odrRegistry_ && OdrViews().QuickTrade == odrRegistry_.get()) OdrViews().QuickTrade = nullptr;
    loginReg_.Reset();
    servicesReg_.Reset();
}

// ---- IQuickTradeServices -----------------------------------------------------------

bool TQuickTradeRegistrar::RegistryExists() const { return dlgSelFtrOpt() != nullptr; }

// Returns a copy, so callers may close or unregister windows while they go through it. Entries
// without a widget are left out.
QList<QWidget*> TQuickTradeRegistrar::QuickTradeForms() const
{
    QList<QWidget*> out;
    if (dlgSelFtrOpt())
        for (const TQuickTradeEntry& e : dlgSelFtrOpt()->QuickTradeForms())
            if (e.Form) out << e.Form;
    return out;
}

// Sets the market for the next window made without one.
void TQuickTradeRegistrar::SetStockMarket(bool stocks) { market_ = stocks ? omStk : omFtr; }

QWidget* TQuickTradeRegistrar::NewQuickTrade(TQuote* quote) { return NewQuickTrade(quote, market_); }

QWidget* TQuickTradeRegistrar::NewQuickTrade(TQuote* quote, TOdrMkt market)
{
    // Remembered, so a later call without a market makes the same kind of window again.
    market_ = market;
    auto* form = new TfrmQuickTrade(market, owner_);
    // A closed window is hidden, not destroyed: it goes with its owner.
    if (!owner_) form->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &TfrmQuickTrade::Closed, this, &TQuickTradeRegistrar::FormClosed);
    // The panel's button shows the window's product.
    connect(&form->Core(), &TQuickTradeCore::Bound, this, [this] { ReFreshAllQT(false); });
    // Written after both signals are connected, so one raised by this write is not missed.
    if (quote) form->WriteQuote(quote);
    return form;
}

void TQuickTradeRegistrar::PrepareQuickTrade(QWidget* form)
{
    TfrmQuickTrade* f = Form(form);
    if (!f) return;
    f->AdjMulOrds();
    f->AdjFormWidth(nullptr);
    f->UpdateButtons(0);
}

// Ignored without a word when the widget is not a quick-trade window or the registry does not
// exist yet.
void TQuickTradeRegistrar::AddQuickTradeForm(QWidget* form)
{
    TfrmQuickTrade* f = Form(form);
    if (f && dlgSelFtrOpt()) f->JoinRegistry(*dlgSelFtrOpt());
}

bool TQuickTradeRegistrar::ChooseMulti(TQuote*& chosen)
{
    // Cleared first, so a missing chooser does not leave the caller's old pointer in place.
    chosen = nullptr;
    return SelFtrOptWindow() && SelFtrOptWindow()->ChooseMulti(chosen);
}

void TQuickTradeRegistrar::ReFreshAllQT(bool aShow)
{
    if (frm_AllQTControl()) frm_AllQTControl()->ReFreshAllQT(aShow);
}

void TQuickTradeRegistrar::ShowAllQTControl()
{
    if (frm_AllQTControl()) frm_AllQTControl()->show();
}

void TQuickTradeRegistrar::CreateQuickTradeForms(const QString& aName)
{
    if (dlgSelFtrOpt()) dlgSelFtrOpt()->CreateQuickTradeForms(aName);
}

void TQuickTradeRegistrar::SaveQuickTradeForms(const QString& aName)
{
    if (dlgSelFtrOpt()) dlgSelFtrOpt()->SaveQuickTradeForms(aName);
}

void TQuickTradeRegistrar::SaveX5BestForms()
{
    if (dlgSelFtrOpt()) dlgSelFtrOpt()->SaveX5BestForms();
}

void TQuickTradeRegistrar::ShowSettings()
{
    if (TdlgQuickTradeSettingsView* dialog = MakeSettingsDialog())
        dialog->ShowModalFor(nullptr, nullptr, nullptr, nullptr);
}

void TQuickTradeRegistrar::ShowDemoButtons()
{
    // Runs over the windows open now; one opened later is not reached by this call.
    for (QWidget* w : QuickTradeForms())
        if (TfrmQuickTrade* f = Form(w)) f->ShowDemoButton();
}

QString TQuickTradeRegistrar::ProductId(QWidget* form) const
{
    // The id is empty both for a widget of another class and for a window with no product.
    TfrmQuickTrade* f = Form(form);
    TQuote* q = f ? f->Core().Quote() : nullptr;
    return q ? q->ID() : QString();
}

bool TQuickTradeRegistrar::SecTimerEnabled(QWidget* form) const
{
    TfrmQuickTrade* f = Form(form);
    return f && f->SecTimerActive();
}

void TQuickTradeRegistrar::RunSecTimer(QWidget* form)
{
    if (TfrmQuickTrade* f = Form(form)) f->SecTimerTimer();
}

bool TQuickTradeRegistrar::OdrConfirm() const
{
    return dlgQuickTradeSettings() && dlgQuickTradeSettings()->OdrConfirm();
}
void TQuickTradeRegistrar::SetXAcc(QWidget* form, TXAcc* acc)
{
    if (TfrmQuickTrade* f = Form(form)) f->SetXAcc(acc);
}

// True just when the product picked really is a TFtrOpt; on false, chosen is null.
bool TQuickTradeRegistrar::ChooseFtrOpt(TFtrOpt*& chosen)
{
    chosen = nullptr;
    TQuote* q = nullptr;
    if (!ChooseQuote(omFtr, q)) return false;
    chosen = dynamic_cast<TFtrOpt*>(q);
    return chosen != nullptr;
}

// market goes in as the kind to offer and comes back as the market of the product picked. It keeps
// its value when nothing was chosen.
bool TQuickTradeRegistrar::ChooseProduct(TOdrMkt& market, TQuote*& chosen)
{
    if (!ChooseQuote(market, chosen)) return false;
    market = chosen->Mkt();
    return true;
}

bool TQuickTradeRegistrar::ChooseQuote(TOdrMkt aType, TQuote*& chosen)
{
    chosen = nullptr;
    return SelFtrOptWindow() && SelFtrOptWindow()->Choose(aType, chosen);
}

void TQuickTradeRegistrar::AddX5BestForm(IX5BestForm* core, QWidget* form)
{
    if (dlgSelFtrOpt()) dlgSelFtrOpt()->AddX5BestForm(core, form);
}

void TQuickTradeRegistrar::RemoveX5BestForm(IX5BestForm* core)
{
    if (dlgSelFtrOpt()) dlgSelFtrOpt()->RemoveX5BestForm(core);
}

// ---- IQuickTradeLogin --------------------------------------------------------------

void TQuickTradeRegistrar::ReloadHotKeyList()
{
    if (dlgQuickTradeSettings()) dlgQuickTradeSettings()->ReloadHotKeyList();
}

void TQuickTradeRegistrar::CreateSelFtrOpt()
{
    // Runs once: a second call would otherwise replace the registry that the order link refers to
    // and start a second timer.
    if (registry_) return;
    registry_ = std::make_unique<TdlgSelFtrOpt>();
    // Read before the button below is set, because that depends on btnTopQTTag. Without a main
    // form the tag becomes 0 and is not saved later.
    registry_->ReadTopQTTag(FrmMain() ? FrmMain()->State().iniUser.get() : nullptr);
    if (FrmMain()) registry_->ExeDir = FrmMain()->State().ExeDir;
    // Windows opening and closing rebuild the panel's buttons.
    connect(registry_.get(), &TdlgSelFtrOpt::FormsChanged, this, [this] { ReFreshAllQT(false); });
    // Windows kept on top need no bring-to-top button.
    if (FrmMain() && FrmMain()->btnUpQT) FrmMain()->btnUpQT->setEnabled(registry_->btnTopQTTag == 0);
    // The day's product lists are loaded now: the recent list loses what they do not know.
    if (dlgQTList()) dlgQTList()->PruneRecent();
    if (!SelFtrOptWindow()) {
        auto* chooser = new TSelFtrOptWindow(FrmMain() ? FrmMain()->State().iniUser.get() : nullptr, owner_);
        if (!owner_) chooser_.reset(chooser);
    }
    // Made after the registry, which it refers to. It takes the order events' place just when that
    // is free, so one already set stays.
    odrRegistry_ = std::make_unique<TOdrRegistry>(*registry_);
    if (!OdrViews().QuickTrade) OdrViews().QuickTrade = odrRegistry_.get();
    // Owned by the registrar as its parent object, so it stops and goes with it.
    secTimer_ = new QTimer(this);
    secTimer_->setInterval(1000);
    connect(secTimer_, &QTimer::timeout, this, &TQuickTradeRegistrar::SecTimerTimer);
    secTimer_->start();
}

bool TQuickTradeRegistrar::LastWindowsPos() const
{
    return dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetLastWindowsPos();
}

void TQuickTradeRegistrar::CreateX5BestForms()
{
    if (dlgSelFtrOpt()) dlgSelFtrOpt()->CreateX5BestForms();
}

TFtrOpt* TQuickTradeRegistrar::FtrOpt(QWidget* form) const
{
    // Null for a widget of another class, the same result as for a window that has no such
    // product.
    TfrmQuickTrade* f = Form(form);
    return f ? f->Core().FtrOpt() : nullptr;
}

void TQuickTradeRegistrar::SetFtrOpt(QWidget* form, TFtrOpt* product)
{
    if (TfrmQuickTrade* f = Form(form)) f->WriteFtrOpt(product);
}

// ---- Panels and the one-second timer ----------------------------------------------------

void TQuickTradeRegistrar::UpdateExXPL(TXAcc* xacc)
{
    for (QWidget* w : QuickTradeForms())
        if (TfrmQuickTrade* f = Form(w)) f->UpdateExXPL(xacc, false);
}

void TQuickTradeRegistrar::SecTimerTimer()
{
    // The tick does nothing while the program is shutting down, so no window is refreshed during
    // that time.
    if (FrmMain() && FrmMain()->State().isTerminatIng) return;
    // A window closing during its refresh leaves the registry: the list is a copy.
    for (QWidget* w : QuickTradeForms())
        if (TfrmQuickTrade* f = Form(w)) f->UpdateCanUseTimerTimer();
}

// ---- Closing ------------------------------------------------------------------------

void TQuickTradeRegistrar::FormClosed()
{
    // The rest is for the last window. It relies on the closing window having left the registry
    // before Closed is raised; otherwise the list still holds it and nothing below runs.
    if (!QuickTradeForms().isEmpty()) return;
    // With no window left to keep on top, the button goes back to its unchecked state and first
    // caption.
    if (FrmMain() && FrmMain()->btnUpQT) {
        FrmMain()->btnUpQT->setChecked(false);
        FrmMain()->btnUpQT->setText(DispStr(QStringLiteral("閃電置上")));
    }
    // When the setting is on and the main form is minimised, it is restored, as there is no
    // quick-trade window left to work with.
    if (dlgConfig() && dlgConfig()->EnMin() && FrmMain() && FrmMain()->isMinimized()) FrmMain()->showNormal();
}
