#pragma once
// The new orders the tests place through the order hub: a limit ROD order
// with no touch fields, GUID, trade type or source unless a test sets them.
#include <QString>
#include "common/Currency.h"
#include "model/trading/OdrRequest.h"

inline TOdrRequest LimitOrder(TQuote* q, TAccObj* a, TBS bs, int qty, Currency price,
                              const QString& openCode = QStringLiteral("1"))
{
    TOdrRequest r;
    r.Quote = q;
    r.Acc = a;
    r.OpenCode = openCode;
    r.BS = bs;
    r.Qty = qty;
    r.Price = price;
    return r;
}
