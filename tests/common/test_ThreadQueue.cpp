/*
 * Tests a worker thread that hands each pass over to the main thread and waits there until it is
 * done. CountingWorker counts the passes and lets a test supply the step, run on the main thread,
 * and the queue check, asked on the worker thread. Because a pass needs the main thread's events,
 * the tests pump those events or call WaitFor; merely sleeping would leave the worker stuck.
 * Errors caught by the worker go to the shared DefaultSink log, which a test clears before reading
 * it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/Sinks.h"
#include "common/ThreadQueue.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs the main thread's events until cond holds or the time is up.
bool PumpUntil(const std::function<bool()>& cond, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the time, so one that already holds succeeds without any
    // event being run.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs events for the whole time, since its condition never holds. The tests use it to give an
// unwanted extra pass the chance to show up.
void Pump(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// A worker whose passes are counted and whose step the test supplies.
class CountingWorker : public TThreadQueue {
public:
    // A suspended worker makes no pass until Start; with false it makes its first pass unasked.
    explicit CountingWorker(bool suspended = true) : TThreadQueue(suspended) {}
    ~CountingWorker() override
    {
        // The thread must end here, while step, empty and the overrides still exist. In a base
        // destructor this part of the object would already be gone.
        Stop();
        WaitFor();
    }

    std::atomic<int> passes{0};
    // Once a pass runs on another thread this turns false and stays so, and later correct passes
    // cannot hide it.
    std::atomic<bool> onMainThread{true};
    std::function<void(int)> step; // main thread, with the pass number
    std::function<bool()> empty;   // worker thread

protected:
    void ProcessQueue() override
    {
        // Counted before the step runs, so a pass whose step throws counts too.
        const int n = ++passes;
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) onMainThread = false;
        if (step) step(n);
    }
    // Without a supplied check the queue counts as empty, so another pass needs another Start.
    bool QueueEmpty() override { return empty ? empty() : true; }
};

class ThreadQueueTest : public ::testing::Test {
protected:
    // PumpUntil and ProcessQueue both use the application instance, so it must exist before any
    // worker does.
    void SetUp() override { EnsureTestApp(); }
};

} // namespace

TEST_F(ThreadQueueTest, StartResumesASuspendedWorkerForOnePassOnTheMainThread)
{
    CountingWorker w;
    EXPECT_TRUE(w.Suspended());
    Pump(50);
    EXPECT_EQ(w.passes, 0);
    w.Start();
    ASSERT_TRUE(PumpUntil([&] { return w.passes == 1; }));
    Pump(200);
    EXPECT_EQ(w.passes, 1); // resuming does not set the wake-up
    EXPECT_TRUE(w.onMainThread);
    // The worker is no longer suspended but asleep, so this Start takes the other path and has to
    // wake it.
    w.Start();
    ASSERT_TRUE(PumpUntil([&] { return w.passes == 2; }));
}

// Several Starts during one pass give exactly one further pass, from any thread.
class ThreadQueueStartDuringPass : public ThreadQueueTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ThreadQueueStartDuringPass, GivesExactlyOneMorePass)
{
    const bool fromOtherThread = GetParam();
    CountingWorker w;
    w.step = [&w, fromOtherThread](int n) {
        // Only the first pass calls Start; if each one did, the passes would never come to an end.
        if (n != 1) return;
        auto starts = [&w] {
            for (int i = 0; i < 3; ++i) w.Start();
        };
        // The join keeps pass 1 open until all three calls have returned. Start must therefore not
        // wait for the main thread, which is blocked here.
        if (fromOtherThread) std::thread(starts).join();
        else starts();
    };
    w.Start();
    ASSERT_TRUE(PumpUntil([&] { return w.passes == 2; }));
    Pump(300);
    EXPECT_EQ(w.passes, 2);
}

INSTANTIATE_TEST_SUITE_P(Callers, ThreadQueueStartDuringPass, ::testing::Bool());

TEST_F(ThreadQueueTest, WorkerRunsOnWhileTheQueueIsNotEmpty)
{
    std::mutex m;
    std::deque<int> queue{1, 2, 3, 4, 5};
    std::vector<int> done;
    // Declared after the data its lambdas use, so it is destroyed first and its thread has ended
    // before that data goes.
    CountingWorker w;
    w.step = [&](int) {
        // The step runs on the main thread and the queue check on the worker, so both take the
        // lock. One item leaves per pass, so a single Start has to lead to five passes.
        std::lock_guard l(m);
        if (!queue.empty()) {
            done.push_back(queue.front());
            queue.pop_front();
        }
    };
    w.empty = [&] {
        std::lock_guard l(m);
        return queue.empty();
    };
    w.Start();
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard l(m);
        return done.size() == 5;
    }));
    EXPECT_EQ(done, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(ThreadQueueTest, ExceptionInAStepEndsThatStepOnly)
{
    DefaultSink().clear();
    CountingWorker w;
    w.step = [](int n) {
        if (n == 1) throw std::runtime_error("step failed");
    };
    // The first question compares 1 > 1 and answers "not empty", which brings pass 2; the second
    // compares 2 > 1 and lets the worker sleep.
    std::atomic<int> asked{0};
    w.empty = [&asked] { return ++asked > 1; }; // one further pass without a Start
    w.Start();
    ASSERT_TRUE(PumpUntil([&] { return w.passes == 2; }));
    Pump(100);
    EXPECT_EQ(w.passes, 2);
    EXPECT_EQ(DefaultSink().lines(), QStringList{"TThreadQueue.ProcessQueue step failed"});
}

// Whatever a step or the queue test raises reaches the program log.
TEST_F(ThreadQueueTest, WhatAWorkerCatchesIsLogged)
{
    struct Case {
        const char* name;
        std::function<void(int)> step;
        std::function<bool()> empty;
        const char* line;
    } cases[] = {
        {"step raises a non-standard exception", [](int) { throw 42; }, nullptr,
         "TThreadQueue.ProcessQueue unknown exception"},
        {"queue test raises", nullptr, []() -> bool { throw std::runtime_error("queue broken"); },
         "TThreadQueue.QueueEmpty queue broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultSink().clear();
        CountingWorker w;
        w.step = c.step;
        w.empty = c.empty;
        w.Start();
        // Waits for the log and not for a pass, because the queue check raises on the worker
        // thread, outside the pass.
        ASSERT_TRUE(PumpUntil([] { return !DefaultSink().lines().isEmpty(); }));
        EXPECT_EQ(DefaultSink().lines().first(), QString::fromLatin1(c.line));
    }
}

// Producers on another thread append and Start; with QueueEmpty always true
// the worker relies on every wake-up, so a lost one leaves items behind.
TEST_F(ThreadQueueTest, NoWakeUpIsLost)
{
    constexpr int Items = 2000;
    std::mutex m;
    std::deque<int> queue;
    std::atomic<int> processed{0};
    CountingWorker w(false);
    w.step = [&](int) {
        std::lock_guard l(m);
        // Counting and clearing under one lock counts each item once. A pass may take many items,
        // so the test compares items, not passes.
        processed += int(queue.size());
        queue.clear();
    };
    std::thread producer([&] {
        for (int i = 0; i < Items; ++i) {
            {
                // The item goes in before Start is called, so the pass that this Start causes is
                // sure to find it.
                std::lock_guard l(m);
                queue.push_back(i);
            }
            w.Start();
            // 32 short pauses give the worker time to fall asleep, so Start meets it both asleep
            // and busy.
            if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const bool all = PumpUntil([&] { return processed == Items; });
    // Joined whatever the outcome, since destroying a running std::thread ends the program. The
    // second wait covers items added after a time-out.
    producer.join();
    EXPECT_TRUE(all || PumpUntil([&] { return processed == Items; }));
}

TEST_F(ThreadQueueTest, StopAndWaitForDoNotDeadlockOnAPendingHandOver)
{
    CountingWorker w;
    w.Start();
    // Once the worker waits for the main thread, waiting for it from there
    // must still run its step and let it end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Sleeps without running events on purpose: an event loop here would carry out the pending
    // pass before WaitFor is tried.
    while (PendingHandovers() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(PendingHandovers(), 1u);
    w.Stop();
    w.WaitFor();
    EXPECT_EQ(w.passes, 1);
    EXPECT_TRUE(w.Terminated());
}

TEST_F(ThreadQueueTest, StopWakesASleepingWorker)
{
    CountingWorker w(false);
    ASSERT_TRUE(PumpUntil([&] { return w.passes == 1; }));
    // Stop has to wake the sleeping thread, or WaitFor would never return, and that waking must
    // not count as a request for a pass.
    w.Stop();
    w.WaitFor();
    EXPECT_EQ(w.passes, 1);
}

TEST_F(ThreadQueueTest, StoppingANeverStartedWorkerRunsNoPass)
{
    CountingWorker w;
    // Stop must also release a thread that is still suspended, so that WaitFor can return.
    w.Stop();
    w.WaitFor();
    EXPECT_EQ(w.passes, 0);
}

TEST_F(ThreadQueueTest, RunOnMainThread)
{
    const QThread* main = QCoreApplication::instance()->thread();
    const QThread* ranOn = nullptr;
    RunOnMainThread([&] { ranOn = QThread::currentThread(); });
    EXPECT_EQ(ranOn, main); // inline on the main thread

    // Reset, so that the value left by the inline call cannot satisfy the check for the worker's
    // call.
    ranOn = nullptr;
    std::atomic<bool> rethrown{false}, finished{false};
    std::thread worker([&] {
        RunOnMainThread([&] { ranOn = QThread::currentThread(); });
        try {
            // The exception is raised on the main thread but must arrive, with its type kept, in
            // the thread that made the call.
            RunOnMainThread([] { throw std::runtime_error("on main"); });
        } catch (const std::runtime_error&) {
            rethrown = true;
        }
        finished = true;
    });
    // Events must run before the join: the worker waits for the main thread, and joining at once
    // would make each wait for the other.
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, main);
    EXPECT_TRUE(rethrown);
}
