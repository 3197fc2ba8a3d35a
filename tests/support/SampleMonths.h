#pragma once

#include <QDate>
#include <QDateTime>
#include <array>

// The sample day's two nearest contract months on the exchange's date
// (UTC+8): a month's contracts trade through its third Wednesday, so after
// it the nearest month is the next.
inline std::array<QDate, 2> NearestMonths()
{
    const QDate today = QDateTime::currentDateTimeUtc().addSecs(8 * 3600).date();
    QDate first(today.year(), today.month(), 1);
    const int thirdWednesday = 1 + (Qt::Wednesday - first.dayOfWeek() + 7) % 7 + 14;
    if (today.day() > thirdWednesday) first = first.addMonths(1);
    return {first, first.addMonths(1)};
}
