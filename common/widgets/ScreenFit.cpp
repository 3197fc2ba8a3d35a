#include "common/widgets/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
// Pixels of a window that stay on a screen at least, so it can be taken.
constexpr int kInView = 40;

// Moves the window to its frame place once the frame is known.
class TFramePlace : public QObject {
public:
    TFramePlace(QWidget& window, QPoint at) : QObject(&window), window_(&window), at_(at)
    {
        window.installEventFilter(this);
    }

    // A newer place supersedes this one.
    void Cancel()
    {
        cancelled_ = true;
        if (window_) window_->removeEventFilter(this);
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() != QEvent::DeferredDelete && Framed(*window_)) {
            window_->removeEventFilter(this);
            // Not inside the event at hand (it may be a paint).
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!cancelled_ && window_ && window_->pos() != at_) window_->move(at_);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    static bool Framed(const QWidget& w) { return w.frameGeometry().topLeft() != w.geometry().topLeft(); }

    QPointer<QWidget> window_;
    QPoint at_;
    bool cancelled_ = false;
};
} // namespace

QRect FitToScreens(const QRect& wanted)
{
    QRect area;
    for (const QScreen* screen : QGuiApplication::screens()) area |= screen->availableGeometry();
    if (area.isEmpty()) return wanted;
    const int w = std::clamp(wanted.width(), 1, area.width());
    const int h = std::clamp(wanted.height(), 1, area.height());
    const int inX = std::min(kInView, w), inY = std::min(kInView, h);
    const int left = std::clamp(wanted.left(), area.left() - (w - inX), area.right() + 1 - inX);
    const int top = std::clamp(wanted.top(), area.top(), area.bottom() + 1 - inY);
    return QRect(left, top, w, h);
}

QRect FitToScreens(int left, int top, int width, int height)
{
    const auto place = [](int v) { return std::clamp(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); };
    const auto size = [](int v) { return std::clamp(v, 0, QWIDGETSIZE_MAX); };
    return FitToScreens(QRect(place(left), place(top), size(width), size(height)));
}

void PlaceWindow(QWidget& window, const QRect& place)
{
    // Before the window is made, Qt itself takes the place as the frame's.
    const bool frameUnknown = window.isWindow() && window.testAttribute(Qt::WA_WState_Created) &&
                              !(window.windowFlags() & Qt::FramelessWindowHint) &&
                              window.frameGeometry().topLeft() == window.geometry().topLeft();
    for (QObject* child : window.children())
        if (auto* old = dynamic_cast<TFramePlace*>(child)) old->Cancel();
    window.resize(place.size());
    window.move(place.topLeft());
    if (frameUnknown) new TFramePlace(window, place.topLeft());
}
