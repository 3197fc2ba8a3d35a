#pragma once
// What a fill of the window's own futures order leaves behind: the
// stop-loss and take-profit touches at a set distance from the fill price
// (strategy 觸價), the OCO pair (strategy OCO), and the next orders of the
// special multi-order mode. A fill against the position first uses up the
// touches that guarded it, oldest first; the position is read as it was
// before the fill. Main thread.
#include <cstdint>
#include "common/Currency.h"
#include "model/trading/OdrDefs.h"

class IAccountChecks;
class ITouchActions;
class TXMat;
struct TTouchRules;
struct TTouchWindow;
enum TTouchKind : uint8_t;

class TTouchFills {
public:
    TTouchFills(ITouchActions& actions, const IAccountChecks& checks) : actions_(actions), checks_(checks) {}

    // Each true when the fill was the window's and left something.
    bool CheckOCO(const TTouchWindow& window, const TTouchRules& rules, TXMat* fill);
    bool SendMOSPOrders(const TTouchWindow& window, const TTouchRules& rules, TXMat* fill);
    bool UpdateStopLoss(const TTouchWindow& window, const TTouchRules& rules, TXMat* fill);
    bool UpdateTakeProfit(const TTouchWindow& window, const TTouchRules& rules, TXMat* fill);

private:
    bool Gate(const TTouchWindow& w, const TTouchRules& r, TXMat* m, bool takeProfit);
    void Arm(const TTouchWindow& w, TTouchKind kind, TBS side, Currency price, int qty);

    ITouchActions& actions_;
    const IAccountChecks& checks_;
};
