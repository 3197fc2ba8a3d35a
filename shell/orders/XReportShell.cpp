#include "shell/orders/XReportShell.h"

#include "shell/mainwindow/FormWave.h"
#include "shell/orders/OdrEntry.h"
#include "shell/orders/OdrViews.h"

void TXReportShell::PlayWave(const QString& code, TDateTime eventTime)
{
    if (frmWave) frmWave->Play(code, eventTime);
}

void TXReportShell::UpdateXOdr(TXOdr* odr, bool b1) { odrs_.UpdateXOdr(odr, b1); }

bool TXReportShell::QuickTradeCheckMat(TXMat* mat)
{
    IQuickTradeRegistry* reg = OdrViews().QuickTrade;
    if (!reg) return false;
    for (IQuickTradeWindow* w : reg->QuickTradeForms())
        if (w && w->CheckMat(mat)) return true;
    return false;
}

void TXReportShell::UpDateStopLoss(TXMat* mat)
{
    if (IQuickTradeRegistry* reg = OdrViews().QuickTrade) reg->UpDateStopLoss(mat);
}

void TXReportShell::UpDateTakeProfit(TXMat* mat)
{
    if (IQuickTradeRegistry* reg = OdrViews().QuickTrade) reg->UpDateTakeProfit(mat);
}

void TXReportShell::XHoldsSetNeedUpdate()
{
    if (IXHoldsView* holds = OdrViews().XHolds) holds->SetNeedUpdate();
}

void TXReportShell::NewXMat(TXMat* mat, TXAccFtrOpt* pos, const QString& tag) { odrs_.NewXMat(mat, pos, tag); }

bool TXReportShell::XOdrsInsertTop(TXOdr* odr)
{
    IXOdrsView* list = OdrViews().XOdrs;
    return list && list->InsertTopXOdr(odr);
}
