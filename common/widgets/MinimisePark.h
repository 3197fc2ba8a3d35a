#pragma once
// A minimised window parked at the bottom-left corner of its screen's work
// area (x 10, 50 pixels above the work area's bottom), where the settings ask
// for it; restored, it comes back where it was. Under X11 the place is the
// window's while iconified; a window system that lets no client place its
// windows (Wayland) leaves it where the compositor keeps it.
#include <QObject>
#include <QPoint>
#include <functional>

class QWidget;

class TMinimisePark : public QObject {
public:
    // Owned by the window; wanted() is asked at each minimise.
    TMinimisePark(QWidget& window, std::function<bool()> wanted);

    // Where a minimised window of that screen's work area is parked.
    static QPoint ParkPlace(const QRect& workArea);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<bool()> wanted_;
    bool parked_ = false;
    QPoint normal_;
};
