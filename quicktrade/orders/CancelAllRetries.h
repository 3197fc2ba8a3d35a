#pragma once
// The cancel-all retries of a derivatives window: while a side's cancel-all
// leaves something pending, it runs again every 200 ms, up to 100 ticks a
// run. Each click of a cancel-all button starts one run, whose ticks both
// sides share. The window owns it. Main thread.
#include <QObject>
#include <functional>
#include "model/trading/OdrDefs.h"

class QTimer;
class TQuickTradeCore;

class TCancelAllRetries : public QObject {
public:
    // cancelAll: the side's cancel-all once more; true while something is still pending.
    TCancelAllRetries(TQuickTradeCore& core, std::function<bool(TBS)> cancelAll);
    ~TCancelAllRetries() override;

    // A click's first pending side: the ticks count from 0 again.
    void NewRun() { delTimerCnt_ = 0; }
    // The side's retries run.
    void Start(TBS aBS);
    void Stop();
    // One tick of a side's timer.
    void XBuyDelTimerTimer();
    void XSellDelTimerTimer();
    QTimer* XBuyDelTimer() const { return xBuyDelTimer_; }
    QTimer* XSellDelTimer() const { return xSellDelTimer_; }
    // Retry ticks of the current run, shared by both sides.
    int DelTimerCnt() const { return delTimerCnt_; }

private:
    void RunXDelTimer(QTimer* timer, TBS aBS);

    TQuickTradeCore& core_;
    std::function<bool(TBS)> cancelAll_;
    QTimer* xBuyDelTimer_;
    QTimer* xSellDelTimer_;
    int delTimerCnt_ = 0;
};
