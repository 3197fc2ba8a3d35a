/*
 * Two installers work on the application object, each keeping what it installed in a static
 * QPointer that empties itself when the object is destroyed. One adds a filter that sees the Show
 * event of every widget, the other swaps the translator.
 */
#include "common/widgets/ModalFront.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

namespace {

class TModalsInFront : public QObject {
public:
    explicit TModalsInFront(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !w->isModal()) return false;
        // The flag goes to the shown window as it is: setting it on the
        // widget would make its native window anew.
        if (!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            w->overrideWindowFlags(w->windowFlags() | Qt::WindowStaysOnTopHint);
            // overrideWindowFlags only records the flags in the widget, so a native window that
            // already exists has to be told separately.
            if (QWindow* handle = w->windowHandle()) handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
        }
        w->raise();
        w->activateWindow();
        return false;
    }
};

} // namespace

void InstallModalsInFront()
{
    // Once per application object.
    static QPointer<TModalsInFront> installed;
    // If the application object is destroyed, its filter goes with it, and a later call can
    // install a new one.
    if (!qApp || installed) return;
    installed = new TModalsInFront(qApp);
    qApp->installEventFilter(installed);
}

bool LoadQtTranslations(bool traditional)
{
    static QPointer<QTranslator> installed;
    if (!qApp) return false;
    // The earlier translator goes before the new one is loaded, so a failed load does not leave
    // the old language in place.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* translator = new QTranslator(qApp);
    const QString name = traditional ? QStringLiteral("qtbase_zh_TW") : QStringLiteral("qtbase_zh_CN");
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
