/*
 * Passes message numbers between threads through a locked ring, with an eventfd to wake the
 * reader. The reader calls Acknowledge, then Take for the messages; Take leaves the descriptor
 * alone.
 */
#include "quotectl/PostQueue.h"

#include <algorithm>
#include <sys/eventfd.h>
#include <unistd.h>

PostQueue::PostQueue() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_ring(16) {}

PostQueue::~PostQueue()
{
    if (m_fd >= 0) close(m_fd);
}

bool PostQueue::Post(uint32_t message)
{
    std::lock_guard hold(m_lock);
    if (!m_open || m_fd < 0) return false;
    if (m_count == m_ring.size()) {
        // Unwrapping must come before resizing, or the new slots would split the messages. With 16
        // waiting from slot 5, the newest five move from 0-4 to 11-15 and the next goes to 16.
        std::rotate(m_ring.begin(), m_ring.begin() + ptrdiff_t(m_head), m_ring.end());
        m_head = 0;
        m_ring.resize(m_ring.size() * 2);
    }
    m_ring[(m_head + m_count) % m_ring.size()] = message;
    ++m_count;
    const uint64_t one = 1;
    // Only a counter at its maximum refuses the write, and then the
    // descriptor is readable anyway.
    [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
    return true;
}

void PostQueue::Open()
{
    std::lock_guard hold(m_lock);
    m_open = true;
    m_head = m_count = 0;
}

void PostQueue::Close()
{
    std::lock_guard hold(m_lock);
    m_open = false;
    m_head = m_count = 0;
    uint64_t value;
    [[maybe_unused]] const ssize_t n = read(m_fd, &value, sizeof value);
}

size_t PostQueue::Acknowledge()
{
    std::lock_guard hold(m_lock);
    uint64_t value;
    // One read zeroes the counter however many posts it holds. Under the lock, a later post makes
    // the descriptor readable again.
    [[maybe_unused]] const ssize_t n = read(m_fd, &value, sizeof value);
    return m_count;
}

bool PostQueue::Take(uint32_t& message)
{
    std::lock_guard hold(m_lock);
    if (m_count == 0) return false;
    message = m_ring[m_head];
    m_head = (m_head + 1) % m_ring.size();
    --m_count;
    return true;
}
