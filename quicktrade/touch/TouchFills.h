#pragma once
// What a fill of the window's own order leaves behind: the stop-loss and
// take-profit touches at a set distance from the fill price (strategy 觸價,
// futures only), the OCO pair (strategy OCO), and the next orders of the
// special multi-order mode. A fill against the position first uses up the
// touches that guarded it, oldest first; the position is read as it was
// before the fill. Main thread.
#include <QString>
#include <cstdint>
#include "common/Currency.h"
#include "model/trading/OdrDefs.h"

class IAccountChecks;
class ITouchActions;
class TAccObj;
class TMat;
class TOdr;
class TQuote;
class TXMat;
class TXOdr;
struct TTouchRules;
struct TTouchWindow;
enum TTouchKind : uint8_t;

// A fill as the OCO pair and the spreading read it: of a derivatives order
// (XOdr) or of a stock order (Odr), the window's marks on the order copied.
struct TTouchFill {
    TAccObj* Acc = nullptr;
    TXMat* XMat = nullptr;
    TXOdr* XOdr = nullptr;
    TOdr* Odr = nullptr;
    QString xGUID;
    int OCOSLTick = 0;
    int OCOTPTick = 0;
    bool IsOCO = false;
    bool isMOSP = false;
    bool AllDealed = false;
    TBS BS = bsBuy;
    int Qty = 0;
    Currency Price;
    // Whether the order is for the product (the same future, option,
    // foreign future or stock).
    bool ForProduct(const TQuote* quote) const;
};
TTouchFill FillOf(TXMat* fill);
TTouchFill FillOf(TMat* fill);

class TTouchFills {
public:
    TTouchFills(ITouchActions& actions, const IAccountChecks& checks) : actions_(actions), checks_(checks) {}

    // Each true when the fill was the window's and left something.
    bool CheckOCO(const TTouchWindow& window, const TTouchRules& rules, TXMat* fill);
    bool CheckOCO(const TTouchWindow& window, const TTouchRules& rules, TMat* fill);
    bool SendMOSPOrders(const TTouchWindow& window, const TTouchRules& rules, TXMat* fill);
    bool SendMOSPOrders(const TTouchWindow& window, const TTouchRules& rules, TMat* fill);
    bool UpdateStopLoss(const TTouchWindow& window, const TTouchRules& rules, TXMat* fill);
    bool UpdateTakeProfit(const TTouchWindow& window, const TTouchRules& rules, TXMat* fill);

private:
    bool Gate(const TTouchWindow& w, const TTouchRules& r, TXMat* m, bool takeProfit);
    void Arm(const TTouchWindow& w, TTouchKind kind, TBS side, Currency price, int qty);
    bool CheckOCO(const TTouchWindow& w, const TTouchRules& r, const TTouchFill& m);
    bool SendMOSPOrders(const TTouchWindow& w, const TTouchRules& r, const TTouchFill& m);

    ITouchActions& actions_;
    const IAccountChecks& checks_;
};
