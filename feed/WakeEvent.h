// An auto-reset event: Set wakes one wait (or the next one), which resets
// it. The bus library's threads set it; the feed object's receive thread
// waits on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class CWakeEvent {
public:
    void Set()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_set = true;
        }
        m_cond.notify_one();
    }
    // True when set within the time; the event is reset either way.
    bool Wait(std::chrono::microseconds timeout)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        const bool set = m_cond.wait_for(hold, timeout, [this] { return m_set; });
        m_set = false;
        return set;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_set = false;
};
