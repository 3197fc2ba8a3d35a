/*
 * Hands out one shared slots object, built on the first call.
 */
#include "quicktrade/XPLPanelSource.h"

TQuickTradeSlots& QuickTradeSlots()
{
    static TQuickTradeSlots held;
    return held;
}
