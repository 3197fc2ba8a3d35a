#pragma once
// The margin and profit-and-loss window as the quick-trade windows read it:
// the account it shows. That window fills the slot once it exists; while
// the slot is empty the windows ask for the margin query themselves.
// Main thread.
#include "common/Registration.h"

class TXAcc;

class IXPLPanelSource {
public:
    virtual ~IXPLPanelSource() = default;
    // The account the margin window shows; nullptr for none.
    virtual TXAcc* XPLAcc() const = 0;
};

struct TQuickTradeSlots {
    TSlot<IXPLPanelSource> XPLPanel{"quicktrade", "XPLPanel"};
};

TQuickTradeSlots& QuickTradeSlots();
