#pragma once
// The clockwork of the main window that needs no window: the daily reset,
// the auto-close windows, the scheduled reloads, the memory figure of the
// housekeeping log and the server time. Times of day are "HHNN" texts of the
// program clock.
#include <QString>
#include <array>
#include <cstdint>
#include "common/DateTime.h"

// The program clock as "HHNN".
QString NowHHNN();

// Minutes after midnight of an "HHNN" text (four digits, 00-23 and 00-59);
// -1 for anything else.
int HHNNMinutes(const QString& hhnn);

// Watches for the daily reset time between the ticks of the one-second timer.
// The reset is due when the clock has passed the start of the reset minute
// since the previous tick (at the first tick: when the clock is in that
// minute), so a busy or suspended minute, or midnight between two ticks,
// cannot skip it. An empty or malformed reset time is never due.
class TResetWatch {
public:
    bool Due(TDateTime now, const QString& resetTime);
    void Restart() { hasLast_ = false; }

private:
    bool hasLast_ = false;
    int64_t lastMs_ = 0;
};

// One auto-close window, begin inclusive, end exclusive, compared as text
// (an empty begin is below every time, an empty end closes the window).
struct TAutoCloseWindow {
    QString Begin;
    QString End;
    bool Set() const { return !Begin.isEmpty() && !End.isEmpty(); }
    bool Active(const QString& nowHHNN) const { return nowHHNN >= Begin && nowHHNN < End; }
};

// The three windows of the site settings in the order they are tested, with
// the stage each one stands for: ClsBegin0-ClsEnd0 (1), ClsBegin-ClsEnd (2),
// ClsBegin1-ClsEnd1 (0).
struct TAutoCloseStage {
    TAutoCloseWindow Window;
    int Stage;
};
std::array<TAutoCloseStage, 3> AutoCloseWindows();

// The stage a program started at nowHHNN counts as handled, so it does not
// close again in the window it was started in (or after).
int AutoCloseStartStage(const QString& nowHHNN);

// The stage whose window is active and not yet handled; -1 when none (or
// when no window has both its times set).
int AutoCloseDue(const QString& nowHHNN, int handledStage);

// True when a reload of the list ("HHNN;" fields, up to the first empty
// one) is not later than nowHHNN.
bool ChkReloadP08(const QString& list, const QString& nowHHNN);

// "Memory used: 12,345.6 K": thousands separators, at most one decimal.
QString MemoryUsedText(double kilobytes);

// The server's time of day, kept as its offset from the program clock.
class THostTime {
public:
    // Keeps the time-of-day part of the server time and of the program clock now.
    void Set(TDateTime hostTime, TDateTime now);
    // The program clock's time of day now plus the offset (sign kept, no wrap at midnight).
    TDateTime Get(TDateTime now) const;

private:
    TDateTime FHostTime = 0;
    TDateTime FLocalTime = 0;
};
