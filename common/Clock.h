#pragma once
// The program clock: the trading venue's time (UTC+8) computed exactly from
// UTC, whatever the machine's zone. Everything takes its time from here so
// tests can set it.
#include <cstdint>
#include <functional>
#include "common/DateTime.h"

// Milliseconds since the Unix epoch, UTC. Replace to drive time in tests.
using UtcClockSource = std::function<int64_t()>;

// Installs a source; an empty function restores the system clock.
void SetClockSource(UtcClockSource source);
// Counts the sources installed, so what is kept from a reading of the clock
// can tell that the clock was set (tests set it back and forth).
uint64_t ClockSourceChanges();
int64_t UtcNowMs();

// The machine's current offset from UTC in whole hours (truncated toward zero);
// informational only, the program clock does not depend on it.
int GetUtcOffsetHours();
TDateTime NowUtc8();
TDateTime TodayUtc8();
// The machine's local time; used where the system stamps with local time (log lines, file ages).
TDateTime NowLocal();
// The machine zone's offset from UTC at that instant, in seconds (what
// NowLocal adds), for stamps made after the clock was read.
int64_t LocalUtcOffsetSeconds(int64_t utcMs);

// Holds a fixed or stepping time for the life of a test scope.
class ScopedClock {
public:
    explicit ScopedClock(UtcClockSource source) { SetClockSource(std::move(source)); }
    // A fixed UTC+8 wall time.
    static ScopedClock atUtc8(TDateTime utc8);
    ~ScopedClock() { SetClockSource({}); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
    ScopedClock(ScopedClock&&) = default;
};
