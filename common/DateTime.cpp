/*
 * Converts between day-count date-times, calendar parts, Unix milliseconds and formatted text.
 * Decoding first rounds the day count to whole milliseconds, then splits it into a day number and
 * a time of day that is never negative. The calendar arithmetic counts days from 1970-01-01, and
 * UnixEpochDays shifts between that and the 1899-12-30 base. Encoding checks its input and throws,
 * while decoding checks nothing.
 */
#include "common/DateTime.h"

#include <cmath>
#include "common/Errors.h"

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, as it indexes the table directly; IsValidDate tests it before calling.
int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && IsLeap(y)) ? 29 : days[m - 1];
}

// Days from 0001-01-01 to the given date, proleptic Gregorian.
int64_t DaysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so a leap day falls at the end of its year and January and
    // February belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year: March becomes month 0 and February month 11, and (153 * month +
    // 2) / 5 gives the days before each month. 1 January is month 10, giving 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days. For 1970-01-01, era 4 and day 135080 make 584388 +
    // 135080 = 719468, so the result is 0.
    return era * 146097 + doe - 719468; // days since 1970-01-01
}

// Inverse of DaysFromCivil, using the same March-based years and 400-year eras. Day 0 gives era 4,
// year 369 of the era and day 306 of that year, hence 1970-01-01.
void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing, so the last day of a leap year is
    // not counted into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// Milliseconds within the day, rounded as the day fraction is stored.
int64_t MsOfDay(TDateTime dt)
{
    const int64_t total = std::llround(dt * MSecsPerDay);
    int64_t ms = total % int64_t(MSecsPerDay);
    if (ms < 0) ms += int64_t(MSecsPerDay);
    return ms;
}

// Rounds exactly as MsOfDay does, so a value within half a millisecond of midnight moves to the
// next day in both. Days round down: -0.25 is day -1 at 18:00.
int64_t DayNumber(TDateTime dt)
{
    const int64_t total = std::llround(dt * MSecsPerDay);
    int64_t day = total / int64_t(MSecsPerDay);
    if (total % int64_t(MSecsPerDay) < 0) --day;
    return day;
}

} // namespace

bool IsValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

TDateTime EncodeDate(int year, int month, int day)
{
    if (!IsValidDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
    return double(DaysFromCivil(year, month, day)) + UnixEpochDays;
}

// Second 60 is refused, so a leap second cannot be encoded.
TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        throw EConvertError("Invalid argument to time encode");
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
}

DateParts DecodeDate(TDateTime dt)
{
    DateParts p;
    CivilFromDays(DayNumber(dt) - int64_t(UnixEpochDays), p.year, p.month, p.day);
    return p;
}

TimeParts DecodeTime(TDateTime dt)
{
    int64_t ms = MsOfDay(dt);
    TimeParts t;
    t.msec = int(ms % 1000);
    ms /= 1000;
    t.second = int(ms % 60);
    ms /= 60;
    t.minute = int(ms % 60);
    t.hour = int(ms / 60);
    return t;
}

int DayOfWeek(TDateTime dt)
{
    // 1899-12-30 was a Saturday.
    int64_t w = (DayNumber(dt) + 6) % 7;
    // The remainder takes the sign of the dividend, so days well before the base date need this to
    // stay in 0..6.
    if (w < 0) w += 7;
    return int(w) + 1;
}

TDateTime DateOf(TDateTime dt) { return double(DayNumber(dt)); }

// Keeps the time of day and shortens the day to fit the new month: 2024-01-31 plus 1 gives total
// 24289, so year 2024, month 2 and day 29. EncodeDate throws when the year leaves 1..9999.
TDateTime IncMonth(TDateTime dt, int months)
{
    DateParts p = DecodeDate(dt);
    int total = p.year * 12 + (p.month - 1) + months;
    int y = total / 12, m = total % 12 + 1;
    int d = std::min(p.day, DaysInMonth(y, m));
    return EncodeDate(y, m, d) + double(MsOfDay(dt)) / MSecsPerDay;
}

TDateTime DateTimeFromUnixMs(int64_t ms)
{
    int64_t day = ms / int64_t(MSecsPerDay);
    int64_t rem = ms % int64_t(MSecsPerDay);
    // Instants before 1970 borrow a day: -1 ms becomes day -1 with 86399999 ms, the last
    // millisecond of 1969-12-31.
    if (rem < 0) {
        rem += int64_t(MSecsPerDay);
        --day;
    }
    return double(day) + UnixEpochDays + double(rem) / MSecsPerDay;
}

int64_t DateTimeToUnixMs(TDateTime dt)
{
    return (DayNumber(dt) - int64_t(UnixEpochDays)) * int64_t(MSecsPerDay) + MsOfDay(dt);
}

QString FormatDateTime(const QString& format, TDateTime dt)
{
    const DateParts d = DecodeDate(dt);
    const TimeParts t = DecodeTime(dt);
    QString out;
    const int n = format.size();
    // Length of the run of one letter from i on, ignoring case; the length selects the padded or
    // the plain form.
    auto run = [&](int i, QChar c) {
        int j = i;
        while (j < n && format[j].toLower() == c) ++j;
        return j - i;
    };
    auto num = [](int v, int width) { return QString::number(v).rightJustified(width, u'0'); };
    for (int i = 0; i < n;) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            int j = format.indexOf(c, i + 1);
            // A quote that is not closed takes the rest of the format as literal text.
            if (j < 0) j = n;
            out += format.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        // Minutes are n, as m means the month even right after hours. Characters that are no token
        // get length 0 and are copied as they stand.
        const int len = (lc == u'y' || lc == u'm' || lc == u'd' || lc == u'h' || lc == u'n' || lc == u's' || lc == u'z')
                            ? run(i, lc)
                            : 0;
        if (lc == u'y' && len > 0) {
            out += len <= 2 ? num(d.year % 100, 2) : num(d.year, 4);
        } else if (lc == u'm' && len > 0) {
            out += len >= 2 ? num(d.month, 2) : QString::number(d.month);
        } else if (lc == u'd' && len > 0) {
            out += len >= 2 ? num(d.day, 2) : QString::number(d.day);
        } else if (lc == u'h' && len > 0) {
            out += len >= 2 ? num(t.hour, 2) : QString::number(t.hour);
        } else if (lc == u'n' && len > 0) {
            out += len >= 2 ? num(t.minute, 2) : QString::number(t.minute);
        } else if (lc == u's' && len > 0) {
            out += len >= 2 ? num(t.second, 2) : QString::number(t.second);
        } else if (lc == u'z' && len > 0) {
            out += len >= 3 ? num(t.msec, 3) : QString::number(t.msec);
        } else {
            out += c;
            i += 1;
            continue;
        }
        i += len;
    }
    return out;
}

QString FormatStampDigits(TDateTime dt, bool withDate)
{
    const TimeParts t = DecodeTime(dt);
    // Room for the longest stamp: a four-digit year and five two-digit fields, with no terminator.
    char buf[14];
    char* p = buf;
    auto two = [&p](int v) {
        *p++ = char('0' + v / 10 % 10);
        *p++ = char('0' + v % 10);
    };
    if (withDate) {
        const DateParts d = DecodeDate(dt);
        // Four digits cannot hold such a year, so the general formatter takes over.
        if (d.year < 0 || d.year > 9999) return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), dt);
        two(d.year / 100);
        two(d.year % 100);
        two(d.month);
        two(d.day);
    }
    two(t.hour);
    two(t.minute);
    two(t.second);
    return QString::fromLatin1(buf, p - buf);
}
