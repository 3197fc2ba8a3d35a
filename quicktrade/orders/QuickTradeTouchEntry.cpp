// TfrmQuickTrade: touches and OCO pairs entered by hand, from a touch column
// of the ladder or from the touch price buttons. The instrument's touch list
// owns what is made here; the window only stamps its handle on it.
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
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchRules.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/mainwindow/Prompts.h"

namespace {

const QString kSamePriceOCO = QStringLiteral("OCO觸價與第一次價格相同!");

void AddErrText(const QString& msg)
{
    if (dlgErr()) dlgErr()->addErr(msg);
    else AddErr(msg);
}

} // namespace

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

// ---- Found or made ---------------------------------------------------------------------------------

TTouch* TfrmQuickTrade::ObtainTouch(const QString& key, TBS aBS, Currency price, TOdrLimit aOdrLmt,
                                    const QString& aOpenCode, const QString& addTag, bool apart)
{
    TQuote* q = core_.Quote();
    TTouchBook book(q->TouchList);
    TTouch* t = apart ? nullptr : book.Find(key);
    if (!t) {
        core_.QTLog(GetAccNoText() + u'.' + TouchProductId() + addTag + key);
        auto made = std::make_unique<TTouch>(tkNormal, q, core_.AccObj(), q->RefPrice(), price, aBS,
                                             edtQty_->text().trimmed().toInt(), aOdrLmt, aOpenCode,
                                             QStringLiteral("0"));
        t = apart ? book.AddApart(key, std::move(made)) : book.Add(key, std::move(made));
    }
    t->aCaption = TouchCaption();
    return t;
}

void TfrmQuickTrade::RefreshOwnTouchCols()
{
    if (core_.QTOdrMkt() == omStk) UpdateAccTouch(core_.Acc(), core_.Stk());
    else UpdateXAccTouch(core_.XAcc(), core_.FtrOpt());
    gridX_->unsetCursor();
}

// ---- From a touch column --------------------------------------------------------------------------

void TfrmQuickTrade::QTClickTouch(Currency aPrice, const QString& BSStr, int aRow, TBS aBS, const QString& aOpenCode,
                                  TOdrLimit aOdrLmt)
{
    if (!IsTouchLaw()) return;
    // A touch at the last price would fire on the next quote: nothing to wait for.
    if (aPrice == core_.FCurSalPrice) return;
    if (!ChkCanOrder(aBS, aPrice.toString(), true)) return;
    if (!core_.Quote()) return;
    const int law = GetTouchIndex();
    QString key = GetAccNoText() + BSStr + core_.GetRowPrice(aRow);
    if (law == kOCOLaw) {
        if (core_.TempOCOTouch && core_.TempOCOTouch->DPrice == aPrice) {
            AddErrText(kSamePriceOCO);
            return;
        }
        // Each leg its own touch, so a pair never meets an older touch at its price.
        key += u'_' + TWenloIni::FloatToStr(NowUtc8());
    }
    TTouch* t = ObtainTouch(key, aBS, aPrice, aOdrLmt, aOpenCode, QStringLiteral(" FTR Touch Add!"), law == kOCOLaw);
    const int qty = edtQty_->text().trimmed().toInt();
    TTouchBook book(core_.Quote()->TouchList);
    if (law == kTouchLaw) {
        t->QTY = t->Enabled ? t->QTY + qty : qty;
        book.SetEnabled(t, true);
    } else if (TTouch* first = core_.TempOCOTouch) {
        first->OCOTouch = t;
        t->OCOTouch = first;
        book.SetEnabled(first, true);
        book.SetEnabled(t, true);
        first->TouchKind = tkCustomOCO;
        t->TouchKind = tkCustomOCO;
        core_.TempOCOTouch = nullptr;
        core_.QTLog(QStringLiteral("QTClick OCO Finish ") + key);
    } else {
        core_.TempOCOTouch = t;
        core_.QTLog(QStringLiteral("QTClick OCO First ") + key);
    }
    t->FHandle = core_.FHandle;
    t->OpenCode = aOpenCode;
    t->OdrLmt = aOdrLmt;
    RefreshOwnTouchCols();
}

// ---- From the touch price buttons -----------------------------------------------------------------

bool TfrmQuickTrade::PriceTouchClick(TBS aBS, Currency price, const QString& priceText)
{
    if (price == core_.FCurSalPrice) return false;
    if (!ChkCanOrder(aBS, price.toString(), true)) return false;
    if (GetStopLoss()) {
        Prompts().ShowMessage(DispStr(QStringLiteral("有設\"停損觸價\"")));
        return false;
    }
    const QString openCode = GetOpenCode();
    const QString key = GetAccNoText() + (aBS == bsBuy ? u'B' : u'S') + priceText;
    TTouch* t = ObtainTouch(key, aBS, price, olROD, openCode, QStringLiteral(" Touch Add!"));
    const int qty = edtQty_->text().trimmed().toInt();
    t->QTY = t->Enabled ? t->QTY + qty : qty;
    TTouchBook(core_.Quote()->TouchList).SetEnabled(t, true);
    t->FHandle = core_.FHandle;
    t->OpenCode = openCode;
    t->OdrLmt = olROD;
    RefreshOwnTouchCols();
    return true;
}
