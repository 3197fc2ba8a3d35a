#pragma once
// What the touch logic of a window asks of the window: send an order, add a
// line to the error list, write the window's log, and have the touch columns
// redrawn. The touch objects act only through this.
#include <QString>
#include "common/Currency.h"
#include "model/trading/OdrRequest.h"

class TQuote;
class TAccObj;
class TOdrObj;

// An order as the touch logic asks for it; the window adds its own marks
// (its GUID, the trade type of its choice).
using TTouchOrder = TOdrRequest;

class ITouchActions {
public:
    virtual ~ITouchActions() = default;
    // The order made, null when nothing went out.
    virtual TOdrObj* SendOrder(const TTouchOrder& order) = 0;
    virtual void AddError(const QString& kind, const QString& msg) = 0;
    virtual void Log(const QString& line) = 0;
    // Touches changed: every window redraws its touch columns.
    virtual void TouchesChanged() = 0;
    // Only this window's touches changed: its own columns are redrawn.
    virtual void OwnTouchesChanged() = 0;
    // The person's confirmation of an order the touch will send (price and
    // quantity as asked); true when there is nothing to confirm.
    virtual bool ConfirmOrder(const TTouchOrder& order) = 0;
};
