#pragma once
// The program that owns the desktop's active window, where the desktop
// tells it: X11's _NET_ACTIVE_WINDOW and that window's _NET_WM_PID, then
// the process's /proc/<pid>/exe. Main thread of a GUI application.
#include <QString>

struct TFrontWindow {
    qint64 Pid = 0;
    QString Exe; // the executable's path; empty when unknown
};

// Pid 0 when the desktop does not tell (Wayland, offscreen, no active
// window, or a window without a process id).
TFrontWindow FrontWindow();
