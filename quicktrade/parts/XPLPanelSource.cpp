/*
 * Keeps the one slots object, built on first use.
 */
#include "quicktrade/parts/XPLPanelSource.h"

TQuickTradeSlots& QuickTradeSlots()
{
    static TQuickTradeSlots held;
    return held;
}
