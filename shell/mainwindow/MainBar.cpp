#include "shell/mainwindow/MainBar.h"

int MenuButtonHeight(const QString& caption) { return int(caption.size()) * kMenuButtonCharHeight; }

QString VerticalCaption(const QString& caption)
{
    QStringList lines;
    for (QChar c : caption) lines << QString(c);
    return lines.join(u'\n');
}

QRect QuickTradePlace(const QRect& screen)
{
    const int w = screen.width() / 6;
    const int h = screen.height() - screen.height() / 4;
    return QRect(screen.width() / 2 - w / 2, screen.height() / 2 - h / 2, w, h);
}

QList<QRect> QTAlignRects(const QList<QRect>& monitors, QPoint barTopLeft, int barWidth, int count)
{
    QList<QRect> rects;
    if (monitors.isEmpty() || count <= 0) return rects;
    QRect m = monitors.first();
    for (const QRect& r : monitors) {
        // Edges as the system counts them: right and bottom one past the last pixel.
        if (r.top() < barTopLeft.y() && r.top() + r.height() > barTopLeft.y() && r.left() < barTopLeft.x()
            && r.left() + r.width() > barTopLeft.x()) {
            m = r;
            break;
        }
    }
    const int w = (m.width() - barWidth - 10) / count;
    const int h = m.height() / 10 * 9;
    // Screen coordinates from 0, not from the monitor's origin.
    for (int i = 0; i < count; ++i) rects.append(QRect(i * w, 0, w - 2, h));
    return rects;
}
