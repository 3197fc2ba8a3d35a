#pragma once
// The shell's side of the futures and foreign-futures report handlers
// (FtrAckMat.h): sounds, the main window's order and fill events, the
// quick-trade windows, the order list and the positions window. Main thread.
#include "gateway/reports/FtrAckMat.h"

class TOdrEntry;

class TXReportShell : public IXReportShell {
public:
    explicit TXReportShell(TOdrEntry& odrs) : odrs_(odrs) {}
    void PlayWave(const QString& code, TDateTime eventTime) override;
    void UpdateXOdr(TXOdr* odr, bool b1) override;
    bool QuickTradeCheckMat(TXMat* mat) override;
    void UpDateStopLoss(TXMat* mat) override;
    void UpDateTakeProfit(TXMat* mat) override;
    void XHoldsSetNeedUpdate() override;
    void NewXMat(TXMat* mat, TXAccFtrOpt* pos, const QString& tag) override;
    bool XOdrsInsertTop(TXOdr* odr) override;

private:
    TOdrEntry& odrs_;
};
