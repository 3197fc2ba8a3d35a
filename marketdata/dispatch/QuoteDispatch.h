#pragma once
// The quote dispatch (TfrmCQMod): hands the instruments waiting in the
// facade's dispatch queue to the open quick-trade and five-best windows, at
// most ten a step, on the main thread; subscribes again what the program
// needs when a source (re)connects (uptquery). The quote worker
// (TProcQuotationsThread) runs one step per wake-up. One hidden instance,
// made at start with its worker suspended.
#include "common/InstanceSlot.h"
#include <QObject>
#include <atomic>
#include <memory>
#include "common/DateTime.h"
#include "common/ThreadQueue.h"

class QTimer;
class TQface;
class TfrmCQMod;

// The program's dispatch form; nullptr before start-up made it and after it went.

// The quote worker: idle priority, no work of its own. Its first wake-up
// (Start, which resumes it) has the main thread run the first dispatch step;
// from then on the form posts each step to the main thread itself (Wake).
class TProcQuotationsThread : public TThreadQueue {
public:
    // Created suspended; Start resumes it.
    explicit TProcQuotationsThread(TfrmCQMod& form);
    ~TProcQuotationsThread() override;

    // Set by the first step and never cleared: one step per wake-up.
    std::atomic<bool> FDone{false};

protected:
    void ProcessQueue() override;
    bool QueueEmpty() override;

private:
    TfrmCQMod& form_;
    bool idle_ = false; // worker thread only
};

QEL_INSTANCE_SLOT("marketdata", TfrmCQMod, frmCQMod)

class TfrmCQMod : public QObject {
    Q_OBJECT
public:
    // Runs FormCreate.
    explicit TfrmCQMod(TQface& face, QObject* owner = nullptr);
    // The worker goes first, so no step of it outlives the form.
    ~TfrmCQMod() override;

    // TimeCnt := now; the worker, suspended.
    void FormCreate();
    // Empties the subscribed and waiting lists of the facade; the dispatch
    // queue stays.
    void ClearAll();
    // Subscribes the nearest index future "TXF&", the index "T001" and the
    // products of the open quick-trade windows at the active source.
    void uptquery();
    // One dispatch step.
    void UpDateTimerTimer();
    // A quote is waiting: the worker runs the first step (resuming it when
    // suspended); after that a step is posted to the main thread's event
    // loop, at most one waiting at a time, without the worker's two wake-ups;
    // on the main thread the wake-up that posts it also runs a step at once.
    void Wake();

    // nullptr when there is none.
    TProcQuotationsThread* Worker() const { return worker_.get(); }
    // A new worker, suspended, in place of any old one.
    void CreateWorker();

    // The time of the last heartbeat line of the dispatch step.
    TDateTime TimeCnt = 0;

private:
    // A step on the event loop: what it raises goes to the program log.
    void LoggedStep();

    TQface& face_;
    std::unique_ptr<TProcQuotationsThread> worker_;
    // What a step left runs on the next pass of the event loop (the
    // idle-time step), so it never waits for the next quote.
    QTimer* leftovers_;
    // A posted step that has not run yet.
    std::atomic<bool> stepPosted_{false};
    // A step is running (main thread).
    bool inStep_ = false;

private:
    // Holds frmCQMod() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmCQModSlot(), this)};
};
