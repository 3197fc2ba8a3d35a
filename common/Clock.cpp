/*
 * Supplies the current time as UTC milliseconds and derives UTC+8 and local day counts from it.
 * The other readings build on UtcNowMs, which asks the installed source if there is one and the
 * system clock otherwise. A mutex guards the source, and an atomic flag spares the lock when none
 * is set.
 */
#include "common/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace {
std::mutex g_clockMutex;
UtcClockSource g_source;
std::atomic<uint64_t> g_sourceChanges{0};
// Read without the lock: the program's own clock, on every log line, takes
// no lock when no source is set.
std::atomic<bool> g_hasSource{false};

int64_t SystemUtcMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// The zone rules are applied at the given instant, so the result follows daylight saving changes.
int64_t LocalUtcOffsetSeconds(int64_t utcMs)
{
    const time_t t = time_t(utcMs / 1000);
    struct tm local {};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

void SetClockSource(UtcClockSource source)
{
    std::lock_guard lock(g_clockMutex);
    g_source = std::move(source);
    g_hasSource.store(bool(g_source), std::memory_order_release);
    g_sourceChanges.fetch_add(1, std::memory_order_release);
}

uint64_t ClockSourceChanges() { return g_sourceChanges.load(std::memory_order_acquire); }

int64_t UtcNowMs()
{
    if (!g_hasSource.load(std::memory_order_acquire)) return SystemUtcMs();
    {
        std::lock_guard lock(g_clockMutex);
        // Tested again because the source may have been cleared after the flag was read. It runs
        // with the lock held, so a source must not call UtcNowMs or SetClockSource.
        if (g_source) return g_source();
    }
    return SystemUtcMs();
}

int GetUtcOffsetHours() { return int(LocalUtcOffsetSeconds(UtcNowMs()) / 3600); }

TDateTime NowUtc8() { return DateTimeFromUnixMs(UtcNowMs() + 8LL * 3600 * 1000); }

TDateTime TodayUtc8() { return DateOf(NowUtc8()); }

TDateTime NowLocal()
{
    const int64_t utc = UtcNowMs();
    return DateTimeFromUnixMs(utc + LocalUtcOffsetSeconds(utc) * 1000);
}

ScopedClock ScopedClock::atUtc8(TDateTime utc8)
{
    const int64_t ms = DateTimeToUnixMs(utc8) - 8LL * 3600 * 1000;
    return ScopedClock([ms] { return ms; });
}
