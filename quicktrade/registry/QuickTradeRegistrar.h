#pragma once
// The quick-trade windows as the shell asks for them: making, registering
// and showing windows (IQuickTradeServices), the registry made after login
// and the rebinding of a window's product (IQuickTradeLogin), and the
// windows that order events reach (IQuickTradeRegistry in OdrViews(), while
// the registry exists), the window sets, the control panel, the product
// chooser and the product-list editor, and the settings dialog "閃電設定". Fills
// the slots it finds empty for as long as it lives. Main thread.
#include <QList>
#include <QObject>
#include <memory>
#include "shell/ShellServices.h"
#include "model/market/QuoteDefs.h"
#include "shell/orders/OdrViews.h"

class QTimer;
class TXAcc;
class TdlgQTErr;
class TdlgQTList;
class TSelFtrOptWindow;
class TdlgQuickTradeQty;
class TdlgQuickTradeSettingsView;
class TdlgSelFtrOpt;
class Tfrm_AllQTControl;
class TfrmQuickTrade;

class TQuickTradeRegistrar : public QObject, public IQuickTradeServices, public IQuickTradeLogin {
    Q_OBJECT
public:
    // owner: the windows' owner (the main window); nullptr in tests.
    explicit TQuickTradeRegistrar(QWidget* owner = nullptr);
    ~TQuickTradeRegistrar() override;
    TQuickTradeRegistrar(const TQuickTradeRegistrar&) = delete;
    TQuickTradeRegistrar& operator=(const TQuickTradeRegistrar&) = delete;

    TdlgSelFtrOpt* Registry() const { return registry_.get(); }

    // IQuickTradeServices
    bool RegistryExists() const override;
    QList<QWidget*> QuickTradeForms() const override;
    void SetStockMarket(bool stocks) override;
    QWidget* NewQuickTrade(TQuote* quote) override;
    QWidget* NewQuickTrade(TQuote* quote, TOdrMkt market) override;
    void PrepareQuickTrade(QWidget* form) override;
    void AddQuickTradeForm(QWidget* form) override;
    bool ChooseMulti(TQuote*& chosen) override;
    void ReFreshAllQT(bool aShow) override;
    void CreateQuickTradeForms(const QString& aName) override;
    void SaveQuickTradeForms(const QString& aName) override;
    void SaveX5BestForms() override;
    void ShowSettings() override;
    void ShowDemoButtons() override;
    QString ProductId(QWidget* form) const override;
    bool SecTimerEnabled(QWidget* form) const override;
    void RunSecTimer(QWidget* form) override;
    bool OdrConfirm() const override;
    void SetXAcc(QWidget* form, TXAcc* acc) override;
    // The chooser's single choice of a domestic future or option.
    bool ChooseFtrOpt(TFtrOpt*& chosen) override;
    bool ChooseProduct(TOdrMkt& market, TQuote*& chosen) override;
    // The chooser's single choice of the type; false without a chooser (before login).
    bool ChooseQuote(TOdrMkt aType, TQuote*& chosen);
    void AddX5BestForm(IX5BestForm* core, QWidget* form) override;
    void RemoveX5BestForm(IX5BestForm* core) override;
    void ShowAllQTControl() override;

    // IQuickTradeLogin
    void ReloadHotKeyList() override;
    void CreateSelFtrOpt() override;
    bool LastWindowsPos() const override;
    void CreateX5BestForms() override;
    TFtrOpt* FtrOpt(QWidget* form) const override;
    void SetFtrOpt(QWidget* form, TFtrOpt* product) override;

    // Every window's foreign-futures margin panel from the account's reply.
    void UpdateExXPL(TXAcc* xacc);
    // The registry's one-second timer, running from the registry's making.
    QTimer* SecTimer() const { return secTimer_; }
    // One tick: every window's status refresh, unless the program is stopping.
    void SecTimerTimer();

private:
    class TOdrRegistry;
    void FormClosed();

    QWidget* owner_;
    std::unique_ptr<TdlgSelFtrOpt> registry_;
    std::unique_ptr<IQuickTradeRegistry> odrRegistry_;
    TRegistration servicesReg_;
    TRegistration loginReg_;
    // The order-error popup made with the registrar; kept here only without an owner.
    std::unique_ptr<TdlgQTErr> errDialog_;
    // The quantity buttons' dialog, likewise.
    std::unique_ptr<TdlgQuickTradeQty> qtyDialog_;
    // The product-list editor, likewise; the chooser window, made with the registry.
    std::unique_ptr<TdlgQTList> listDialog_;
    std::unique_ptr<TSelFtrOptWindow> chooser_;
    // The control panel, likewise.
    std::unique_ptr<Tfrm_AllQTControl> panel_;
    // The settings dialog, likewise, made when first asked for.
    std::unique_ptr<TdlgQuickTradeSettingsView> settingsDialog_;
    class TSettingsViewMaker;
    std::unique_ptr<TSettingsViewMaker> settingsMaker_;
    TRegistration settingsMakerReg_;
    // Makes the settings dialog once the settings exist.
    TdlgQuickTradeSettingsView* MakeSettingsDialog();
    QTimer* secTimer_ = nullptr;
    // The market a window made without one is made for.
    TOdrMkt market_ = omStk;
};
