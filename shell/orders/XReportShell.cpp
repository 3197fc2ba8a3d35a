/*
 * Passes report side effects to the wave form and the registered windows, each skipped while it
 * does not exist.
 */
#include "shell/orders/XReportShell.h"

#include "shell/mainwindow/FormWave.h"
#include "shell/orders/OdrViews.h"

void TXReportShell::PlayWave(const QString& code, TDateTime eventTime)
{
    if (frmWave()) frmWave()->Play(code, eventTime);
}

void TXReportShell::XHoldsSetNeedUpdate()
{
    if (IXHoldsView* holds = OdrViews().XHolds) holds->SetNeedUpdate();
}

bool TXReportShell::XOdrsInsertTop(TXOdr* odr)
{
    IXOdrsView* list = OdrViews().XOdrs;
    // No list counts as not inserted.
    return list && list->InsertTopXOdr(odr);
}
