#include "common/widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
// Pixels of a window that stay on a screen at least, so it can be taken.
constexpr int kInView = 40;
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
