// The automatic account queries: every account once after login, one
// holdings and one open-position query at a time, and the foreign positions
// again shortly after each foreign-futures fill.
#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "gateway/link/FormComu.h"
#include "common/Sinks.h"

namespace {
const QString kExHoldRange = QStringLiteral("hacctobj,hposilist");
constexpr qint64 kMsPerSec = 1000;
} // namespace

void TfrmComu::InitAcctQuery()
{
    // The one-second tick sets the pace of all the automatic queries. The checks for the first and
    // second second after a fill depend on it, so a longer interval could miss them.
    AutoQryHoldTimer.setInterval(1000);
    connect(&AutoQryHoldTimer, &QTimer::timeout, this, &TfrmComu::AutoQryHoldTimerTimer);
    AutoQryHoldTimer.start();
}

// Keeps at most one entry per account. A stamp of 0 asks for a single query at the next tick; an
// account already waiting is left with its present schedule in that case.
void TfrmComu::GetExFtrHold(TXAcc* aXAcc, bool isRightNow)
{
    if (!aXAcc) return;
    qsizetype at = -1;
    for (qsizetype i = 0; i < ExFtrHoldAccQue.size() && at < 0; ++i)
        if (ExFtrHoldAccQue.at(i).XAcc == aXAcc) at = i;
    if (isRightNow) {
        if (at < 0) ExFtrHoldAccQue.append(TExHoldWait{aXAcc, 0});
        return;
    }
    // A later fill moves the queries after it.
    if (at >= 0) ExFtrHoldAccQue[at].StampMs = UtcNowMs();
    else ExFtrHoldAccQue.append(TExHoldWait{aXAcc, UtcNowMs()});
}

void TfrmComu::ExpireAcctQueries()
{
    const qint64 now = UtcNowMs();
    FQueries.Expire(now);
    const qint64 limit = qint64(TAccountQueries::kTimeoutSec) * kMsPerSec;
    // Runs from the end so that removing an entry does not shift those still to be visited.
    for (qsizetype i = FExHoldCmds.size() - 1; i >= 0; --i)
        if (now - FExHoldCmds.at(i).SentMs >= limit) {
            LogToMain(QStringLiteral("hacctinfo 逾時 ") + FExHoldCmds.at(i).NetSeqNo + QLatin1Char(' ')
                      + FExHoldCmds.at(i).AccNo);
            FExHoldCmds.removeAt(i);
        }
}

void TfrmComu::AutoQryHoldTimerTimer()
{
    ExpireAcctQueries();
    if (Settings.EnForeign) {
        const qint64 now = UtcNowMs();
        for (qsizetype i = ExFtrHoldAccQue.size() - 1; i >= 0; --i) {
            // A copy, because the entry may be removed before its account is used.
            const TExHoldWait w = ExFtrHoldAccQue.at(i);
            if (w.StampMs == 0) {
                ExFtrHoldAccQue.removeAt(i);
                GethAcctinfo(w.XAcc, kExHoldRange);
                continue;
            }
            const qint64 sec = (now - w.StampMs) / kMsPerSec;
            LogToMain(QStringLiteral("TfrmComu.AutoQryHoldTimerTimer ") + w.XAcc->AccNo + QStringLiteral(" Sec = ")
                      + QString::number(sec));
            // Whole seconds, rounded down: 1.9 s counts as 1. After a fill the account is queried
            // at seconds 1 and 2, seconds 3 to 9 pass with a log line only, and the first tick at
            // 10 or more queries a last time.
            if (sec == 1 || sec == 2) {
                GethAcctinfo(w.XAcc, kExHoldRange);
            } else if (sec >= 10) {
                // A tick that came late still ends the entry.
                ExFtrHoldAccQue.removeAt(i);
                GethAcctinfo(w.XAcc, kExHoldRange);
            }
        }
    }
    if (AutoQryAccs.isEmpty()) return;
    // At most one account leaves the list per tick. While the first one waits for its marker those
    // behind it wait too, even if their own kind of query is free.
    TAccObj* first = AutoQryAccs.first();
    if (auto* acc = dynamic_cast<TAcc*>(first)) {
        if (FQueries.HoldAcc()) return;
        AutoQryAccs.removeFirst();
        FQueries.SendHoldings(acc);
    } else if (auto* xacc = dynamic_cast<TXAcc*>(first)) {
        // GetXHold0 would put the account back at the end of the list if a 213 query were still
        // out, so the marker is checked before the account is taken off.
        if (FQueries.Acc213()) return;
        AutoQryAccs.removeFirst();
        if (Settings.EnFtr) GetXHold0(xacc);
        if (Settings.EnForeign) GethAcctinfo(xacc, kExHoldRange);
    } else {
        AutoQryAccs.removeFirst();
    }
}
