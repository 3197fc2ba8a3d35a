/*
 * Binds each worker's queue hooks to what its constructor was given: the processing override makes
 * one call to the step or list, and the emptiness override asks the ring, list or counter whether
 * work remains.
 */
#include "marketdata/mcast/McastThreads.h"

#include "marketdata/mcast/NodeRing.h"
#include "marketdata/mcast/StkQuotaList.h"

TQuoteDecodeThread::TQuoteDecodeThread(std::function<bool()> step, const TNodeRing& ring)
    : TThreadQueue(true),
      step_(std::move(step)),
      ring_(ring)
{
}

TQuoteDecodeThread::~TQuoteDecodeThread()
{
    // The thread has to end here, while step_ and the overrides it calls still exist; a base
    // destructor would run too late.
    Stop();
    WaitFor();
}

void TQuoteDecodeThread::ProcessQueue() { FDone.store(!step_()); }

bool TQuoteDecodeThread::QueueEmpty() { return ring_.Empty(); }

TStkQuotaQThread::TStkQuotaQThread(TStkQuotaList& list) : TThreadQueue(true), list_(list) {}

TStkQuotaQThread::~TStkQuotaQThread()
{
    Stop();
    WaitFor();
}

void TStkQuotaQThread::ProcessQueue() { list_.ProcessQueue(); }

bool TStkQuotaQThread::QueueEmpty() { return list_.Count() == 0; }

TFtrQuotaQThread::TFtrQuotaQThread(std::function<void(int64_t&)> step, std::function<int()> pending)
    : TThreadQueue(true),
      step_(std::move(step)),
      pending_(std::move(pending))
{
}

TFtrQuotaQThread::~TFtrQuotaQThread()
{
    Stop();
    WaitFor();
}

// sTm goes by reference, so what the step writes there is seen by its next run.
void TFtrQuotaQThread::ProcessQueue() { step_(sTm); }

bool TFtrQuotaQThread::QueueEmpty() { return pending_() == 0; }
