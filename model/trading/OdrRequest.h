#pragma once
// One new order as the windows ask for it: what GoSendOdr and the
// derivative creators take. The touch logic fills the same struct and the
// window adds its own marks (GUID, trade type) before it goes out.
#include <QString>
#include "common/Currency.h"
#include "model/trading/OdrDefs.h"

class TQuote;
class TAccObj;
class TOType;

// Where a new order comes from. The number is what the order keeps, logs
// and lists (its source name counts from 1), so the values stay as they are.
enum class TOrdSource : int {
    None = 0,
    QuickOrder = 2,  // 閃電下單
    QuickSpread = 3, // 閃電鋪價
    QuickTouch = 6,  // 閃電觸價
};

struct TOdrRequest {
    TQuote* Quote = nullptr;
    TAccObj* Acc = nullptr;
    QString OpenCode;
    // The touch fields a derivative order carries.
    Currency TouchPrice;
    Currency BetterPrice;
    Currency Range;
    // The touch quantity is the order's own quantity (else 0).
    bool TouchQty = false;
    TBS BS = bsBuy;
    int Qty = 0;
    Currency Price;
    // Set on every order made; with StopLossGuid also as the order's own GUID.
    QString GUID;
    bool StopLossGuid = false;
    bool DayTrade = false;
    // A stock order's trade type; null for the first.
    TOType* OType = nullptr;
    TOrdSource Source = TOrdSource::None;
    TMktPriceType PriceType = mtLimit;
    TOdrLimit Limit = olROD;
    int OCOStopLossTicks = 0;
    int OCOTakeProfitTicks = 0;
};
