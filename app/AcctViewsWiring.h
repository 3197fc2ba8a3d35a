#pragma once
// What the gateway's account queries and the quick-trade windows ask of the
// account views, answered where both areas meet: the replies of the margin
// query reach the margin window, the quick-trade windows read the account
// it shows and get its figures, and the settings, the error list and the
// quote facade answer the rest. Fills the slots it finds empty for as long
// as it lives. Main thread.
#include "common/Registration.h"
#include "gateway/GatewayServices.h"
#include "quicktrade/parts/XPLPanelSource.h"
#include "views/ViewsModule.h"
#include "views/ViewsServices.h"

class TAcctViewsWiring : public IAcctQueryViews, public IXPLPanelSource, public IQuickTradeXPL {
public:
    TAcctViewsWiring();
    ~TAcctViewsWiring() override;
    TAcctViewsWiring(const TAcctViewsWiring&) = delete;
    TAcctViewsWiring& operator=(const TAcctViewsWiring&) = delete;

    // IAcctQueryViews
    TXAcc* XHoldsAcc() const override;
    void ClearXHolds() override;
    void ReloadGridXHolds(const QStringList& lines) override;
    void AddXPL(const QString& entry) override;
    TXAcc* XExHoldsAcc() const override;
    void ReloadGridXExHolds() override;
    void UpdateExXPL(TXAcc* xacc) override;
    void SubscribeStk(TStk* stk, const QString& tag) override;
    bool FtrAve() const override;
    bool G233Confirm() const override;
    void AddErrKind(const QString& kind, const QString& text) override;

    // IXPLPanelSource: the margin window's account, none before it exists.
    TXAcc* XPLAcc() const override;

    // IQuickTradeXPL: every quick-trade window's margin panel.
    void UpdateXPL(TXAcc* acc) override;

private:
    TRegistration acctViews_;
    TRegistration xplPanel_;
    TRegistration quickTradeXPL_;
};

// The account views as the program makes them, with the wiring above.
class TAppViewsModule : public TViewsModule {
public:
    explicit TAppViewsModule(TMainState& state) : TViewsModule(state) {}

private:
    TAcctViewsWiring wiring_;
};
