#pragma once
// Geometry of the main bar and of the windows it places, apart from the widgets.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

inline constexpr int kBarWidth = 30;
inline constexpr int kBarButtonSize = 22;
inline constexpr int kMenuButtonCharHeight = 26;
inline constexpr int kMenuButtonFontSize = 12;
inline constexpr int kClockHeight = 50;

// A menu button: one character a line, 26 pixels a character.
int MenuButtonHeight(const QString& caption);
QString VerticalCaption(const QString& caption);

// A new quick-trade window: a sixth of the screen wide, three quarters high,
// centred; wider when the window needs leastWidth to show its texts (at
// most the screen's width).
QRect QuickTradePlace(const QRect& screen, int leastWidth = 0);

// The quick-trade windows side by side along the top of the bar's monitor
// (the first monitor that holds the bar's top-left corner, else the first),
// leaving the bar's width and 10 pixels; nothing for none.
QList<QRect> QTAlignRects(const QList<QRect>& monitors, QPoint barTopLeft, int barWidth, int count);
