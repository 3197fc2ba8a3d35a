// The window's "設定" button: the settings dialog for this window.
#include <QBoxLayout>
#include <QPushButton>
#include "common/TextUtil.h"
#include "quicktrade/settings/DialogQuickTradeSettingsView.h"
#include "quicktrade/window/FormQuickTrade.h"

void TfrmQuickTrade::InitSetupButton(QBoxLayout* bar)
{
    // Builds the button first, since bSetup() is used on the next two lines.
    ctl_.BuildSetupButton(this);
    bar->addWidget(ctl_.bSetup());
    connect(ctl_.bSetup(), &QPushButton::clicked, this, &TfrmQuickTrade::selFtrOptClick);
}

void TfrmQuickTrade::selFtrOptClick()
{
    TdlgQuickTradeSettingsView* dialog = dlgQuickTradeSettingsView();
    if (!dialog) return;
    // Runs until the dialog closes; then the focus goes back and the ladder is repainted, so
    // changed settings show at once.
    dialog->ShowModalFor(this, core_.XAcc(), core_.Ftr(), core_.Opt());
    SetQTYFocus();
    gridX_->viewport()->update();
}
