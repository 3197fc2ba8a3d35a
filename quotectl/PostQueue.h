// PostQueue: messages posted from any thread to the host's thread, behind
// an eventfd the host watches. Posting never blocks and never fails while
// the queue is open; once closed (the window is gone) every post fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class PostQueue {
public:
    PostQueue();
    ~PostQueue();
    PostQueue(const PostQueue&) = delete;
    PostQueue& operator=(const PostQueue&) = delete;

    // False when the eventfd could not be made.
    bool ok() const { return m_fd >= 0; }
    // Readable while messages wait.
    int Descriptor() const { return m_fd; }

    bool Post(uint32_t message);
    // Reopens an empty queue.
    void Open();
    // Drops what waits; posts fail until Open.
    void Close();

    // The host's side: Acknowledge resets the descriptor, then the messages
    // waiting at that moment are taken one by one.
    size_t Acknowledge();
    bool Take(uint32_t& message);

private:
    int m_fd = -1;
    std::mutex m_lock;
    bool m_open = false;
    // A ring that only grows, so a warm queue allocates nothing per post.
    std::vector<uint32_t> m_ring;
    size_t m_head = 0;
    size_t m_count = 0;
};
