#pragma once
// The account queries in flight on the link: which account each of the
// holdings (113/513), open-position (213), profit-and-loss (218/225) and
// position (219) queries is out for, and where a holdings query goes. A
// marker is set when its request is queued and cleared by its reply; the
// holdings and open-position markers also go after kTimeoutSec without a
// reply, so the automatic queries never wait behind a lost one. Owned by
// the link; main thread.
#include <QtGlobal>

#include "common/DateTime.h"

class TAcc;
class TXAcc;
class TfrmComu;

class TAccountQueries {
public:
    // Seconds of the program clock after which an unanswered marker goes.
    static constexpr int kTimeoutSec = 30;

    explicit TAccountQueries(TfrmComu& link) : link_(link) {}
    TAccountQueries(const TAccountQueries&) = delete;
    TAccountQueries& operator=(const TAccountQueries&) = delete;

    // ---- Holdings (113 or 513) ----------------------------------------------
    TAcc* HoldAcc() const { return hold_; }
    // The request is being queued: the marker and its time-out start.
    void HoldAsked(TAcc* acc);
    // The marker alone (nullptr: the query is over).
    void SetHoldAcc(TAcc* acc) { hold_ = acc; }

    // ---- Open positions (213) --------------------------------------------------
    TXAcc* Acc213() const { return acc213_; }
    void Asked213(TXAcc* xacc);
    void SetAcc213(TXAcc* xacc) { acc213_ = xacc; }

    // ---- Profit and loss (218 or 225) and positions (219): no time-out --------
    TXAcc* Acc218() const { return acc218_; }
    TDateTime Date218() const { return date218_; }
    void SetAcc218(TXAcc* xacc, TDateTime date)
    {
        acc218_ = xacc;
        date218_ = date;
    }
    TXAcc* Acc219() const { return acc219_; }
    void SetAcc219(TXAcc* xacc) { acc219_ = xacc; }

    // A reply that ends every query but the holdings one.
    void EndDerivativeQueries();
    // The time-out rule at nowMs of the program clock (UtcNowMs): each
    // marker that expires is logged and cleared.
    void Expire(qint64 nowMs);

    // ---- Where a holdings query goes --------------------------------------------
    // The request of the site's kind: 513 with the XML gateway, else 113.
    void SendHoldings(TAcc* acc);
    // A holdings query as a window asks it: only logged while another is
    // out; in demo the demo file is read as the reply at once.
    void QueryHoldings(TAcc* acc);

private:
    TfrmComu& link_;
    TAcc* hold_ = nullptr;
    qint64 holdAtMs_ = 0; // UtcNowMs when the holdings request was queued
    TXAcc* acc213_ = nullptr;
    qint64 at213Ms_ = 0;
    TXAcc* acc218_ = nullptr;
    TDateTime date218_ = 0;
    TXAcc* acc219_ = nullptr;
};
