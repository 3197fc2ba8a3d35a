// TCancelAllRetries: a derivatives window's cancel-all run again while
// something of the side is pending.
#include "quicktrade/orders/CancelAllRetries.h"
#include <QTimer>
#include "model/trading/XOdrBooks.h"
#include "quicktrade/ladder/QuickTradeCore.h"

namespace {

constexpr int kXDelTimerMs = 200;
constexpr int kXDelTimerTicks = 100;

QString SideName(TBS bs) { return bs == bsBuy ? QStringLiteral("bsBuy") : QStringLiteral("bsSell"); }

} // namespace

TCancelAllRetries::TCancelAllRetries(TQuickTradeCore& core, std::function<bool(TBS)> cancelAll)
    : core_(core), cancelAll_(std::move(cancelAll)), xBuyDelTimer_(new QTimer(this)), xSellDelTimer_(new QTimer(this))
{
    // The timers are only prepared here; nothing ticks until Start.
    for (QTimer* t : {xBuyDelTimer_, xSellDelTimer_}) t->setInterval(kXDelTimerMs);
    connect(xBuyDelTimer_, &QTimer::timeout, this, &TCancelAllRetries::XBuyDelTimerTimer);
    connect(xSellDelTimer_, &QTimer::timeout, this, &TCancelAllRetries::XSellDelTimerTimer);
}

TCancelAllRetries::~TCancelAllRetries() = default;

// The count is left alone, so a caller that wants a fresh run must call NewRun first.
void TCancelAllRetries::Start(TBS aBS) { (aBS == bsBuy ? xBuyDelTimer_ : xSellDelTimer_)->start(); }

void TCancelAllRetries::Stop()
{
    xBuyDelTimer_->stop();
    xSellDelTimer_->stop();
}

void TCancelAllRetries::RunXDelTimer(QTimer* timer, TBS aBS)
{
    // The limit only stops further ticks; this one still runs the cancel-all and is logged.
    // Because both timers raise the same count, a run lasts about 20 seconds with one side ticking
    // and about 10 with both.
    if (delTimerCnt_ >= kXDelTimerTicks) timer->stop();
    // False means nothing is pending any more, which ends this side's retries while the other
    // side's timer goes on.
    if (!cancelAll_(aBS)) timer->stop();
    core_.QTLog(QStringLiteral("CancelAllXOdrs(") + SideName(aBS) + QStringLiteral(") : ")
                + QString::number(delTimerCnt_) + u':' + QString::number(XOdrBooks().XOdrsSent.Count()));
    ++delTimerCnt_;
}

void TCancelAllRetries::XBuyDelTimerTimer() { RunXDelTimer(xBuyDelTimer_, bsBuy); }

void TCancelAllRetries::XSellDelTimerTimer() { RunXDelTimer(xSellDelTimer_, bsSell); }
