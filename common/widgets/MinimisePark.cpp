/*
 * An event filter on one window moves it when it is minimised and moves it back when that state
 * ends. parked_ pairs the two moves, so normal_ is used only after a park has filled it.
 */
#include "common/widgets/MinimisePark.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TMinimisePark::TMinimisePark(QWidget& window, std::function<bool()> wanted)
    : QObject(&window), window_(&window), wanted_(std::move(wanted))
{
    window.installEventFilter(this);
}

QPoint TMinimisePark::ParkPlace(const QRect& workArea)
{
    // A work area with top 30 and height 1000 gives y 980.
    return QPoint(workArea.left() + 10, workArea.top() + workArea.height() - 50);
}

bool TMinimisePark::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_ || event->type() != QEvent::WindowStateChange) return false;
    if (window_->isMinimized()) {
        // While parked, a further state change must not save the parked place as normal_.
        if (parked_ || !wanted_ || !wanted_()) return false;
        const QScreen* s = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        if (!s) return false;
        parked_ = true;
        normal_ = window_->pos();
        window_->move(ParkPlace(s->availableGeometry()));
    } else if (parked_) {
        parked_ = false;
        window_->move(normal_);
    }
    return false;
}
