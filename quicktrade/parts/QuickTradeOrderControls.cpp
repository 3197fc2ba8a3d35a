#include "quicktrade/parts/QuickTradeOrderControls.h"

#include <QCheckBox>
#include <QSpinBox>
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/window/RadioGroup.h"

int TQuickTradeOrderControls::GetTouchIndex() const { return rgLaw->ItemIndex(); }

void TQuickTradeOrderControls::SetTouchIndex(int index) { rgLaw->SetItemIndex(index); }

int TQuickTradeOrderControls::GetTouchDel() const { return rgLaw->ItemIndex() >= 0 ? rgTouchDel->ItemIndex() : 0; }

TMktPriceType TQuickTradeOrderControls::GetTouchMode() const
{
    switch (rgTouchMode->ItemIndex()) {
    case 1: return mtMktPrice;
    case 2: return mtScope;
    default: return mtLimit;
    }
}

bool TQuickTradeOrderControls::GetStopLoss() const
{
    return cbxStopLoss->isChecked() && dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnVRule()
           && rgLaw->ItemIndex() == 1;
}

bool TQuickTradeOrderControls::GetTakeProfit() const
{
    return cbxTakeProfit->isChecked() && dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnVRule()
           && rgLaw->ItemIndex() == 1;
}

int TQuickTradeOrderControls::GetStopLossTick() const { return sedtStopLossTick->value(); }

int TQuickTradeOrderControls::GetTakeProfitTick() const { return sedtTakeProfitTick->value(); }

int TQuickTradeOrderControls::GetStopLossTick2() const { return sedtStopLossTick2->value(); }

int TQuickTradeOrderControls::GetTakeProfitTick2() const { return sedtTakeProfitTick2->value(); }

int TQuickTradeOrderControls::GetStopLossMove() const { return rgStopLossMove->ItemIndex(); }

void TQuickTradeOrderControls::cb_OCOClick(QCheckBox* sender)
{
    if (!sender || !sender->isChecked()) return;
    if (sender == cbOCO) cbOCO2->setChecked(false);
    if (sender == cbOCO2) cbOCO->setChecked(false);
}

QString TQuickTradeOrderControls::GetOpenCode() const
{
    const int i = rgOpenCode ? rgOpenCode->ItemIndex() : -1;
    return i >= 0 && i <= 3 ? QString::number(i) : QStringLiteral("0");
}

TOdrLimit TQuickTradeOrderControls::GetOdrLmt() const
{
    const QString text = rgOdrLimit ? rgOdrLimit->Text(rgOdrLimit->ItemIndex()) : QString();
    if (text == u"FOK") return olFOK;
    if (text == u"IOC") return olIOC;
    return olROD;
}

bool TQuickTradeOrderControls::IsTouchLaw() const
{
    const int i = GetTouchIndex();
    return i == kTouchLaw || i == kOCOLaw;
}

bool TQuickTradeOrderControls::IsLawOn() const { return GetTouchIndex() != 0; }
