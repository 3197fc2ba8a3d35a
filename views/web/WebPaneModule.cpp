/*
 * Makes page areas through the web module's factory function, which Entry looks up once and keeps
 * in one shared TModule, failure included, until SetWebModulePath replaces that state.
 */
#include "views/web/WebPane.h"

#include <QCoreApplication>
#include <QLibrary>
#include "common/Sinks.h"

namespace {

struct TModule {
    QString path; // what was tried; empty: beside the program
    bool tried = false;
    TQelNewWebPane make = nullptr;
};

TModule& Module()
{
    static TModule module;
    return module;
}

// The module stays loaded: its panes' code runs until the program ends.
TQelNewWebPane Entry()
{
    TModule& m = Module();
    if (m.tried) return m.make;
    m.tried = true;
    const QString path = m.path.isEmpty()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/" QEL_WEB_MODULE_FILE)
                             : m.path;
    QLibrary module(path);
    // resolve loads the library when needed and gives null if either the load or the lookup fails,
    // so one check covers both.
    m.make = reinterpret_cast<TQelNewWebPane>(module.resolve(QEL_WEB_MODULE_ENTRY));
    if (!m.make) QelLog(QStringLiteral("Web module ") + path + QStringLiteral(" not loaded: ") + module.errorString());
    return m.make;
}

} // namespace

void SetWebModulePath(const QString& path)
{
    // The fresh TModule also clears tried and make, so the next Entry call loads again.
    Module() = TModule{path};
}

IWebPane* NewWebPane(QWidget* parent)
{
    const TQelNewWebPane make = Entry();
    return make ? make(parent) : nullptr;
}
