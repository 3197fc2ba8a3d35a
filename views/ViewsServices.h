#pragma once
// What the account views ask of the system: the browser that shows their
// pages. The built-in opener hands a page to the user's browser; tests
// register their own. Main thread.
#include <QUrl>
#include "common/Registration.h"

class IWebOpener {
public:
    virtual ~IWebOpener() = default;
    // False when the page could not be handed over.
    virtual bool Open(const QUrl& url) = 0;
};

struct TViewsServices {
    TSlot<IWebOpener> WebOpener;
    TViewsServices();
};

TViewsServices& ViewsServices();
