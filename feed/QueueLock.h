// Scoped hold of a queue's lock: taken at construction, given back at
// destruction or earlier by Release.
#pragma once

#include <mutex>

class CQueueLock {
public:
    explicit CQueueLock(std::mutex& lock) : m_lock(&lock) { m_lock->lock(); }
    ~CQueueLock() { Release(); }
    CQueueLock(const CQueueLock&) = delete;
    CQueueLock& operator=(const CQueueLock&) = delete;

    // Gives the lock back now; the destructor then does nothing.
    void Release()
    {
        if (m_lock) {
            m_lock->unlock();
            m_lock = nullptr;
        }
    }

private:
    std::mutex* m_lock;
};
