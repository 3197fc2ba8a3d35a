#pragma once
// What tests set in a ladder core that only a quote or the window's
// creation sets in use: the last price, its direction, the spot price, the
// window number and the style.
#include "quicktrade/ladder/QuickTradeCore.h"

class TQuickTradeCoreTestPeer {
public:
    explicit TQuickTradeCoreTestPeer(TQuickTradeCore& core) : c_(core) {}
    TLadderStyle& Style() const { return c_.Style_; }
    void SetCurSalPrice(Currency price) const { c_.FCurSalPrice_ = price; }
    void SetSalRise(bool rise) const { c_.isSalRise_ = rise; }
    void SetSFPrice(Currency price) const { c_.SFPrice_ = price; }
    void SetHandle(int32_t handle) const { c_.FHandle_ = handle; }

private:
    TQuickTradeCore& c_;
};
