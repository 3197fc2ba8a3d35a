#pragma once
// The report handlers' world for one input of the report targets: a program
// state with the report fixtures' accounts and instruments, a gateway and a
// report transport that keep what is sent, the trading and last dates, and
// no fill held from an earlier input.
#include <QList>
#include "common/DateTime.h"
#include "common/Registration.h"
#include "gateway/reports/FtrAckMat.h"
#include "gateway/reports/StkAckMat.h"
#include "gateway/session/SessionGlobals.h"
#include "tests/fuzz/FuzzWorld.h"

namespace fuzz {

class ReportWorld {
public:
    // settings: the input's setting records, applied (and taken out) before
    // the world is filled, as the program reads its settings first.
    explicit ReportWorld(QList<QByteArray>* settings = nullptr)
    {
        if (settings) ApplySettings(*settings);
        TradingDate = EncodeDate(2026, 1, 5);
        Last1 = QStringLiteral("20260102");
        StkAckMat().NoOdrMats.clear();
        ClearXReportLists();
        FillReportState();
    }

private:
    ScopedState state_;
    FuzzGateway gateway_;
    TRegistration gatewayReg_{Services().Gateway, &gateway_};
    TXReportTransport transport_;
    TRegistration transportReg_{Services().Transport, &transport_};
};

} // namespace fuzz
