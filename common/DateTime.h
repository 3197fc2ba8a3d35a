#pragma once
// Date-times as days since 1899-12-30 with the time of day as fraction.
#include <cstdint>
#include <QString>

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr TDateTime UnixEpochDays = 25569.0; // 1970-01-01

struct DateParts {
    int year = 0, month = 0, day = 0;
};
struct TimeParts {
    int hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsValidDate(int year, int month, int day);
// Throws EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
// Throws EConvertError outside 0..23:59:59.999.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
DateParts DecodeDate(TDateTime dt);
TimeParts DecodeTime(TDateTime dt);
int DayOfWeek(TDateTime dt); // 1 = Sunday .. 7 = Saturday
TDateTime DateOf(TDateTime dt);
TDateTime IncMonth(TDateTime dt, int months);

// Milliseconds since the Unix epoch <-> day count, exact to the millisecond.
TDateTime DateTimeFromUnixMs(int64_t ms);
int64_t DateTimeToUnixMs(TDateTime dt);

// Formats with the date-time tokens the system's texts use:
// yyyy yy mm m dd d hh h nn n ss s zzz, and "..." or '...' for literals.
QString FormatDateTime(const QString& format, TDateTime dt);
// FormatDateTime of "yyyymmddhhnnss" (withDate) or "hhnnss", without
// reading a format: the key texts of the order and fill books.
QString FormatStampDigits(TDateTime dt, bool withDate);
