// IntervalTimer: a periodic timer behind a timerfd the host watches.
// Ticks the host has not yet taken count as one, as a window's timer
// messages do.
#pragma once

class IntervalTimer {
public:
    IntervalTimer();
    ~IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    bool ok() const { return m_fd >= 0; }
    // Readable when a tick is due.
    int Descriptor() const { return m_fd; }

    bool Start(int periodMs);
    // Forgets a tick that is due.
    void Stop();
    bool Running() const { return m_running; }
    // True when the timer runs and at least one tick has passed since the
    // last call; resets the descriptor.
    bool TakeTick();

private:
    int m_fd = -1;
    bool m_running = false;
};
