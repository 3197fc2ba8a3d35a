/*
 * Tells whether an order is for a given product: the order's type picks which of its product
 * pointers must equal the quote, and null or another type gives false.
 */
#include "quicktrade/touch/TouchWindow.h"

#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/trading/XOdrDefs.h"

bool IsWindowProduct(const TQuote* quote, const TXOdr* odr)
{
    if (!odr || !quote) return false;
    switch (odr->XOdrType()) {
    case xotF:
    case xotF2: return dynamic_cast<const TFtr*>(quote) && odr->Ftr() == quote;
    case xotO: return dynamic_cast<const TOpt*>(quote) && odr->Opt() == quote;
    case xotExF: return dynamic_cast<const TExFtr*>(quote) && odr->ExFtr() == quote;
    default: return false;
    }
}
