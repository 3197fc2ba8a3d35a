/*
 * Times the wait after a cancel: with QTDTime 3 it has passed at 4000 ms, while the ladder's own
 * ends at 2 seconds.
 */
#include "model/trading/CancelDelay.h"
#include <cstdint>
#include "model/core/QELGlobals.h"

bool TCancelDelay::PassedSince(TDateTime sentAt, TDateTime now)
{
    const int64_t elapsedMs = DateTimeToUnixMs(now) - DateTimeToUnixMs(sentAt);
    return elapsedMs >= int64_t(QTDTime + 1) * 1000;
}

bool TCancelDelay::HidesWorkingQty(TDateTime now) const
{
    constexpr TDateTime kSecond = 1.0 / 86400;
    // A cleared stamp of 0 lies far before now, so Waiting needs no test here.
    return QTDTime != 0 && now - (QTDTime - 1) * kSecond < FSentAt;
}
