#pragma once
// A window place read from a settings file, held to the screens: the files
// may come from anywhere (the settings import hands them over), and a size
// of 2^31-1 would be allocated when the window paints.
#include <QRect>

// A stored window place held to the available screens: no larger than
// their area, its top-left corner on it with some of the window in view.
// Both fields of the size and the place must be given.
QRect FitToScreens(const QRect& wanted);
// The same for the four numbers as read, any int each (a rectangle of them
// could overflow).
QRect FitToScreens(int left, int top, int width, int height);

class QWidget;
// Puts a top-level window at a stored place: the top-left corner is the
// frame's (what x() and y() give back when the place is saved), the size the
// client's. A window made but not yet framed by the window manager (in its
// showEvent, or just after show()) cannot be placed by its frame yet, so it
// is placed again once the frame is known; else every start would move it
// by the frame's width and title.
void PlaceWindow(QWidget& window, const QRect& place);
