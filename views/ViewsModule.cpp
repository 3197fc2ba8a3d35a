#include "views/ViewsModule.h"

#include <climits>
#include "shell/mainwindow/MainState.h"
#include "views/FormCutXOrd.h"

TViewsModule::TViewsModule(TMainState& state) : state_(state)
{
    // What a test registered first stays.
    views_ = TRegistration::TryRegister(ShellServices().AccountViews, static_cast<IAccountViews*>(this));
    if (!OdrViews().CutXOrd) OdrViews().CutXOrd = this;
}

TViewsModule::~TViewsModule()
{
    if (OdrViews().CutXOrd == this) OdrViews().CutXOrd = nullptr;
}

void TViewsModule::CreateLoginForms(QWidget* owner)
{
    if (!frmCutXOrd) frmCutXOrd = new TfrmCutXOrd(owner, state_.ExeDir + QStringLiteral("User/CutXOrd.ini"));
}

void TViewsModule::ShowWebXQry() {}

void TViewsModule::ShowWebEXQry() {}

void TViewsModule::ShowWebERadar() {}

int TViewsModule::GetQty(TQuote* aQuote) const { return frmCutXOrd ? frmCutXOrd->GetQty(aQuote) : INT_MAX; }
