#pragma once
// The order hub with the real transport over frmComu and the order worker,
// the program's registrations in place; the gateway tests' kit for the
// simulator.
#include "app/ComuOdrTransport.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "gateway/orders/ProcOdrsThread.h"
#include "gateway/GatewayServices.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrRequestKit.h"

// The application is made before the fixture's members: frmComu starts its
// timers as it is made, and a timer needs the application's event loop.
struct TAppFirst {
    TAppFirst() { EnsureTestApp(); }
};

class OdrHubTransport : private TAppFirst, public OdrWorld {
protected:
    void SetUp() override
    {
        comutest::EnsureCoreApp();
        OdrWorld::SetUp();
        // The real transport in place of the recording one.
        transportReg.Reset();
        logReg = TRegistration(LogSinkSlot(), &sink);
        errReg = TRegistration(ErrorSinkSlot(), &sink);
        workerReg = TRegistration(GatewayServices().Worker, &worker);
        comu.Settings.PROXY = true;
        // No certificate signing: orders go without the account's certificate.
        savedExternal_ = External;
        External = false;
    }
    void TearDown() override
    {
        real.Unregister();
        External = savedExternal_;
        workerReg.Reset();
        logReg.Reset();
        errReg.Reset();
        OdrWorld::TearDown();
    }
    TOdrObj* Go(TQuote* q, TAccObj* a, int qty) { return entry->GoSendOdr(LimitOrder(q, a, bsBuy, qty, Cur("500"))); }

    RecordingSink sink;
    TfrmComu comu;
    TOrderWorker worker{comu};
    TComuOdrTransport real{comu, worker};
    bool savedExternal_ = false;
    TRegistration logReg, errReg, workerReg;
};
