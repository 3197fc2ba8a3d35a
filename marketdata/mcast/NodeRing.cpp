/*
 * Passes datagrams from one writing thread to one reading thread without a lock, through a circle
 * of reused nodes. Write fills the node at write_ and then advances it; Take empties the node at
 * read_ and follows. Equal positions mean empty, so the node at write_ never holds readable data.
 */
#include "marketdata/mcast/NodeRing.h"

#include <algorithm>
#include <cstring>

TNodeRing::TNodeRing(int nodes, int64_t waitLimit) : waitLimit_(waitLimit)
{
    nodes = std::max(nodes, 2);
    owned_.reserve(size_t(nodes));
    for (int i = 0; i < nodes; ++i) owned_.push_back(std::make_unique<node>());
    for (int i = 0; i < nodes; ++i) owned_[size_t(i)]->Link.store(owned_[size_t((i + 1) % nodes)].get());
    read_.store(owned_[0].get());
    write_.store(owned_[0].get());
    nodeCount_.store(nodes);
}

bool TNodeRing::Write(const char* bytes, int len)
{
    // The limit counts bytes, not nodes: with a limit of 1000 and 900 waiting, 100 more fit but
    // 101 are dropped.
    if (waiting_.load(std::memory_order_relaxed) + len > waitLimit_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    node* w = write_.load(std::memory_order_relaxed);
    // The element after the write position is the reader's: the ring is full.
    if (w->Link.load(std::memory_order_relaxed) == read_.load(std::memory_order_acquire)) {
        // Growing owned_ moves only the owning pointers; the nodes stay put, so the reader's
        // pointer remains good.
        owned_.push_back(std::make_unique<node>());
        node* fresh = owned_.back().get();
        fresh->Link.store(w->Link.load(std::memory_order_relaxed), std::memory_order_relaxed);
        // The reader follows this link only once the write position passed w.
        w->Link.store(fresh, std::memory_order_release);
        nodeCount_.fetch_add(1, std::memory_order_relaxed);
    }
    w->data.resize(size_t(len));
    if (len > 0) std::memcpy(w->data.data(), bytes, size_t(len));
    w->Len = len;
    // Counted before the node is published, so Take cannot subtract these bytes first.
    waiting_.fetch_add(len, std::memory_order_relaxed);
    write_.store(w->Link.load(std::memory_order_relaxed), std::memory_order_release);
    return true;
}

bool TNodeRing::Take(QByteArray& out)
{
    node* r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return false;
    out.append(r->data.data(), r->Len);
    waiting_.fetch_sub(r->Len, std::memory_order_relaxed);
    r->Len = 0;
    // Hands the node back to the writer, so copying and clearing must come before it.
    read_.store(r->Link.load(std::memory_order_acquire), std::memory_order_release);
    return true;
}

bool TNodeRing::Empty() const
{
    return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
}
