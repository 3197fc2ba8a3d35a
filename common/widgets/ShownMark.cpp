/*
 * An application-wide event filter serves for a single event: the first paint of a modal window
 * stamps the clock into the file, then the filter removes and deletes itself.
 */
#include "common/widgets/ShownMark.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>
#include <ctime>

namespace {

class TShownMark : public QObject {
public:
    explicit TShownMark(QString path) : QObject(qApp), path_(std::move(path)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        const auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || w->windowModality() == Qt::NonModal) return false;
        // Read before the file is opened, so the time of the file work is not in the figure.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        QFile out(path_);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec) + '\n');
        qApp->removeEventFilter(this);
        // Deletion waits for the event loop, because this object's own eventFilter is still
        // running.
        deleteLater();
        return false;
    }

private:
    QString path_;
};

} // namespace

void InstallShownMark()
{
    const QString path = qEnvironmentVariable("QEL_SHOWN_MARK");
    if (path.isEmpty() || !qApp) return;
    qApp->installEventFilter(new TShownMark(path));
}
