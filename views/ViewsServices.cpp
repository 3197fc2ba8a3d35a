/*
 * Supplies the single services object, built on first use; its constructor makes the browser
 * opener first, so that opener is destroyed after the slots pointing at it.
 */
#include "views/ViewsServices.h"

#include <QDesktopServices>

namespace {

class TSystemBrowser : public IWebOpener {
public:
    bool Open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

TSystemBrowser& SystemBrowser()
{
    static TSystemBrowser browser;
    return browser;
}

} // namespace

TViewsServices::TViewsServices() : WebOpener("views", "WebOpener", &SystemBrowser()) {}

TViewsServices& ViewsServices()
{
    static TViewsServices services;
    return services;
}
