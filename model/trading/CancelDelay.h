#pragma once
// The wait after a cancel or change of an order is sent. Until the gateway
// answers or QTDTime + 1 seconds pass, the order is not offered for another
// cancel and the order lists grey it; the quick-trade ladder stops counting
// its working quantity for QTDTime - 1 seconds only.
#include "common/DateTime.h"

class TCancelDelay {
public:
    // The moment the cancel went out; 0 while none waits.
    TDateTime SentAt() const { return FSentAt; }
    bool Waiting() const { return FSentAt != 0; }

    void Start(TDateTime now) { FSentAt = now; }
    void Clear() { FSentAt = 0; }

    // QTDTime + 1 seconds, counted in whole milliseconds so that a wait of
    // exactly the limit has passed. The one rule for every stamp of a cancel.
    static bool PassedSince(TDateTime sentAt, TDateTime now);
    // Waiting, and the delay has not passed yet.
    bool Running(TDateTime now) const { return Waiting() && !PassedSince(FSentAt, now); }
    // Waiting, and the delay has passed: nothing answered in time.
    bool Expired(TDateTime now) const { return Waiting() && PassedSince(FSentAt, now); }
    // The ladder's own, shorter wait: QTDTime - 1 seconds, none while QTDTime is 0.
    bool HidesWorkingQty(TDateTime now) const;

private:
    TDateTime FSentAt = 0;
};
