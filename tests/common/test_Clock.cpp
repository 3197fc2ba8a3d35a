/*
 * Checks the UTC+8 clock, the local offset in hours and the TDateTime helpers. ScopedClock fixes
 * the instant while TzGuard changes the zone of the whole process, so a result that leaned on
 * local time would differ between zones.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include "common/Clock.h"
#include "common/Errors.h"

namespace {
// 2026-03-01 17:30:15.250 UTC
constexpr int64_t kUtcMs = 1772386215250LL;

// Sets TZ for one scope and puts the former state back. An unset TZ is remembered apart from an
// empty one, the old value is copied because setenv may invalidate what getenv returned, and tzset
// makes the C library take up each change.
class TzGuard {
public:
    explicit TzGuard(const char* tz)
    {
        if (const char* old = getenv("TZ")) {
            had_ = true;
            old_ = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TzGuard()
    {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};
} // namespace

TEST(Clock, NowUtc8IsTheSameInEveryZone)
{
    ScopedClock clock([] { return kUtcMs; });
    // 17:30 UTC plus 8 hours is 01:30 on the next day, so the date has to move too.
    const TDateTime expected = EncodeDate(2026, 3, 2) + EncodeTime(1, 30, 15, 250);
    for (const char* tz : {"Asia/Taipei", "Asia/Kolkata", "America/St_Johns", "UTC", "Pacific/Chatham"}) {
        TzGuard guard(tz);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", NowUtc8()), "2026-03-02 01:30:15.250") << tz;
        EXPECT_DOUBLE_EQ(NowUtc8(), expected) << tz;
        EXPECT_DOUBLE_EQ(TodayUtc8(), EncodeDate(2026, 3, 2)) << tz;
    }
}

TEST(Clock, OffsetHoursTruncatesTowardZero)
{
    ScopedClock clock([] { return kUtcMs; });
    struct Case {
        const char* tz;
        // St. John's is at -3:30 on this date; truncation gives -3 where rounding down would give
        // -4.
        int hours;
    } cases[] = {{"Asia/Taipei", 8}, {"Asia/Kolkata", 5}, {"America/St_Johns", -3}, {"UTC", 0}};
    for (const auto& c : cases) {
        TzGuard guard(c.tz);
        EXPECT_EQ(GetUtcOffsetHours(), c.hours) << c.tz;
    }
}

TEST(Clock, ScopedClockAtUtc8RoundTrips)
{
    const TDateTime t = EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 59, 999);
    // The last millisecond of a year shows up any loss in the day fraction, which would spill into
    // 2025.
    auto clock = ScopedClock::atUtc8(t);
    EXPECT_EQ(FormatDateTime("yyyymmdd hhnnss zzz", NowUtc8()), "20241231 235959 999");
}

TEST(DateTime, EncodeDecodeAndFormat)
{
    // Day 0 is 30 December 1899, and whole days are counted from there.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), 25569.0);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
    const TDateTime d = EncodeDate(2024, 2, 29) + EncodeTime(9, 5, 7, 30);
    EXPECT_EQ(FormatDateTime("yyyy/m/d h:n:s \"at\" zzz", d), "2024/2/29 9:5:7 at 030");
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 29)), 5); // Thursday
    // February has no 31st, so the result is held at the month's last day.
    EXPECT_EQ(FormatDateTime("yyyymmdd", IncMonth(EncodeDate(2024, 1, 31), 1)), "20240229");
}
