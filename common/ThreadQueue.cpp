/*
 * Runs functions on the main thread for other threads, and drives a worker loop built on that.
 * RunOnMainThread queues a pointer to a record on its own stack, posts an event and sleeps;
 * CheckSynchronize takes records out, runs them and reports back. TThreadQueue sends one
 * ProcessQueue pass at a time by that route, then sleeps until Start or Stop. WaitFor on the main
 * thread has to keep calling CheckSynchronize, or the two threads would wait for each other.
 */
#include "common/ThreadQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <deque>
#include <exception>
#include "common/Sinks.h"

namespace {

// A failed step ends that step only; what it raised goes to the program log.
template <typename Step>
void RunLogged(const char* what, Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        QelLog(QLatin1String(what) + QLatin1Char(' ') + QString::fromUtf8(e.what()));
    } catch (...) {
        QelLog(QLatin1String(what) + QStringLiteral(" unknown exception"));
    }
}

// One hand-over waiting for the main thread.
struct Handover {
    // Points at the caller's function without a copy, which holds because the caller stays blocked
    // until done is set.
    const std::function<void()>* fn;
    std::exception_ptr error;
    bool done = false;
};

std::mutex g_handoverMutex;
std::condition_variable g_handoverDone;
std::deque<Handover*> g_handovers;

} // namespace

bool IsMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

size_t PendingHandovers()
{
    std::lock_guard l(g_handoverMutex);
    return g_handovers.size();
}

bool CheckSynchronize()
{
    bool ran = false;
    for (;;) {
        Handover* h;
        {
            std::lock_guard l(g_handoverMutex);
            if (g_handovers.empty()) return ran;
            h = g_handovers.front();
            g_handovers.pop_front();
        }
        try {
            (*h->fn)();
        } catch (...) {
            // The exception is kept for the waiting caller to raise again, so one failing
            // hand-over does not stop the ones queued behind it.
            h->error = std::current_exception();
        }
        {
            std::lock_guard l(g_handoverMutex);
            // The caller may return as soon as it sees done, and its record goes with its stack,
            // so h must not be touched after this block.
            h->done = true;
        }
        g_handoverDone.notify_all();
        ran = true;
    }
}

void RunOnMainThread(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    Handover h{&fn, nullptr, false};
    {
        std::lock_guard l(g_handoverMutex);
        g_handovers.push_back(&h);
    }
    // Blocking hand-over: the main thread's event loop (or a main thread
    // waiting in WaitFor) runs it while this thread waits.
    QMetaObject::invokeMethod(
        app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    {
        std::unique_lock l(g_handoverMutex);
        g_handoverDone.wait(l, [&h] { return h.done; });
    }
    if (h.error) std::rethrow_exception(h.error);
}

// ---- TThreadQueue ---------------------------------------------------------

TThreadQueue::TThreadQueue(bool CreateSuspended) : FSuspended(CreateSuspended)
{
    if (!CreateSuspended) Launch();
}

TThreadQueue::~TThreadQueue()
{
    Stop();
    WaitFor();
}

void TThreadQueue::Launch()
{
    FThread = std::thread([this] { Execute(); });
}

void TThreadQueue::Start()
{
    {
        std::lock_guard l(FMutex);
        // Launching under the lock makes the new worker's first Terminated call wait until FThread
        // is assigned.
        if (FSuspended) {
            FSuspended = false;
            Launch();
            return;
        }
        FSignalled = true;
    }
    FEvent.notify_one();
}

void TThreadQueue::Stop()
{
    {
        std::lock_guard l(FMutex);
        FTerminated = true;
    }
    // A worker still suspended is launched here, finds FTerminated set and ends without a pass.
    Start();
}

void TThreadQueue::WaitFor()
{
    std::unique_lock l(FMutex);
    if (!FThread.joinable() || FThread.get_id() == std::this_thread::get_id()) return;
    if (IsMainThread()) {
        // The worker may be waiting for this thread in a hand-over.
        while (!FFinished) {
            // The worker needs this lock to finish. The wait below is capped at 5 ms because a new
            // hand-over does not signal FFinishedCond.
            l.unlock();
            CheckSynchronize();
            l.lock();
            FFinishedCond.wait_for(l, std::chrono::milliseconds(5), [this] { return FFinished; });
        }
    } else {
        FFinishedCond.wait(l, [this] { return FFinished; });
    }
    // Once finished the worker no longer takes the lock, so joining under it is safe.
    if (FThread.joinable()) FThread.join();
}

bool TThreadQueue::Terminated() const
{
    std::lock_guard l(FMutex);
    return FTerminated;
}

bool TThreadQueue::Suspended() const
{
    std::lock_guard l(FMutex);
    return FSuspended;
}

void TThreadQueue::Execute()
{
    while (!Terminated()) {
        RunLogged("TThreadQueue.ProcessQueue", [this] { RunOnMainThread([this] { ProcessQueue(); }); });
        // Stays true when QueueEmpty throws, so the worker sleeps until the next Start instead of
        // spinning on the error.
        bool empty = true;
        RunLogged("TThreadQueue.QueueEmpty", [this, &empty] { empty = QueueEmpty(); });
        if (!empty) continue;
        std::unique_lock l(FMutex);
        FEvent.wait(l, [this] { return FSignalled || FTerminated; });
        FSignalled = false;
    }
    {
        std::lock_guard l(FMutex);
        FFinished = true;
    }
    FFinishedCond.notify_all();
}
