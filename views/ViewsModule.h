#pragma once
// The account views as the program adds them to the main window: the one
// registrar of the views area. It fills the shell's account-view actions
// and the split size the order entry asks for, and makes the views' windows
// where the program makes its forms. Lives as long as the main window.
// Main thread.
#include <QPointer>
#include <memory>
#include <vector>
#include "common/Registration.h"
#include "shell/ShellServices.h"
#include "shell/orders/OdrViews.h"
#include "shell/settings/DialogConfig.h"

class TMainState;
class TfrmWeb_ERadar;
class TfrmWeb_EXQry;
class TfrmWeb_XQry;
class TfrmXOdrs;
class TfrmHolds;
struct TOdrDialogs;
class TfrmRTXHolds;
class TfrmXHolds;
class TfrmXExHolds;
class TfrmX5Best;
class TfrmXPL;
class TFtrOpt;

class TViewsModule : public IViewsModule,
                     public IAccountViews,
                     public IAccountViewsLogin,
                     public ICutXOrd,
                     public IConfigNeighbours {
public:
    explicit TViewsModule(TMainState& state);
    ~TViewsModule() override;
    TViewsModule(const TViewsModule&) = delete;
    TViewsModule& operator=(const TViewsModule&) = delete;

    // The split-order settings over "User/CutXOrd.ini" and the fills
    // window, owned by owner.
    void CreateLoginForms(QWidget* owner) override;
    // The web views, each set as its global; the program makes them among
    // its forms after the main window.
    std::unique_ptr<TfrmWeb_XQry> MakeWebXQry();
    std::unique_ptr<TfrmWeb_ERadar> MakeWebERadar();
    std::unique_ptr<TfrmWeb_EXQry> MakeWebEXQry();

    // A new empty five-best window, shown and in the registry.
    void NewX5Best() override;
    // A five-best window of the product (may be nullptr), in the registry,
    // not shown: what the saved five-best windows are restored with. It
    // destroys itself when closed; those left go with the module.
    TfrmX5Best* MakeX5Best(TFtrOpt* product);
    QWidget* MakeX5BestForm(TFtrOpt* product) override;
    // The real-time positions window, made on first show and kept to the
    // end; it is the positions' view from then on. Shown, then its margin
    // figures for its account.
    void ShowRTXHolds() override;
    // The position query window, made on first show and kept to the end.
    void ShowXHolds() override;
    // The foreign positions window, made when missing, shown (which sends
    // its query).
    void ShowXExHolds() override;
    // The order list, made on first show and kept to the end.
    void ShowXOdrs() override;
    // The margin window, made at login (or on first show), then shown.
    void ShowXPL() override;
    // The stock inventory, made on first show and kept to the end; it is
    // the holdings' view from then on.
    void ShowHolds() override;
    void ShowWebXQry() override;
    void ShowWebEXQry() override;
    void ShowWebERadar() override;
    // The foreign positions window's column widths, when it exists and shows.
    void SaveXExHoldsGrid() override;
    // The order list, the real-time positions and the position query
    // windows when they exist (create makes and shows the latter two); the
    // others are not built yet.
    QWidget* PosWindow(const QString& aName, bool create) override;

    // ---- IAccountViewsLogin --------------------------------------------------
    // The margin window "保證金查詢" with "User/Client.ini", the login's
    // "損益.ini" rolled to today; kept to the end.
    void CreateXPL() override;
    // Its automatic query timer, every intervalMs.
    void StartAutoXPL(int intervalMs) override;
    // The foreign positions window, hidden; kept to the end.
    void CreateXExHolds() override;
    TfrmXExHolds* XExHolds() const { return xexholds_.get(); }

    // The split-order settings' size; no split before they exist.
    int GetQty(TQuote* aQuote) const override;
    QWidget* SettingsPanel() override;
    void LoadToIni() override;
    bool SaveToIni() override;

    // What the settings dialog asks: the quick-trade setting, the order
    // confirmation (dlgConfirm filled from the fields, run modally); the
    // order list, when made, re-initialises its grid.
    bool OdrConfirm() const override;
    int ShowOdrConfirm(const TOdrConfirmFields& fields) override;
    void InitGridXOdrs() override;

    // The order actions' dialogs, made with the module.
    TOdrDialogs& Dialogs() const { return *dialogs_; }

private:
    TMainState& state_;
    TRegistration views_;
    TRegistration viewsLogin_;
    TRegistration neighbours_;
    std::unique_ptr<TOdrDialogs> dialogs_;
    std::unique_ptr<TfrmXOdrs> xodrs_;
    std::unique_ptr<TfrmHolds> holds_;
    TRegistration holdsView_;
    std::unique_ptr<TfrmRTXHolds> rtxholds_;
    TRegistration rtxholdsView_;
    std::unique_ptr<TfrmXHolds> xholds_;
    std::unique_ptr<TfrmXExHolds> xexholds_;
    std::vector<QPointer<TfrmX5Best>> x5bests_;
    std::unique_ptr<TfrmXPL> xpl_;
};
