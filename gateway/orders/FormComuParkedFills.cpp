// Stock fills that came before their order, retried when an order is
// accepted; and two small services of the report streams.
#include "model/trading/AccDefs.h"
#include "gateway/link/FormComu.h"
#include "model/trading/HoldDefs.h"
#include "gateway/orders/ProcOdrsThread.h"
#include "model/core/ProgramState.h"
#include "gateway/reports/StkAckMat.h"
#include "model/trading/XMatDefs.h"
#include "model/wire/XOdrReports.h"

// Retries parked stock fills, ends cancel waits on accepted orders and sets a socket's target.
// Proc501 starts the fill retry once an order is filed as accepted; the other two methods stand
// apart from it and share no state with it.
void TfrmComu::RetryNoOdrMats()
{
    IOdrWorkSteps* steps = OdrWorkSteps();
    QByteArrayList& parked = StkAckMat().NoOdrMats;
    if (!steps || parked.isEmpty()) return;
    // One setting fixes the reader for the whole parked list, so the list is taken to hold frames
    // of that one form.
    const auto retry = Settings.IsXML ? &IOdrWorkSteps::RetryOdr9501 : &IOdrWorkSteps::RetryOdr9801;
    ApplyHeldBackFills(parked, [&](const QByteArray& fill) { return (steps->*retry)(fill); });
}

void TfrmComu::ClsDTime(TOdrMkt aOdrMkt)
{
    if (aOdrMkt == omStk) {
        TAccList* accs = AccList();
        for (qsizetype i = 0; accs && i < accs->count(); ++i) {
            TAcc* acc = accs->GetAcc(i);
            if (!acc || !acc->OkOdrs) continue;
            for (qsizetype j = 0; j < acc->OkOdrs->Count(); ++j)
                if (TOdr* o = acc->OkOdrs->GetOdr(j)) o->StopCancelWait();
        }
        return;
    }
    // A market other than omStk lands here; a null list ends the loop before it starts.
    TXAccList* xaccs = XAccList();
    for (qsizetype i = 0; xaccs && i < xaccs->count(); ++i) {
        TXAcc* acc = xaccs->GetXAcc(i);
        if (!acc || !acc->OkXOdrs) continue;
        for (qsizetype j = 0; j < acc->OkXOdrs->Count(); ++j)
            if (TXOdr* o = acc->OkXOdrs->GetXOdr(j)) o->StopCancelWait();
    }
}

void TfrmComu::setSck_Addr(TGwSocket& socket, const QString& host, int port)
{
    SetSocketTarget(socket.Target, host);
    // A port of zero or less leaves the target's port alone, though the host is still set.
    if (port > 0) socket.Target.Port = quint16(port);
}
