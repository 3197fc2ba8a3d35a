#pragma once
// The page area of the web views: a browser inside the window, from the web
// module beside the program (views/web/engine), loaded with the first page so
// the browser engine starts only when a web view is used. Without the module
// the views hand their pages to the user's browser. Main thread.
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

class IWebPane {
public:
    virtual ~IWebPane() = default;
    // The widget that shows the page; its parent owns it.
    virtual QWidget* Widget() = 0;
    // Navigates; OnLoaded tells how the load ended.
    virtual void Load(const QUrl& url) = 0;
    std::function<void(bool ok)> OnLoaded;
};

// The module's file name in the program folder, and its one entry.
#define QEL_WEB_MODULE_FILE "libqelweb.so"
#define QEL_WEB_MODULE_ENTRY "QelNewWebPane"

extern "C" {
// A pane whose widget is a child of parent; the caller owns the pane.
using TQelNewWebPane = IWebPane* (*)(QWidget* parent);
}

// A pane from the module beside the program, or nullptr (logged once) when
// the module cannot be loaded.
IWebPane* NewWebPane(QWidget* parent);
// Tests point it at the module they built (tried again at the next pane);
// empty: beside the program.
void SetWebModulePath(const QString& path);
