#include "shell/orders/OdrViews.h"

#include "model/market/FtrDefs.h"
#include "shell/settings/SiteSettings.h"

TOdrViews& OdrViews()
{
    static TOdrViews views;
    return views;
}

int CutXOrdQty(TQuote* aQuote)
{
    if (!EnCutXOrd || !aQuote) return INT_MAX;
    if (!dynamic_cast<TFtr*>(aQuote) && !dynamic_cast<TOpt*>(aQuote)) return INT_MAX;
    const ICutXOrd* cut = OdrViews().CutXOrd;
    const int size = cut ? cut->GetQty(aQuote) : 0;
    // A size of 0 or less would split into nothing (or divide by zero).
    return size > 0 ? size : INT_MAX;
}
