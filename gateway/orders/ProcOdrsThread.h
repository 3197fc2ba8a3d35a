#pragma once
// The order worker: has the main thread apply queued order replies and
// report records in passes, each item taken from the most urgent queue
// first, and sleeps while every queue is empty. Whoever queues wakes it.
#include <QByteArray>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "gateway/GatewayServices.h"

class TfrmComu;

// What the worker applies besides the order replies: the report records,
// the certificate texts and the second futures gateway's acknowledgements.
// Each handler gets the frame without its letter.
class IOdrWorkSteps {
public:
    virtual ~IOdrWorkSteps() = default;
    virtual void ProcOdr9000(const QByteArray& frame) = 0;
    virtual void ProcOdr9001(const QByteArray& frame) = 0;
    virtual void ProcOdr9900(const QByteArray& frame) = 0;
    virtual void ProcOdr9901(const QByteArray& frame) = 0;
    virtual void ProcOdr9500(const QByteArray& frame) = 0;
    virtual void ProcOdr9501(const QByteArray& frame) = 0;
    virtual void ProcOdr9800(const QByteArray& frame) = 0;
    virtual void ProcOdr9801(const QByteArray& frame) = 0;
    // The certificate queue; ProcessCA takes its first entry, errors not shown.
    virtual bool CAPending() const = 0;
    virtual void ProcessCA() = 0;
    // The second futures gateway's acknowledgements; ProcAck takes the first.
    virtual bool AcksPending() const = 0;
    virtual void ProcAck() = 0;
    // A parked fill tried again once its order is accepted: true when it
    // applied now (it then leaves its list). Without an answer none applies.
    virtual bool RetryOdr9801(const QByteArray& frame) { return false; }
    virtual bool RetryOdr9501(const QByteArray& frame) { return false; }
};

// GatewayServices().OdrWorkSteps.
inline IOdrWorkSteps* OdrWorkSteps() { return GatewayServices().OdrWorkSteps.Get(); }

class TProcOdrsThread : public QObject {
    Q_OBJECT
public:
    explicit TProcOdrsThread(TfrmComu& comu);
    ~TProcOdrsThread() override;

    // Wakes the worker; a wake while it is busy makes it look again.
    void Resume();
    // Asleep with nothing asked of it: every queued item has been applied.
    bool Suspended() const;
    // One step on the main thread: the oldest item of the most urgent
    // non-empty queue. False when every queue was empty.
    bool doProcess();
    // One pass on the main thread: steps until every queue is empty or
    // kPassCap items are applied; how many were. What a step raises is
    // logged and the pass goes on.
    int ProcessPass();

    // Items one pass applies at most, so windows are redrawn and input is
    // read between passes however much is waiting.
    static constexpr int kPassCap = 256;

private:
    void Execute();

    TfrmComu& comu_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool wake_ = false;       // a pass posted from the main thread is on its way
    bool threadWake_ = false; // woken from another thread: this thread posts the pass
    bool terminated_ = false;
    bool suspended_ = false;
    bool stepDone_ = false;
    bool passFull_ = false;
    std::thread thread_;
};

// The worker as the link wakes it: created on the first wake.
class TOrderWorker : public IOrderWorker {
public:
    explicit TOrderWorker(TfrmComu& comu) : comu_(comu) {}
    void ChkPThread() override;
    TProcOdrsThread* Thread() const { return thread_.get(); }

private:
    TfrmComu& comu_;
    std::unique_ptr<TProcOdrsThread> thread_;
};
