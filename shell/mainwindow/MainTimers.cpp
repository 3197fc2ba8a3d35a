/*
 * Decides from clock readings when the daily reset, auto-close and reloads are due, and formats
 * the memory figure and server time. "HHNN" texts have a fixed width, so comparing them as text
 * orders them by time. TResetWatch and THostTime keep state between calls; the auto-close
 * functions read the site settings each time.
 */
#include "shell/mainwindow/MainTimers.h"

#include <cmath>
#include "common/Clock.h"
#include "shell/settings/SiteSettings.h"

QString NowHHNN() { return FormatDateTime(QStringLiteral("hhnn"), NowUtc8()); }

int HHNNMinutes(const QString& hhnn)
{
    if (hhnn.size() != 4) return -1;
    // Checked before toInt, which would accept a sign such as "+8".
    for (QChar c : hhnn)
        if (c < u'0' || c > u'9') return -1;
    const int hours = hhnn.left(2).toInt();
    const int minutes = hhnn.mid(2).toInt();
    if (hours > 23 || minutes > 59) return -1;
    return hours * 60 + minutes;
}

// With "0830" and a first tick at 08:30:20, sinceMs is 08:29:59.999 and the reset is due; a tick
// at 08:30:21 looks back only to 08:30:20 and is not.
bool TResetWatch::Due(TDateTime now, const QString& resetTime)
{
    constexpr int64_t msPerMinute = 60000;
    constexpr int64_t msPerDay = 86400000;
    const int64_t nowMs = DateTimeToUnixMs(now);
    // The first tick looks back to just before the start of its minute.
    const int64_t sinceMs = hasLast_ ? lastMs_ : nowMs - nowMs % msPerMinute - 1;
    hasLast_ = true;
    lastMs_ = nowMs;

    const int minutes = HHNNMinutes(resetTime);
    if (minutes < 0) return false;
    // The latest start of the reset minute not after now.
    int64_t reset = nowMs - nowMs % msPerDay + minutes * msPerMinute;
    if (reset > nowMs) reset -= msPerDay;
    return reset > sinceMs;
}

std::array<TAutoCloseStage, 3> AutoCloseWindows()
{
    return {{{{ClsBegin0, ClsEnd0}, 1}, {{ClsBegin, ClsEnd}, 2}, {{ClsBegin1, ClsEnd1}, 0}}};
}

int AutoCloseStartStage(const QString& nowHHNN)
{
    if (nowHHNN >= ClsBegin0 && nowHHNN < ClsBegin) return 1;
    if (nowHHNN >= ClsBegin && nowHHNN < ClsBegin1) return 2;
    return 0;
}

// The first active window whose stage differs from handledStage wins.
int AutoCloseDue(const QString& nowHHNN, int handledStage)
{
    const auto windows = AutoCloseWindows();
    bool anySet = false;
    for (const TAutoCloseStage& w : windows) anySet = anySet || w.Window.Set();
    if (!anySet) return -1;
    for (const TAutoCloseStage& w : windows)
        if (w.Window.Active(nowHHNN) && handledStage != w.Stage) return w.Stage;
    return -1;
}

// The fields need not be sorted: any time reached before the first empty field is enough.
bool ChkReloadP08(const QString& list, const QString& nowHHNN)
{
    for (const QString& at : list.split(u';')) {
        if (at.isEmpty()) return false;
        if (at <= nowHHNN) return true;
    }
    return false;
}

// Rounds to tenths before splitting, so 999.96 carries over to "1,000".
QString MemoryUsedText(double kilobytes)
{
    const int64_t tenths = std::llround(kilobytes * 10.0);
    QString whole = QString::number(tenths / 10);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, u',');
    const int64_t decimal = tenths % 10;
    return QStringLiteral("Memory used: ") + whole + (decimal ? u'.' + QString::number(decimal) : QString())
           + QStringLiteral(" K");
}

namespace {
// The fraction of a day, sign kept.
TDateTime Frac(TDateTime v) { return v - std::trunc(v); }
} // namespace

void THostTime::Set(TDateTime hostTime, TDateTime now)
{
    FHostTime = Frac(hostTime);
    FLocalTime = Frac(now);
}

TDateTime THostTime::Get(TDateTime now) const { return Frac(now) + Frac(FHostTime - FLocalTime); }
