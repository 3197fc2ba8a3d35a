/*
 * Arms a non-blocking timerfd and reads its expiry count, so asking for a tick never waits.
 */
#include "quotectl/IntervalTimer.h"

#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

IntervalTimer::IntervalTimer() : m_fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

IntervalTimer::~IntervalTimer()
{
    if (m_fd >= 0) close(m_fd);
}

bool IntervalTimer::Start(int periodMs)
{
    if (m_fd < 0 || periodMs <= 0) return false;
    itimerspec period{};
    period.it_interval.tv_sec = periodMs / 1000;
    // The nanoseconds must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    period.it_interval.tv_nsec = long(periodMs % 1000) * 1000000L;
    // A zero first expiry would leave the timer disarmed.
    period.it_value = period.it_interval;
    if (timerfd_settime(m_fd, 0, &period, nullptr) != 0) return false;
    m_running = true;
    return true;
}

void IntervalTimer::Stop()
{
    if (m_fd < 0) return;
    const itimerspec off{};
    timerfd_settime(m_fd, 0, &off, nullptr);
    m_running = false;
    uint64_t ticks;
    [[maybe_unused]] const ssize_t n = read(m_fd, &ticks, sizeof ticks);
}

bool IntervalTimer::TakeTick()
{
    uint64_t ticks = 0;
    // One read returns and clears all expiries so far; with none due it fails and gives false.
    const ssize_t n = m_fd >= 0 ? read(m_fd, &ticks, sizeof ticks) : -1;
    return m_running && n == ssize_t(sizeof ticks) && ticks > 0;
}
