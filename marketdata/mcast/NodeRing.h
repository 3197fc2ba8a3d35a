#pragma once
// The ring that hands a receiver's datagrams from its reading thread to the
// main thread: one writer, one reader, no lock. Elements (node) are closed
// into a circle; the writer fills the element at the write position and then
// publishes it by moving the write position (release), the reader takes the
// element at the read position while it differs from the write position
// (acquire) and hands it back by moving the read position. A full ring grows
// by one element after the write position, so a burst waits instead of being
// lost, up to a bound of waiting bytes; beyond it datagrams are counted and
// dropped.
#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// One element of a ring.
struct node {
    int Len = 0;
    // The datagram; its capacity is kept for the next one.
    std::vector<char> data;
    std::atomic<node*> Link{nullptr};
};

class TNodeRing {
public:
    // The rings of the quote board start with 5001 elements.
    static constexpr int kInitialNodes = 5001;
    // Waiting bytes beyond which a datagram is dropped.
    static constexpr int64_t kWaitLimit = int64_t(256) << 20;

    explicit TNodeRing(int nodes = kInitialNodes, int64_t waitLimit = kWaitLimit);
    TNodeRing(const TNodeRing&) = delete;
    TNodeRing& operator=(const TNodeRing&) = delete;

    // The writer: stores one datagram and publishes it. False when it was
    // dropped for the bound.
    bool Write(const char* bytes, int len);
    // The reader: appends the oldest waiting datagram to out and frees its
    // element; false when none waits.
    bool Take(QByteArray& out);
    // Either side: true when nothing waits.
    bool Empty() const;

    // Elements in the circle (the writer's; read it when the writer is idle).
    int NodeCount() const { return nodeCount_.load(std::memory_order_relaxed); }
    int64_t WaitingBytes() const { return waiting_.load(std::memory_order_relaxed); }
    // Datagrams dropped for the bound, since the start.
    uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::vector<std::unique_ptr<node>> owned_; // writer only, after the start
    std::atomic<node*> read_;
    std::atomic<node*> write_;
    std::atomic<int> nodeCount_;
    std::atomic<int64_t> waiting_{0};
    std::atomic<uint64_t> dropped_{0};
    const int64_t waitLimit_;
};
