#pragma once
// The quote board's multicast workers. Each runs its step on the main thread
// and then sleeps until woken: a decode thread by its receiver's reader when
// a datagram was published, a record worker by the framing when records
// were queued. None wakes the main thread while nothing arrives.
#include <atomic>
#include <cstdint>
#include <functional>
#include "common/ThreadQueue.h"

class TNodeRing;
class TStkQuotaList;

// Frames what a ring holds; sleeps while the ring is empty.
class TQuoteDecodeThread : public TThreadQueue {
public:
    // step: one framing step, false when it found no datagram.
    TQuoteDecodeThread(std::function<bool()> step, const TNodeRing& ring);
    ~TQuoteDecodeThread() override;

    // The last step found nothing to take.
    std::atomic<bool> FDone{false};

protected:
    void ProcessQueue() override;
    bool QueueEmpty() override;

private:
    std::function<bool()> step_;
    const TNodeRing& ring_;
};

class TStkQuoteDecodeThread : public TQuoteDecodeThread {
public:
    using TQuoteDecodeThread::TQuoteDecodeThread;
};

class TFtrQuoteDecodeThread : public TQuoteDecodeThread {
public:
    using TQuoteDecodeThread::TQuoteDecodeThread;
};

// Empties the stock record queue. Created suspended.
class TStkQuotaQThread : public TThreadQueue {
public:
    explicit TStkQuotaQThread(TStkQuotaList& list);
    ~TStkQuotaQThread() override;

protected:
    void ProcessQueue() override;
    bool QueueEmpty() override;

private:
    TStkQuotaList& list_;
};

// Decodes every queued futures record. Created suspended.
class TFtrQuotaQThread : public TThreadQueue {
public:
    // step: the worker's step on the main thread, given sTm; pending:
    // records waiting (any thread).
    TFtrQuotaQThread(std::function<void(int64_t& sTm)> step, std::function<int()> pending);
    ~TFtrQuotaQThread() override;

    // Milliseconds of the last "F:" line.
    int64_t sTm = 0;

protected:
    void ProcessQueue() override;
    bool QueueEmpty() override;

private:
    std::function<void(int64_t&)> step_;
    std::function<int()> pending_;
};
