#pragma once
// The tests' look inside a price-ladder window: its widgets and the objects
// it is made of, by name. The window hands none of them out to the program.
#include "quicktrade/orders/CancelAllRetries.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/HoverFrames.h"
#include "quicktrade/window/QuickTradeDrag.h"

class TQuickTradeTestView {
public:
    explicit TQuickTradeTestView(TfrmQuickTrade& form) : f_(form) {}
    explicit TQuickTradeTestView(TfrmQuickTrade* form) : f_(*form) {}

    // ---- Parts ------------------------------------------------------------------------
    TQuickTradeVols& Vols() const { return *f_.vols_; }
    TCancelAllRetries& Retries() const { return *f_.retries_; }
    THoverFrames& Hover() const { return *f_.hover_; }
    TQuickTradeDrag& Drag() const { return *f_.drag_; }

private:
    TfrmQuickTrade& f_;
};

inline TQuickTradeTestView QTView(TfrmQuickTrade* form) { return TQuickTradeTestView(form); }
inline TQuickTradeTestView QTView(TfrmQuickTrade& form) { return TQuickTradeTestView(form); }
