/*
 * Has the quick-trade services make a window for a product, prepare and register it, then shows
 * it, binds the account, sizes it and refreshes.
 */
#include "views/positions/FlashQuickTrade.h"
#include <algorithm>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XPosDefs.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/Prompts.h"

void OpenFlashQuickTrade(QWidget* near, TFtrOpt* product, TXAcc* acc)
{
    if (!product) return;
    if (IsDemo && acc && acc->XAccFtrOpts)
        if (TXAccFtrOpt* pos = acc->XAccFtrOpts->FindXAccFtrOpt(product)) {
            pos->SetAPDirty(true);
            Prompts().ShowMessage(pos->CanUseAvgPrice().toString());
        }
    IQuickTradeServices* qt = ShellServices().QuickTrade.Get();
    QWidget* form = qt ? qt->NewQuickTrade(product) : nullptr;
    // Without services, or when they make no window, nothing further happens.
    if (!form) return;
    qt->PrepareQuickTrade(form);
    qt->AddQuickTradeForm(form);
    form->show();
    qt->SetXAcc(form, acc);
    QScreen* screen = near && near->screen() ? near->screen() : QApplication::primaryScreen();
    // At a width of 1920 a sixth is 320: a size hint of 400 gives 400, one of 2500 stops at 1920.
    // A height of 1080 gives 810.
    const QRect s = screen->geometry();
    // A sixth of the screen, or what the window needs to show its texts.
    const int w = std::max(s.width() / 6, std::min(form->sizeHint().width(), s.width())), h = s.height() - s.height() / 4;
    form->setGeometry(s.width() / 2 - w / 2, s.height() / 2 - h / 2, w, h);
    qt->ReFreshAllQT(false);
}
