#pragma once
// The shell's side of the futures and foreign-futures report handlers
// (FtrAckMat.h): sounds, the order list and the positions window. Their
// order events reach the windows through the order hub's subscription.
// Main thread.
#include "gateway/reports/FtrAckMat.h"

class TXReportShell : public IXReportShell {
public:
    void PlayWave(const QString& code, TDateTime eventTime) override;
    void XHoldsSetNeedUpdate() override;
    bool XOdrsInsertTop(TXOdr* odr) override;
};
