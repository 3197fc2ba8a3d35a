#pragma once
// What the account views ask of the system: the browser that shows their
// pages, and the quick-trade windows the margin window updates. The
// built-in opener hands a page to the user's browser; tests register their
// own. Main thread.
#include <QUrl>
#include "common/Registration.h"

class IWebOpener {
public:
    virtual ~IWebOpener() = default;
    // False when the page could not be handed over.
    virtual bool Open(const QUrl& url) = 0;
};

class TXAcc;

// The quick-trade windows as the margin window reaches them: each refreshes
// its margin panel from the account's figures.
class IQuickTradeXPL {
public:
    virtual ~IQuickTradeXPL() = default;
    virtual void UpdateXPL(TXAcc* acc) = 0;
};

struct TViewsServices {
    TSlot<IWebOpener> WebOpener;
    TSlot<IQuickTradeXPL> QuickTradeXPL{"views", "QuickTradeXPL"};
    TViewsServices();
};

TViewsServices& ViewsServices();
