/*
 * Computes sizes and places by integer arithmetic from the values passed in, keeping no state.
 */
#include "shell/mainwindow/MainBar.h"

#include <algorithm>

int MenuButtonHeight(const QString& caption) { return int(caption.size()) * kMenuButtonCharHeight; }

QString VerticalCaption(const QString& caption)
{
    QStringList lines;
    for (QChar c : caption) lines << QString(c);
    return lines.join(u'\n');
}

QRect QuickTradePlace(const QRect& screen, int leastWidth)
{
    // On 1920x1080 with leastWidth 400 the sixth is 320, so w is 400, h is 810 and the corner lies
    // at 760, 135.
    const int w = std::max(screen.width() / 6, std::min(leastWidth, screen.width()));
    const int h = screen.height() - screen.height() / 4;
    return QRect(screen.width() / 2 - w / 2, screen.height() / 2 - h / 2, w, h);
}

QList<QRect> QTAlignRects(const QList<QRect>& monitors, QPoint barTopLeft, int barWidth, int count)
{
    QList<QRect> rects;
    if (monitors.isEmpty() || count <= 0) return rects;
    QRect m = monitors.first();
    for (const QRect& r : monitors) {
        if (r.contains(barTopLeft)) {
            m = r;
            break;
        }
    }
    // For 1920x1080, a bar of 30 and three windows, the step is 1880 / 3 = 626. Each is 624 wide,
    // leaving a gap of 2, and 972 high.
    const int w = (m.width() - barWidth - 10) / count;
    const int h = m.height() / 10 * 9;
    for (int i = 0; i < count; ++i) rects.append(QRect(m.left() + i * w, m.top(), w - 2, h));
    return rects;
}
