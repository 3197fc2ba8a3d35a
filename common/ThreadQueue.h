#pragma once
// Main-thread hand-over and the worker-queue thread.
//
// A worker whose work step must run on the main thread (it touches windows or
// the instrument model) loops: the main thread runs one ProcessQueue, then the
// worker sleeps until a producer calls Start, unless QueueEmpty says more is
// waiting. The wake-up is a flag under a mutex, so a Start that comes while a
// pass runs is never lost: it gives exactly one further pass.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs fn on the main thread (the application object's thread) and waits
// for it; an exception of fn is raised again in the caller. Runs fn inline
// when called on the main thread or when there is no application object.
void RunOnMainThread(const std::function<void()>& fn);
// Runs the hand-overs waiting for the main thread; true when it ran any.
// The main thread calls it while it waits for a worker (WaitFor does), so a
// worker blocked in a hand-over can never deadlock its owner.
bool CheckSynchronize();
// True on the main thread, or anywhere when there is no application object.
bool IsMainThread();
// How many hand-overs wait for the main thread now (what a test waits on).
size_t PendingHandovers();

class TThreadQueue {
public:
    // The worker starts at once unless CreateSuspended; Start resumes it.
    // Its first step waits for the main thread, so a running worker created
    // there never calls into an object still under construction; create
    // suspended anywhere else.
    explicit TThreadQueue(bool CreateSuspended);
    // Stops the worker and waits for it. A subclass calls Stop and WaitFor in
    // its own destructor, so the worker never calls into a half-destroyed
    // object.
    virtual ~TThreadQueue();
    TThreadQueue(const TThreadQueue&) = delete;
    TThreadQueue& operator=(const TThreadQueue&) = delete;

    // Resumes a suspended worker (without setting the wake-up), else wakes it.
    void Start();
    // Marks the worker terminated and wakes it so it leaves its loop.
    void Stop();
    // Waits until the worker has ended (at once when it never ran). On the
    // main thread it keeps running hand-overs while it waits.
    void WaitFor();

    bool Terminated() const;
    bool Suspended() const;

protected:
    // The work step, run on the main thread once per pass. Empty by default.
    virtual void ProcessQueue() {}
    // Runs on the worker thread after each pass: true lets the worker sleep
    // until the next Start. True by default.
    virtual bool QueueEmpty() { return true; }

private:
    void Execute();
    void Launch();

    mutable std::mutex FMutex;
    std::condition_variable FEvent; // with FSignalled: an auto-reset event
    bool FSignalled = false;
    bool FTerminated = false;
    bool FSuspended;
    bool FFinished = false;
    std::condition_variable FFinishedCond;
    std::thread FThread;
};
