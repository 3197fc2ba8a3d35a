/*
 * Keeps one marker for each kind of account query and decides when it lapses. Asking stores the
 * account with the clock time, and Expire compares that time with the limit. A holdings marker
 * still set turns a further window request away.
 */
#include "gateway/accounts/AccountQueries.h"

#include "common/Clock.h"
#include "gateway/link/FormComu.h"
#include "model/core/QELGlobals.h"
#include "model/trading/AccDefs.h"

namespace {
constexpr qint64 kMsPerSec = 1000;
} // namespace

void TAccountQueries::HoldAsked(TAcc* acc)
{
    hold_ = acc;
    holdAtMs_ = UtcNowMs();
}

void TAccountQueries::Asked213(TXAcc* xacc)
{
    acc213_ = xacc;
    at213Ms_ = UtcNowMs();
}

void TAccountQueries::EndDerivativeQueries()
{
    SetAcc218(nullptr, 0);
    acc219_ = nullptr;
    acc213_ = nullptr;
}

void TAccountQueries::Expire(qint64 now)
{
    const qint64 limit = qint64(kTimeoutSec) * kMsPerSec;
    // With a 30-second limit the marker goes at exactly 30000 ms, not one tick later.
    if (hold_ && now - holdAtMs_ >= limit) {
        LogToMain(QStringLiteral("庫存查詢逾時 ") + hold_->AccNo);
        hold_ = nullptr;
    }
    if (acc213_ && now - at213Ms_ >= limit) {
        LogToMain(QStringLiteral("213 未平倉查詢逾時 ") + acc213_->AccNo);
        acc213_ = nullptr;
    }
}

void TAccountQueries::SendHoldings(TAcc* acc)
{
    if (link_.Settings.IsXML) link_.Get513(acc);
    else link_.Get113(acc);
}

void TAccountQueries::QueryHoldings(TAcc* acc)
{
    if (!acc) return;
    if (hold_) {
        LogToMain(QStringLiteral("庫存尚在查詢，請稍後重試..."));
        return;
    }
    if (IsDemo) {
        // ProcGet113 takes its demo account from this marker and clears it before returning.
        hold_ = acc;
        link_.ProcGet113(QByteArray());
    } else {
        SendHoldings(acc);
    }
}
