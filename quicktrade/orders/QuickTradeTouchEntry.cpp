// TfrmQuickTrade: touches and OCO pairs entered by hand, from a touch column
// of the ladder or from the touch price buttons, through the touch logic
// (touch/TouchEntry) once the window's order checks passed.
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/orders/QuickTradeTouchParts.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/mainwindow/Prompts.h"


// ---- Product texts --------------------------------------------------------------------------------

QString TfrmQuickTrade::TouchProductId() const
{
    if (const TStk* s = core_.Stk()) return s->ID();
    if (const TFtr* f = core_.Ftr()) return f->IdYYYYMM;
    if (const TOpt* o = core_.Opt()) return o->Id10();
    if (const TExFtr* x = core_.ExFtr()) return x->IdYYYYMM;
    return core_.Quote() ? core_.Quote()->ID() : QString();
}

QString TfrmQuickTrade::TouchCaption() const
{
    if (const TStk* s = core_.Stk()) return s->ID();
    if (const TFtr* f = core_.Ftr()) return f->Id + u' ' + f->YYYYMM;
    if (const TOpt* o = core_.Opt()) return o->Id + u'-' + o->YYYYMM + u'-' + o->SPriceStr() + u'-' + o->CPStr();
    if (const TExFtr* x = core_.ExFtr()) return x->Id + u' ' + x->YYYYMM;
    return QString();
}

void TfrmQuickTrade::RefreshOwnTouchCols()
{
    ShowOwnTouches();
    gridX_->unsetCursor();
}

// ---- From a touch column --------------------------------------------------------------------------

void TfrmQuickTrade::QTClickTouch(Currency aPrice, int aRow, TBS aBS, const QString& aOpenCode, TOdrLimit aOdrLmt)
{
    if (!ctl_.IsTouchLaw()) return;
    // A touch at the last price would fire on the next quote: nothing to wait for.
    if (aPrice == core_.CurSalPrice()) return;
    if (!ChkCanOrder(aBS, aPrice.toString(), true)) return;
    if (!core_.Quote()) return;
    if (Touch().entry.ColumnClick(TouchWindow(), TouchRules(), aBS, aPrice, core_.GetRowPrice(aRow),
                                  ctl_.edtQty()->text().trimmed().toInt(), aOpenCode, aOdrLmt))
        RefreshOwnTouchCols();
}

// ---- From the touch price buttons -----------------------------------------------------------------

bool TfrmQuickTrade::PriceTouchClick(TBS aBS, Currency price)
{
    if (price == core_.CurSalPrice()) return false;
    if (!ChkCanOrder(aBS, price.toString(), true)) return false;
    if (ctl_.GetStopLoss()) {
        Prompts().ShowMessage(DispStr(QStringLiteral("有設\"停損觸價\"")));
        return false;
    }
    if (!core_.Quote()) return false;
    const TZVCurrList& ladder = core_.Quote()->PriceList;
    if (!Touch().entry.PriceButton(TouchWindow(), aBS, price, ladder.Strings(ladder.IndexOf(price)),
                                   ctl_.edtQty()->text().trimmed().toInt(), ctl_.GetOpenCode()))
        return false;
    RefreshOwnTouchCols();
    return true;
}
