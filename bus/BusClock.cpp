// The bus libraries' clock: UTC from the system or from a test, and the
// program's time of day computed from it as UTC+8.
#include <chrono>

#include "bus/VYNInternal.h"

namespace {

std::mutex& SourceLock()
{
    // Built on first call, so static initializers in other files can already use the clock.
    static std::mutex lock;
    return lock;
}

BusClockSource& Source()
{
    static BusClockSource source;
    return source;
}

constexpr int64_t kUtc8OffsetMs = 8LL * 3600 * 1000;

} // namespace

void SetBusClockSource(BusClockSource source)
{
    std::lock_guard guard(SourceLock());
    Source() = std::move(source);
}

int64_t BusUtcNowMs()
{
    {
        std::lock_guard guard(SourceLock());
        // The source runs with the lock held: it must not call BusUtcNowMs or SetBusClockSource
        // itself, or it deadlocks. In return, a replaced source is no longer running once
        // SetBusClockSource returns.
        if (Source()) return Source()();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

BusDateTime BusLocalTime(int64_t utcMs)
{
    using namespace std::chrono;
    // Shifting first makes the plain UTC split give UTC+8 fields: 0 becomes 1970-01-01
    // 08:00:00.000.
    const sys_time<milliseconds> t{milliseconds(utcMs + kUtc8OffsetMs)};
    // floor, unlike a truncating cast, keeps t - day non-negative before 1970.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> hms{t - day};
    return BusDateTime{int(ymd.year()),
                       int(unsigned(ymd.month())),
                       int(unsigned(ymd.day())),
                       int(hms.hours().count()),
                       int(hms.minutes().count()),
                       int(hms.seconds().count()),
                       int(hms.subseconds().count())};
}

uint32_t BusTickMs()
{
    using namespace std::chrono;
    // Ignores the installed source; the cast wraps about every 49.7 days, so compare ticks by
    // unsigned subtraction.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
