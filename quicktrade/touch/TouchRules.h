#pragma once
// What a window's order settings say about its touches, read from its
// controls and settings once per refresh (TfrmQuickTrade::TouchRules): the
// touch logic reads this, never a widget.
#include <QString>
#include <cstdint>
#include <vector>
#include "model/trading/OdrDefs.h"

// The strategies of "策略", by their index.
enum class TTouchStrategy : uint8_t { Plain = 0, Touch = 1, OCO = 2 };
// The same as rgLaw's item indexes.
constexpr int kPlainLaw = int(TTouchStrategy::Plain);
constexpr int kTouchLaw = int(TTouchStrategy::Touch);
constexpr int kOCOLaw = int(TTouchStrategy::OCO);

struct TTouchRules {
    TTouchStrategy Strategy = TTouchStrategy::Plain;
    // Price type of a fired touch's order; a limit order keeps the touch's own limit.
    TMktPriceType TouchMode = mtLimit;
    // "Better": a fired touch's price moves BetterTicks through the trigger.
    bool BetterMode = false;
    int BetterTicks = 0;
    // The limit of a fired touch's market order ([Quick Trade] MktOdrLimit).
    TOdrLimit MktOdrLimit = olIOC;
    bool StopLoss = false;
    bool TakeProfit = false;
    int StopLossTicks = 0;
    int TakeProfitTicks = 0;
    // The open code of orders that close by a stop ("2" or "0").
    QString StopLossOpenCode = QStringLiteral("0");
    // cb_OCO and cb_OCO2 with the second round's ticks.
    bool OCO = false;
    bool OCO2 = false;
    int OCOStopLossTicks2 = 0;
    int OCOTakeProfitTicks2 = 0;
    // rgStopLossMove on "移停".
    bool Trailing = false;
    // The order settings of the window's own orders.
    QString OpenCode = QStringLiteral("0");
    TOdrLimit OdrLimit = olROD;
    // The special multi-order mode: after a full fill, one order per valid
    // row of its table (the row's place in the table, ticks and quantity).
    bool SpreadAfterFill = false;
    struct TSpreadRow {
        int Index = 0;
        int Ticks = 0;
        int Qty = 0;
    };
    std::vector<TSpreadRow> SpreadRows;
};
