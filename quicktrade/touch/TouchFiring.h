#pragma once
// The touches of a window fired by the last price: each pass covers the path
// from the previous last price to the current one, both ends included, and
// fires, in list order, the armed touches of the window and account reached
// on one side. A fired touch is disarmed, its OCO partner too once an order
// went out. Main thread.
#include "model/trading/OdrDefs.h"

class ITouchActions;
class TTouchPriceIndex;
struct TTouchRules;
struct TTouchWindow;

class TTouchFiring {
public:
    explicit TTouchFiring(ITouchActions& actions) : actions_(actions) {}

    // One side's pass.
    void Fire(TBS side, const TTouchWindow& window, const TTouchRules& rules, TTouchPriceIndex& index);

private:
    ITouchActions& actions_;
};
