#pragma once
// The touches of a window fired by the last price: each pass covers the path
// from the previous last price to the current one, both ends included, and
// fires, in list order, the armed touches of the window and account reached
// on one side. A fired touch is disarmed, its OCO partner too once an order
// went out. Main thread.
#include <QString>
#include <cstdint>
#include "common/Currency.h"
#include "model/trading/OdrDefs.h"

class ITouchActions;
class TAccObj;
class TQuote;
class TTouchPriceIndex;
struct TTouchRules;

// Whose touches fire and where the price went.
struct TFiringWindow {
    TQuote* Quote = nullptr;
    TAccObj* Acc = nullptr;
    int32_t Handle = 0;
    Currency PreSalPrice;
    Currency CurSalPrice;
    bool ChkPrice = false;
    // The account number the buy pass logs (or "無帳號").
    QString AccNoText;
    // What the error line of an unsent touch names when the touch has no caption.
    QString ProductId;
};

class TTouchFiring {
public:
    explicit TTouchFiring(ITouchActions& actions) : actions_(actions) {}

    // One side's pass.
    void Fire(TBS side, const TFiringWindow& window, const TTouchRules& rules, TTouchPriceIndex& index);

private:
    ITouchActions& actions_;
};
