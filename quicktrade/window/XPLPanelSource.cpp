/*
 * Keeps one TQuickTradeSlots for the whole program, built on first use.
 */
#include "quicktrade/window/XPLPanelSource.h"

TQuickTradeSlots& QuickTradeSlots()
{
    static TQuickTradeSlots held;
    return held;
}
